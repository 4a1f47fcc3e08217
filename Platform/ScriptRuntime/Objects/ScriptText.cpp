// The text buffer and the culture-invariant number formats.
//
// Numbers are formatted from their decimal digits: integers exactly,
// floating-point values from 15 (double) or 7 (float) significant digits,
// rounded half away from zero at the place the format asks for, as script
// code expects ("F2" of 2.675 is "2.68").
#include "Platform/ScriptRuntime/Objects/ScriptText.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// [SECTION] Views and the buffer
// [SECTION] Digits
// [SECTION] Standard formats
// [SECTION] Custom formats
// [SECTION] Entry points

// [SECTION] Views and the buffer ----------------------------------------------------

ScriptTextView::ScriptTextView(const char* text)
    : bytes(text), length(text != nullptr ? static_cast<std::int32_t>(std::strlen(text)) : 0)
{
}

// The view points at the string's own units and is usable only while that string lives. A null
// string gives a null pointer and length 0, which FormatBoxed recognises as a null format.
ScriptTextView::ScriptTextView(System::String* text)
    : units(text != nullptr ? text->GetChars() : nullptr),
      length(text != nullptr ? text->GetLength() : 0)
{
}

// Ignoring null is relied on by Replace for a null newValue and by Join for null elements and
// separators.
void ScriptTextBuffer::Append(System::String* text)
{
    if (text != nullptr)
        m_Text.append(text->GetChars(), static_cast<std::size_t>(text->GetLength()));
}

void ScriptTextBuffer::AppendUTF8(const char* text, std::size_t byteLength)
{
    bool isASCII = true;
    // The cast matters where plain char is signed: bytes from 0x80 up would be negative and pass
    // as ASCII.
    for (std::size_t i = 0; i < byteLength && isASCII; ++i)
        isASCII = static_cast<unsigned char>(text[i]) < 0x80;
    if (isASCII)
    {
        for (std::size_t i = 0; i < byteLength; ++i)
            m_Text.push_back(static_cast<char16_t>(text[i]));
        return;
    }
    // Other text is decoded through a temporary managed string, which the ASCII path above avoids.
    System::String* decoded = ScriptStringNewUTF8(text, byteLength);
    Append(decoded);
}

void ScriptTextBuffer::AppendUTF8(const char* text)
{
    if (text != nullptr)
        AppendUTF8(text, std::strlen(text));
}

// FormatBoxed and AppendHex pass width minus length without checking its sign, so negative counts
// must add nothing.
void ScriptTextBuffer::AppendRepeated(char16_t unit, std::int32_t count)
{
    if (count > 0)
        m_Text.append(static_cast<std::size_t>(count), unit);
}

System::String* ScriptTextBuffer::ToManagedString() const
{
    // A managed string's length is a signed 32-bit number, so the size is tested before the cast
    // could cut it.
    if (m_Text.size() > 0x7FFFFFFF)
        ScriptRaiseOutOfMemory();
    return ScriptStringNewUTF16(m_Text.data(), static_cast<std::int32_t>(m_Text.size()));
}

System::String* ScriptObjectToString(System::Object* object)
{
    return object != nullptr ? object->ToString() : nullptr;
}

// Boxing gives the raw value an object on which its own ToString can be called.
void ScriptAppendBoxed(ScriptTextBuffer& out, ScriptClass* klass, const void* value)
{
    out.Append(ScriptBox(klass, value)->ToString());
}

