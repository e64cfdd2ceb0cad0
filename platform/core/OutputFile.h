#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace quelvar::core {

// Where a saved workbook goes, decided in one place for both formats, the window and the command line:
// - a regular file or a new name: written beside it under a temporary name and renamed into place only once
//   complete, so a failure leaves the old file as it was; a new file gets 0666 less the umask, a replaced
//   one keeps its permissions;
// - a symbolic link: followed to its final target, which is replaced the same way; the link stays;
// - an existing output that is not a regular file (a device, a FIFO, a terminal, /dev/stdout) and "-"
//   (standard output): written through, never replaced;
// - never a file that an open connection uses (its database, its alias file).
// A device over a file descriptor that reports the system's reason for a failed write (a short write on a
// full disk included) and leaves the descriptor open.
class DescriptorDevice : public QIODevice {
public:
    bool openOn(int fd, OpenMode mode);
    bool isSequential() const override { return sequential_; }
    bool seek(qint64 position) override;
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    int fd_ = -1;
    bool sequential_ = true;
};

class OutputFile {
public:
    enum class Access {
        Sequential, // the writer only appends to device()
        Seekable, // the writer moves back in device(): a written-through output is made in a temporary first
    };

    explicit OutputFile(QString target);
    ~OutputFile(); // removes whatever temporary file is left unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Decides how the target is written and opens what the writer needs; false with the reason.
    bool open(Access access, QString* error);
    QIODevice& device() { return device_; }
    // Puts what was written in place, or copies it through; false with the reason.
    bool commit(QString* error);

    // What open() would refuse before creating anything, so a caller can refuse before long work; empty
    // when the target looks usable.
    static QString problemWith(const QString& target);

private:
    enum class Kind { Replace, Through };

    bool plan(QString* error);
    bool createTemporary(const QByteArray& folder, int mode, bool keepName, QString* error);
    bool copyThrough(QString* error);
    void discardTemporary();

    QString target_;
    Kind kind_ = Kind::Replace;
    Access access_ = Access::Sequential;
    QByteArray final_; // Replace: the path that is renamed over, links followed
    bool truncateThrough_ = false;
    int throughFd_ = -1; // Through: the output written to
    bool ownsThroughFd_ = false;
    int tempFd_ = -1;
    int folderFd_ = -1;   // the folder the temporary is made in
    QByteArray tempName_; // its name there; empty once the temporary has no name
    int tempHandle_ = -1; // its registration for removal on a signal
    DescriptorDevice device_;
    bool committed_ = false;
};

} // namespace quelvar::core
