#pragma once

#include <QElapsedTimer>
#include <QString>

namespace quelvar::cli {

// Rows done, rows per second and time left, drawn on standard error; with a total of UnknownTotal, rows and
// rows per second only.
class ProgressBar {
public:
    // On a terminal the line is redrawn in place; elsewhere (when asked for) one line per second.
    ProgressBar(int fd, bool onTerminal);

    void update(quint64 done, quint64 total);
    // Draws the last state and ends the line; nothing when nothing was drawn.
    void finish();

    static QString render(quint64 done, quint64 total, double seconds, int width);

private:
    void draw(bool last);

    int fd_;
    bool onTerminal_;
    bool drawn_ = false;
    quint64 done_ = 0;
    quint64 total_ = 0;
    QElapsedTimer clock_;
    qint64 lastDraw_ = -1;
};

} // namespace quelvar::cli
