// System.String's search, edit, split, join, compare and format members.
//
// [SECTION] Search and slices
// [SECTION] Edits
// [SECTION] Split and join
// [SECTION] Comparison
// [SECTION] Composite formats
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Strings/UTFConversion.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <string>
#include <wctype.h>

using System::String;

// A fixed set that needs no locale, shared by the trims and by splits without separators. The
// range from tab to carriage return takes in line feed, vertical tab and form feed.
bool ScriptIsWhiteSpaceUnit(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Judges one unit at a time, so a character outside the basic plane, which arrives as two
// surrogates, counts as neither letter nor digit.
bool ScriptIsLetterOrDigitUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    // The UTF-8 C locale classifies every letter of the plane, and the
    // decimal digits beyond ASCII as letters; made once, never freed.
    static const locale_t s_Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    // newlocale gives zero when the platform has no such locale; units beyond ASCII then count as
    // neither letter nor digit.
    if (s_Locale == static_cast<locale_t>(0))
        return false;
    return iswalnum_l(static_cast<wint_t>(c), s_Locale) != 0;
}

// Invariant simple case mapping for Latin, Latin-1, Greek and Cyrillic.
char16_t ScriptToUpperUnit(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return static_cast<char16_t>(c - 32);
    // 0xF7 is left out because 32 less is 0xD7, which turns a division sign into a multiplication
    // sign; 0x3C2, the final sigma, because 0x3A2 is not an assigned character.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return static_cast<char16_t>(c - 32);
    // This Cyrillic row sits 80 above its capitals: 0x451 becomes 0x401.
    if (c >= 0x450 && c <= 0x45F)
        return static_cast<char16_t>(c - 80);
    if (c == 0xFF)
        return 0x178;
    return c;
}

namespace
{
// Does not return, so callers go on to use the checked values without an else branch.
[[noreturn]] void RaiseOutOfRange(const char* parameter, const char* message)
{
    auto* exception = static_cast<System::ArgumentOutOfRangeException*>(
        ScriptExceptionNew(ScriptClassOf<System::ArgumentOutOfRangeException>(), message));
    exception->m_ParamName = ScriptStringNew(parameter);
    ScriptRaise(exception);
}

// Checks nothing itself: callers must pass a range that lies inside the source.
String* Slice(String* source, std::int32_t start, std::int32_t length)
{
    // A slice that covers the whole string is the same object, so trimming "abc" allocates
    // nothing.
    if (start == 0 && length == source->GetLength())
        return source;
    return ScriptStringNewUTF16(source->GetChars() + start, length);
}

// Mirrors ScriptToUpperUnit range by range. Compare folds with it too, so a change here alters
// sort order as well as ToLowerInvariant.
char16_t ToLowerUnit(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + 32);
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return static_cast<char16_t>(c + 32);
    if (c >= 0x400 && c <= 0x40F)
        return static_cast<char16_t>(c + 80);
    if (c == 0x178)
        return 0xFF;
    return c;
}

String* MapUnits(String* source, char16_t (*map)(char16_t))
{
    const std::int32_t length = source->GetLength();
    std::int32_t first = 0;
    // Looks for the first unit that the mapping changes: lowering "abC" stops at 2. When there is
    // none, the source itself is returned.
    while (first < length && map(source->GetChars()[first]) == source->GetChars()[first])
        ++first;
    if (first == length)
        return source;
    // The result starts with the source's text, so the units before `first` are already right and
    // the writes do not touch the source.
    String* result = ScriptStringNewUTF16(source->GetChars(), length);
    for (std::int32_t i = first; i < length; ++i)
        result->GetChars()[i] = map(result->GetChars()[i]);
    return result;
}

// Compares raw units, with no case or culture rules. An empty value matches at `from` itself,
// provided that is not past the end.
std::int32_t Find(const String* source, const char16_t* value, std::int32_t valueLength,
                  std::int32_t from)
{
    // The last index where the value still fits: 2 for "cd" in "abcd". It is negative for a value
    // longer than the source, and the loop then does not run, so memcmp stays inside the text.
    const std::int32_t last = source->GetLength() - valueLength;
    for (std::int32_t i = from; i <= last; ++i)
    {
        if (std::memcmp(source->GetChars() + i, value, static_cast<std::size_t>(valueLength) * 2) ==
            0)
            return i;
    }
    return -1;
}
} // namespace

