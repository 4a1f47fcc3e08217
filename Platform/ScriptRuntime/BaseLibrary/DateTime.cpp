#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cmath>
#include <ctime>

using System::DateTime;
using System::String;
using System::TimeSpan;

namespace
{
constexpr std::int64_t kMaxTicks = 3155378975999999999LL; // 9999-12-31 23:59:59.9999999
const std::int32_t kDaysToMonth365[13] = {0,   31,  59,  90,  120, 151, 181,
                                          212, 243, 273, 304, 334, 365};
const std::int32_t kDaysToMonth366[13] = {0,   31,  60,  91,  121, 152, 182,
                                          213, 244, 274, 305, 335, 366};

TimeSpan Interval(double value, std::int64_t scaleTicks)
{
    if (std::isnan(value))
        ScriptRaiseArgument("TimeSpan does not accept floating point Not-a-Number values.");
    const double milliseconds =
        value * static_cast<double>(scaleTicks / TimeSpan::kTicksPerMillisecond);
    const double rounded = milliseconds + (milliseconds >= 0 ? 0.5 : -0.5);
    if (rounded > 922337203685477.0 || rounded < -922337203685477.0)
        ScriptRaise<System::OverflowException>(
            "TimeSpan overflowed because the duration is too long.");
    return {static_cast<std::int64_t>(rounded) * TimeSpan::kTicksPerMillisecond};
}

std::int64_t DaysToYear(std::int32_t year)
{
    const std::int64_t y = year - 1;
    return y * 365 + y / 4 - y / 100 + y / 400;
}

// Year, month (1-12), day (1-31) of a day number since 0001-01-01.
void SplitDays(std::int64_t days, std::int32_t& year, std::int32_t& month, std::int32_t& day,
               std::int32_t& dayOfYear)
{
    std::int64_t n = days;
    const std::int64_t y400 = n / 146097;
    n -= y400 * 146097;
    std::int64_t y100 = n / 36524;
    if (y100 == 4)
        y100 = 3;
    n -= y100 * 36524;
    const std::int64_t y4 = n / 1461;
    n -= y4 * 1461;
    std::int64_t y1 = n / 365;
    if (y1 == 4)
        y1 = 3;
    n -= y1 * 365;
    year = static_cast<std::int32_t>(y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1);
    dayOfYear = static_cast<std::int32_t>(n + 1);
    const std::int32_t* toMonth = DateTime::IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    month = 1;
    while (n >= toMonth[month])
        ++month;
    day = static_cast<std::int32_t>(n - toMonth[month - 1] + 1);
}

struct DateParts
{
    std::int32_t year;
    std::int32_t month;
    std::int32_t day;
    std::int32_t dayOfYear;
};

DateParts DateOf(const DateTime& date)
{
    DateParts parts{};
    SplitDays(date.get_Ticks() / TimeSpan::kTicksPerDay, parts.year, parts.month, parts.day,
              parts.dayOfYear);
    return parts;
}

DateTime FromClock(bool local)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::time_t seconds = now.tv_sec;
    std::tm parts{};
    if (local)
        localtime_r(&seconds, &parts);
    else
        gmtime_r(&seconds, &parts);
    DateTime result =
        DateTime::Make(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                       parts.tm_min, parts.tm_sec > 59 ? 59 : parts.tm_sec);
    result._dateData += static_cast<std::uint64_t>(now.tv_nsec / 100);
    return result;
}

void AppendPadded(ScriptTextBuffer& out, std::int64_t value, std::int32_t digits)
{
    char format[16];
    std::snprintf(format, sizeof(format), "D%d", digits);
    ScriptAppendSigned(out, value, 8, ScriptTextView(format));
}
} // namespace

TimeSpan TimeSpan::FromDays(double value)
{
    return Interval(value, kTicksPerDay);
}
TimeSpan TimeSpan::FromHours(double value)
{
    return Interval(value, kTicksPerHour);
}
TimeSpan TimeSpan::FromMinutes(double value)
{
    return Interval(value, kTicksPerMinute);
}
TimeSpan TimeSpan::FromSeconds(double value)
{
    return Interval(value, kTicksPerSecond);
}
TimeSpan TimeSpan::FromMilliseconds(double value)
{
    return Interval(value, kTicksPerMillisecond);
}

String* TimeSpan::ToString_Impl()
{
    ScriptTextBuffer out;
    std::int64_t ticks = _ticks;
    if (ticks < 0)
    {
        out.Append(u'-');
        ticks = -ticks;
    }
    const TimeSpan span{ticks};
    if (span.get_Days() != 0)
    {
        ScriptAppendSigned(out, span.get_Days(), 4, ScriptTextView());
        out.Append(u'.');
    }
    AppendPadded(out, span.get_Hours(), 2);
    out.Append(u':');
    AppendPadded(out, span.get_Minutes(), 2);
    out.Append(u':');
    AppendPadded(out, span.get_Seconds(), 2);
    if (ticks % kTicksPerSecond != 0)
    {
        out.Append(u'.');
        AppendPadded(out, ticks % kTicksPerSecond, 7);
    }
    return out.ToManagedString();
}

