// System.TimeSpan and System.DateTime: value types of 100 ns ticks.
// DateTime counts from 0001-01-01 00:00 in the proleptic Gregorian calendar
// and keeps its kind (unspecified, UTC, local) in the top two bits of its data
// word: Now is local, UtcNow universal time, read through the engine's
// real-time clock. Ticks and comparisons ignore the kind. Conversions between
// local and universal time follow the C library's zone rules (TZ).
// Text is culture-invariant.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System
{
struct TimeSpan
{
    std::int64_t _ticks;

    static constexpr std::int64_t kTicksPerMillisecond = 10000;
    static constexpr std::int64_t kTicksPerSecond = 10000000;
    static constexpr std::int64_t kTicksPerMinute = kTicksPerSecond * 60;
    static constexpr std::int64_t kTicksPerHour = kTicksPerMinute * 60;
    static constexpr std::int64_t kTicksPerDay = kTicksPerHour * 24;

    // Rounded to the nearest millisecond, as the managed library does; a
    // value out of range raises OverflowException.
    static TimeSpan FromDays(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMilliseconds(double value);

    std::int64_t get_Ticks() const { return _ticks; }
    std::int32_t get_Days() const { return static_cast<std::int32_t>(_ticks / kTicksPerDay); }
    std::int32_t get_Hours() const
    {
        return static_cast<std::int32_t>(_ticks / kTicksPerHour % 24);
    }
    std::int32_t get_Minutes() const
    {
        return static_cast<std::int32_t>(_ticks / kTicksPerMinute % 60);
    }
    std::int32_t get_Seconds() const
    {
        return static_cast<std::int32_t>(_ticks / kTicksPerSecond % 60);
    }
    std::int32_t get_Milliseconds() const
    {
        return static_cast<std::int32_t>(_ticks / kTicksPerMillisecond % 1000);
    }
    double get_TotalDays() const { return static_cast<double>(_ticks) / kTicksPerDay; }
    double get_TotalHours() const { return static_cast<double>(_ticks) / kTicksPerHour; }
    double get_TotalMinutes() const { return static_cast<double>(_ticks) / kTicksPerMinute; }
    double get_TotalSeconds() const { return static_cast<double>(_ticks) / kTicksPerSecond; }
    double get_TotalMilliseconds() const
    {
        return static_cast<double>(_ticks) / kTicksPerMillisecond;
    }

    TimeSpan operator+(TimeSpan other) const { return {_ticks + other._ticks}; }
    TimeSpan operator-(TimeSpan other) const { return {_ticks - other._ticks}; }
    TimeSpan operator-() const { return {-_ticks}; }
    auto operator<=>(const TimeSpan&) const = default;

    // "[-][d.]hh:mm:ss[.fffffff]"
    String* ToString_Impl();
};

enum class DateTimeKind : std::int32_t
{
    Unspecified = 0,
    Utc = 1,
    Local = 2,
};

struct DateTime
{
    std::uint64_t _dateData;

    static constexpr std::uint64_t kTicksMask = 0x3FFFFFFFFFFFFFFFULL;
    static constexpr std::int32_t kKindShift = 62;
    static constexpr std::int64_t kMaxTicks = 3155378975999999999LL; // 9999-12-31 23:59:59.9999999

    static const DateTime MinValue;
    static const DateTime MaxValue;

    // Out-of-range parts raise ArgumentOutOfRangeException.
    static DateTime Make(std::int32_t year, std::int32_t month, std::int32_t day,
                         std::int32_t hour = 0, std::int32_t minute = 0, std::int32_t second = 0,
                         std::int32_t millisecond = 0);
    static DateTime get_Now();
    static DateTime get_UtcNow();
    static DateTime SpecifyKind(DateTime value, DateTimeKind kind);
    // The 64-bit form: ticks and kind; a local time as the ticks of the same
    // instant in UTC with the local bit, so it reads back in another zone.
    // Bad data raises ArgumentException.
    static DateTime FromBinary(std::int64_t data);
    // The default text form, "MM/dd/yyyy HH:mm:ss" (unspecified kind);
    // anything else raises FormatException.
    static DateTime Parse(String* text);
    static bool IsLeapYear(std::int32_t year);
    static std::int32_t DaysInMonth(std::int32_t year, std::int32_t month);

    std::int64_t get_Ticks() const { return static_cast<std::int64_t>(_dateData & kTicksMask); }
    DateTimeKind get_Kind() const
    {
        // Both bits set reads as local, as the 64-bit form does.
        const std::uint64_t bits = _dateData >> kKindShift;
        return bits == 0 ? DateTimeKind::Unspecified
                         : (bits == 1 ? DateTimeKind::Utc : DateTimeKind::Local);
    }
    std::int64_t ToBinary() const;
    // Unspecified counts as UTC here and as local in ToUniversalTime.
    DateTime ToLocalTime() const;
    DateTime ToUniversalTime() const;
    std::int32_t get_Year() const;
    std::int32_t get_Month() const;
    std::int32_t get_Day() const;
    std::int32_t get_DayOfYear() const;
    // 0 Sunday .. 6 Saturday.
    std::int32_t get_DayOfWeek() const
    {
        return static_cast<std::int32_t>((get_Ticks() / TimeSpan::kTicksPerDay + 1) % 7);
    }
    std::int32_t get_Hour() const { return TimeSpan{get_Ticks()}.get_Hours(); }
    std::int32_t get_Minute() const { return TimeSpan{get_Ticks()}.get_Minutes(); }
    std::int32_t get_Second() const { return TimeSpan{get_Ticks()}.get_Seconds(); }
    std::int32_t get_Millisecond() const { return TimeSpan{get_Ticks()}.get_Milliseconds(); }
    DateTime get_Date() const
    {
        return {_dateData - static_cast<std::uint64_t>(get_Ticks() % TimeSpan::kTicksPerDay)};
    }

    DateTime Add(TimeSpan span) const;
    DateTime AddDays(double value) const { return Add(TimeSpan::FromDays(value)); }
    DateTime AddHours(double value) const { return Add(TimeSpan::FromHours(value)); }
    DateTime AddMinutes(double value) const { return Add(TimeSpan::FromMinutes(value)); }
    DateTime AddSeconds(double value) const { return Add(TimeSpan::FromSeconds(value)); }
    DateTime AddMilliseconds(double value) const { return Add(TimeSpan::FromMilliseconds(value)); }
    TimeSpan operator-(DateTime other) const { return {get_Ticks() - other.get_Ticks()}; }
    auto operator<=>(const DateTime& other) const { return get_Ticks() <=> other.get_Ticks(); }
    bool operator==(const DateTime& other) const { return get_Ticks() == other.get_Ticks(); }

    // "MM/dd/yyyy HH:mm:ss"
    String* ToString_Impl();
    // Custom formats of yyyy, yy, MM, M, dd, d, HH, H, mm, ss, fff, f, with
    // other characters (and quoted text) as they stand.
    String* ToString(ScriptTextView format) const;
};

inline constexpr DateTime DateTime::MinValue{0};
inline constexpr DateTime DateTime::MaxValue{static_cast<std::uint64_t>(DateTime::kMaxTicks)};

// A clock time with its offset from universal time (whole minutes, at most
// 14 hours either way).
struct DateTimeOffset
{
    DateTime m_DateTime; // universal time
    std::int16_t m_OffsetMinutes;

    // Offsets out of range or not whole minutes raise ArgumentException.
    void Ctor(DateTime clockTime, TimeSpan offset);
    DateTime get_UtcDateTime() const { return m_DateTime; }
    DateTime get_DateTime() const
    {
        return {m_DateTime._dateData + static_cast<std::uint64_t>(get_Offset().get_Ticks())};
    }
    TimeSpan get_Offset() const { return {m_OffsetMinutes * TimeSpan::kTicksPerMinute}; }
    DateTimeOffset ToUniversalTime() const { return {m_DateTime, 0}; }
};
} // namespace System
