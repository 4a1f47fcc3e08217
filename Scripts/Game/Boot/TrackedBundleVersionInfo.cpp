/*
 * Orders and hashes release entries. Compare goes by the history index and parses the version
 * texts only when both indices are negative; Equals_Impl and the header's operators between two
 * entries rest on it. The hash follows the same split, so entries that compare equal hash alike.
 * CompareText is a separate path that compares the raw texts, so it need not agree with the
 * numeric order: as numbers, 1.10 is above 1.9.
 */
#include "Scripts/Game/Boot/TrackedBundleVersionInfo.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"

#include <array>

namespace Kelvandor
{
using System::String;

namespace
{
// Two to four non-negative decimal components; a missing one reads -1 so it
// orders below any present one.
using VersionNumbers = std::array<std::int64_t, 4>;

// Runs one position past the end and reads a dot there, so the last component is stored by the
// same branch as the others. "1.10" gives {1, 10, -1, -1}. A false result may leave numbers partly
// filled.
bool TryParseVersion(String* text, VersionNumbers& numbers)
{
    numbers.fill(-1);
    if (text == nullptr)
        return false;
    std::int32_t count = 0;
    std::int64_t value = -1;
    for (std::int32_t i = 0; i <= text->GetLength(); ++i)
    {
        const char16_t c = i < text->GetLength() ? text->GetChars()[i] : u'.';
        if (c >= u'0' && c <= u'9')
        {
            // The value -1 means no digit has been seen yet, which is why "", "1." and "1..2" fail
            // at the dot.
            value = (value < 0 ? 0 : value) * 10 + (c - u'0');
            // Checked after each digit, so a component stays within 2147483647 and the 64-bit
            // value cannot overflow however long the text is.
            if (value > 0x7FFFFFFF)
                return false;
        }
        else if (c == u'.' && value >= 0 && count < 4)
        {
            numbers[static_cast<std::size_t>(count++)] = value;
            value = -1;
        }
        else
            return false;
    }
    // A single number such as "5" gets through the loop but is refused here.
    return count >= 2;
}

VersionNumbers ParseVersion(String* text)
{
    VersionNumbers numbers{};
    if (!TryParseVersion(text, numbers))
        ScriptRaise<System::FormatException>(
            ScriptStringToUTF8(String::Concat("The version text \"", text,
                                              "\" is not two to four dotted numbers."))
                .c_str());
    return numbers;
}

std::int32_t Sign(std::int64_t value)
{
    return value > 0 ? 1 : (value < 0 ? -1 : 0);
}
} // namespace

void TrackedBundleVersionInfo::Ctor()
{
    version = ScriptStringNew(DefaultVersionText);
    index = -1;
}

void TrackedBundleVersionInfo::Ctor(String* versionText, std::int32_t releaseIndex)
{
    version = versionText;
    index = releaseIndex;
}

std::int32_t TrackedBundleVersionInfo::Compare(TrackedBundleVersionInfo* a,
                                               TrackedBundleVersionInfo* b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    // One non-negative index is enough to skip the texts: index -1 against index 3 gives Sign(-4),
    // so -1.
    if (a->index < 0 && b->index < 0)
    {
        const VersionNumbers left = ParseVersion(a->version);
        const VersionNumbers right = ParseVersion(b->version);
        // The first difference decides. A missing component counts as -1, so "1.2" is below
        // "1.2.0".
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i] != right[i])
                return Sign(left[i] - right[i]);
        return 0;
    }
    // Widened before subtracting, since 2147483647 - (-1) does not fit in 32 bits.
    return Sign(static_cast<std::int64_t>(a->index) - b->index);
}

std::int32_t TrackedBundleVersionInfo::CompareText(TrackedBundleVersionInfo* a, String* b)
{
    // Sign limits the result to -1, 0 or 1, so the header's operators with the text on the left
    // can negate it without overflow.
    return Sign(String::Compare(ScriptNullCheck(a)->version, b));
}

bool TrackedBundleVersionInfo::Equals_Impl(System::Object* other)
{
    auto* entry = ScriptAs<TrackedBundleVersionInfo>(other);
    return entry != nullptr && Compare(this, entry) == 0;
}

std::int32_t TrackedBundleVersionInfo::GetHashCode_Impl()
{
    if (index >= 0)
        return index;
    VersionNumbers numbers{};
    // A text that is not a version equals nothing without raising; its
    // hash only has to be stable.
    if (!TryParseVersion(version, numbers))
        return version != nullptr ? version->GetHashCode() : 0;
    std::uint32_t hash = 17;
    for (std::int64_t number : numbers)
        hash = hash * 31u + static_cast<std::uint32_t>(number);
    // The top bit makes these hashes negative, which keeps them apart from the index hashes
    // returned above.
    return static_cast<std::int32_t>(hash | 0x80000000u);
}

String* TrackedBundleVersionInfo::ToString_Impl()
{
    return String::Format(VersionFormat, version, index);
}

namespace
{
ORVIX_SCRIPT_CLASS(TrackedBundleVersionInfo, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(version, index);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(String*, std::int32_t);
    ORVIX_METHODS(Compare, IsAtLeast, IsOlderThan);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
}
} // namespace
} // namespace Kelvandor
