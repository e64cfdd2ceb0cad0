#include "platform/data/IsoDateText.h"

#include <QTimeZone>

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <ctime>
#include <optional>

namespace quelvar::data {

namespace {

bool digits(const char* p, int n, int& value) {
    value = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return false;
        value = value * 10 + (p[i] - '0');
    }
    return true;
}

// Reads "HH:MM[:SS[.fff...]]" at the start of text; returns the length read, 0 when there is none.
qsizetype readTime(const char* text, qsizetype size, QTime& time) {
    int h, m, s = 0, ms = 0;
    if (size < 5 || text[2] != ':' || !digits(text, 2, h) || !digits(text + 3, 2, m)) return 0;
    qsizetype used = 5;
    if (size >= 8 && text[5] == ':') {
        if (!digits(text + 6, 2, s)) return 0;
        used = 8;
        if (size > 9 && text[8] == '.') {
            qsizetype i = 9;
            int scale = 100;
            while (i < size && text[i] >= '0' && text[i] <= '9') {
                // A time holds milliseconds: finer digits that are not zero would be lost.
                if (scale == 0 && text[i] != '0') return 0;
                ms += (text[i] - '0') * scale;
                scale /= 10;
                ++i;
            }
            if (i == 9) return 0;
            used = i;
        }
    }
    const QTime t(h, m, s, ms);
    if (!t.isValid()) return 0;
    time = t;
    return used;
}

} // namespace

namespace {

constexpr qint64 MSecsPerDay = 86400000;

constexpr int OffsetChanges = INT32_MIN; // kept for a day on which the zone changes its offset

// Most days keep one offset from UTC from midnight to midnight. Such a day's offset is kept here, so that a
// time on it is made local from the instant, without the C library's search for the instant that each local
// date and time otherwise costs. Entries: the day in the high half, the offset in the low one; 0 is empty.
class DayOffsets {
public:
    std::optional<int> find(qint64 julianDay) {
        forgetOnZoneChange();
        const std::uint64_t e = slot(julianDay).load(std::memory_order_relaxed);
        if (e == 0 || std::int64_t(e >> 32) != julianDay) return std::nullopt;
        return int(std::int32_t(std::uint32_t(e)));
    }
    void keep(qint64 julianDay, int offset) {
        if (julianDay <= 0 || julianDay > INT32_MAX) return;
        slot(julianDay).store(std::uint64_t(julianDay) << 32 | std::uint32_t(offset),
                              std::memory_order_relaxed);
    }

private:
    static constexpr std::size_t Size = 4096;
    std::atomic<std::uint64_t>& slot(qint64 julianDay) { return entries_[std::size_t(julianDay) % Size]; }
    // A zone set by TZ and tzset() while running (tests do) renames the zone's abbreviations.
    void forgetOnZoneChange() {
        const char* standard = tzname[0];
        const char* summer = tzname[1];
        if (standard == standardName_.load(std::memory_order_relaxed) &&
            summer == summerName_.load(std::memory_order_relaxed))
            return;
        for (auto& e : entries_)
            e.store(0, std::memory_order_relaxed);
        standardName_.store(standard, std::memory_order_relaxed);
        summerName_.store(summer, std::memory_order_relaxed);
    }
    std::array<std::atomic<std::uint64_t>, Size> entries_{};
    std::atomic<const char*> standardName_{nullptr};
    std::atomic<const char*> summerName_{nullptr};
};

DayOffsets& dayOffsets() {
    static DayOffsets offsets;
    return offsets;
}

// The day's one offset, from its two midnights; OffsetChanges when the zone changes it that day.
int singleOffset(QDate date) {
    const QDateTime start(date, QTime(0, 0)), end(date.addDays(1), QTime(0, 0));
    if (!start.isValid() || !end.isValid() || start.time() != QTime(0, 0) || end.time() != QTime(0, 0) ||
        start.offsetFromUtc() != end.offsetFromUtc())
        return OffsetChanges;
    return start.offsetFromUtc();
}

} // namespace