namespace
{
[[noreturn]] void RaiseBadFormat()
{
    ScriptRaise<System::FormatException>("Format specifier was invalid.");
}

// [SECTION] Digits ------------------------------------------------------------------

// value = 0.d1 d2 d3 ... x 10^scale; no digits means zero.
struct Digits
{
    bool negative = false;
    char digits[24] = {};
    // Characters '0' to '9', kept without leading or trailing zeros; AppendGeneral derives its
    // decimals from the count and depends on this.
    int count = 0;
    // The point's distance from the first digit: 1234.5 is "12345" with scale 4, and 0.05 is "5"
    // with scale -1.
    int scale = 0;
};

Digits DigitsOfUnsigned(std::uint64_t magnitude, bool negative)
{
    Digits result;
    result.negative = negative;
    char reversed[24];
    int n = 0;
    // Remainders come out last digit first, hence the reversal below. Zero skips the loop and
    // leaves no digits.
    while (magnitude != 0)
    {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    for (int i = 0; i < n; ++i)
        result.digits[i] = reversed[n - 1 - i];
    result.count = n;
    // Set before the trailing zeros are dropped, so that 1200 becomes "12" with scale 4 and not
    // the number 12.
    result.scale = n;
    while (result.count > 0 && result.digits[result.count - 1] == '0')
        --result.count;
    return result;
}

// snprintf rounds to the significant digits first, and a later RoundDigits works on that decimal
// text. 2.675 gives "2675" with scale 1; "F2" keeps three digits, sees the 5 and prints 2.68,
// although the binary value lies slightly below 2.675.
Digits DigitsOfFloating(double value, int significant)
{
    Digits result;
    // signbit also flags negative zero; AppendSign drops that sign because there are no digits.
    result.negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0)
        return result;
    char text[48];
    std::snprintf(text, sizeof(text), "%.*e", significant - 1, magnitude);
    // d.ddddde[+-]xx
    const char* in = text;
    int n = 0;
    // Takes digits alone, so the C locale's decimal point is skipped whatever character it is.
    for (; *in != 'e' && *in != '\0'; ++in)
    {
        if (*in >= '0' && *in <= '9')
            result.digits[n++] = *in;
    }
    result.count = n;
    // One is added because printf puts the point after the first digit and Digits puts it before.
    result.scale = (*in == 'e' ? std::atoi(in + 1) : 0) + 1;
    while (result.count > 0 && result.digits[result.count - 1] == '0')
        --result.count;
    return result;
}

// Keeps the digits before position `keep` (counted from the first digit),
// rounding half away from zero.
void RoundDigits(Digits& number, int keep)
{
    if (keep >= number.count)
        return;
    // The cut lies left of the place before the first digit, so nothing can round up: 0.0004 to
    // two decimals has scale -3 and keep -1, and becomes zero.
    if (keep < 0)
    {
        number.count = 0;
        return;
    }
    // With keep 0 the first digit itself decides: to two decimals, 0.005 becomes "1" with scale
    // -1, which is 0.01, while 0.004 becomes zero.
    const bool roundUp = number.digits[keep] >= '5';
    number.count = keep;
    if (roundUp)
    {
        int i = keep - 1;
        // Nines that carry would turn into zeros, so they are dropped. If all kept digits are
        // nines, a single 1 remains one place higher: 9.996 to two decimals goes from scale 1 to
        // "1" with scale 2, which is 10.00.
        while (i >= 0 && number.digits[i] == '9')
            --i;
        if (i < 0)
        {
            number.digits[0] = '1';
            number.count = 1;
            ++number.scale;
        }
        else
        {
            ++number.digits[i];
            number.count = i + 1;
        }
    }
    // Restores the rule of no trailing zeros after a cut such as 1.204 to "120".
    while (number.count > 0 && number.digits[number.count - 1] == '0')
        --number.count;
}

// Places outside the stored digits read as zero: those before the first are the zeros after the
// point in 0.05, those past the last are the ones trimmed from 1200.
char DigitAt(const Digits& number, int index)
{
    return index >= 0 && index < number.count ? number.digits[index] : '0';
}

// The integer part, at least `minimumDigits` long, grouped by threes when asked.
void AppendIntegerPart(ScriptTextBuffer& out, const Digits& number, int minimumDigits, bool group)
{
    // Values below one have no integer digits of their own; with a minimum of 0 nothing is
    // written, and 0.5 can appear as ".5".
    const int integerDigits = number.count == 0 ? 0 : (number.scale > 0 ? number.scale : 0);
    const int total = integerDigits > minimumDigits ? integerDigits : minimumDigits;
    for (int i = 0; i < total; ++i)
    {
        // Negative while padding: 12 with a minimum of 5 runs from -3 to 1 and prints 00012.
        const int index = integerDigits - total + i;
        out.Append(static_cast<char16_t>(index < 0 ? '0' : DigitAt(number, index)));
        // Commas follow from the places still to come, so 1234567 gets one with six left and one
        // with three left. Padding zeros are grouped too.
        const int remaining = total - 1 - i;
        if (group && remaining > 0 && remaining % 3 == 0)
            out.Append(u',');
    }
}

// Digits past `decimals` are cut off without rounding, so the caller rounds first. For 0.05 the
// indexes run -1, 0 and give ".05".
void AppendFraction(ScriptTextBuffer& out, const Digits& number, int decimals)
{
    if (decimals <= 0)
        return;
    out.Append(u'.');
    for (int i = 0; i < decimals; ++i)
        out.Append(
            static_cast<char16_t>(number.count == 0 ? '0' : DigitAt(number, number.scale + i)));
}

void AppendExponent(ScriptTextBuffer& out, int exponent, char16_t letter, int minimumDigits,
                    bool alwaysSign)
{
    out.Append(letter);
    if (exponent < 0)
        out.Append(u'-');
    else if (alwaysSign)
        out.Append(u'+');
    char text[16];
    const int length = std::snprintf(text, sizeof(text), "%0*d", minimumDigits,
                                     exponent < 0 ? -exponent : exponent);
    out.AppendUTF8(text, static_cast<std::size_t>(length));
}

// Call this after rounding, which is what can empty the digits: -0.001 under "F2" prints "0.00".
void AppendSign(ScriptTextBuffer& out, const Digits& number)
{
    // A value that rounds to zero prints without a sign.
    if (number.negative && number.count > 0)
        out.Append(u'-');
}

// [SECTION] Standard formats --------------------------------------------------------

struct StandardFormat
{
    char letter = 'G';
    bool isLower = false;
    // -1 means none was given, which differs from 0: "F" prints two decimals and "F0" none.
    int precision = -1;
};

// Accepts one ASCII letter with up to two digits, or an empty format, which keeps the defaults. On
// false `parsed` is untouched and AppendDigits reads the text as a custom format. Whether the
// letter is a known one is left to AppendStandard.
bool ParseStandardFormat(ScriptTextView format, StandardFormat& parsed)
{
    if (format.IsEmpty())
        return true;
    const char16_t first = format.At(0);
    const bool isLetter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    if (!isLetter || format.length > 3)
        return false;
    int precision = -1;
    for (std::int32_t i = 1; i < format.length; ++i)
    {
        const char16_t c = format.At(i);
        if (c < u'0' || c > u'9')
            return false;
        precision = (precision < 0 ? 0 : precision * 10) + (c - u'0');
    }
    parsed.letter = static_cast<char>(first >= u'a' ? first - 32 : first);
    parsed.isLower = first >= u'a';
    parsed.precision = precision;
    return true;
}

// G: the shortest of fixed and scientific notation at `precision` digits.
void AppendGeneral(ScriptTextBuffer& out, Digits number, int precision, bool isLower)
{
    RoundDigits(number, precision);
    AppendSign(out, number);
    if (number.count == 0)
    {
        out.Append(u'0');
        return;
    }
    const int exponent = number.scale - 1;
    // 0.0001 has exponent -4 and stays fixed, while 0.00001 prints as 1E-05. At precision 15, a
    // value of 10 to the 15th prints as 1E+15.
    if (exponent > -5 && exponent < precision)
    {
        AppendIntegerPart(out, number, 1, false);
        // 1234.5 has 5 digits and scale 4, so one decimal. 1200 gives 2 - 4 = -2, and
        // AppendFraction then writes no point either.
        const int decimals = number.count - number.scale;
        AppendFraction(out, number, decimals);
        return;
    }
    out.Append(static_cast<char16_t>(number.digits[0]));
    if (number.count > 1)
    {
        out.Append(u'.');
        for (int i = 1; i < number.count; ++i)
            out.Append(static_cast<char16_t>(number.digits[i]));
    }
    AppendExponent(out, exponent, isLower ? u'e' : u'E', 2, true);
}

// `number` is a copy that the cases may round. Rounding comes before any output because it can
// remove the sign or add an integer digit: 999.996 under "N2" becomes "1,000.00".
void AppendStandard(ScriptTextBuffer& out, Digits number, const StandardFormat& format,
                    int defaultGeneralPrecision, bool isIntegral)
{
    const int precision = format.precision;
    switch (format.letter)
    {
    case 'D':
    {
        if (!isIntegral)
            RaiseBadFormat();
        AppendSign(out, number);
        // The precision is a minimum number of digits: "D5" of -42 prints -00042.
        AppendIntegerPart(out, number, precision < 1 ? 1 : precision, false);
        return;
    }
    case 'F':
    case 'N':
    {
        const int decimals = precision < 0 ? 2 : precision;
        // The scale equals the count of integer digits, so this sum is the index of the first
        // digit to drop.
        RoundDigits(number, number.scale + decimals);
        AppendSign(out, number);
        AppendIntegerPart(out, number, 1, format.letter == 'N');
        AppendFraction(out, number, decimals);
        return;
    }
    case 'P':
    {
        const int decimals = precision < 0 ? 2 : precision;
        // Moves the point two places instead of multiplying, so no error creeps in: 0.1234 goes
        // from scale 0 to 2 and prints "12.34 %". Done before rounding, so the decimals apply to
        // the percentage.
        if (number.count > 0)
            number.scale += 2;
        RoundDigits(number, number.scale + decimals);
        AppendSign(out, number);
        AppendIntegerPart(out, number, 1, true);
        AppendFraction(out, number, decimals);
        out.AppendUTF8(" %");
        return;
    }
    case 'C':
    {
        const int decimals = precision < 0 ? 2 : precision;
        RoundDigits(number, number.scale + decimals);
        AppendSign(out, number);
        // The culture-neutral currency sign; a minus goes in front of it.
        out.Append(u'\u00A4');
        AppendIntegerPart(out, number, 1, true);
        AppendFraction(out, number, decimals);
        return;
    }
    case 'E':
    {
        const int decimals = precision < 0 ? 6 : precision;
        // One more than the decimals, for the digit before the point: "E2" of 1234.5 keeps three
        // digits and prints 1.23E+003.
        RoundDigits(number, decimals + 1);
        AppendSign(out, number);
        out.Append(static_cast<char16_t>(DigitAt(number, 0)));
        if (decimals > 0)
        {
            out.Append(u'.');
            for (int i = 1; i <= decimals; ++i)
                out.Append(static_cast<char16_t>(DigitAt(number, i)));
        }
        // Zero has scale 0, which would otherwise print as exponent -1.
        AppendExponent(out, number.count == 0 ? 0 : number.scale - 1, format.isLower ? u'e' : u'E',
                       3, true);
        return;
    }
    case 'G':
    case 'R':
    {
        // A precision of 0 counts as not given, so "G0" behaves as "G".
        int generalPrecision = precision <= 0 ? defaultGeneralPrecision : precision;
        if (format.letter == 'R')
            generalPrecision = defaultGeneralPrecision;
        AppendGeneral(out, number, generalPrecision, format.isLower);
        return;
    }
    default:
        RaiseBadFormat();
    }
}

// [SECTION] Custom formats ----------------------------------------------------------

// One section of a custom format: literal text around one run of digit
// placeholders.
struct CustomSection
{
    std::u16string prefix;
    std::u16string suffix;
    int integerZeros = 0;   // '0' placeholders before the point
    int fractionZeros = 0;  // '0' placeholders after the point
    int fractionDigits = 0; // all placeholders after the point
    bool group = false;
    bool percent = false;
};

// Reduces the placeholders to counts and flags. "#,##0.0#" gives one integer zero, grouping, two
// fraction digits and one fraction zero, so 1234.5 prints as "1,234.5".
CustomSection ParseCustomSection(ScriptTextView format, std::int32_t begin, std::int32_t end)
{
    CustomSection section;
    bool inNumber = false;
    bool seenNumber = false;
    bool afterPoint = false;
    for (std::int32_t i = begin; i < end; ++i)
    {
        const char16_t c = format.At(i);
        const bool isPlaceholder = c == u'0' || c == u'#';
        // A comma counts only inside a run of placeholders and is literal text elsewhere. A point
        // may open the number, as in ".00".
        if (isPlaceholder || (inNumber && (c == u'.' || c == u',')) || (c == u'.' && !seenNumber))
        {
            inNumber = true;
            seenNumber = true;
            if (c == u'.')
                afterPoint = true;
            else if (c == u',')
                section.group = !afterPoint;
            else if (afterPoint)
            {
                ++section.fractionDigits;
                // Takes the place of the last '0', so a '#' to its left is shown as well: ".#0"
                // has two fixed decimals.
                if (c == u'0')
                    section.fractionZeros = section.fractionDigits;
            }
            else if (c == u'0')
                ++section.integerZeros;
            else if (section.integerZeros > 0)
                ++section.integerZeros; // "0#" still shows the zero's place
            continue;
        }
        inNumber = false;
        std::u16string& literal = seenNumber ? section.suffix : section.prefix;
        // The sign is also added as literal text at the end of the loop. One that is quoted or
        // escaped does not scale the number.
        if (c == u'%')
            section.percent = true;
        if (c == u'\'' || c == u'"')
        {
            // A quote without its partner runs to the end of the section.
            for (++i; i < end && format.At(i) != c; ++i)
                literal.push_back(format.At(i));
            continue;
        }
        // A backslash that ends the section has nothing to escape and is printed itself.
        if (c == u'\\' && i + 1 < end)
        {
            literal.push_back(format.At(++i));
            continue;
        }
        literal.push_back(c);
    }
    return section;
}

void AppendCustom(ScriptTextBuffer& out, Digits number, ScriptTextView format)
{
    // Sections: positive[;negative[;zero]]; quotes may hide a ';'.
    std::int32_t bounds[4] = {0, format.length, format.length, format.length};
    int sectionCount = 1;
    char16_t quote = 0;
    // Stops after the second separator, so further semicolons belong to the third section.
    for (std::int32_t i = 0; i < format.length && sectionCount < 3; ++i)
    {
        const char16_t c = format.At(i);
        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'\\')
            ++i;
        else if (c == u';')
        {
            bounds[sectionCount] = i;
            ++sectionCount;
        }
    }
    // The end is exclusive. In "0.0;(0.0);zero" the semicolons at 3 and 9 give the ranges 0 to 3,
    // 4 to 9 and 10 to 14.
    auto sectionRange = [&](int index, std::int32_t& begin, std::int32_t& end)
    {
        begin = index == 0 ? 0 : bounds[index] + 1;
        end = index + 1 < sectionCount ? bounds[index + 1] : format.length;
    };
    std::int32_t begin = 0;
    std::int32_t end = format.length;
    sectionRange(0, begin, end);
    CustomSection section = ParseCustomSection(format, begin, end);
    if (section.percent && number.count > 0)
        number.scale += 2;
    // Rounding precedes the choice of section: with "0.0;(0.0);zero", -0.04 rounds to zero and
    // prints "zero".
    RoundDigits(number, number.scale + section.fractionDigits);
    bool explicitNegative = false;
    if (number.count == 0 && sectionCount >= 3)
    {
        sectionRange(2, begin, end);
        section = ParseCustomSection(format, begin, end);
    }
    else if (number.negative && number.count > 0 && sectionCount >= 2)
    {
        sectionRange(1, begin, end);
        // The second section lends only its literals; digit counts, grouping and scaling stay
        // those of the first. -1.5 under "0.0;(0.0)" prints "(1.5)".
        const CustomSection negative = ParseCustomSection(format, begin, end);
        section.prefix = negative.prefix;
        section.suffix = negative.suffix;
        explicitNegative = true;
    }
    // The literals of a negative section stand in for the minus sign.
    if (!explicitNegative)
        AppendSign(out, number);
    out.Append(section.prefix.data(), section.prefix.size());
    AppendIntegerPart(out, number, section.integerZeros, section.group);
    int decimals = section.fractionDigits;
    // Drops trailing zeros in '#' places and stops at the last '0' placeholder: 1.5 under "0.0#"
    // goes from two decimals to one.
    while (decimals > section.fractionZeros && DigitAt(number, number.scale + decimals - 1) == '0')
        --decimals;
    AppendFraction(out, number, decimals);
    out.Append(section.suffix.data(), section.suffix.size());
}

