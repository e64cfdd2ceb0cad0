#pragma once

#include "platform/automation/DispatchObject.h"

// A late-bound reference as client code holds it: an object, a plain value, or empty.
class OleVariant {
public:
    OleVariant() = default;
    OleVariant(QVariant value) : value_(std::move(value)) {}
    OleVariant(DispatchPtr object) : value_(dispatchVariant(std::move(object))) {}

    OleVariant get(QStringView member, const QVariantList& args = {}) const;
    void put(QStringView member, const QVariant& value, const QVariantList& args = {}) const;
    OleVariant call(QStringView member, const QVariantList& args = {}) const;

    bool isEmpty() const { return !value_.isValid(); }
    bool isObject() const { return dispatchOf(value_) != nullptr; }
    void clear() { value_ = QVariant(); }
    QVariant value() const { return value_; }
    // The object held, or null.
    IDispatchObject* object() const;

private:
    IDispatchObject& target(QStringView member) const;

    QVariant value_;
};
