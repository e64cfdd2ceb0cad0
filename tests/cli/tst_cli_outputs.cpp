/*
 * Starts the export program as a child process for one data row at a time and judges it from
 * outside: exit code, standard error, standard output and what is left in the folder. Each row
 * gets a new alias folder from init(), into which the test puts any old file, link, device or FIFO
 * before the program runs. The recurring rule is that a failed or interrupted save leaves the old
 * bytes in place and no dot-named file behind. A wanted file is recognised by its leading bytes,
 * so the contents of its cells are not examined here.
 */
#include "tests/cli/CliProcess.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestAliases.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Compared only as a prefix: an .xls output counts as written when it starts with these four
// bytes.
const QByteArray Workbook("\xD0\xCF\x11\xE0", 4);
// Put in place before a run. It does not start with Workbook, so an untouched file and a replaced
// one cannot be confused.
const QByteArray OldBytes("planilha de ontem");

// Enough rows that writing the file takes a while, and every one different, so the file is large.
const QString ManyRows =
    QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                   "%1) SELECT i, 'linha ' || i AS texto FROM n");

// Hidden names in the folder: a save's temporary file is one.
QStringList hiddenEntries(const QString& dir) {
    // The Hidden filter is needed for dot names to be listed at all, and System adds broken links,
    // FIFOs and devices. A folder that does not exist gives an empty list, the same answer as a
    // folder without leftovers.
    QStringList hidden;
    for (const QString& name :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1Char('.'))) hidden << name;
    return hidden;
}

// The reason as the program states it: the system's words, in the locale the test and the program share.
QString systemWords(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// Returns the whole st_mode, file type included, so callers either mask it with 0777 or pass it to
// S_ISCHR and S_ISFIFO. Links are followed. A failed stat gives -1, which masks to 0777, a mode no
// row expects, and is neither a device nor a FIFO.
int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode) : -1;
}

// Sets the umask for the programs started while it lives.
class Umask {
public:
    // umask() sets the new mask and returns the one before it. The mask belongs to the whole
    // process and a child copies it when it starts, so the object must exist before the program is
    // launched.
    explicit Umask(int mask) : previous_(::umask(mode_t(mask))) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

class TestCliOutputs : public QObject {
    Q_OBJECT

    std::unique_ptr<TestAliases> aliases_;
    // Absolute folder of the current alias file, set again by init() for every row. It is the
    // value that {dir} stands for in the data tables.
    QString dir_;

    QString path(const QString& name) const { return aliases_->path(name); }
    QString expand(QString text) const { return text.replace(QLatin1String("{dir}"), dir_); }

private slots:
    // Qt Test calls this before every data row, so rows share no files. The alias helper has to be
    // made first, because both the environment variable and dir_ are taken from it.
    void init() {
        aliases_ = std::make_unique<TestAliases>();
        qputenv("QUELVAR_ALIASES", aliases_->aliasFile().toUtf8());
        dir_ = QFileInfo(aliases_->aliasFile()).absolutePath();
    }
    void cleanup() { aliases_.reset(); }

