#pragma once

#include <QString>
#include <QTemporaryFile>

// A file written beside its target under a temporary name and renamed over it only once complete, so a
// failed save leaves any file already there as it was, and no partial file behind. When a file is
// replaced, the new data is on disk before the rename, so a crash cannot trade the old file for an empty one.
class FileReplacement {
public:
    explicit FileReplacement(const QString& target);

    // Creates the temporary file, open for writing; false with the reason.
    bool open(QString* error);
    QIODevice& device() { return temp_; }
    QString temporaryPath() const { return temp_.fileName(); }
    // Puts the written file in the target's place; false with the reason, the temporary file then removed.
    bool commit(QString* error);

private:
    QString target_;
    QTemporaryFile temp_;
};
