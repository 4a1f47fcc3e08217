/*
 * Turns enumeration values into text and text back into values, using only the literal static
 * fields that a registered class carries. Literals gathers those fields afresh on each call and
 * ReadValue widens each stored value to 64 bits, so naming, parsing and listing all work on
 * std::int64_t whatever the underlying type. The templates in the header pass in the class and
 * cast the widened result back to the enumeration.
 */
#include "Platform/ScriptRuntime/BaseLibrary/Enum.h"

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The element class gives the underlying type. Signed types are sign-extended and unsigned ones
// zero-extended, so the byte 0xFF reads as -1 from an I1 but as 255 from a U1. Values compared
// with the result must be widened the same way.
std::int64_t ReadValue(const ScriptClass* enumClass, const void* address)
{
    switch (enumClass->elementClass->byvalType.code)
    {
    case kScriptTypeI1:
        return *static_cast<const std::int8_t*>(address);
    case kScriptTypeU1:
        return *static_cast<const std::uint8_t*>(address);
    case kScriptTypeI2:
        return *static_cast<const std::int16_t*>(address);
    case kScriptTypeU2:
        return *static_cast<const std::uint16_t*>(address);
    case kScriptTypeI4:
        return *static_cast<const std::int32_t*>(address);
    case kScriptTypeU4:
        return *static_cast<const std::uint32_t*>(address);
    default:
        return *static_cast<const std::int64_t*>(address);
    }
}

// The literal fields: name and value.
std::vector<const ScriptField*> Literals(const ScriptClass* enumClass)
{
    std::vector<const ScriptField*> literals;
    for (std::int32_t i = 0; i < enumClass->fieldCount; ++i)
    {
        // Fields without the literal flag are skipped, so an index into the result counts declared
        // values, not fields.
        if ((enumClass->fields[i].flags & kScriptFieldLiteral) != 0)
            literals.push_back(&enumClass->fields[i]);
    }
    return literals;
}

bool IsFlags(ScriptClass* enumClass)
{
    return ScriptAttributesContain(enumClass->attributes, ScriptClassOf<System::FlagsAttribute>());
}

bool SameName(const char* name, const std::u16string& text, bool ignoreCase)
{
    // Equal lengths let the loop index both strings with one counter.
    if (std::strlen(name) != text.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        char16_t a = static_cast<unsigned char>(name[i]);
        char16_t b = text[i];
        if (ignoreCase)
        {
            // Only A to Z are folded; other characters must match exactly even when case is
            // ignored.
            a = a >= u'A' && a <= u'Z' ? static_cast<char16_t>(a + 32) : a;
            b = b >= u'A' && b <= u'Z' ? static_cast<char16_t>(b + 32) : b;
        }
        if (a != b)
            return false;
    }
    return true;
}
} // namespace

std::int32_t ScriptEnumValueCount(ScriptClass* enumClass)
{
    return static_cast<std::int32_t>(Literals(enumClass).size());
}

std::int64_t ScriptEnumValueAt(ScriptClass* enumClass, std::int32_t index)
{
    const std::vector<const ScriptField*> literals = Literals(enumClass);
    // An index outside the literals makes at() throw std::out_of_range.
    return ReadValue(enumClass, literals.at(static_cast<std::size_t>(index))->staticAddress);
}

// An exact match is tried first, so a named combination prints under its own name, and of two
// names with one value the first declared wins. Only then is a flags value split into parts.
System::String* ScriptEnumName(ScriptClass* enumClass, std::int64_t value)
{
    const std::vector<const ScriptField*> literals = Literals(enumClass);
    for (const ScriptField* field : literals)
    {
        if (ReadValue(enumClass, field->staticAddress) == value)
            return ScriptStringNew(field->name);
    }
    ScriptTextBuffer text;
    if (IsFlags(enumClass) && value != 0)
    {
        // Largest named parts first, printed in declaration order.
        std::uint64_t rest = static_cast<std::uint64_t>(value);
        std::vector<const ScriptField*> parts;
        // Walks from the last literal to the first and inserts at the front, which restores
        // declaration order. With A=1, B=2, C=4 and the value 5, C leaves rest 1, B does not fit,
        // A leaves 0, and the text is "A, C".
        for (std::size_t i = literals.size(); i-- > 0;)
        {
            const std::uint64_t part =
                static_cast<std::uint64_t>(ReadValue(enumClass, literals[i]->staticAddress));
            // A part must lie wholly in the bits still left. A zero literal would pass that test
            // for every value, so it is excluded.
            if (part != 0 && (rest & part) == part)
            {
                parts.insert(parts.begin(), literals[i]);
                rest &= ~part;
            }
        }
        // Bits that no literal covers drop the partial list: with the same A, B and C, 9 prints as
        // a number.
        if (rest == 0)
        {
            for (std::size_t i = 0; i < parts.size(); ++i)
            {
                if (i > 0)
                    text.AppendUTF8(", ");
                text.AppendUTF8(parts[i]->name);
            }
            return text.ToManagedString();
        }
    }
    ScriptAppendSigned(text, value, 8, ScriptTextView());
    return text.ToManagedString();
}

// The value is built up by OR as parts succeed, so after a false return it may hold a partial
// result and must not be used.
bool ScriptEnumParseValue(ScriptClass* enumClass, ScriptTextView text, bool ignoreCase,
                          std::int64_t& value)
{
    value = 0;
    bool any = false;
    std::u16string part;
    // Handles one comma-separated part: trims spaces at both ends, then reads it as a number or a
    // name. An empty part fails, so "A,,B" is rejected.
    auto flush = [&]() -> bool
    {
        while (!part.empty() && part.back() == u' ')
            part.pop_back();
        std::size_t start = 0;
        while (start < part.size() && part[start] == u' ')
            ++start;
        part.erase(0, start);
        if (part.empty())
            return false;
        any = true;
        // The first character decides: after a digit or sign the part is parsed only as a number,
        // never looked up as a name.
        if ((part[0] >= u'0' && part[0] <= u'9') || part[0] == u'-' || part[0] == u'+')
        {
            std::int64_t number = 0;
            std::uint64_t unused = 0;
            System::String* digits =
                ScriptStringNewUTF16(part.data(), static_cast<std::int32_t>(part.size()));
            if (ScriptParseInteger(ScriptTextView(digits), true, INT64_MAX, number, unused) !=
                ScriptParseResult::kParsed)
                return false;
            // Parts combine whether or not the class is marked as flags: "1, 2" gives 3.
            value |= number;
            return true;
        }
        for (const ScriptField* field : Literals(enumClass))
        {
            if (SameName(field->name, part, ignoreCase))
            {
                value |= ReadValue(enumClass, field->staticAddress);
                return true;
            }
        }
        return false;
    };
    for (std::int32_t i = 0; i < text.length; ++i)
    {
        if (text.At(i) == u',')
        {
            if (!flush())
                return false;
            part.clear();
        }
        else
            part.push_back(text.At(i));
    }
    // The last part has no comma after it and is flushed here; empty text or a trailing comma
    // therefore returns false.
    return flush() && any;
}

void ScriptRaiseEnumNotFound(System::String* text)
{
    const std::string message = "Requested value '" + ScriptStringToUTF8(text) + "' was not found.";
    ScriptRaiseArgument(message.c_str());
}

System::String* System::Enum::ToString_Impl()
{
    // In a boxed enumeration the value bytes follow directly after the object header.
    return ScriptEnumName(
        m_Class, ReadValue(m_Class, reinterpret_cast<const char*>(this) + kScriptObjectHeaderSize));
}
