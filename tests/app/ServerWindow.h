#pragma once

#include "tests/app/WindowFixture.h"
#include "tests/support/XlsFile.h"

#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <charconv>
#include <cmath>

// What the tests of a server engine share: its fixture's state files, the login dialog answered as a user
// answers it, and values written so a table of cases can name them.

// A file the fixture wrote into its state folder, trimmed; empty when the fixture did not run.
inline QString fixtureFile(const QString& stateDir, const char* name) {
    QFile f(stateDir + QLatin1Char('/') + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
}

// Answers the login dialog with a password, keeping what it showed.
inline ModalRecorder::Answer logIn(const QString& password, QString* shown = nullptr) {
    return [password, shown](QDialog& d) {
        auto* pass = d.findChild<QLineEdit*>(QStringLiteral("Password"));
        auto* user = d.findChild<QLineEdit*>(QStringLiteral("UserName"));
        auto* db = d.findChild<QLabel*>(QStringLiteral("DatabaseName"));
        if (!pass || !user || !db) return int(QDialog::Rejected);
        if (shown)
            *shown = db->text() + "|" + user->text() + "|" +
                     (pass->echoMode() == QLineEdit::Password ? QStringLiteral("masked")
                                                              : QStringLiteral("shown"));
        QTest::keyClicks(pass, password);
        return int(QDialog::Accepted);
    };
}

// Connects to a server alias of the alias file text as a user would, cancelling the login dialog or typing
// the password (empty: the right one), and checks the outcome: connected when fragment is empty, else the
// connection error naming the alias and holding fragment, and never the typed password.
inline void checkLogin(const QString& aliases, const QString& alias, bool cancel, const QString& password,
                       const QString& rightPassword, const QString& fragment) {
    Window w(aliases);
    QCOMPARE(w.form->AliasCombo->findText(alias), -1);
    if (cancel)
        w.modals.thenAnswer([](QDialog&) { return int(QDialog::Rejected); });
    else
        w.modals.thenAnswer(logIn(password.isEmpty() ? rightPassword : password));
    w.connectTo(alias);
    QCOMPARE(w.modals.boxes().first().caption, QStringLiteral("Database Login"));
    if (fragment.isEmpty()) {
        QVERIFY2(w.modals.boxes().size() == 1, qPrintable(w.modals.texts()));
        QCOMPARE(w.form->Button1->text(), QStringLiteral("Desconectar"));
        return;
    }
    QCOMPARE(w.modals.boxes().size(), 2);
    const auto box = w.modals.boxes().last();
    const QString prefix =
        QStringLiteral("Não foi Possivel Conectar ao Banco de Dados: ") + alias + QChar(13);
    QVERIFY2(box.text.startsWith(prefix) && box.text.size() > prefix.size(), qPrintable(box.text));
    QVERIFY2(box.text.contains(fragment), qPrintable(box.text));
    if (!password.isEmpty()) QVERIFY2(!box.text.contains(password), "the password must never be shown");
    QCOMPARE(w.form->Button1->text(), QStringLiteral("Conectar"));
}

// Saves the grid's rows through the window's button; returns the file's path.
inline QString saveResults(Window& w, const QString& name) {
    const QString target = w.aliases.path(name);
    w.modals.thenAnswer([target](QDialog& d) {
        auto& dialog = dynamic_cast<QFileDialog&>(d);
        dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
        static_cast<QDialog&>(dialog).accept();
        return dialog.result();
    });
    QTest::mouseClick(w.form->btn1, Qt::LeftButton);
    return target;
}

// A value as the data set gave it, on one line that names its kind: "int:12", "text:abc", "datetime:…".
inline QString describe(const QVariant& v) {
    if (v.isNull()) return QStringLiteral("null");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QStringLiteral("int:") + QString::number(v.toLongLong());
    case QMetaType::Double: {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, v.toDouble()).ptr;
        return QStringLiteral("double:") + QLatin1String(text, end - text);
    }
    case QMetaType::QString:
        return QStringLiteral("text:") + v.toString();
    case QMetaType::QDate:
        return QStringLiteral("date:") + v.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return QStringLiteral("time:") + v.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        QString text = QStringLiteral("datetime:") + dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        if (dt.timeSpec() == Qt::OffsetFromUTC) {
            const int offset = std::abs(dt.offsetFromUtc());
            text += QStringLiteral("%1%2:%3")
                        .arg(dt.offsetFromUtc() < 0 ? '-' : '+')
                        .arg(offset / 3600, 2, 10, QChar('0'))
                        .arg(offset / 60 % 60, 2, 10, QChar('0'));
            if (offset % 60) text += QStringLiteral(":%1").arg(offset % 60, 2, 10, QChar('0'));
        }
        return text;
    }
    case QMetaType::QByteArray:
        return QStringLiteral("blob:") + QString::fromLatin1(v.toByteArray().toHex());
    default:
        return QStringLiteral("other:") + QLatin1String(v.typeName());
    }
}