// A wall-clock time that the local zone skips (a daylight-saving gap) would come back moved.
bool localDateTime(QDate date, QTime time, QDateTime& dateTime) {
    const qint64 day = date.toJulianDay();
    std::optional<int> offset = dayOffsets().find(day);
    if (!offset && date.isValid()) {
        offset = singleOffset(date);
        dayOffsets().keep(day, *offset);
    }
    if (offset && *offset != OffsetChanges && time.isValid()) {
        const qint64 wall = (day - JulianDay1970) * MSecsPerDay + time.msecsSinceStartOfDay();
        const QDateTime fast = QDateTime::fromMSecsSinceEpoch(wall - qint64(*offset) * 1000, Qt::LocalTime);
        // The fields read back tell that the kept offset is still the zone's.
        if (fast.time() == time && fast.date() == date) {
            dateTime = fast;
            return true;
        }
    }
    const QDateTime local(date, time);
    if (!local.isValid() || local.time() != time || local.date() != date) return false;
    dateTime = local;
    return true;
}

namespace {
// A time the local zone skips keeps its fields in UTC rather than turning into text: the same cell in every
// zone.
bool wallDateTime(QDate date, QTime time, QDateTime& dateTime) {
    if (!localDateTime(date, time, dateTime)) dateTime = QDateTime(date, time, Qt::UTC);
    return true;
}
} // namespace

namespace {
qint64 floorDay(qint64 msecs) {
    return msecs >= 0 ? msecs / MSecsPerDay : (msecs + 1) / MSecsPerDay - 1;
}
} // namespace

QDate wallDate(qint64 wallMsecs) {
    return QDate::fromJulianDay(JulianDay1970 + floorDay(wallMsecs));
}

QTime wallTime(qint64 wallMsecs) {
    return QTime::fromMSecsSinceStartOfDay(int(wallMsecs - floorDay(wallMsecs) * MSecsPerDay));
}

bool localDateTime(qint64 wallMsecs, QDateTime& dateTime) {
    return localDateTime(wallDate(wallMsecs), wallTime(wallMsecs), dateTime);
}

bool parseIsoDate(const char* text, qsizetype size, QDate& date) {
    int y, m, d;
    if (size != 10 || text[4] != '-' || text[7] != '-') return false;
    if (!digits(text, 4, y) || !digits(text + 5, 2, m) || !digits(text + 8, 2, d)) return false;
    const QDate parsed(y, m, d);
    if (!parsed.isValid()) return false;
    date = parsed;
    return true;
}

bool parseIsoTime(const char* text, qsizetype size, QTime& time) {
    QTime parsed;
    if (readTime(text, size, parsed) != size) return false;
    time = parsed;
    return true;
}

bool parseIsoDateTime(const char* text, qsizetype size, QDateTime& dateTime) {
    QDate date;
    if (size < 10 || !parseIsoDate(text, 10, date)) return false;
    if (size == 10) return wallDateTime(date, QTime(0, 0), dateTime);
    if (text[10] != ' ' && text[10] != 'T') return false;
    QTime time;
    const qsizetype used = readTime(text + 11, size - 11, time);
    if (!used) return false;
    const char* zone = text + 11 + used;
    const qsizetype rest = size - 11 - used;
    if (rest == 0) return wallDateTime(date, time, dateTime);
    int offset = 0;
    if (rest == 1 && zone[0] == 'Z') {
        offset = 0;
    } else if (rest == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int oh, om;
        if (!digits(zone + 1, 2, oh) || !digits(zone + 4, 2, om)) return false;
        offset = (oh * 3600 + om * 60) * (zone[0] == '-' ? -1 : 1);
    } else {
        return false;
    }
    dateTime = QDateTime(date, time, QTimeZone(offset)).toLocalTime();
    return true;
}

} // namespace quelvar::data
