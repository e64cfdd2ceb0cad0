#include "platform/automation/OleVariant.h"

#include "platform/automation/OleError.h"

IDispatchObject* OleVariant::object() const {
    const DispatchPtr* p = dispatchOf(value_);
    return p ? p->get() : nullptr;
}

IDispatchObject& OleVariant::target(QStringView member) const {
    IDispatchObject* o = object();
    if (!o) {
        throw EOleError(QStringLiteral("Cannot reach member \"%1\": the variant holds no object%2")
                            .arg(member, isEmpty() ? QStringLiteral(" (it is empty)") : QString()));
    }
    return *o;
}

OleVariant OleVariant::get(QStringView member, const QVariantList& args) const {
    return target(member).invoke(DispatchKind::Get, member, args, QVariant());
}

void OleVariant::put(QStringView member, const QVariant& value, const QVariantList& args) const {
    target(member).invoke(DispatchKind::Put, member, args, value);
}

OleVariant OleVariant::call(QStringView member, const QVariantList& args) const {
    return target(member).invoke(DispatchKind::Call, member, args, QVariant());
}