void AppendDigits(ScriptTextBuffer& out, const Digits& number, ScriptTextView format,
                  int defaultGeneralPrecision, bool isIntegral)
{
    StandardFormat standard;
    if (ParseStandardFormat(format, standard))
        AppendStandard(out, number, standard, defaultGeneralPrecision, isIntegral);
    else
        AppendCustom(out, number, format);
}

// Callers have tested the format with IsHexFormat, so the result of parsing it again is ignored.
void AppendHex(ScriptTextBuffer& out, std::uint64_t bits, int byteWidth, ScriptTextView format)
{
    StandardFormat standard;
    ParseStandardFormat(format, standard);
    // A negative value arrives sign-extended, and the mask cuts it to its own width: -1 in one
    // byte prints FF. Eight bytes need no mask, and a shift by 64 would be undefined.
    if (byteWidth < 8)
        bits &= (std::uint64_t{1} << (byteWidth * 8)) - 1;
    char text[24];
    const int length = std::snprintf(text, sizeof(text), standard.isLower ? "%llx" : "%llX",
                                     static_cast<unsigned long long>(bits));
    // A missing precision is -1, so the count is negative and adds nothing; "X4" of 255 prints
    // 00FF.
    out.AppendRepeated(u'0', standard.precision - length);
    out.AppendUTF8(text, static_cast<std::size_t>(length));
}

