#pragma once

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// A private copy of the demo database and an alias file pointing at it.
class TestAliases {
public:
    TestAliases() {
        QVERIFY(dir_.isValid());
        const QString demo = QStringLiteral(QUELVAR_BINARY_DIR "/demo/demo.db");
        QVERIFY2(QFile::copy(demo, path(QStringLiteral("demo.db"))), qPrintable(demo));
        write(QStringLiteral("[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n"));
    }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QString aliasFile() const { return path(QStringLiteral("aliases.ini")); }

    // Replaces the alias file.
    void write(const QString& text) const {
        QFile f(aliasFile());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        f.close();
    }

    // Runs statements straight on the copy of the database, beside the program.
    QVariant scalar(const QString& sql) const {
        QVariant result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-direct"));
            db.setDatabaseName(path(QStringLiteral("demo.db")));
            if (db.open()) {
                QSqlQuery q(db);
                if (q.exec(sql) && q.next()) result = q.value(0);
                else qWarning() << q.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-direct"));
        return result;
    }

private:
    QTemporaryDir dir_;
};
