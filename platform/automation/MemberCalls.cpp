/*
 * Builds the EOleError messages for refused member calls and converts loosely typed arguments to
 * C++ values. The table dispatch in callMember ends in the throw functions when a name, an access
 * or an argument count does not fit. The three converters return a checked value or finish in
 * throwBadValue, which uses describe to show what arrived. No state is kept between calls.
 */
#include "platform/automation/MemberCalls.h"

#include "platform/automation/OleError.h"

#include <cmath>

namespace quelvar::automation {

namespace ole {

namespace {
QString qualified(const IDispatchObject& object, QStringView member) {
    return object.typeName() + QLatin1Char('.') + member.toString();
}
} // namespace

// Text is quoted only when it has 1 to 40 characters: a QString holding abc gives QString "abc",
// while an empty or 41-character one gives just "a value of type QString".
QString describe(const QVariant& value) {
    if (!value.isValid()) return QStringLiteral("an empty value");
    if (dispatchOf(value)) return QStringLiteral("an object reference");
    QString text = value.canConvert<QString>() ? value.toString() : QString();
    QString type = QString::fromLatin1(value.metaType().name());
    if (text.isEmpty() || text.size() > 40) return QStringLiteral("a value of type %1").arg(type);
    return QStringLiteral("%1 \"%2\"").arg(type, text);
}

void throwUnknownMember(const IDispatchObject& object, QStringView member) {
    throw EOleError(QStringLiteral("Unknown name: %1 has no member \"%2\"").arg(object.typeName(), member));
}

void throwNotWritable(const IDispatchObject& object, QStringView member) {
    throw EOleError(QStringLiteral("%1 cannot be assigned").arg(qualified(object, member)));
}

void throwWriteOnly(const IDispatchObject& object, QStringView member) {
    throw EOleError(QStringLiteral("%1 cannot be read").arg(qualified(object, member)));
}

void throwBadValue(const IDispatchObject& object, QStringView member, const QVariant& value,
                   const char* expected) {
    // The three texts go in with one arg call, so a "%2" inside the described value is printed as
    // it is and not taken for a placeholder.
    throw EOleError(QStringLiteral("Type mismatch: %1 expects %2, got %3")
                        .arg(qualified(object, member), QLatin1String(expected), describe(value)));
}

void throwArgCount(const IDispatchObject& object, QStringView member, DispatchArgs args, int count) {
    throw EOleError(QStringLiteral("Wrong number of arguments: %1 takes %2, got %3")
                        .arg(qualified(object, member))
                        .arg(count)
                        .arg(args.size()));
}

QString stringArg(const IDispatchObject& object, QStringView member, const QVariant& arg) {
    // Nothing is converted here: the number 5 is refused, although QVariant could turn it into
    // text.
    if (arg.metaType().id() != QMetaType::QString) throwBadValue(object, member, arg, "text");
    return arg.toString();
}

namespace {
// Bool is not in the list, so intValue refuses true, and boolValue has to test for it separately.
bool isIntegerType(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}
} // namespace

bool boolValue(const IDispatchObject& object, QStringView member, const QVariant& value) {
    if (value.metaType().id() == QMetaType::Bool) return value.toBool();
    // Automation Booleans are -1 and 0; any non-zero counts as true, as in the component model.
    if (isIntegerType(value)) return value.toLongLong() != 0;
    throwBadValue(object, member, value, "a Boolean");
}

int intValue(const IDispatchObject& object, QStringView member, const QVariant& value) {
    if (isIntegerType(value)) {
        const qlonglong v = value.toLongLong();
        if (v >= INT_MIN && v <= INT_MAX) return int(v);
    } else if (value.metaType().id() == QMetaType::Double) {
        const double d = value.toDouble();
        // A double passes only when it is whole and fits an int: 3.0 gives 3, while 3.5, NaN and
        // 3e9 are refused. The range is tested before the cast because converting an out-of-range
        // double to int is undefined.
        if (std::isfinite(d) && d == std::floor(d) && d >= INT_MIN && d <= INT_MAX) return int(d);
    }
    throwBadValue(object, member, value, "a whole number");
}

} // namespace ole

} // namespace quelvar::automation
