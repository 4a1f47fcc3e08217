/*
 * Implements the script-side TimeSpan, DateTime and DateTimeOffset on 64-bit counts of
 * 100-nanosecond ticks. A DateTime packs its ticks, counted from 0001-01-01, and its kind
 * (unspecified, UTC or local) into one word, so most results are rebuilt through WithKind.
 * Calendar fields are derived on demand by SplitDays, while Make does the reverse. Conversions
 * between local time and UTC go through the C library's time zone functions and hence depend on
 * the zone set for the process. The end of the file registers the types with the script runtime.
 */
#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Base/Sync/Clock.h"

#include <cmath>
#include <cstddef>
#include <ctime>
#include <string>

using System::DateTime;
using System::String;
using System::TimeSpan;

namespace
{
constexpr std::int64_t kMaxTicks = DateTime::kMaxTicks;
// The ticks at 1970-01-01: 719162 days after 0001-01-01, times 864000000000 ticks a day.
constexpr std::int64_t kUnixEpochTicks = 621355968000000000LL;
constexpr std::uint64_t kUtcBit = 1ULL << DateTime::kKindShift;
constexpr std::uint64_t kLocalBit = 2ULL << DateTime::kKindShift;
// The 64-bit form's tick range: a local value's UTC ticks below 0 wrap here.
constexpr std::int64_t kTicksCeiling = 0x4000000000000000LL;
// Entry m - 1 holds the days before month m, and entry 12 the length of the year, which is what
// ends the month search in SplitDays.
const std::int32_t kDaysToMonth365[13] = {0,   31,  59,  90,  120, 151, 181,
                                          212, 243, 273, 304, 334, 365};
const std::int32_t kDaysToMonth366[13] = {0,   31,  60,  91,  121, 152, 182,
                                          213, 244, 274, 305, 335, 366};

// Rounds to whole milliseconds, halves away from zero, before scaling to ticks: 2.5 ms becomes 3
// ms, or 30000 ticks, and 0.4 ms becomes zero.
TimeSpan Interval(double value, std::int64_t scaleTicks)
{
    // NaN must be caught first: it compares false with both limits below and would reach the
    // integer cast.
    if (std::isnan(value))
        ScriptRaiseArgument("TimeSpan does not accept floating point Not-a-Number values.");
    const double milliseconds =
        value * static_cast<double>(scaleTicks / TimeSpan::kTicksPerMillisecond);
    const double rounded = milliseconds + (milliseconds >= 0 ? 0.5 : -0.5);
    // The limit is the largest whole number of milliseconds whose ticks fit in 64 bits. Infinities
    // are refused here too.
    if (rounded > 922337203685477.0 || rounded < -922337203685477.0)
        ScriptRaise<System::OverflowException>(
            "TimeSpan overflowed because the duration is too long.");
    return {static_cast<std::int64_t>(rounded) * TimeSpan::kTicksPerMillisecond};
}

// Days from 0001-01-01 to the first day of the year, with leap days counted over the completed
// years. For 2001, y is 2000: 730000 + 500 - 20 + 5 = 730485.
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
    // The last day of a 400-year cycle would otherwise fall in a fifth century. Day 146096 gives
    // 146096 / 36524 = 4; held at 3, it leaves 36524 days, and the year step below is held at 3
    // likewise, ending at 31 December 400 instead of in year 401.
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
    // n is still zero-based here, so the loop stops at the first month whose end lies beyond it.
    // Day 59 of a leap year passes 31, stops at 60 and gives month 2, day 29.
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

// Holds kind bits already shifted into place; a bare DateTimeKind value must be shifted by
// kKindShift first.
struct DateTimeKindBits
{
    std::uint64_t bits;
};

// The parts are simply ORed together, so ticks must not be negative or reach into the kind bits.
// Callers that shift a time clamp or check it beforehand.
DateTime WithKind(std::int64_t ticks, DateTimeKindBits kind)
{
    return {static_cast<std::uint64_t>(ticks) | kind.bits};
}

// Applying a zone offset near either end of the calendar can leave the valid range; such results
// stick at the first or last tick.
std::int64_t Clamped(std::int64_t ticks)
{
    return ticks < 0 ? 0 : (ticks > kMaxTicks ? kMaxTicks : ticks);
}

// Rounds toward negative infinity, where C++ division rounds toward zero: -1 / 10 gives -1 instead
// of 0. Instants before 1970 need this to land in the second that contains them.
std::int64_t FloorDiv(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// The zone's offset from UTC, in ticks, at the UTC instant.
std::int64_t LocalOffsetAtUtc(std::int64_t utcTicks)
{
    const std::time_t seconds =
        static_cast<std::time_t>(FloorDiv(utcTicks - kUnixEpochTicks, TimeSpan::kTicksPerSecond));
    std::tm parts{};
    // If the C library cannot convert the instant, the offset counts as zero and local time equals
    // UTC.
    if (localtime_r(&seconds, &parts) == nullptr)
        return 0;
    return static_cast<std::int64_t>(parts.tm_gmtoff) * TimeSpan::kTicksPerSecond;
}

// The UTC ticks of a local clock time; a time skipped or repeated by a
// daylight-saving change is resolved as the C library resolves it.
std::int64_t UtcOfLocal(std::int64_t localTicks)
{
    const std::int64_t days = localTicks / TimeSpan::kTicksPerDay;
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t dayOfYear = 0;
    SplitDays(days, year, month, day, dayOfYear);
    const TimeSpan clock{localTicks % TimeSpan::kTicksPerDay};
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = clock.get_Hours();
    parts.tm_min = clock.get_Minutes();
    parts.tm_sec = clock.get_Seconds();
    // A negative value makes mktime work out for itself whether daylight-saving time applies.
    parts.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&parts);
    // mktime handles whole seconds only, so the ticks below a second are set aside and added back
    // afterwards.
    const std::int64_t fraction = localTicks % TimeSpan::kTicksPerSecond;
    return kUnixEpochTicks + static_cast<std::int64_t>(seconds) * TimeSpan::kTicksPerSecond +
           fraction;
}

// The clock's nanoseconds are divided by 100 to give ticks. The offset is looked up at the UTC
// instant itself, so the current time is never ambiguous around a daylight-saving change.
DateTime FromClock(bool local)
{
    const std::int64_t utc = kUnixEpochTicks + GetRealTimeNanoseconds() / 100;
    if (!local)
        return WithKind(utc, {kUtcBit});
    return WithKind(Clamped(utc + LocalOffsetAtUtc(utc)), {kLocalBit});
}

// Builds a "D" format with a digit count, such as D2, which pads with leading zeros: 7 becomes 07.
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

// Writes [-][days.]hh:mm:ss[.fffffff], leaving out zero days and a zero fraction. One day, 2:03:04
// and a half second gives 1.02:03:04.5000000.
String* TimeSpan::ToString_Impl()
{
    ScriptTextBuffer out;
    std::int64_t ticks = _ticks;
    // The sign is written once and the value made positive, so that the parts below carry no signs
    // of their own.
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

// Also serves as the year range check for DaysInMonth, and through it for Make. 1900 is not a leap
// year, 2000 is.
bool DateTime::IsLeapYear(std::int32_t year)
{
    if (year < 1 || year > 9999)
        ScriptRaiseArgumentOutOfRange("year");
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::int32_t DateTime::DaysInMonth(std::int32_t year, std::int32_t month)
{
    // Checked before the month is used as a table index.
    if (month < 1 || month > 12)
        ScriptRaiseArgumentOutOfRange("month");
    const std::int32_t* toMonth = IsLeapYear(year) ? kDaysToMonth366 : kDaysToMonth365;
    return toMonth[month] - toMonth[month - 1];
}

// The kind bits stay zero, so the result is unspecified. For 1 March 2000 the day number is 730119
// + 60 + 1 - 1 = 730179.
DateTime DateTime::Make(std::int32_t year, std::int32_t month, std::int32_t day, std::int32_t hour,
                        std::int32_t minute, std::int32_t second, std::int32_t millisecond)
{
    // DaysInMonth raises for a bad month or year, so the table lookups below get valid values.
    if (day < 1 || day > DaysInMonth(year, month))
        ScriptRaiseArgumentOutOfRange("day");
    // A bad minute or second is also reported under the name "hour". Second 60 is refused, so leap
    // seconds cannot be expressed.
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

// Moves the ticks and carries the kind bits over unchanged; unlike the zone conversions, it raises
// at the ends of the range instead of clamping.
DateTime DateTime::Add(TimeSpan span) const
{
    const std::int64_t ticks = get_Ticks() + span._ticks;
    if (ticks < 0 || ticks > kMaxTicks)
        ScriptRaiseArgumentOutOfRange("value");
    return WithKind(ticks, {_dateData & ~kTicksMask});
}

// Changes only the label: the clock reading stays the same and no zone conversion takes place.
DateTime DateTime::SpecifyKind(DateTime value, DateTimeKind kind)
{
    if (kind != DateTimeKind::Unspecified && kind != DateTimeKind::Utc &&
        kind != DateTimeKind::Local)
        ScriptRaiseArgument("Invalid DateTimeKind value.");
    return WithKind(value.get_Ticks(), {static_cast<std::uint64_t>(kind) << kKindShift});
}

// A local time is stored as its UTC ticks, so that reading it back in another zone yields the same
// instant. Other kinds are stored as they are.
std::int64_t DateTime::ToBinary() const
{
    if (get_Kind() != DateTimeKind::Local)
        return static_cast<std::int64_t>(_dateData);
    std::int64_t ticks = UtcOfLocal(get_Ticks());
    // Local times near year 1 can have negative UTC ticks, which would spoil the kind bits. With a
    // one-hour offset, local tick 0 is -36000000000 and is stored as that much below the ceiling.
    if (ticks < 0)
        ticks += kTicksCeiling;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) | kLocalBit);
}

DateTime DateTime::FromBinary(std::int64_t data)
{
    const std::uint64_t word = static_cast<std::uint64_t>(data);
    std::int64_t ticks = static_cast<std::int64_t>(word & kTicksMask);
    if ((word & kLocalBit) != 0)
    {
        // Undoes the wrap made by ToBinary: values within a day of the ceiling stand for negative
        // UTC ticks.
        if (ticks > kTicksCeiling - TimeSpan::kTicksPerDay)
            ticks -= kTicksCeiling;
        // A day of slack on each side admits UTC values that lie outside the calendar although
        // their local time is within it; the clamp below settles the result.
        if (ticks < -TimeSpan::kTicksPerDay || ticks > kMaxTicks + TimeSpan::kTicksPerDay)
            ScriptRaiseArgument("The binary data must result in a DateTime with ticks between "
                                "DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
        return WithKind(Clamped(ticks + LocalOffsetAtUtc(ticks)), {kLocalBit});
    }
    if (ticks > kMaxTicks)
        ScriptRaiseArgument("The binary data must result in a DateTime with ticks between "
                            "DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    return {word};
}

// An unspecified time is taken as UTC here, but as local in ToUniversalTime, so calling both on
// such a value does not cancel out.
DateTime DateTime::ToLocalTime() const
{
    if (get_Kind() == DateTimeKind::Local)
        return *this;
    return WithKind(Clamped(get_Ticks() + LocalOffsetAtUtc(get_Ticks())), {kLocalBit});
}

DateTime DateTime::ToUniversalTime() const
{
    if (get_Kind() == DateTimeKind::Utc)
        return *this;
    return WithKind(Clamped(UtcOfLocal(get_Ticks())), {kUtcBit});
}

DateTime DateTime::Parse(String* text)
{
    const auto fail = []
    { ScriptRaise<System::FormatException>("String was not recognized as a valid DateTime."); };
    if (text == nullptr)
        ScriptRaiseArgumentNull("s");
    const std::string utf8 = ScriptStringToUTF8(text);
    // MM/dd/yyyy HH:mm:ss
    static constexpr const char* kShape = "00/00/0000 00:00:00";
    // Equal lengths let the loop index kShape and the text together, and rule out missing or extra
    // digits.
    if (utf8.size() != std::char_traits<char>::length(kShape))
        fail();
    std::int32_t fields[6] = {};
    std::int32_t field = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i)
    {
        if (kShape[i] == '0')
        {
            if (utf8[i] < '0' || utf8[i] > '9')
                fail();
            // Each separator moves on to the next slot; the five of them lead through month, day,
            // year, hour, minute and second.
            fields[field] = fields[field] * 10 + (utf8[i] - '0');
        }
        else if (utf8[i] != kShape[i])
            fail();
        else
            ++field;
    }
    // Month and year are tested before DaysInMonth is called, so bad text ends in a
    // FormatException and not in its range error. 02/30/2000 fails because that month has 29 days.
    if (fields[0] < 1 || fields[0] > 12 || fields[2] < 1 || fields[3] > 23 || fields[4] > 59 ||
        fields[5] > 59 || fields[1] < 1 || fields[1] > DaysInMonth(fields[2], fields[0]))
        fail();
    return Make(fields[2], fields[0], fields[1], fields[3], fields[4], fields[5]);
}

String* DateTime::ToString_Impl()
{
    return ToString("MM/dd/yyyy HH:mm:ss");
}

// Handles the format as runs of one repeated letter, where the length of the run sets the width.
// Characters without a case of their own are copied as they stand.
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
            // One or two letters give the year within its century, so 2024 with yy is 24; longer
            // runs give the full year in at least four digits.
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
            // Drops digits without rounding: 1234567 ticks with fff are divided by ten four times
            // and give 123.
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
            // Replaces the run counted above, so that quoted text and both quote marks are skipped
            // together. Without a closing quote, i passes the end and the loop stops.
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

// Stores the UTC clock reading with the offset beside it: 12:00 at +02:00 is kept as 10:00 and 120
// minutes. Only the ticks of clockTime are used, not its kind.
void System::DateTimeOffset::Ctor(DateTime clockTime, TimeSpan offset)
{
    if (offset.get_Ticks() % TimeSpan::kTicksPerMinute != 0)
        ScriptRaiseArgument("Offset must be specified in whole minutes.");
    const std::int64_t minutes = offset.get_Ticks() / TimeSpan::kTicksPerMinute;
    // The limit is 14 hours, or 840 minutes, either way; checking before the cast guarantees a fit
    // in 16 bits.
    if (minutes < -14 * 60 || minutes > 14 * 60)
        ScriptRaiseArgumentOutOfRange("offset");
    m_OffsetMinutes = static_cast<std::int16_t>(minutes);
    m_DateTime = {static_cast<std::uint64_t>(clockTime.get_Ticks() - offset.get_Ticks())};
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

ORVIX_SCRIPT_CLASS(System::DateTimeKind, "mscorlib.dll", "System")
{
    ORVIX_ENUM_VALUES(Unspecified, Utc, Local);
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
    // This one word is the type's whole state, ticks and kind together.
    ORVIX_PRIVATE_FIELDS(_dateData);
    ORVIX_METHODS(get_Now, get_UtcNow, get_Ticks, get_Year, get_Month, get_Day, get_Hour,
                  get_Minute, get_Second, get_Kind, SpecifyKind, ToBinary, FromBinary, ToLocalTime,
                  ToUniversalTime, Parse);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
