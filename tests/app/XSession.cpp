/*
 * Starts Xvfb, learns its display number, and hands that display to the program and to the
 * command-line tools that send input, find windows and take pictures. The constructor reports
 * failure only through an empty display_ and a text in error_, so ok() has to be checked before
 * anything else is used. Each tool runs as a separate short process whose environment comes from
 * environment(). Window lookups are polls over xdotool in waitFor(). A success does not clear
 * error_, so its text means something only straight after a call that failed.
 */
#include "tests/app/XSession.h"
#include "tests/support/ChildProcess.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
// One limit, in milliseconds, for starting the server or the program and for a single tool run.
const int ToolTimeoutMs = 20000;
}

// Returns early on failure without throwing, which leaves display_ empty and ok() false.
XSession::XSession() {
    // The server picks a free display and says which on the descriptor: several sessions may run at once.
    server_.setProcessChannelMode(QProcess::SeparateChannels);
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp"),
                   // Each test's program is the only client: without this the server
                   // resets as it quits, and the next one may knock during the reset.
                   QStringLiteral("-noreset")});
    if (!server_.waitForStarted(ToolTimeoutMs)) {
        error_ = QStringLiteral("Xvfb did not start: ") + server_.errorString();
        return;
    }
    // The number may arrive in pieces, so it is gathered until its newline: a lone "1" could be
    // the start of "10". The loop also ends if the server dies or the deadline passes.
    QByteArray number;
    const QDeadlineTimer deadline(ToolTimeoutMs);
    while (!number.contains('\n') && !deadline.hasExpired() && server_.state() == QProcess::Running) {
        server_.waitForReadyRead(200);
        number += server_.readAllStandardOutput();
    }
    // The loop has three ways out, and only the newline proves that the number is complete.
    if (!number.contains('\n')) {
        error_ =
            QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(server_.readAllStandardError());
        return;
    }
    // Output "99\n" becomes display ":99".
    display_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
}

// The program goes first, so that it can quit while its display still exists.
XSession::~XSession() {
    stopProgram();
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) server_.kill();
        // After a kill this waits for the process to be gone; if it has already finished, the call
        // returns at once.
        server_.waitForFinished(5000);
    }
}

QProcessEnvironment XSession::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    // The test runner asks for the offscreen platform; the program under test gets the real one.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // An inherited authority file belongs to the outer display, not to the server started here.
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

// Assigning program_ destroys a QProcess left from an earlier start, which kills its process;
// stopProgram() gives it the chance to quit by itself. When only the window fails to appear, the
// program is left running, so its output can still be read.
bool XSession::startProgram(const QString& folder, const QString& firstWindow) {
    program_ = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("QUELVAR_ALIASES"), QDir(folder).filePath(QStringLiteral("aliases.ini")));
    program_->setProcessEnvironment(env);
    program_->setWorkingDirectory(folder);
    program_->setProcessChannelMode(QProcess::MergedChannels);
    program_->start(QStringLiteral(QUELVAR_BINARY_DIR "/app/quelvar-sql"), {});
    if (!program_->waitForStarted(ToolTimeoutMs)) {
        error_ = QStringLiteral("quelvar-sql did not start: ") + program_->errorString();
        return false;
    }
    return waitForWindow(firstWindow, 60000) != 0;
}

void XSession::stopProgram() {
    if (!program_) return;
    if (program_->state() != QProcess::NotRunning) {
        program_->terminate();
        if (!program_->waitForFinished(5000)) program_->kill();
        program_->waitForFinished(5000);
    }
    program_.reset();
}

// Reading drains the buffer: a second call returns only what came since, and after stopProgram()
// there is nothing left to read.
QString XSession::programOutput() {
    return program_ ? QString::fromLocal8Bit(program_->readAll()) : QString();
}

bool XSession::xdotool(const QStringList& arguments, QString* output) {
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("xdotool"), arguments);
    if (const QString unfinished = waitForEnd(tool, ToolTimeoutMs); !unfinished.isEmpty()) {
        error_ = unfinished + QLatin1Char(' ') + arguments.join(u' ');
        return false;
    }
    // Output is handed over before the exit code is checked, so a caller also gets the text of a
    // failed run, though not of one that did not end.
    const QString text = QString::fromLocal8Bit(tool.readAll());
    if (output) *output = text;
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        error_ = QStringLiteral("xdotool %1: %2").arg(arguments.join(u' '), text);
        return false;
    }
    return true;
}