    // An empty "prepare" means that nothing beyond old.xls is set up. An empty "workbookAt" means
    // that no file is checked for the .xls bytes; if a mode is still given, it is checked on the
    // output path itself.
    void outputs_data() {
        QTest::addColumn<QString>("prepare");
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");    // a pattern the one line of standard error starts with
        QTest::addColumn<QString>("workbookAt"); // "-": standard output
        QTest::addColumn<int>("mode");           // permission bits of the saved file, -1: not checked
        const QString none;

        // A new file is expected to have 0666 less the umask: 0666 & ~022 is 0644, and the masks
        // 077 and 027 below give 0600 and 0640.
        QTest::newRow("new file") << none << "{dir}/novo.xls" << 022 << 0 << none << "novo.xls" << 0644;
        QTest::newRow("new file, umask 077")
            << none << "{dir}/novo.xls" << 077 << 0 << none << "novo.xls" << 0600;
        QTest::newRow("new file, umask 027")
            << none << "{dir}/novo.xls" << 027 << 0 << none << "novo.xls" << 0640;
        QTest::newRow("new .xlsx, umask 027")
            << none << "{dir}/novo.xlsx" << 027 << 0 << none << none << 0640; // checked as a zip below
        // outputs() gives old.xls the mode 0604. A file newly made under umask 077 would be 0600,
        // so finding 0604 shows that the mode came from the replaced file.
        QTest::newRow("replaced file keeps its mode")
            << "old"
            << "{dir}/old.xls" << 077 << 0 << none << "old.xls" << 0604;
        QTest::newRow("symlink: its target replaced, the link kept")
            << "link"
            << "{dir}/link.xls" << 022 << 0 << none << "old.xls" << 0604;
        // alvo.xls does not exist beforehand, so its mode comes from the umask and not from
        // old.xls.
        QTest::newRow("dangling symlink: its target made")
            << "dangling"
            << "{dir}/link.xls" << 022 << 0 << none << "alvo.xls" << 0644;
        // Nothing can be read back from the node, so this row checks the exit code, the silence
        // and that the path is still a character device.
        QTest::newRow("device node: written through") << "device"
                                                      << "{dir}/nulo" << 022 << 0 << none << none << -1;
        // The workbook is looked for in lido.xls, the file that collects what the reading child
        // got from the FIFO.
        QTest::newRow("FIFO read by a child") << "fifo"
                                              << "{dir}/fifo" << 022 << 0 << none << "lido.xls" << -1;
        QTest::newRow("standard output") << none << "-" << 022 << 0 << none << "-" << -1;
        // 246 letters and ".xls" make 250 bytes, five short of the usual 255-byte limit for one
        // name. A temporary name built by adding a longer suffix to this one would not fit.
        QTest::newRow("250-character name")
            << none << "{dir}/" + QString(246, QLatin1Char('r')) + ".xls" << 022 << 0 << none
            << QString(246, QLatin1Char('r')) + ".xls" << 0644;
        QTest::newRow("the database") << none << "{dir}/demo.db" << 022 << 2
                                      << "{dir}/demo.db é o banco de dados do alias DEMO" << none << -1;
        QTest::newRow("the database by another path")
            << none << "{dir}/./demo.db" << 022 << 2 << "{dir}/./demo.db é o banco de dados" << none << -1;
        // Neither the path nor the .xls ending gives the database away here, so the refusal has to
        // come from which file the link leads to.
        QTest::newRow("the database by a symlink")
            << "dblink"
            << "{dir}/banco.xls" << 022 << 2 << "{dir}/banco.xls é o banco de dados" << none << -1;
        QTest::newRow("the database by a hard link")
            << "dbhard"
            << "{dir}/copia.db" << 022 << 2 << "{dir}/copia.db é o banco de dados" << none << -1;
        QTest::newRow("the alias file") << none << "{dir}/aliases.ini" << 022 << 2
                                        << "{dir}/aliases.ini é o arquivo de aliases" << none << -1;
        QTest::newRow("a folder")
            << none << "{dir}" << 022 << 3
            << "Não foi possível salvar os resultados: Não foi possível salvar \"{dir}\": é uma pasta" << none
            << -1;
        // 304 bytes are too many for one name. The pattern ends in $, which also matches just
        // before the line break that closes the message.
        QTest::newRow("name too long")
            << none << "{dir}/" + QString(300, QLatin1Char('r')) + ".xls" << 022 << 3
            << "Não foi possível salvar os resultados: Não foi possível salvar \".*\": {ENAMETOOLONG}$"
            << none << -1;
    }
    void outputs() {
        QFETCH(QString, prepare);
        QFETCH(QString, output);
        QFETCH(int, mask);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, workbookAt);
        QFETCH(int, mode);
        output = expand(output);
        // The folder and the system's words are escaped because they are plain text inside a
        // pattern. The rest of the message stays a pattern, which the ".*" of the last row relies
        // on.
        const QRegularExpression expected(
            QStringLiteral("^quelvar-export: ") +
            QString(message)
                .replace(QLatin1String("{dir}"), QRegularExpression::escape(dir_))
                .replace(QLatin1String("{ENAMETOOLONG}"),
                         QRegularExpression::escape(systemWords(ENAMETOOLONG))));

