#include "cli/Password.h"

#include "cli/WriteAll.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace quelvar::cli {

namespace {

int ttyFd = -1;
termios savedTerminal;

// Ctrl-C at the prompt must not leave the user's terminal without echo.
void restoreAndReraise(int signal) {
    if (ttyFd >= 0) tcsetattr(ttyFd, TCSAFLUSH, &savedTerminal);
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

QByteArray readLine(int fd) {
    QByteArray line;
    char c = 0;
    while (readByte(fd, c) && c != '\n')
        line.append(c);
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

} // namespace

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

QByteArray readStandardInputLine() {
    return readLine(STDIN_FILENO);
}

QByteArray readStandardInput() {
    QByteArray all;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            all.append(buffer, n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    return all;
}

std::optional<QByteArray> promptPassword(const QString& prompt) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    if (tcgetattr(fd, &savedTerminal) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    ttyFd = fd;
    auto previousInt = std::signal(SIGINT, restoreAndReraise);
    auto previousTerm = std::signal(SIGTERM, restoreAndReraise);
    termios quiet = savedTerminal;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(fd, TCSAFLUSH, &quiet);
    writeAll(fd, prompt.toLocal8Bit());
    QByteArray password = readLine(fd);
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