// xdotool searches by regular expression, so the title is escaped and anchored: "Quelvar SQL" does
// not match a longer title that contains it.
qulonglong XSession::waitForWindow(const QString& title, int timeoutMs) {
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    qulonglong found = 0;
    waitFor(
        [&] {
            QString out;
            // search fails while nothing matches; that is the waiting, not an error.
            if (!xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                          pattern},
                         &out))
                return false;
            // With several matches the first id wins; empty output converts to 0, which means
            // another poll.
            found = out.split(u'\n', Qt::SkipEmptyParts).value(0).toULongLong();
            return found != 0;
        },
        timeoutMs);
    // Replaces the xdotool error left by the last failed search with one that names the window.
    if (!found) error_ = QStringLiteral("no window \"%1\" appeared").arg(title);
    return found;
}

// The reverse of waitForWindow(): here the failing search is the result waited for.
bool XSession::waitUntilGone(const QString& title, int timeoutMs) {
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    const bool gone = waitFor(
        [&] {
            return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), pattern});
        },
        timeoutMs);
    if (!gone) error_ = QStringLiteral("the window \"%1\" stayed").arg(title);
    return gone;
}

// Move and click are chained in one xdotool run, and --sync holds the click back until the pointer
// has moved.
bool XSession::click(qulonglong window, int x, int y) {
    return xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("--window"),
                    QString::number(window), QString::number(x), QString::number(y), QStringLiteral("click"),
                    QStringLiteral("1")});
}

// The delay is 20 ms between keystrokes.
bool XSession::type(const QString& text) {
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool XSession::key(const QString& chord) {
    return xdotool({QStringLiteral("key"), chord});
}

// Reports failure by its result alone and leaves error_ as it was.
bool XSession::screenshot(const QString& path) {
    QProcess grab;
    grab.setProcessEnvironment(environment());
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    return waitForEnd(grab, ToolTimeoutMs).isEmpty() && grab.exitStatus() == QProcess::NormalExit &&
           grab.exitCode() == 0;
}

QImage XSession::grab(qulonglong window) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("janela.png"));
    QProcess grab;
    grab.setProcessEnvironment(environment());
    grab.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(window), path});
    if (!grab.waitForFinished(ToolTimeoutMs) || grab.exitCode() != 0) {
        error_ = QStringLiteral("import could not grab the window");
        return QImage();
    }
    // The picture is loaded before the temporary folder is removed on return, and one fixed pixel
    // format lets callers read pixels alike whatever the PNG held.
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

namespace {
// Returns standard output alone, so warnings on standard error do not mix with the value read. An
// empty result can also be a success without output; error is written only on failure.
QString runTool(const QProcessEnvironment& env, const QString& program, const QStringList& arguments,
                QString& error) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    // This wait also fails when the tool could not be started, and the message is then the same.
    if (!tool.waitForFinished(ToolTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        error = QStringLiteral("%1 %2 did not finish").arg(program, arguments.join(u' '));
        return QString();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        error = QStringLiteral("%1 %2: %3")
                    .arg(program, arguments.join(u' '), QString::fromLocal8Bit(tool.readAllStandardError()));
        return QString();
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}
} // namespace

QString XSession::probe(const QStringList& arguments) {
    return runTool(environment(), QStringLiteral(QUELVAR_BINARY_DIR "/tests/app/xprobe"), arguments, error_);
}

QString XSession::property(qulonglong window, const QString& name) {
    return runTool(environment(), QStringLiteral("xprop"),
                   {QStringLiteral("-id"), QString::number(window), name}, error_);
}

// The condition is tested before the deadline, so it runs at least once even with a timeout of 0.
// The deadline does not interrupt a condition, so a slow one can overrun it.
bool XSession::waitFor(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(100);
    }
    return true;
}

// Has to run while the test case is still current and before stopProgram(), which discards the
// output. Without a display there is no screen to picture.
void XSession::reportFailedCase() {
    if (!QTest::currentTestFailed() || !ok()) return;
    QString name = QStringLiteral("%1-%2").arg(QString::fromLatin1(QTest::currentTestFunction()),
                                               QString::fromLatin1(QTest::currentDataTag()));
    // Data tags are free text, so characters awkward in a file name are replaced: "open-a b"
    // becomes "open-a_b".
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    const QString picture = QStringLiteral(QUELVAR_BINARY_DIR "/tests/app/xserver-%1.png").arg(name);
    if (screenshot(picture)) qWarning("screen at failure: %s", qPrintable(picture));
    qWarning("program output: %s", qPrintable(programOutput()));
}
