#pragma once

#include "platform/automation/DispatchObject.h"

#include <optional>

namespace quelvar::automation {

// A late-bound reference as client code holds it: an object, a plain value, or empty. An object is kept
// as the pointer itself, so handing one back from a call costs a reference count, not a variant of a
// custom type.
class OleVariant {
public:
    OleVariant() = default;
    OleVariant(QVariant value) {
        if (const DispatchPtr* p = dispatchOf(value))
            object_ = *p;
        else
            value_.emplace(std::move(value));
    }
    OleVariant(DispatchPtr object) noexcept : object_(std::move(object)) {}
    // Any object type of a server, without first converting it to the interface's pointer.
    template <class T>
    requires std::is_base_of_v<IDispatchObject, T> OleVariant(DispatchRef<T> object)
    noexcept : object_(std::move(object)) {}
    // Plain values as a server returns them: bool, numbers, text.
    template <class T>
    requires(!std::is_same_v<std::decay_t<T>, QVariant> && std::is_constructible_v<QVariant, T&&> &&
             !std::is_convertible_v<T&&, DispatchPtr>) OleVariant(T&& value)
        : value_(std::in_place, std::forward<T>(value)) {}

    OleVariant get(QStringView member, DispatchArgs args = {}) const {
        return target(member).invoke(DispatchKind::Get, member, args, none());
    }
    void put(QStringView member, const QVariant& value, DispatchArgs args = {}) const {
        target(member).invoke(DispatchKind::Put, member, args, value);
    }
    OleVariant call(QStringView member, DispatchArgs args = {}) const {
        return target(member).invoke(DispatchKind::Call, member, args, none());
    }

    bool isEmpty() const { return !object_ && !(value_ && value_->isValid()); }
    bool isObject() const { return object_ != nullptr; }
    void clear() {
        object_.reset();
        value_.reset();
    }
    QVariant value() const { return object_ ? dispatchVariant(object_) : value_.value_or(QVariant()); }
    // The object held, or null.
    IDispatchObject* object() const { return object_.get(); }

private:
    IDispatchObject& target(QStringView member) const {
        if (!object_) [[unlikely]]
            noObject(member);
        return *object_;
    }
    [[noreturn]] void noObject(QStringView member) const;
    // The value argument of a read or a call: one shared empty variant rather than one made per call.
    static const QVariant& none() {
        static const QVariant empty;
        return empty;
    }

    DispatchPtr object_;
    // Only a plain value makes one: an object reference, handed out once per cell, then costs no variant
    // made and destroyed out of line.
    std::optional<QVariant> value_;
};

} // namespace quelvar::automation
