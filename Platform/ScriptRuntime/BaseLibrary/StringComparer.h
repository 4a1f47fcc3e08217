// System.StringComparer, an IEqualityComparer<String> with an abstract
// equality and hash, and its one case-blind ordinal instance: units compare
// after the invariant simple upper-case mapping, so "BUTTON" and "button"
// are one key.
//
//   auto* table = ScriptNew<Dictionary<String*, Style*>>(
//       StringComparer::get_OrdinalIgnoreCase()->AsEqualityComparer());
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/CollectionInterfaces.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System
{
struct StringComparer : Object
{
    // Script names "Equals" and "GetHashCode", which the interface asks for.
    ORVIX_ABSTRACT(EqualStrings, bool(String*, String*))
    ORVIX_ABSTRACT(HashString, std::int32_t(String*))

    void Ctor() {}

    static StringComparer* get_OrdinalIgnoreCase();

    Collections::Generic::IEqualityComparer<String*>* AsEqualityComparer()
    {
        return static_cast<Collections::Generic::IEqualityComparer<String*>*>(
            static_cast<Object*>(this));
    }
};

struct OrdinalIgnoreCaseComparer : StringComparer
{
    void Ctor() {}
    // Two nulls are equal; a null hashes to 0.
    bool EqualStrings_Impl(String* a, String* b);
    std::int32_t HashString_Impl(String* value);
};
} // namespace System