// [SECTION] Search and slices -------------------------------------------------------

String* String::Substring(std::int32_t startIndex)
{
    // A start equal to the length is accepted and gives an empty string.
    if (startIndex < 0 || startIndex > m_Length)
        RaiseOutOfRange("startIndex", "startIndex cannot be larger than length of string.");
    return Slice(this, startIndex, m_Length - startIndex);
}

String* String::Substring(std::int32_t startIndex, std::int32_t length)
{
    if (startIndex < 0 || startIndex > m_Length)
        RaiseOutOfRange("startIndex", "startIndex cannot be larger than length of string.");
    // Written as a subtraction because startIndex + length could overflow; the check above keeps
    // the difference from being negative. With 5 units and a start of 3, a length of 2 passes and
    // 3 raises.
    if (length < 0 || length > m_Length - startIndex)
        RaiseOutOfRange("length", "Index and length must refer to a location within the string.");
    return Slice(this, startIndex, length);
}

std::int32_t String::IndexOf(char16_t value, std::int32_t startIndex)
{
    if (startIndex < 0 || startIndex > m_Length)
        RaiseOutOfRange("startIndex", "Index was out of range.");
    for (std::int32_t i = startIndex; i < m_Length; ++i)
    {
        if (GetChars()[i] == value)
            return i;
    }
    return -1;
}

std::int32_t String::IndexOf(String* value, std::int32_t startIndex)
{
    if (value == nullptr)
        ScriptRaiseArgumentNull("value");
    if (startIndex < 0 || startIndex > m_Length)
        RaiseOutOfRange("startIndex", "Index was out of range.");
    // An empty value returns startIndex, even when that is the end of the string.
    return Find(this, value->GetChars(), value->GetLength(), startIndex);
}

std::int32_t String::LastIndexOf(char16_t value)
{
    for (std::int32_t i = m_Length - 1; i >= 0; --i)
    {
        if (GetChars()[i] == value)
            return i;
    }
    return -1;
}

std::int32_t String::LastIndexOf(String* value)
{
    if (value == nullptr)
        ScriptRaiseArgumentNull("value");
    // Walks back from the last index where the value fits. A longer value starts below zero and
    // gives -1; an empty one matches at once and gives m_Length.
    for (std::int32_t i = m_Length - value->GetLength(); i >= 0; --i)
    {
        if (std::memcmp(GetChars() + i, value->GetChars(),
                        static_cast<std::size_t>(value->GetLength()) * 2) == 0)
            return i;
    }
    return -1;
}

bool String::Contains(String* value)
{
    // A null value raises inside IndexOf, and an empty one is found at 0, so the answer is true.
    return IndexOf(value) >= 0;
}

bool String::StartsWith(String* value)
{
    if (value == nullptr)
        ScriptRaiseArgumentNull("value");
    // The length test must come first: it keeps memcmp from reading past the end of this string.
    return value->GetLength() <= m_Length &&
           std::memcmp(GetChars(), value->GetChars(),
                       static_cast<std::size_t>(value->GetLength()) * 2) == 0;
}

bool String::EndsWith(String* value)
{
    if (value == nullptr)
        ScriptRaiseArgumentNull("value");
    // Without the length test first, a longer value would put the compared address before the
    // first unit.
    return value->GetLength() <= m_Length &&
           std::memcmp(GetChars() + m_Length - value->GetLength(), value->GetChars(),
                       static_cast<std::size_t>(value->GetLength()) * 2) == 0;
}

// [SECTION] Edits -------------------------------------------------------------------

