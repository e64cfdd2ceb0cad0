/*
 * Takes in the secret and the statement a run needs as raw bytes. A password is read one byte at a
 * time, from standard input or, with echo off, from the controlling terminal; a statement is read
 * in one go up to a cap. When both come through the same pipe, the password has to be read first.
 * The prompt shares its terminal settings with a signal handler through globals, so one prompt at
 * a time may be open.
 */
#include "cli/Password.h"

#include "platform/core/BoundedRead.h"
#include "platform/core/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

namespace quelvar::cli {

namespace {

// -1 outside a prompt. It is set after savedTerminal is filled, so the handler never restores
// settings that were not read.
int ttyFd = -1;
termios savedTerminal;

// Ctrl-C at the prompt must not leave the user's terminal without echo.
void restoreAndReraise(int signal) {
    if (ttyFd >= 0) tcsetattr(ttyFd, TCSAFLUSH, &savedTerminal);
    // Raising the signal with this handler still installed would only lead back here.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool readByte(int fd, char& c) {
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        return false;
    }
}

// Reserved at once, so the secret is never copied by a growing buffer and left behind in freed memory.
QByteArray readLine(int fd, bool* tooLong) {
    QByteArray line;
    line.reserve(MaxPasswordBytes + 1);
    char c = 0;
    *tooLong = false;
    while (readByte(fd, c) && c != '\n') {
        // Tested before the append: 4096 bytes pass, the 4097th sets tooLong. A '\r' before the
        // newline counts too.
        if (line.size() == MaxPasswordBytes) {
            *tooLong = true; // the run ends here: nothing after it is read as the statement
            break;
        }
        line.append(c);
    }
    c = 0;
    // Lines ending in CRLF: the '\r' is no part of the password.
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

QString megabytes(qsizetype bytes) {
    return QString::number(bytes / (1024 * 1024));
}

} // namespace

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

InputRead readPasswordLine() {
    InputRead result;
    bool tooLong = false;
    result.bytes = readLine(STDIN_FILENO, &tooLong);
    if (tooLong) {
        wipe(result.bytes);
        result.error = QStringLiteral("a senha na primeira linha da entrada padrão passa de %1 bytes")
                           .arg(MaxPasswordBytes);
    }
    return result;
}

InputRead readStatement(int fd) {
    core::BoundedRead read = core::readAtMost(fd, MaxStatementBytes);
    InputRead result;
    // On either failure bytes stays empty, so a statement cut short is never handed on.
    if (read.tooLong)
        result.error = QStringLiteral("o comando SQL passa de %1 MB").arg(megabytes(MaxStatementBytes));
    else if (read.error)
        result.error = QString::fromLocal8Bit(std::strerror(read.error));
    else
        result.bytes = std::move(read.bytes);
    return result;
}

void keepSecretsOutOfDumps() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

std::optional<QByteArray> promptPassword(const QString& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (tcgetattr(fd, &savedTerminal) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ttyFd = fd;
    // Installed before echo goes off, so that Ctrl-C finds the handler ready to bring it back.
    auto previousInt = std::signal(SIGINT, restoreAndReraise);
    auto previousTerm = std::signal(SIGTERM, restoreAndReraise);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // The newline the user types is still shown, so later output starts on a line of its own.
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
    core::writeAll(fd, prompt.toLocal8Bit());
    bool tooLong = false;
    QByteArray password = readLine(fd, &tooLong);
    tcsetattr(fd, TCSAFLUSH, &savedTerminal);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    ttyFd = -1;
    ::close(fd);
    return password;
}

void wipe(QByteArray& secret) {
    secret.fill('\0');
    secret.clear();
}

void wipe(QString& secret) {
    secret.fill(QChar(0));
    secret.clear();
}

} // namespace quelvar::cli
