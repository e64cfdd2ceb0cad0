#pragma once

#include <QString>

#include <stdexcept>

namespace quelvar::spreadsheet {

// What stops a writer: a failed write, or a workbook the format cannot hold. Carries the message for the
// user; the writers catch it and hand the message back.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

} // namespace quelvar::spreadsheet
