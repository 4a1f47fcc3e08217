/*
 * Provides the shared case-insensitive string comparer that hash tables can use for their keys.
 * Equality and hashing both map each UTF-16 unit through ScriptToUpperUnit, and they must keep
 * using the same mapping: strings that compare equal have to produce the same hash, or lookups
 * would miss existing keys.
 */
#include "Platform/ScriptRuntime/BaseLibrary/StringComparer.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <atomic>

namespace System
{
namespace
{
// Made on first use; a race makes two and keeps the first.
StringComparer* s_OrdinalIgnoreCase = nullptr;
} // namespace

StringComparer* StringComparer::get_OrdinalIgnoreCase()
{
    std::atomic_ref<StringComparer*> cached(s_OrdinalIgnoreCase);
    // Acquire pairs with the release in the exchange below, so a thread that sees the pointer also
    // sees the finished object.
    StringComparer* comparer = cached.load(std::memory_order_acquire);
    if (comparer != nullptr)
        return comparer;
    StringComparer* made = ScriptNew<OrdinalIgnoreCaseComparer>();
    StringComparer* expected = nullptr;
    // On failure the exchange loads the winner's pointer into expected, so racing threads all
    // return the same instance.
    return cached.compare_exchange_strong(expected, made, std::memory_order_acq_rel) ? made
                                                                                     : expected;
}

bool OrdinalIgnoreCaseComparer::EqualStrings_Impl(String* a, String* b)
{
    if (a == b)
        return true;
    // Mapping is unit for unit and never changes the length, so strings of different lengths can't
    // be equal.
    if (a == nullptr || b == nullptr || a->GetLength() != b->GetLength())
        return false;
    const char16_t* x = a->GetChars();
    const char16_t* y = b->GetChars();
    for (std::int32_t i = 0; i < a->GetLength(); ++i)
    {
        // Identical units skip the mapping.
        if (x[i] != y[i] && ScriptToUpperUnit(x[i]) != ScriptToUpperUnit(y[i]))
            return false;
    }
    return true;
}

std::int32_t OrdinalIgnoreCaseComparer::HashString_Impl(String* value)
{
    if (value == nullptr)
        return 0;
    // FNV-1a over the upper-cased units, as String hashes its own.
    std::uint32_t hash = 2166136261u;
    // "Ab" and "aB" both feed 'A' then 'B' and so hash alike. Unsigned arithmetic lets the product
    // wrap. An empty string skips the loop and gives the start value, -2128831035 once cast,
    // unlike null.
    for (std::int32_t i = 0; i < value->GetLength(); ++i)
        hash = (hash ^ ScriptToUpperUnit(value->GetChars()[i])) * 16777619u;
    return static_cast<std::int32_t>(hash);
}

namespace
{
ORVIX_SCRIPT_CLASS(System::StringComparer, "mscorlib.dll", "System")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSerializable);
    builder.Interface<Collections::Generic::IEqualityComparer<String*>>();
    ORVIX_CONSTRUCTOR();
    builder.AbstractMethod<bool(String*, String*)>("Equals", &StringComparer::s_SlotEqualStrings);
    builder.AbstractMethod<std::int32_t(String*)>("GetHashCode", &StringComparer::s_SlotHashString);
    builder.Method<&StringComparer::get_OrdinalIgnoreCase>("get_OrdinalIgnoreCase");
}

ORVIX_SCRIPT_CLASS(System::OrdinalIgnoreCaseComparer, "mscorlib.dll", "System")
{
    builder.Parent<StringComparer>();
    builder.Flags(kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    ORVIX_CONSTRUCTOR();
    // The script names are spelled out because the C++ names differ; they repeat the two names the
    // base class registers as abstract.
    builder.Override<&OrdinalIgnoreCaseComparer::EqualStrings_Impl>("Equals");
    builder.Override<&OrdinalIgnoreCaseComparer::HashString_Impl>("GetHashCode");
}
} // namespace
} // namespace System
