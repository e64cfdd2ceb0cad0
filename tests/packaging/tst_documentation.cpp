#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Export = QStringLiteral(QUELVAR_BINARY_DIR "/cli/quelvar-export");
const QString ExportPage = QStringLiteral(QUELVAR_BINARY_DIR "/packaging/man/quelvar-export.1");
const QString Completion = QStringLiteral(QUELVAR_SOURCE_DIR "/packaging/completion/quelvar-export");

QString readText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

QString helpText() {
    QProcess p;
    p.start(Export, {QStringLiteral("--help")});
    // A run that did not end shows its reason where the help was expected, and names no option.
    const QString unfinished = waitForEnd(p, 30000);
    return unfinished.isEmpty() ? QString::fromUtf8(p.readAllStandardOutput()) : unfinished;
}

// "--alias NOME", "--help", "-h": each option as its heading shows it, with the name of its value.
QStringList headings(const QStringList& lines) {
    static const QRegularExpression heading(
        QStringLiteral("^(--[a-z][a-z-]*)(?: ([A-Z]+))?(?:, (-[a-z]))?(?:\\s|$)"));
    QStringList found;
    for (const QString& line : lines) {
        const auto m = heading.match(line.trimmed());
        if (!m.hasMatch()) continue;
        found << (m.captured(2).isEmpty() ? m.captured(1) : m.captured(1) + QLatin1Char(' ') + m.captured(2));
        if (m.hasCaptured(3)) found << m.captured(3);
    }
    found.sort();
    return found;
}

QStringList helpHeadings() {
    QStringList lines;
    for (const QString& line : helpText().split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("  -"))) lines << line;
    return headings(lines);
}

// The line after each .TP of the options section, without its font changes.
QStringList manualHeadings() {
    static const QRegularExpression fonts(QStringLiteral("\\\\f[BIRP]"));
    const QStringList lines = readText(ExportPage).split(QLatin1Char('\n'));
    QStringList found;
    bool inOptions = false;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1String(".SH"))) inOptions = lines[i] == QStringLiteral(".SH OPÇÕES");
        if (inOptions && lines[i] == QLatin1String(".TP"))
            found << QString(lines[i + 1]).remove(fonts).replace(QLatin1String("\\-"), QLatin1String("-"));
    }
    return headings(found);
}

QStringList completionOptions() {
    static const QRegularExpression list(QStringLiteral("for option in ([^;]*);"));
    QString words = list.match(readText(Completion)).captured(1);
    words.remove(QLatin1Char('\\'));
    QStringList found = words.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    found.sort();
    return found;
}

QStringList namesOnly(QStringList headings) {
    for (QString& h : headings)
        h = h.section(QLatin1Char(' '), 0, 0);
    return headings;
}

} // namespace

class TestDocumentation : public QObject {
    Q_OBJECT

private slots:
    void documentsNameTheOptionsOfHelp_data() {
        QTest::addColumn<QStringList>("documented");
        QTest::addColumn<QStringList>("help");
        QTest::newRow("manual page") << manualHeadings() << helpHeadings();
        QTest::newRow("bash completion") << completionOptions() << namesOnly(helpHeadings());
    }
    void documentsNameTheOptionsOfHelp() {
        QFETCH(QStringList, documented);
        QFETCH(QStringList, help);
        // Two empty lists would agree: the help must have been read.
        QVERIFY2(namesOnly(help).contains(QStringLiteral("--output")), qPrintable(helpText()));
        QCOMPARE(documented, help);
    }

    void manualPagesRenderWithoutWarnings_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("quelvar-export") << ExportPage;
        QTest::newRow("quelvar-sql") << QStringLiteral(QUELVAR_BINARY_DIR "/packaging/man/quelvar-sql.1");
    }
    void manualPagesRenderWithoutWarnings() {
        QFETCH(QString, page);
        QProcess man;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        man.setProcessEnvironment(env);
        man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"),
                                          QStringLiteral("UTF-8"), QStringLiteral("-l"), page});
        QUELVAR_VERIFY_ENDS(man, 30000);
        QCOMPARE(man.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(man.readAllStandardError()), QString());
        QVERIFY(QString::fromUtf8(man.readAllStandardOutput()).contains(QStringLiteral("DESCRIÇÃO")));
    }

    // What bash offers after the words typed so far; the alias names come from the alias file.
    void completionOffers_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("offered"); // separated by |
        QTest::newRow("options") << "quelvar-export --s" << "--sql|--sql-file";
        QTest::newRow("an option given once is not offered again") << "quelvar-export --quiet --q" << "";
        QTest::newRow("alias names") << "quelvar-export --alias ''" << "DEMO|OUTRO SERVIDOR";
        QTest::newRow("alias after =") << "quelvar-export --alias = D" << "DEMO";
        QTest::newRow("nothing for a statement") << "quelvar-export --sql ''" << "";
        QTest::newRow("files for the output") << "quelvar-export --output ali" << "aliases.ini";
    }
    void completionOffers() {
        QFETCH(QString, words);
        QFETCH(QString, offered);
        QTemporaryDir dir;
        QFile aliases(dir.filePath(QStringLiteral("aliases.ini")));
        QVERIFY(aliases.open(QIODevice::WriteOnly));
        aliases.write(
            "; comment [NOT]\n[DEMO]\nTYPE=STANDARD\nPATH=demo.db\n  [OUTRO SERVIDOR]  \nTYPE=POSTGRESQL\n");
        aliases.close();
        const QString script =
            QStringLiteral(
                "source \"$1\"; COMP_WORDS=(%1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _quelvar_export;"
                " IFS='|'; echo \"${COMPREPLY[*]}\"")
                .arg(words);
        QProcess bash;
        bash.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QUELVAR_ALIASES"), aliases.fileName());
        bash.setProcessEnvironment(env);
        bash.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), script, QStringLiteral("bash"), Completion});
        QUELVAR_VERIFY_ENDS(bash, 30000);
        QCOMPARE(QString::fromUtf8(bash.readAllStandardError()), QString());
        QCOMPARE(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), offered);
    }
};

QTEST_MAIN(TestDocumentation)
#include "tst_documentation.moc"