String* String::Replace(String* oldValue, String* newValue)
{
    if (oldValue == nullptr)
        ScriptRaiseArgumentNull("oldValue");
    // An empty oldValue would match without moving `from` forward, and the loop below would not
    // end.
    if (oldValue->GetLength() == 0)
        ScriptRaiseArgument("String cannot be of zero length.");
    std::int32_t at = Find(this, oldValue->GetChars(), oldValue->GetLength(), 0);
    if (at < 0)
        return this;
    ScriptTextBuffer text;
    std::int32_t from = 0;
    // The search resumes behind each match in the source, so matches do not overlap and inserted
    // text is not searched again. Replacing "aa" with "b" in "aaa" matches at 0, moves `from` to
    // 2, finds no more and adds the tail "a", giving "ba".
    while (at >= 0)
    {
        text.Append(GetChars() + from, static_cast<std::size_t>(at - from));
        // A null newValue appends nothing, which deletes the matches.
        text.Append(newValue);
        from = at + oldValue->GetLength();
        at = Find(this, oldValue->GetChars(), oldValue->GetLength(), from);
    }
    text.Append(GetChars() + from, static_cast<std::size_t>(m_Length - from));
    return text.ToManagedString();
}

String* String::Replace(char16_t oldChar, char16_t newChar)
{
    if (IndexOf(oldChar) < 0)
        return this;
    String* result = ScriptStringNewUTF16(GetChars(), m_Length);
    for (std::int32_t i = 0; i < m_Length; ++i)
    {
        if (result->GetChars()[i] == oldChar)
            result->GetChars()[i] = newChar;
    }
    return result;
}

String* String::Trim()
{
    std::int32_t start = 0;
    std::int32_t end = m_Length;
    while (start < end && ScriptIsWhiteSpaceUnit(GetChars()[start]))
        ++start;
    // For an all-blank string the first loop has already brought start up to end, so this one
    // stops at once and the slice length is 0.
    while (end > start && ScriptIsWhiteSpaceUnit(GetChars()[end - 1]))
        --end;
    return Slice(this, start, end - start);
}

String* String::TrimStart()
{
    std::int32_t start = 0;
    while (start < m_Length && ScriptIsWhiteSpaceUnit(GetChars()[start]))
        ++start;
    return Slice(this, start, m_Length - start);
}

String* String::TrimEnd()
{
    std::int32_t end = m_Length;
    while (end > 0 && ScriptIsWhiteSpaceUnit(GetChars()[end - 1]))
        --end;
    return Slice(this, 0, end);
}

String* String::ToUpperInvariant()
{
    return MapUnits(this, &ScriptToUpperUnit);
}

String* String::ToLowerInvariant()
{
    return MapUnits(this, &ToLowerUnit);
}

String* String::PadLeft(std::int32_t totalWidth, char16_t paddingChar)
{
    if (totalWidth < 0)
        RaiseOutOfRange("totalWidth", "Non-negative number required.");
    // The width counts UTF-16 units. A string that is already wide enough comes back uncut as the
    // same object.
    if (totalWidth <= m_Length)
        return this;
    ScriptTextBuffer text;
    text.AppendRepeated(paddingChar, totalWidth - m_Length);
    text.Append(this);
    return text.ToManagedString();
}

String* String::PadRight(std::int32_t totalWidth, char16_t paddingChar)
{
    if (totalWidth < 0)
        RaiseOutOfRange("totalWidth", "Non-negative number required.");
    if (totalWidth <= m_Length)
        return this;
    ScriptTextBuffer text;
    text.Append(this);
    text.AppendRepeated(paddingChar, totalWidth - m_Length);
    return text.ToManagedString();
}

// [SECTION] Split and join ----------------------------------------------------------

