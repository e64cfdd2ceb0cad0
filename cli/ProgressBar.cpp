/*
 * Turns row counts into a status line and writes it to a descriptor. Each update stores the newest
 * counts but draws only when the interval has passed; finish draws once more from the stored
 * counts, so what the throttle held back still shows at the end. Time runs from the constructor,
 * and render builds the text from its arguments alone.
 */
#include "cli/ProgressBar.h"

#include "cli/ExportJob.h"
#include "platform/core/WriteAll.h"

#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quelvar::cli {

namespace {

int terminalWidth(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// 65 seconds give 1:05 and 3725 give 1:02:05; hours appear from 3600 on.
QString duration(double seconds) {
    const qint64 s = qint64(std::llround(seconds));
    if (s >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressBar::ProgressBar(int fd, bool onTerminal) : fd_(fd), onTerminal_(onTerminal) {
    clock_.start();
}

QString ProgressBar::render(quint64 done, quint64 total, double seconds, int width) {
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    // Before any time has passed the rate is 0, and the time left then shows as "?".
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    if (total == UnknownTotal)
        return QStringLiteral("%1 linhas  %2 linhas/s").arg(brazil.toString(done), brazil.toString(qint64(rate)));
    QString text = QStringLiteral(" %1/%2 linhas  %3 linhas/s")
                       .arg(brazil.toString(done), brazil.toString(total), brazil.toString(qint64(rate)));
    if (done < total)
        text += QStringLiteral("  faltam ") +
                (rate > 0 ? duration(double(total - done) / rate) : QStringLiteral("?"));
    // A total of 0 counts as complete, which also avoids dividing by it; done beyond total stays
    // at 100.
    const int percent = total ? int(std::min<quint64>(100, done * 100 / total)) : 100;
    text.prepend(QStringLiteral(" %1%").arg(percent, 3));
    // The brackets take two of the 3 columns. With width 79 and 42 characters of text the bar gets
    // 34, of which 250 rows out of 1000 fill 8.
    const int barWidth = std::clamp(width - int(text.size()) - 3, 0, 40);
    if (barWidth < 5) return text.trimmed();
    const int filled = total ? int(std::min<quint64>(done, total) * quint64(barWidth) / total) : barWidth;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(barWidth - filled, QLatin1Char('.')) + QLatin1Char(']') + text;
}

void ProgressBar::update(quint64 done, quint64 total) {
    done_ = done;
    total_ = total;
    const qint64 now = clock_.elapsed();
    // Drawing every row would cost more than the row: a few times a second is enough for the eye.
    const qint64 interval = onTerminal_ ? 100 : 1000;
    // lastDraw_ is -1 until something is drawn, so the first update shows at once.
    if (lastDraw_ >= 0 && now - lastDraw_ < interval) return;
    lastDraw_ = now;
    draw(false);
}

void ProgressBar::finish() {
    if (!drawn_) return;
    draw(true);
}

void ProgressBar::draw(bool last) {
    drawn_ = true;
    const int width = onTerminal_ ? terminalWidth(fd_) - 1 : 80;
    const QString line = render(done_, total_, double(clock_.elapsed()) / 1000.0, width);
    QByteArray bytes = line.toLocal8Bit();
    // The carriage return goes back to the line's start; the erase sequence after the text clears
    // what a longer earlier line left behind.
    if (onTerminal_) bytes = "\r" + bytes + "\033[K";
    if (last || !onTerminal_) bytes += '\n';
    core::writeAll(fd_, bytes);
}

} // namespace quelvar::cli