// What the exported cell of a described value holds, as the file checker's expectation.
inline QJsonValue expectedCell(const QString& described) {
    const QString kind = described.section(QLatin1Char(':'), 0, 0);
    const QString value = described.mid(kind.size() + 1);
    if (kind == QLatin1String("int")) {
        const qsizetype digits = value.size() - value.startsWith(QLatin1Char('-'));
        return digits > 15 ? QJsonValue(value) : QJsonValue(value.toDouble()); // more would not fit a number
    }
    if (kind == QLatin1String("double")) return value.toDouble();
    if (kind == QLatin1String("text")) return value;
    if (kind == QLatin1String("bool")) return value == QLatin1String("true");
    if (kind == QLatin1String("date"))
        return value < QLatin1String("1900-03-01") ? QJsonValue(value) : QJsonObject{{"date", value}};
    if (kind == QLatin1String("time")) return QJsonObject{{"date", value}};
    if (kind == QLatin1String("datetime")) return QJsonObject{{"date", value.left(23)}};
    return QJsonValue::Null; // null, and blobs, which are not exported
}

// One column of a table of every type: the field type it must get and each row's value, described.
struct ColumnCase {
    const char* name;
    quelvar::data::TFieldType type;
    QStringList values;
};

inline QString columnList(const QList<ColumnCase>& cases) {
    QStringList names;
    for (const ColumnCase& c : cases)
        names << QLatin1String(c.name);
    return names.join(QStringLiteral(", "));
}

// Checks every column's type and values as the data set gives them; returns what differs, one a line.
inline QString differences(TQuery* q, const QList<ColumnCase>& cases) {
    QStringList wrong;
    for (const ColumnCase& c : cases) {
        TField* field = q->FindField(QLatin1String(c.name));
        if (!field) {
            wrong << QStringLiteral("%1 missing").arg(QLatin1String(c.name));
            continue;
        }
        if (field->DataType() != c.type)
            wrong << QStringLiteral("%1 is type %2").arg(QLatin1String(c.name)).arg(int(field->DataType()));
        QStringList seen;
        for (q->First(); !q->Eof(); q->Next())
            seen << describe(field->Value());
        if (seen != c.values)
            wrong << QStringLiteral("%1: %2").arg(QLatin1String(c.name), seen.join(QStringLiteral(" | ")));
    }
    return wrong.join(QLatin1Char('\n'));
}

// The checker's expectation for the cases' columns, in order, exported with a title row.
inline QString writeExpectation(const QString& path, const QList<ColumnCase>& cases) {
    QJsonObject cells;
    for (int c = 0; c < cases.size(); ++c) {
        cells.insert(XlsFile::cellName(0, c), QLatin1String(cases[c].name));
        for (int r = 0; r < cases[c].values.size(); ++r)
            cells.insert(XlsFile::cellName(r + 1, c), expectedCell(cases[c].values[r]));
    }
    QFile json(path);
    if (!json.open(QIODevice::WriteOnly)) return {};
    json.write(QJsonDocument(QJsonObject{{"Plan1", cells}}).toJson());
    return path;
}

// The part of the checker's output that says what went wrong.
inline QString checkerReport(const QString& output) {
    const qsizetype at = output.indexOf(QLatin1String("[expect]"));
    return at < 0 ? output.right(800) : output.mid(at, 800);
}
