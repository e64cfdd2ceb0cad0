#pragma once

#include "platform/automation/DispatchObject.h"

#include <QLatin1StringView>

// Helpers for servers: member names matched without allocating, arguments checked with messages that name
// the member.
namespace ole {

// ASCII case-insensitive comparison; member names are plain ASCII.
inline bool sameName(QStringView name, QLatin1StringView member) noexcept {
    const qsizetype n = name.size();
    if (n != member.size()) return false;
    const char16_t* a = name.utf16();
    const char* b = member.data();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t c = a[i];
        if (c >= u'A' && c <= u'Z') c += 32;
        char d = b[i];
        if (d >= 'A' && d <= 'Z') d += 32;
        if (c != char16_t(uchar(d))) return false;
    }
    return true;
}

[[noreturn]] void throwUnknownMember(const IDispatchObject& object, QStringView member);
[[noreturn]] void throwNotWritable(const IDispatchObject& object, QStringView member);
[[noreturn]] void throwWriteOnly(const IDispatchObject& object, QStringView member);
[[noreturn]] void throwBadValue(const IDispatchObject& object, QStringView member, const QVariant& value,
                                const char* expected);

void requireArgs(const IDispatchObject& object, QStringView member, const QVariantList& args, int count);
QString stringArg(const IDispatchObject& object, QStringView member, const QVariant& arg);
bool boolValue(const IDispatchObject& object, QStringView member, const QVariant& value);
int intValue(const IDispatchObject& object, QStringView member, const QVariant& value);

// A short description of a value for messages: its type and, when short, its text.
QString describe(const QVariant& value);

} // namespace ole