bool IsHexFormat(ScriptTextView format)
{
    StandardFormat standard;
    return !format.IsEmpty() && ParseStandardFormat(format, standard) && standard.letter == 'X';
}
} // namespace

// [SECTION] Entry points ------------------------------------------------------------

void ScriptAppendSigned(ScriptTextBuffer& out, std::int64_t value, int byteWidth,
                        ScriptTextView format)
{
    if (IsHexFormat(format))
    {
        AppendHex(out, static_cast<std::uint64_t>(value), byteWidth, format);
        return;
    }
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart in a
    // signed type.
    const std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // An unsigned 64-bit number has at most 20 digits, so a plain "G" neither rounds it nor turns
    // to scientific notation.
    AppendDigits(out, DigitsOfUnsigned(magnitude, value < 0), format, 20, true);
}

void ScriptAppendUnsigned(ScriptTextBuffer& out, std::uint64_t value, int byteWidth,
                          ScriptTextView format)
{
    if (IsHexFormat(format))
    {
        AppendHex(out, value, byteWidth, format);
        return;
    }
    AppendDigits(out, DigitsOfUnsigned(value, false), format, 20, true);
}

void ScriptAppendFloating(ScriptTextBuffer& out, double value, bool isSingle, ScriptTextView format)
{
    // NaN and the infinities have no digits and leave before the format is parsed, so their text
    // is the same under any format.
    if (std::isnan(value))
    {
        out.AppendUTF8("NaN");
        return;
    }
    if (std::isinf(value))
    {
        out.AppendUTF8(value < 0 ? "-Infinity" : "Infinity");
        return;
    }
    StandardFormat standard;
    const bool isStandard = ParseStandardFormat(format, standard);
    if (isStandard && (standard.letter == 'D' || standard.letter == 'X'))
        RaiseBadFormat();
    // "R" keeps every digit that tells the value apart.
    const bool roundTrip = isStandard && standard.letter == 'R';
    // Seven digits hide what widening a float to double brings in: 0.1f is about 0.10000000149 as
    // a double and still prints as 0.1.
    int significant = isSingle ? 7 : 15;
    // Tries the short form and reads it back. 0.1 + 0.2 reads back as 0.3, which differs, so 17
    // digits are used and 0.30000000000000004 is printed.
    if (roundTrip)
    {
        char text[40];
        std::snprintf(text, sizeof(text), "%.*e", significant - 1, value);
        const double back = std::strtod(text, nullptr);
        // A single is compared after narrowing, since its short text need not match the widened
        // double.
        const bool exact =
            isSingle ? static_cast<float>(back) == static_cast<float>(value) : back == value;
        if (!exact)
            significant = isSingle ? 9 : 17;
    }
    int generalPrecision = significant;
    if (isStandard && standard.letter == 'G' && standard.precision > significant)
        generalPrecision = standard.precision;
    const Digits number =
        DigitsOfFloating(value, generalPrecision > significant ? generalPrecision : significant);
    AppendDigits(out, number, format, significant, false);
}

