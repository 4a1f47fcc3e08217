// One released version of the game: its version text and its position in
// the release history (1 for the first; -1 for an entry made without
// arguments). Entries order by position; two unpositioned entries order by
// their dotted version numbers.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace Kelvandor
{
struct TrackedBundleVersionInfo : System::Object
{
    System::String* version;
    std::int32_t index;

    void Ctor();
    void Ctor(System::String* versionText, std::int32_t releaseIndex);

    // -1, 0 or 1; null is below everything. Two negative indices compare the
    // versions as dotted numbers (FormatException when one is not).
    static std::int32_t Compare(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b);
    bool IsAtLeast(TrackedBundleVersionInfo* other) { return Compare(this, other) >= 0; }
    bool IsOlderThan(TrackedBundleVersionInfo* other) { return Compare(this, other) < 0; }

    bool Equals_Impl(System::Object* other);
    // Hashes what Equals compares: the index, or the version's numbers.
    std::int32_t GetHashCode_Impl();
    // The display text: version and index.
    System::String* ToString_Impl();

    static bool op_Equality(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b)
    {
        return Compare(a, b) == 0;
    }
    static bool op_Inequality(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b)
    {
        return Compare(a, b) != 0;
    }
    static bool op_GreaterThan(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b)
    {
        return Compare(a, b) > 0;
    }
    static bool op_LessThan(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b)
    {
        return Compare(a, b) < 0;
    }
    static bool op_GreaterThanOrEqual(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b)
    {
        return Compare(a, b) >= 0;
    }
    static bool op_LessThanOrEqual(TrackedBundleVersionInfo* a, TrackedBundleVersionInfo* b)
    {
        return Compare(a, b) <= 0;
    }

    // Against a text: the entry's version compared as text, the entry on its side.
    static std::int32_t CompareText(TrackedBundleVersionInfo* a, System::String* b);
    static bool op_Equality(TrackedBundleVersionInfo* a, System::String* b)
    {
        return CompareText(a, b) == 0;
    }
    static bool op_Inequality(TrackedBundleVersionInfo* a, System::String* b)
    {
        return CompareText(a, b) != 0;
    }
    static bool op_GreaterThan(TrackedBundleVersionInfo* a, System::String* b)
    {
        return CompareText(a, b) > 0;
    }
    static bool op_LessThan(TrackedBundleVersionInfo* a, System::String* b)
    {
        return CompareText(a, b) < 0;
    }
    static bool op_GreaterThanOrEqual(TrackedBundleVersionInfo* a, System::String* b)
    {
        return CompareText(a, b) >= 0;
    }
    static bool op_LessThanOrEqual(TrackedBundleVersionInfo* a, System::String* b)
    {
        return CompareText(a, b) <= 0;
    }
    static bool op_Equality(System::String* a, TrackedBundleVersionInfo* b)
    {
        return -CompareText(b, a) == 0;
    }
    static bool op_Inequality(System::String* a, TrackedBundleVersionInfo* b)
    {
        return -CompareText(b, a) != 0;
    }
    static bool op_GreaterThan(System::String* a, TrackedBundleVersionInfo* b)
    {
        return -CompareText(b, a) > 0;
    }
    static bool op_LessThan(System::String* a, TrackedBundleVersionInfo* b)
    {
        return -CompareText(b, a) < 0;
    }
    static bool op_GreaterThanOrEqual(System::String* a, TrackedBundleVersionInfo* b)
    {
        return -CompareText(b, a) >= 0;
    }
    static bool op_LessThanOrEqual(System::String* a, TrackedBundleVersionInfo* b)
    {
        return -CompareText(b, a) <= 0;
    }
};
} // namespace Kelvandor