namespace
{
// Works in two passes: the first counts separators to size the array, the second cuts the pieces.
// Neighbouring separators leave empty strings, so "a,,b" gives three parts.
ScriptArray<String*>* SplitOn(String* source, const char16_t* separators, std::int32_t count)
{
    // Both passes must use this same test, because the unchecked writes below rely on the first
    // count.
    auto isSeparator = [&](char16_t c)
    {
        for (std::int32_t i = 0; i < count; ++i)
        {
            if (separators[i] == c)
                return true;
        }
        // No separators: white space splits.
        return count == 0 && ScriptIsWhiteSpaceUnit(c);
    };
    std::int32_t parts = 1;
    for (std::int32_t i = 0; i < source->GetLength(); ++i)
        parts += isSeparator(source->GetChars()[i]) ? 1 : 0;
    ScriptArray<String*>* result = ScriptArrayNew<String*>(parts);
    std::int32_t start = 0;
    std::int32_t next = 0;
    // Runs one step past the last unit to close the final piece; the end test comes first, so no
    // unit is read there. For "a," that step has start and i both 2 and adds an empty string.
    for (std::int32_t i = 0; i <= source->GetLength(); ++i)
    {
        if (i == source->GetLength() || isSeparator(source->GetChars()[i]))
        {
            // When nothing separates, the one piece is the source object itself; an empty string
            // thus gives an array of one.
            result->AtUnchecked(next++) = Slice(source, start, i - start);
            start = i + 1;
        }
    }
    return result;
}
} // namespace

ScriptArray<String*>* String::Split(char16_t separator)
{
    return SplitOn(this, &separator, 1);
}

ScriptArray<String*>* String::Split(ScriptArray<char16_t>* separators)
{
    // A null array and an empty one both arrive as count 0 and split at white space.
    if (separators == nullptr)
        return SplitOn(this, nullptr, 0);
    return SplitOn(this, separators->Data(), separators->Length());
}

String* String::Join(String* separator, ScriptArray<String*>* values)
{
    if (values == nullptr)
        ScriptRaiseArgumentNull("value");
    ScriptTextBuffer text;
    for (std::int32_t i = 0; i < values->Length(); ++i)
    {
        // A null separator adds nothing. A null element adds no text but keeps its separators:
        // "a", null and "b" joined by "," give "a,,b".
        if (i > 0)
            text.Append(separator);
        text.Append(values->AtUnchecked(i));
    }
    return text.ToManagedString();
}

// [SECTION] Comparison --------------------------------------------------------------

std::int32_t String::CompareOrdinal(String* a, String* b)
{
    // Also settles two nulls. A single null sorts before any string, the empty one included.
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    // The order is that of UTF-16 units, not code points: a surrogate pair sorts below U+E000 to
    // U+FFFF although its code point is higher.
    const std::int32_t common = a->GetLength() < b->GetLength() ? a->GetLength() : b->GetLength();
    for (std::int32_t i = 0; i < common; ++i)
    {
        if (a->GetChars()[i] != b->GetChars()[i])
            return a->GetChars()[i] < b->GetChars()[i] ? -1 : 1;
    }
    return a->GetLength() == b->GetLength() ? 0 : (a->GetLength() < b->GetLength() ? -1 : 1);
}

std::int32_t String::Compare(String* a, String* b, bool ignoreCase)
{
    if (a == b)
        return 0;
    if (a == nullptr)
        return -1;
    if (b == nullptr)
        return 1;
    const std::int32_t common = a->GetLength() < b->GetLength() ? a->GetLength() : b->GetLength();
    // Three criteria in falling rank: folded units, then length, then the first difference in
    // case, which is only remembered here until the others have tied.
    std::int32_t caseOrder = 0;
    for (std::int32_t i = 0; i < common; ++i)
    {
        const char16_t x = a->GetChars()[i];
        const char16_t y = b->GetChars()[i];
        const char16_t foldedX = ToLowerUnit(x);
        const char16_t foldedY = ToLowerUnit(y);
        // Outranks any case difference seen earlier: for "Ab" against "aC", caseOrder is already
        // 1, yet b before c returns -1.
        if (foldedX != foldedY)
            return foldedX < foldedY ? -1 : 1;
        // Equal folds with unequal units mean that exactly one of the two is lower case. "ab"
        // against "Ab" gives -1.
        if (caseOrder == 0 && x != y)
            caseOrder = x == foldedX ? -1 : 1; // lower case first
    }
    if (a->GetLength() != b->GetLength())
        return a->GetLength() < b->GetLength() ? -1 : 1;
    return ignoreCase ? 0 : caseOrder;
}

