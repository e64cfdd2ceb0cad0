#pragma once

#include "platform/automation/OleVariant.h"

#include <QLatin1StringView>

namespace quelvar::automation {

// Helpers for servers: member names matched without allocating, arguments checked with messages that name
// the member.
namespace ole {

// ASCII case-insensitive comparison; member names are plain letters and digits. The length is compared
// first, so a dispatch chain over names of other lengths costs one comparison each.
inline bool sameName(QStringView name, QLatin1StringView member) noexcept {
    const qsizetype n = name.size();
    if (n != member.size()) return false;
    const char16_t* a = name.utf16();
    const char* b = member.data();
    // Callers nearly always spell a member as its table does: that costs a plain comparison, and only
    // from the first letter that differs is case folded.
    qsizetype i = 0;
    while (i < n && a[i] == char16_t(uchar(b[i])))
        ++i;
    for (; i < n; ++i) {
        const char16_t d = char16_t(uchar(b[i]));
        // Only letters fold: bit 5 is case for them, while for other characters it tells them apart.
        const char16_t fold = unsigned((d | 0x20) - u'a') < 26u ? 0x20 : 0;
        if ((a[i] | fold) != (d | fold)) return false;
    }
    return true;
}

[[noreturn]] void throwUnknownMember(const IDispatchObject& object, QStringView member);
[[noreturn]] void throwNotWritable(const IDispatchObject& object, QStringView member);
[[noreturn]] void throwWriteOnly(const IDispatchObject& object, QStringView member);
[[noreturn]] void throwArgCount(const IDispatchObject& object, QStringView member, DispatchArgs args,
                                int count);
[[noreturn]] void throwBadValue(const IDispatchObject& object, QStringView member, const QVariant& value,
                                const char* expected);

inline void requireArgs(const IDispatchObject& object, QStringView member, DispatchArgs args, int count) {
    if (args.size() != count) [[unlikely]]
        throwArgCount(object, member, args, count);
}
QString stringArg(const IDispatchObject& object, QStringView member, const QVariant& arg);
bool boolValue(const IDispatchObject& object, QStringView member, const QVariant& value);
int intValue(const IDispatchObject& object, QStringView member, const QVariant& value);

// A short description of a value for messages: its type and, when short, its text.
QString describe(const QVariant& value);

} // namespace ole

} // namespace quelvar::automation