bool DateTime::IsLeapYear(std::int32_t year)
{
    if (year < 1 || year > 9999)
        ScriptRaiseArgumentOutOfRange("year");
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int32_t DateTime::DaysInMonth(std::int32_t year, std::int32_t month)
{
    if (month < 1 || month > 12)
        ScriptRaiseArgumentOutOfRange("month");
    const std::int32_t* toMonth = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    return toMonth[month] - toMonth[month - 1];
}

DateTime DateTime::Make(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                        std::int32_t minute, std::int32_t second, std::int32_t millisecond)
{
    if (day < 1 || day > DaysInMonth(year, month))
        ScriptRaiseArgumentOutOfRange("day");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        ScriptRaiseArgumentOutOfRange("hour");
    if (millisecond < 0 || millisecond > 999)
        ScriptRaiseArgumentOutOfRange("millisecond");
    const std::int32_t* toMonth = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    const std::int64_t days = DaysToYear(year) + toMonth[month - 1] + day - 1;
    const std::int64_t ticks = days * TimeSpan::kTicksPerDay + hour * TimeSpan::kTicksPerHour +
                               minute * TimeSpan::kTicksPerMinute +
                               second * TimeSpan::kTicksPerSecond +
                               millisecond * TimeSpan::kTicksPerMillisecond;
    return {static_cast<std::uint64_t>(ticks)};
}

DateTime DateTime::get_Now()
{
    return FromClock(true);
}

DateTime DateTime::get_UtcNow()
{
    return FromClock(false);
}

std::int32_t DateTime::get_Year() const
{
    return DateOf(*this).year;
}

std::int32_t DateTime::get_Month() const
{
    return DateOf(*this).month;
}

std::int32_t DateTime::get_Day() const
{
    return DateOf(*this).day;
}

std::int32_t DateTime::get_DayOfYear() const
{
    return DateOf(*this).dayOfYear;
}

DateTime DateTime::Add(TimeSpan span) const
{
    const std::int64_t ticks = get_Ticks() + span._ticks;
    if (ticks < 0 || ticks > kMaxTicks)
        ScriptRaiseArgumentOutOfRange("value");
    return {static_cast<std::uint64_t>(ticks)};
}

String* DateTime::ToString_Impl()
{
    return ToString("MM/dd/yyyy HH:mm:ss");
}

String* DateTime::ToString(ScriptTextView format) const
{
    const DateParts parts = DateOf(*this);
    const std::int32_t year = parts.year;
    const std::int32_t month = parts.month;
    const std::int32_t day = parts.day;
    ScriptTextBuffer out;
    for (std::int32_t i = 0; i < format.length;)
    {
        const char16_t c = format.At(i);
        std::int32_t run = 1;
        while (i + run < format.length && format.At(i + run) == c)
            ++run;
        switch (c)
        {
        case u'y':
            AppendPadded(out, run <= 2 ? year % 100 : year, run <= 2 ? run : (run < 4 ? 4 : run));
            break;
        case u'M':
            AppendPadded(out, month, run >= 2 ? 2 : 1);
            break;
        case u'd':
            AppendPadded(out, day, run >= 2 ? 2 : 1);
            break;
        case u'H':
            AppendPadded(out, get_Hour(), run >= 2 ? 2 : 1);
            break;
        case u'm':
            AppendPadded(out, get_Minute(), run >= 2 ? 2 : 1);
            break;
        case u's':
            AppendPadded(out, get_Second(), run >= 2 ? 2 : 1);
            break;
        case u'f':
        {
            const std::int32_t digits = run > 7 ? 7 : run;
            std::int64_t fraction = get_Ticks() % TimeSpan::kTicksPerSecond;
            for (std::int32_t k = digits; k < 7; ++k)
                fraction /= 10;
            AppendPadded(out, fraction, digits);
            break;
        }
        case u'\'':
        case u'"':
        {
            std::int32_t end = i + 1;
            while (end < format.length && format.At(end) != c)
                out.Append(format.At(end++));
            run = end - i + 1;
            break;
        }
        default:
            for (std::int32_t k = 0; k < run; ++k)
                out.Append(c);
        }
        i += run;
    }
    return out.ToManagedString();
}

void System::DateTimeOffset::Ctor(DateTime clockTime, TimeSpan offset)
{
    if (offset.get_Ticks() % TimeSpan::kTicksPerMinute != 0)
        ScriptRaiseArgument("Offset must be specified in whole minutes.");
    const std::int64_t minutes = offset.get_Ticks() / TimeSpan::kTicksPerMinute;
    if (minutes < -14 * 60 || minutes > 14 * 60)
        ScriptRaiseArgumentOutOfRange("offset");
    m_OffsetMinutes = static_cast<std::int16_t>(minutes);
    m_DateTime = {clockTime._dateData - static_cast<std::uint64_t>(offset.get_Ticks())};
}

namespace
{
ORVIX_SCRIPT_CLASS(System::TimeSpan, "mscorlib.dll", "System")
{
    ORVIX_PRIVATE_FIELDS(_ticks);
    ORVIX_METHODS(FromDays, FromHours, FromMinutes, FromSeconds, FromMilliseconds, get_Ticks,
                  get_TotalSeconds, get_TotalMilliseconds);
    ORVIX_OVERRIDES(ToString);
}

ORVIX_SCRIPT_CLASS(System::DateTimeOffset, "mscorlib.dll", "System")
{
    builder.Field("m_dateTime", &System::DateTimeOffset::m_DateTime, kScriptFieldPrivate);
    builder.Field("m_offsetMinutes", &System::DateTimeOffset::m_OffsetMinutes, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(System::DateTime, System::TimeSpan);
    ORVIX_METHODS(get_UtcDateTime, get_DateTime, get_Offset, ToUniversalTime);
}

ORVIX_SCRIPT_CLASS(System::DateTime, "mscorlib.dll", "System")
{
    ORVIX_PRIVATE_FIELDS(_dateData);
    ORVIX_METHODS(get_Now, get_UtcNow, get_Ticks, get_Year, get_Month, get_Day, get_Hour,
                  get_Minute, get_Second);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