std::int32_t String::Compare(String* a, String* b)
{
    return Compare(a, b, false);
}

std::string ScriptStringToUTF8(const System::String* string)
{
    if (string == nullptr || string->GetLength() == 0)
        return std::string();
    // UTF-8 needs at most three bytes for one UTF-16 unit, so four leave room. The converter
    // reports the bytes written in byteLength, and the resize cuts off the rest.
    std::string text(static_cast<std::size_t>(string->GetLength()) * 4, '\0');
    std::size_t byteLength = 0;
    ConvertUTF16ToUTF8(reinterpret_cast<const std::uint16_t*>(string->GetChars()),
                       static_cast<std::size_t>(string->GetLength()), text.data(), byteLength);
    text.resize(byteLength);
    return text;
}

// [SECTION] Composite formats -------------------------------------------------------

namespace
{
[[noreturn]] void RaiseFormat()
{
    ScriptRaise<System::FormatException>("Input string was not in a correct format.");
}

// One argument under its format: numbers through the number formats,
// anything else through ToString.
void AppendFormatted(ScriptTextBuffer& out, System::Object* argument, ScriptTextView format)
{
    // Null contributes no text, but FormatBoxed still pads the item to its alignment.
    if (argument == nullptr)
        return;
    const ScriptClass* klass = argument->m_Class;
    const void* value = reinterpret_cast<const char*>(argument) + kScriptObjectHeaderSize;
    // Enumerations print their names except under the number formats.
    const bool asNumber = !format.IsEmpty() && (format.At(0) == u'D' || format.At(0) == u'd' ||
                                                format.At(0) == u'X' || format.At(0) == u'x');
    if (klass->isEnum && !asNumber)
    {
        out.Append(argument->ToString());
        return;
    }
    if (!format.IsEmpty() && (klass->isPrimitive || klass->isEnum))
    {
        // An enumeration is read through its element class, so one based on a byte takes the U1
        // case: the value 10 under "X2" gives "0A".
        const ScriptClass* numberClass = klass->isEnum ? klass->elementClass : klass;
        switch (numberClass->byvalType.code)
        {
        case kScriptTypeI1:
            return ScriptAppendNumber(out, *static_cast<const std::int8_t*>(value), format);
        case kScriptTypeU1:
            return ScriptAppendNumber(out, *static_cast<const std::uint8_t*>(value), format);
        case kScriptTypeI2:
            return ScriptAppendNumber(out, *static_cast<const std::int16_t*>(value), format);
        case kScriptTypeU2:
            return ScriptAppendNumber(out, *static_cast<const std::uint16_t*>(value), format);
        case kScriptTypeI4:
            return ScriptAppendNumber(out, *static_cast<const std::int32_t*>(value), format);
        case kScriptTypeU4:
            return ScriptAppendNumber(out, *static_cast<const std::uint32_t*>(value), format);
        case kScriptTypeI8:
            return ScriptAppendNumber(out, *static_cast<const std::int64_t*>(value), format);
        case kScriptTypeU8:
            return ScriptAppendNumber(out, *static_cast<const std::uint64_t*>(value), format);
        case kScriptTypeR4:
            return ScriptAppendNumber(out, *static_cast<const float*>(value), format);
        case kScriptTypeR8:
            return ScriptAppendNumber(out, *static_cast<const double*>(value), format);
        // Type codes not listed leave the switch and end in ToString, with the format ignored.
        default:
            break;
        }
    }
    out.Append(argument->ToString());
}
} // namespace

