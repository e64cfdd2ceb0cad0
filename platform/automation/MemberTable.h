#pragma once

#include "platform/automation/MemberCalls.h"

#include <span>

namespace quelvar::automation {

// One member an object answers to by name. An object keeps its members in one table, so what it offers and
// what each member takes can be read in one place.
template <class Object>
struct Member {
    QLatin1StringView name;
    // The count of arguments the member takes; -1 when its reader checks them itself.
    int args = 0;
    // Reads the property or calls the method.
    OleVariant (*get)(Object& object, QStringView member, DispatchArgs args) = nullptr;
    // Writes the property; null for a member that cannot be written.
    void (*put)(Object& object, QStringView member, DispatchArgs args, const QVariant& value) = nullptr;
};

namespace ole {

template <class Object>
const Member<Object>* findMember(std::span<const Member<Object>> table, QStringView name) noexcept {
    for (const Member<Object>& member : table)
        if (sameName(name, member.name)) return &member;
    return nullptr;
}

// Calls a member found in a table (null when the name was not there). Refused in this order: an unknown
// name, a write to a member that cannot be written, what the object's own check refuses (an object that
// has been closed), and a wrong count of arguments.
template <class Object, class Check>
OleVariant callMember(Object& object, const Member<Object>* found, DispatchKind kind, QStringView member,
                      DispatchArgs args, const QVariant& value, Check&& check) {
    if (!found) throwUnknownMember(object, member);
    if (kind == DispatchKind::Put && !found->put) throwNotWritable(object, member);
    check();
    if (found->args >= 0) requireArgs(object, member, args, found->args);
    if (kind == DispatchKind::Put) {
        found->put(object, member, args, value);
        return {};
    }
    if (!found->get) throwWriteOnly(object, member);
    return found->get(object, member, args);
}

template <class Object>
OleVariant callMember(Object& object, const Member<Object>* found, DispatchKind kind, QStringView member,
                      DispatchArgs args, const QVariant& value) {
    return callMember(object, found, kind, member, args, value, [] {});
}

} // namespace ole

} // namespace quelvar::automation
