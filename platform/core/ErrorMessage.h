#pragma once

#include "platform/core/Exception.h"

#include <QString>
#include <exception>
#include <new>

namespace quelvar::core {

// The text an error carries for the user: the program's own errors keep their message, others their what().
inline QString errorMessage(const std::exception& error) {
    if (const auto* known = dynamic_cast<const Exception*>(&error)) return known->message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Memória insuficiente para concluir a operação");
    return QString::fromUtf8(error.what());
}

// The same for the error being handled; call only inside a catch block. Null for what is no std::exception.
inline QString currentErrorMessage() {
    try {
        throw;
    } catch (const std::exception& e) {
        return errorMessage(e);
    } catch (...) {
        return QString();
    }
}

} // namespace quelvar::core