// Parsing ---------------------------------------------------------------------------

namespace
{
// Narrower than ScriptIsWhiteSpaceUnit: a space such as U+3000 around a number makes the parse
// fail.
bool IsSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0;
}

// The text without the white space around it, as ASCII (false when a
// character is outside ASCII or the text is too long to be a number).
bool TrimmedASCII(ScriptTextView text, std::string& out)
{
    std::int32_t begin = 0;
    std::int32_t end = text.length;
    while (begin < end && IsSpace(text.At(begin)))
        ++begin;
    while (end > begin && IsSpace(text.At(end - 1)))
        --end;
    if (end - begin > 400)
        return false;
    out.clear();
    for (std::int32_t i = begin; i < end; ++i)
    {
        const char16_t c = text.At(i);
        if (c >= 0x80)
            return false;
        out.push_back(static_cast<char>(c));
    }
    // Blank text fails too, and both parsers rely on that when they read the first character.
    return !out.empty();
}
} // namespace

// `maximum` is the largest positive value of the target type, and the outputs are written only on
// success. Digits are gathered as an unsigned magnitude first and the sign is applied at the end.
ScriptParseResult ScriptParseInteger(ScriptTextView text, bool isSigned, std::uint64_t maximum,
                                     std::int64_t& signedValue, std::uint64_t& unsignedValue)
{
    std::string ascii;
    if (!TrimmedASCII(text, ascii))
        return ScriptParseResult::kBadFormat;
    std::size_t at = 0;
    bool negative = false;
    if (ascii[at] == '-' || ascii[at] == '+')
        negative = ascii[at++] == '-';
    if (at == ascii.size())
        return ScriptParseResult::kBadFormat;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (; at < ascii.size(); ++at)
    {
        const char c = ascii[at];
        if (c < '0' || c > '9')
            return ScriptParseResult::kBadFormat;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying. After 1844674407370955161 a final 5 still fits and a 6 does
        // not. The scan goes on after an overflow, so a bad character later in the text is still
        // reported as a bad format.
        if (magnitude > (UINT64_MAX - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    if (overflow)
        return ScriptParseResult::kOverflow;
    if (isSigned)
    {
        // The negative range is one larger.
        if (magnitude > maximum + (negative ? 1 : 0))
            return ScriptParseResult::kOverflow;
        // The unsigned subtraction wraps to the two's complement pattern, which also covers the
        // most negative value.
        signedValue = negative ? static_cast<std::int64_t>(0 - magnitude)
                               : static_cast<std::int64_t>(magnitude);
        return ScriptParseResult::kParsed;
    }
    // "-0" is accepted for unsigned types; any other negative number is an overflow.
    if (magnitude > maximum || (negative && magnitude != 0))
        return ScriptParseResult::kOverflow;
    unsignedValue = magnitude;
    return ScriptParseResult::kParsed;
}

// Checks the syntax itself and passes strtod a cleaned copy, because strtod alone would skip
// leading space, accept hexadecimal and stop silently at trailing text.
ScriptParseResult ScriptParseFloating(ScriptTextView text, double& value)
{
    std::string ascii;
    if (!TrimmedASCII(text, ascii))
        return ScriptParseResult::kBadFormat;
    std::size_t at = 0;
    bool negative = false;
    if (ascii[at] == '-' || ascii[at] == '+')
        negative = ascii[at++] == '-';
    const std::string rest = ascii.substr(at);
    if (rest == "Infinity" || rest == "\u221E")
    {
        value = negative ? -HUGE_VAL : HUGE_VAL;
        return ScriptParseResult::kParsed;
    }
    // A sign before NaN is accepted and has no effect.
    if (rest == "NaN")
    {
        value = std::nan("");
        return ScriptParseResult::kParsed;
    }
    // digits with separators, [. digits], [e[sign]digits]
    std::string plain = negative ? "-" : "";
    bool anyDigit = false;
    std::size_t i = at;
    // Commas are dropped wherever they stand among the integer digits, so "1,2,3" reads as 123.
    for (; i < ascii.size() && ((ascii[i] >= '0' && ascii[i] <= '9') || ascii[i] == ','); ++i)
    {
        if (ascii[i] != ',')
        {
            plain.push_back(ascii[i]);
            anyDigit = true;
        }
    }
    if (i < ascii.size() && ascii[i] == '.')
    {
        plain.push_back('.');
        for (++i; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i)
        {
            plain.push_back(ascii[i]);
            anyDigit = true;
        }
    }
    // Digits on either side of the point are enough: ".5" and "5." pass, "." and "," do not.
    if (!anyDigit)
        return ScriptParseResult::kBadFormat;
    if (i < ascii.size() && (ascii[i] == 'e' || ascii[i] == 'E'))
    {
        plain.push_back('e');
        ++i;
        if (i < ascii.size() && (ascii[i] == '+' || ascii[i] == '-'))
            plain.push_back(ascii[i++]);
        bool exponentDigit = false;
        for (; i < ascii.size() && ascii[i] >= '0' && ascii[i] <= '9'; ++i)
        {
            plain.push_back(ascii[i]);
            exponentDigit = true;
        }
        // An exponent mark must be followed by a digit, so "1e" and "1e+" fail.
        if (!exponentDigit)
            return ScriptParseResult::kBadFormat;
    }
    if (i != ascii.size())
        return ScriptParseResult::kBadFormat;
    // A number beyond the range of double comes back from strtod as an infinity and counts as
    // parsed, not as an overflow.
    value = std::strtod(plain.c_str(), nullptr);
    return ScriptParseResult::kParsed;
}

void ScriptRaiseParseFailure(ScriptParseResult result, bool isNull)
{
    // Null must be tested first: it reads as empty text, so its result alone would be reported as
    // a bad format.
    if (isNull)
        ScriptRaiseArgumentNull("s");
    if (result == ScriptParseResult::kOverflow)
        ScriptRaise<System::OverflowException>("Value was either too large or too small.");
    ScriptRaise<System::FormatException>("Input string was not in a correct format.");
}