String* String::FormatBoxed(ScriptTextView format, Object* const* args, std::int32_t count)
{
    // Null and empty formats both have length 0, so the pointers must tell them apart.
    if (format.units == nullptr && format.bytes == nullptr)
        ScriptRaiseArgumentNull("format");
    ScriptTextBuffer out;
    // Each argument is formatted here first, because padding on the left has to be written before
    // the text whose length decides it.
    ScriptTextBuffer item;
    std::u16string itemFormat;
    const std::int32_t length = format.length;
    for (std::int32_t i = 0; i < length; ++i)
    {
        const char16_t c = format.At(i);
        if (c == u'}')
        {
            if (i + 1 < length && format.At(i + 1) == u'}')
            {
                out.Append(u'}');
                ++i;
                continue;
            }
            RaiseFormat();
        }
        if (c != u'{')
        {
            out.Append(c);
            continue;
        }
        // Doubled braces are taken before an item is parsed, so "{{0}}" prints "{0}".
        if (i + 1 < length && format.At(i + 1) == u'{')
        {
            out.Append(u'{');
            ++i;
            continue;
        }
        // {index[,alignment][:format]}
        ++i;
        std::int32_t index = 0;
        bool hasIndex = false;
        while (i < length && format.At(i) >= u'0' && format.At(i) <= u'9')
        {
            index = index * 10 + (format.At(i) - u'0');
            hasIndex = true;
            // Checked after each digit, so the value is at most 1000000 before the next
            // multiplication and cannot overflow.
            if (index > 1000000)
                RaiseFormat();
            ++i;
        }
        if (!hasIndex)
            RaiseFormat();
        std::int32_t alignment = 0;
        // Spaces may follow the index, the comma and the alignment, but not the opening brace: "{
        // 0}" has already raised for want of an index.
        while (i < length && format.At(i) == u' ')
            ++i;
        if (i < length && format.At(i) == u',')
        {
            ++i;
            while (i < length && format.At(i) == u' ')
                ++i;
            bool negative = false;
            if (i < length && format.At(i) == u'-')
            {
                negative = true;
                ++i;
            }
            bool hasDigits = false;
            while (i < length && format.At(i) >= u'0' && format.At(i) <= u'9')
            {
                alignment = alignment * 10 + (format.At(i) - u'0');
                hasDigits = true;
                if (alignment > 1000000)
                    RaiseFormat();
                ++i;
            }
            if (!hasDigits)
                RaiseFormat();
            // The sign picks the side: "{0,-5:X2}" with 255 has alignment -5 and prints "FF"
            // followed by three spaces.
            if (negative)
                alignment = -alignment;
        }
        while (i < length && format.At(i) == u' ')
            ++i;
        itemFormat.clear();
        if (i < length && format.At(i) == u':')
        {
            // The format runs to the first closing brace, so it cannot contain one, not even
            // doubled.
            for (++i; i < length && format.At(i) != u'}'; ++i)
            {
                if (format.At(i) == u'{')
                    RaiseFormat();
                itemFormat.push_back(format.At(i));
            }
        }
        // Catches text that ends inside an item as well as a stray character after the index or
        // alignment.
        if (i >= length || format.At(i) != u'}')
            RaiseFormat();
        // Must precede the read of args; the index cannot be negative, since no sign is accepted.
        if (index >= count)
            RaiseFormat();
        // Without this the text of earlier arguments would be printed again.
        item.Clear();
        String* itemFormatString =
            itemFormat.empty() ? nullptr
                               : ScriptStringNewUTF16(itemFormat.data(),
                                                      static_cast<std::int32_t>(itemFormat.size()));
        AppendFormatted(item, args[index], ScriptTextView(itemFormatString));
        const std::int32_t width = alignment < 0 ? -alignment : alignment;
        // Negative when the text is wider than its field; AppendRepeated then adds nothing and the
        // text stays whole.
        const std::int32_t padding = width - static_cast<std::int32_t>(item.Length());
        if (alignment > 0)
            out.AppendRepeated(u' ', padding);
        out.Append(item.Text().data(), item.Length());
        if (alignment < 0)
            out.AppendRepeated(u' ', padding);
    }
    return out.ToManagedString();
}

String* String::Format(ScriptTextView format, ScriptArray<Object*>* args)
{
    // Tested before the format, so when both are null the exception names "args".
    if (args == nullptr)
        ScriptRaiseArgumentNull("args");
    return FormatBoxed(format, args->Data(), args->Length());
}