        // Made for every row, not just those that replace it: elsewhere it is a bystander that
        // must keep its bytes. The permissions set next are 0604, and an explicit chmod is not
        // reduced by the umask.
        QVERIFY(writeBytes(path("old.xls"), OldBytes));
        QVERIFY(
            QFile::setPermissions(path("old.xls"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        const QByteArray database = fileBytes(path("demo.db"));
        const QByteArray aliasFile = fileBytes(aliases_->aliasFile());
        QProcess reader;
        // The link holds the bare name old.xls, which the system resolves from the link's own
        // folder.
        if (prepare == QLatin1String("link"))
            QVERIFY(QFile::link(QStringLiteral("old.xls"), path("link.xls")));
        if (prepare == QLatin1String("dangling"))
            QVERIFY(QFile::link(QStringLiteral("alvo.xls"), path("link.xls")));
        if (prepare == QLatin1String("dblink")) QVERIFY(QFile::link(path("demo.db"), path("banco.xls")));
        // A hard link is a second name for the same inode, so comparing or resolving paths cannot
        // reveal it; only the file's identity can.
        if (prepare == QLatin1String("dbhard"))
            QCOMPARE(::link(QFile::encodeName(path("demo.db")), QFile::encodeName(path("copia.db"))), 0);
        // The name is tested first so that mknod runs in the device row alone; otherwise every row
        // would be skipped without root.
        if (prepare == QLatin1String("device") &&
            ::mknod(QFile::encodeName(path("nulo")), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("making a device node needs root");
        if (prepare == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path("fifo")), 0644), 0);
            reader.setStandardOutputFile(path("lido.xls"));
            // Opening a FIFO for writing waits until someone opens it for reading, so the reader
            // must be running before the export starts. cat ends by itself when the writer closes
            // its end.
            reader.start(QStringLiteral("cat"), {path("fifo")});
            QVERIFY(reader.waitForStarted());
        }

        CliRun run;
        {
            // The inner block limits the mask to the run, while the result is declared outside it
            // to be checked afterwards.
            Umask umask(mask);
            run = runCli({"--alias", "DEMO", "--output", output, "--sql",
                          "SELECT id, nome FROM clientes WHERE id <= 5 ORDER BY id"});
        }
        // lido.xls is complete only once cat has ended, so this wait has to come before the file
        // is read.
        QUELVAR_VERIFY_ENDS(reader, 30000);
        QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        if (code == 0) {
            QCOMPARE(run.err, QString());
        } else {
            QCOMPARE(run.errLines().size(), 1);
            QVERIFY2(expected.match(run.err).hasMatch(), qPrintable(run.err));
        }

        // What was not the output is as it was, and no temporary file is left.
        QCOMPARE(fileBytes(path("demo.db")), database);
        QCOMPARE(fileBytes(aliases_->aliasFile()), aliasFile);
        // Rows naming old.xls are the ones that replace it, directly or through the link; in all
        // others it must be unchanged.
        if (workbookAt != QLatin1String("old.xls")) QCOMPARE(fileBytes(path("old.xls")), OldBytes);
        QCOMPARE(hiddenEntries(dir_), QStringList());
        if (workbookAt == QLatin1String("-")) {
            QVERIFY(run.outBytes.startsWith(Workbook));
        } else {
            QCOMPARE(run.outBytes, QByteArray());
            if (!workbookAt.isEmpty()) QVERIFY(fileBytes(path(workbookAt)).startsWith(Workbook));
        }
        if (mode >= 0) {
            // With no workbookAt the mode is taken from the output: the .xlsx row has none, so
            // novo.xlsx itself must show 0640.
            const QString saved = workbookAt.isEmpty() ? output : path(workbookAt);
            QCOMPARE(modeOf(saved) & 0777, mode);
        }
        // A zip archive begins with the letters PK, and an .xlsx file is one.
        if (output.endsWith(QLatin1String(".xlsx"))) QVERIFY(fileBytes(output).startsWith("PK"));
        // isSymLink() looks at the link and not its target. A save that renamed its file over
        // link.xls would leave a regular file there and fail here.
        if (prepare == QLatin1String("link") || prepare == QLatin1String("dangling"))
            QVERIFY(QFileInfo(path("link.xls")).isSymLink());
        if (prepare == QLatin1String("device")) QVERIFY(S_ISCHR(modeOf(output)));
        if (prepare == QLatin1String("fifo")) QVERIFY(S_ISFIFO(modeOf(output)));
        // The conditions drop refused outputs that existed before the run: the database, the alias
        // file, the folder and prepared links. What remains is the name that is too long, where
        // nothing may appear.
        if (code != 0 && prepare.isEmpty() && !output.endsWith(QLatin1String(".db")) &&
            !output.endsWith(QLatin1String(".ini")) && output != dir_)
            QVERIFY(!QFileInfo::exists(output));
    }

    // Arguments reach the program as bytes, which QProcess cannot pass: a shell builds the name.
    void nameThatIsNotUtf8IsKeptByteForByte() {
        QProcess shell;
        // With sh -c the first argument after the script becomes $0, here the program, and the
        // next becomes $1, the folder. printf turns \377 into the single byte 0xFF, and exec puts
        // the program in the shell's place, so the exit code read below is the program's own.
        shell.start(
            QStringLiteral("sh"),
            {"-c",
             "exec \"$0\" --alias DEMO --sql 'SELECT 1 AS um' --output \"$(printf '%s/n\\377o.xls' \"$1\")\"",
             QStringLiteral(QUELVAR_EXPORT_PROGRAM), dir_});
        QUELVAR_VERIFY_ENDS(shell, 30000);
        QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
        // Kept as bytes and passed straight to stat, since 0xFF is not valid UTF-8 and would not
        // survive a trip through QString. The hex escape stops at "o", which is not a hex digit.
        const QByteArray expected = QFile::encodeName(dir_) + "/n\xFFo.xls";
        struct stat st {};
        QCOMPARE(::stat(expected.constData(), &st), 0);
        QVERIFY(S_ISREG(st.st_mode));
        ::unlink(expected.constData()); // the temporary folder's clean-up cannot name it
    }

    // A small filesystem of its own; mounting one needs root.
    void fullDiskSaysSoAndKeepsTheOldFile_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("rows");
        QTest::newRow(".xls") << "cheio.xls" << 20000;
        // Compressed rows take less room: enough of them to fill the disk all the same.
        QTest::newRow(".xlsx") << "cheio.xlsx" << 200000;
    }
    void fullDiskSaysSoAndKeepsTheOldFile() {
        QFETCH(QString, name);
        QFETCH(int, rows);
        const QString small = path("pequeno");
        QVERIFY(QDir().mkpath(small));
        if (::geteuid() != 0 ||
            ::mount("tmpfs", QFile::encodeName(small).constData(), "tmpfs", 0, "size=256k") != 0)
            QSKIP("mounting a small filesystem needs root");
        // Created only after the mount succeeded, so a skipped row unmounts nothing. It also runs
        // when a check below returns early, and always before cleanup().
        const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(small).constData()); });
        const QString output = small + QLatin1Char('/') + name;
        // Written after mounting, so that the old file lies on the small filesystem; written
        // earlier it would be hidden beneath the mount.
        QVERIFY(writeBytes(output, OldBytes));

        const CliRun run = runCli({"--alias", "DEMO", "--output", output, "--sql", ManyRows.arg(rows)});
        QCOMPARE(run.code, 3);
        QCOMPARE(run.outBytes, QByteArray());
        // Only the start and the end of the message are fixed, and trimmed() removes the line
        // break so that the system's words come last.
        QVERIFY2(
            run.err.startsWith(QStringLiteral("quelvar-export: Não foi possível salvar os resultados: ")) &&
                run.err.trimmed().endsWith(QStringLiteral(": ") + systemWords(ENOSPC)),
            qPrintable(run.err));
        QCOMPARE(run.errLines().size(), 1);
        QCOMPARE(fileBytes(output), OldBytes);
        QCOMPARE(hiddenEntries(small), QStringList());
    }

    void signalDuringSaveKeepsTheOldFile_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGINT") << int(SIGINT) << "grande.xls";
        QTest::newRow("SIGTERM") << int(SIGTERM) << "grande.xls";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "grande.xls";
        QTest::newRow("SIGQUIT") << int(SIGQUIT) << "grande.xls";
        QTest::newRow("SIGUSR1") << int(SIGUSR1) << "grande.xls";
        // Helper threads are at work there: the signal must still reach the one that cleans up.
        QTest::newRow("SIGTERM, .xlsx") << int(SIGTERM) << "grande.xlsx";
    }
    void signalDuringSaveKeepsTheOldFile() {
        QFETCH(int, signal);
        QFETCH(QString, name);
        const QString output = path(name);
        QVERIFY(writeBytes(output, OldBytes));
        QProcess p;
        // Started from a background shell the test may ignore SIGINT, and the program keeps an ignored
        // signal.
        p.setChildProcessModifier([] {
            // This runs in the child between fork and exec. Default signal handling and resource
            // limits both carry over into the program, and the test process keeps its own.
            for (int s : {SIGINT, SIGHUP, SIGQUIT, SIGUSR1})
                ::signal(s, SIG_DFL);
            // SIGQUIT would leave a core dump behind.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        p.start(QStringLiteral(QUELVAR_EXPORT_PROGRAM),
                {"--alias", "DEMO", "--output", output, "--sql", ManyRows.arg(500000)});
        QVERIFY(p.waitForStarted());
        p.closeWriteChannel();
        // The temporary file appears once the rows are read and the workbook is being written.
        QDeadlineTimer deadline(120 * 1000);
        // Ends when a dot-named file shows up, the program stops running or two minutes pass.
        // After a timeout with the program still running, the next check passes and the count of
        // hidden entries below fails instead.
        while (hiddenEntries(dir_).isEmpty() && p.state() == QProcess::Running && !deadline.hasExpired())
            QThread::msleep(2);
        QVERIFY2(p.state() == QProcess::Running, "the export ended before its file was being written");
        // Held still at once: a quick save could otherwise rename its file between the look and the signal.
        ::kill(pid_t(p.processId()), SIGSTOP);
        // Exactly one temporary file proves that the save is under way and not yet renamed. A
        // stopped process keeps further signals pending, so the one sent next is delivered when
        // SIGCONT lets it go on.
        QCOMPARE(hiddenEntries(dir_).size(), 1);
        ::kill(pid_t(p.processId()), signal);
        ::kill(pid_t(p.processId()), SIGCONT);
        QUELVAR_VERIFY_ENDS(p, 60 * 1000);

        QCOMPARE(p.exitStatus(), QProcess::CrashExit); // ended by the signal itself: 128 + signal in a shell
        // For a process ended by a signal, Qt on Unix gives the signal's number as the exit code.
        QCOMPARE(p.exitCode(), signal);
        QCOMPARE(fileBytes(output), OldBytes);
        QCOMPARE(hiddenEntries(dir_), QStringList());
    }

    // A file-size limit (ulimit -f) fails the write like a full disk: said, old file kept, nothing left over.
    void fileSizeLimitIsAWriteError_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow(".xls") << "limitado.xls";
        QTest::newRow(".xlsx") << "limitado.xlsx";
    }
    void fileSizeLimitIsAWriteError() {
        QFETCH(QString, name);
        const QString output = path(name);
        QVERIFY(writeBytes(output, OldBytes));
        QProcess p;
        p.setChildProcessModifier([] {
            // Soft and hard limit are both 65,536 bytes, far less than 50,000 rows need. The limit
            // applies to each file the program writes, so the write fails although the disk has
            // room.
            const rlimit small{64 * 1024, 64 * 1024};
            ::setrlimit(RLIMIT_FSIZE, &small);
        });
        p.start(QStringLiteral(QUELVAR_EXPORT_PROGRAM),
                {"--alias", "DEMO", "--output", output, "--sql", ManyRows.arg(50000)});
        QVERIFY(p.waitForStarted());
        p.closeWriteChannel();
        QUELVAR_VERIFY_ENDS(p, 120 * 1000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Passing the limit also raises SIGXFSZ, which by default kills the process. A normal exit
        // shows that the program outlived it and received EFBIG from the write instead.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 3, qPrintable(err));
        QVERIFY2(err.trimmed().endsWith(systemWords(EFBIG)), qPrintable(err));
        QCOMPARE(fileBytes(output), OldBytes);
        QCOMPARE(hiddenEntries(dir_), QStringList());
    }

    // A path the system allows is saved, however little room its length leaves for a temporary name.
    void pathsNearTheLengthLimitAreSaved_data() {
        QTest::addColumn<int>("length");
        // Linux allows 4,096 bytes for a path including the closing NUL, so 4,095 is the longest
        // possible and 4,089 leaves six bytes to spare.
        QTest::newRow("4,089 bytes") << 4089;
        QTest::newRow("4,095 bytes") << 4095;
    }
    void pathsNearTheLengthLimitAreSaved() {
        QFETCH(int, length);
        QString folder = dir_;
        // Adds folders of 200 letters while at least 21 characters would still be left for the
        // file name. With a 20-character dir_ and length 4,095, twenty rounds give 4,040; the
        // slash, 50 letters and ".xls" then make up the missing 55. The file name never exceeds
        // 221 characters, so only the path as a whole is near a limit.
        while (folder.size() + 1 + 200 + 1 + 20 < length) {
            folder += QLatin1Char('/') + QString(200, QLatin1Char('p'));
            QVERIFY(QDir().mkpath(folder));
        }
        const QString output = folder + QLatin1Char('/') +
                               QString(length - folder.size() - 5, QLatin1Char('n')) + QStringLiteral(".xls");
        // The sum above counts characters while the system counts bytes; this confirms that both
        // agree for this folder.
        QCOMPARE(QFile::encodeName(output).size(), length);
        // The program is started in the deepest folder's parent so that nothing else hits the limit first.
        const CliRun run =
            runCli({"--alias", "DEMO", "--output", output, "--sql", "SELECT id FROM clientes"});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(fileBytes(output).startsWith(Workbook));
        QCOMPARE(hiddenEntries(folder), QStringList());
    }

    // As root, a replaced file keeps its owner, a split hard link is said, and a link planted in a shared
    // sticky folder by another user is not followed.
    void replacingAsRoot_data() {
        QTest::addColumn<QString>("situation");
        QTest::newRow("another user's file keeps its owner") << "owner";
        QTest::newRow("a hard link split is said") << "hardlink";
        QTest::newRow("a link planted in a sticky folder") << "planted";
        QTest::newRow("our own link in a sticky folder is followed") << "ownlink";
    }
    void replacingAsRoot() {
        QFETCH(QString, situation);
        if (::geteuid() != 0) QSKIP("files of another user need root");
        // Used as both user and group; what matters is that it is not root, under which the
        // program runs here.
        const uid_t other = 65534;
        const QByteArray target = QFile::encodeName(path("alvo.xls"));
        QVERIFY(writeBytes(path("alvo.xls"), OldBytes));
        QString output = path("alvo.xls");
        if (situation == QLatin1String("owner")) QCOMPARE(::chown(target.constData(), other, other), 0);
        if (situation == QLatin1String("hardlink"))
            QCOMPARE(::link(target.constData(), QFile::encodeName(path("outro.xls")).constData()), 0);
        if (situation == QLatin1String("planted") || situation == QLatin1String("ownlink")) {
            const QString shared = path("compartilhada");
            QVERIFY(QDir().mkpath(shared));
            // 01777 is a folder open to everyone with the sticky bit set. It is set with chmod
            // because the umask would take bits from a folder just created.
            QCOMPARE(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
            output = shared + QStringLiteral("/link.xls");
            QVERIFY(QFile::link(path("alvo.xls"), output));
            // lchown changes the link itself, where chown would follow it to alvo.xls. In the
            // "ownlink" row the link stays with root, and that is the only difference between the
            // two.
            if (situation == QLatin1String("planted"))
                QCOMPARE(::lchown(QFile::encodeName(output).constData(), other, other), 0);
        }
        const CliRun run =
            runCli({"--alias", "DEMO", "--output", output, "--sql", "SELECT id FROM clientes"});
        struct stat st {};
        // Taken after the run, so it describes the file now at that path, whether the old one or
        // its replacement.
        QCOMPARE(::stat(target.constData(), &st), 0);
        // The refused case ends here, because everything further down expects a successful save.
        if (situation == QLatin1String("planted")) {
            QVERIFY2(run.code == 3 && run.err.contains(QStringLiteral("pertence a outro usuário")),
                     qPrintable(run.err));
            QCOMPARE(fileBytes(path("alvo.xls")), OldBytes);
            QCOMPARE(hiddenEntries(dir_), QStringList());
            return;
        }
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY(fileBytes(path("alvo.xls")).startsWith(Workbook));
        if (situation == QLatin1String("owner")) {
            QCOMPARE(st.st_uid, other);
            QCOMPARE(st.st_gid, gid_t(other));
        }
        if (situation == QLatin1String("hardlink")) {
            // The new workbook took over the name alvo.xls while outro.xls still leads to the old
            // contents. The export succeeds all the same, so this is the one situation where exit
            // code 0 comes with a message.
            QCOMPARE(fileBytes(path("outro.xls")), OldBytes);
            QVERIFY2(run.err.contains(QStringLiteral("links físicos")), qPrintable(run.err));
        } else {
            QCOMPARE(run.err, QString());
        }
    }

    void onlyStatementsThatReadRun_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        using namespace refusal;
        // Code 2 goes with statements that are refused, code 1 with SQL that SQLite itself cannot
        // compile. The messages are prefixes, so a row need not give the full text.
        QTest::newRow("delete") << "DELETE FROM cidades" << 2 << changes;
        QTest::newRow("update returning") << "UPDATE clientes SET nome = 'x' RETURNING id" << 2 << changes;
        QTest::newRow("insert") << "INSERT INTO cidades (nome) VALUES ('Nova')" << 2 << changes;
        // A script is checked whole before its first statement runs.
        QTest::newRow("drop after a select")
            << "SELECT 1; DROP TABLE produtos" << 2 << "comando 2 (planilha Plan2): " + changes;
        QTest::newRow("two selects") << "SELECT 1 AS um; SELECT 2 AS dois" << 0 << "";
        // The first statement is fine on its own, yet no output may exist afterwards: the error in
        // the second stops the whole script.
        QTest::newRow("a second statement that would not compile")
            << "SELECT 1; SELEC 2" << 1 << "comando 2 (planilha Plan2): near \"SELEC\": syntax error";
        QTest::newRow("create table") << "CREATE TABLE nova (a)" << 2 << changes;
        QTest::newRow("setting that writes") << "PRAGMA user_version = 7" << 2 << changes;
        QTest::newRow("attach, which makes a file") << "ATTACH '{dir}/outro.db' AS outro" << 2 << noRows;
        QTest::newRow("begin") << "BEGIN" << 2 << noRows;
        // The comment and the lone semicolon after the select must not count as a second
        // statement.
        QTest::newRow("a select, a semicolon and a comment") << "SELECT 1 AS um;  -- fim\n;" << 0 << "";
        QTest::newRow("a WITH that reads")
            << "WITH c AS (SELECT id FROM clientes) SELECT count(*) FROM c" << 0 << "";
        QTest::newRow("unknown table, as before") << "SELECT * FROM nada" << 1 << "no such table: nada";
    }
    void onlyStatementsThatReadRun() {
        QFETCH(QString, sql);
        QFETCH(int, code);
        QFETCH(QString, message);
        const QByteArray database = fileBytes(path("demo.db"));
        const QString output = path("lido.xls");
        const CliRun run = runCli({"--alias", "DEMO", "--output", output, "--sql", expand(sql)});
        QVERIFY2(run.code == code, qPrintable(QStringLiteral("exit %1: %2").arg(run.code).arg(run.err)));
        // Comparing the whole file also catches changes that no table shows, such as user_version,
        // which SQLite keeps in the file's header.
        QCOMPARE(fileBytes(path("demo.db")), database);
        // ATTACH would create this file, so its absence shows that the statement was refused
        // before it ran.
        QVERIFY(!QFileInfo::exists(path("outro.db")));
        if (code == 0) {
            QCOMPARE(run.err, QString());
            QVERIFY(fileBytes(output).startsWith(Workbook));
            return;
        }
        QCOMPARE(run.errLines().size(), 1);
        QVERIFY2(run.err.startsWith(QStringLiteral("quelvar-export: ") + message), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(output));
    }
};

// Needs no display, as it creates only a QCoreApplication. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCliOutputs)
#include "tst_cli_outputs.moc"
