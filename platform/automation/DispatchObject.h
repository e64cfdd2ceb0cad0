#pragma once

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

#include <memory>

// The three ways a late-bound member is reached.
enum class DispatchKind { Get, Put, Call };

// An object whose members are read, written and called by name (case-insensitively).
class IDispatchObject {
public:
    virtual ~IDispatchObject() = default;

    // The object's class name, for error messages.
    virtual QString typeName() const = 0;

    // Reads a property (Get), writes one (Put, with value) or calls a method (Call); throws EOleError.
    virtual QVariant invoke(DispatchKind kind, QStringView member, const QVariantList& args,
                            const QVariant& value) = 0;
};

using DispatchPtr = std::shared_ptr<IDispatchObject>;

// Keeps object references inside QVariant's own storage instead of a heap block per reference.
Q_DECLARE_TYPEINFO(DispatchPtr, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(DispatchPtr)

// The object a variant refers to, or null when it holds no object reference.
inline const DispatchPtr* dispatchOf(const QVariant& v) {
    return v.metaType() == QMetaType::fromType<DispatchPtr>() ? static_cast<const DispatchPtr*>(v.constData())
                                                              : nullptr;
}

inline QVariant dispatchVariant(DispatchPtr object) {
    return QVariant::fromValue(std::move(object));
}
