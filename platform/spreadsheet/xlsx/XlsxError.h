#pragma once

#include <QString>

#include <stdexcept>

// A failed write or a workbook the format cannot hold, carrying the message for the user.
class XlsxError : public std::runtime_error {
public:
    explicit XlsxError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};
