#pragma once

#include <QString>
#include <exception>

namespace quelvar::core {

// The general error class: every error of the program carries a message meant for the user.
class Exception : public std::exception {
public:
    explicit Exception(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// Errors of the database engine and the data components.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

} // namespace quelvar::core
