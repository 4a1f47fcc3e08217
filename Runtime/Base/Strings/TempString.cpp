/*
 * Builds, copies, grows and frees temporary text that sits inside the object up to 22 characters
 * and in an allocated block beyond that. Both forms share the same 24 bytes, and the top bit of
 * the last byte tells which one is live, so it must be valid before Init, Append or Release runs.
 * Init and Append finish copying into new storage before Release drops the old block. The
 * formatting and joining functions build their results on these operations.
 */
#include "Runtime/Base/Strings/TempString.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
constexpr std::size_t kCharacterBlockAlignment = 16;
// From this capacity on, doubling would pass the maximum length: growth goes
// straight to the maximum.
constexpr std::size_t kGrowthCeilingCapacity = 1073741799;

// Allocated size for a text of `length` characters: room for the terminator,
// rounded to a multiple of 16.
std::size_t AllocationFor(std::size_t length)
{
    // Adding 16 rather than 15 is what reserves the terminator: length 31 gives 47, rounded down
    // to 32, an exact fit, while length 32 gives 48.
    return (length + 16) & ~static_cast<std::size_t>(15);
}

[[noreturn]] void LengthError(std::size_t length)
{
    OrvixFatal("TempString length %zu exceeds the maximum of %zu characters", length,
               TempString::kMaxLength);
}

char* AllocateCharacters(std::size_t allocated)
{
    void* block = MemoryAllocate(allocated, kMemTempAlloc, kCharacterBlockAlignment, "", __LINE__);
    // The router has reported the exhausted memory; text cannot go on without it.
    if (block == nullptr)
        OrvixFatal("TempString: out of memory for %zu bytes", allocated);
    return static_cast<char*>(block);
}
} // namespace

TempString::TempString(const char* text)
{
    // Init ends up in Release, which tests the long flag. Without this line it would read
    // uninitialised bytes and could free a garbage pointer.
    SetShortLength(0);
    if (text != nullptr)
        Init(text, std::strlen(text));
}

TempString::TempString(const char* characters, std::size_t length)
{
    SetShortLength(0);
    Init(characters, length);
}

TempString::TempString(const TempString& other)
{
    SetShortLength(0);
    Init(other.c_str(), other.size());
}

TempString::TempString(TempString&& other) noexcept
{
    // A plain byte copy works for both forms because the short form holds no pointer into itself.
    // Resetting the source afterwards leaves a long block with one owner.
    std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(TempString));
    other.SetShortLength(0);
}

TempString& TempString::operator=(const TempString& other)
{
    if (this != &other)
        Init(other.c_str(), other.size());
    return *this;
}

TempString& TempString::operator=(TempString&& other) noexcept
{
    if (this != &other)
    {
        Release();
        std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), sizeof(TempString));
        other.SetShortLength(0);
    }
    return *this;
}

TempString::~TempString()
{
    Release();
}

void TempString::Release()
{
    if (IsLong())
        MemoryFree(m_Long.data, kMemTempAlloc);
    // Clears the long flag along with the text, so a second Release frees nothing.
    SetShortLength(0);
}

void TempString::SetShortLength(std::size_t length)
{
    // The length must be at most 22. The terminator then lands no further than byte 22, and byte
    // 23 is left for the length, whose clear top bit marks the short form.
    m_Short.data[length] = '\0';
    m_Short.data[kLastByte] = static_cast<char>(length);
}

std::size_t TempString::capacity() const
{
    return IsLong() ? static_cast<std::size_t>(m_Long.allocatedWithFlag & ~kLongFlag) - 1
                    : kShortCapacity;
}

void TempString::Init(const char* characters, std::size_t length)
{
    if (length > kMaxLength)
        LengthError(length);

    // The source may lie inside this string: fill the new storage before
    // releasing the old.
    if (length <= kShortCapacity)
    {
        // Release writes a zero into the first byte even when the text is short, so a source
        // inside the short buffer has to be saved on the stack first.
        char copy[kShortCapacity + 1];
        std::memcpy(copy, characters, length);
        Release();
        std::memcpy(m_Short.data, copy, length);
        SetShortLength(length);
        return;
    }

    std::size_t allocated = AllocationFor(length);
    char* block = AllocateCharacters(allocated);
    std::memcpy(block, characters, length);
    block[length] = '\0';
    Release();
    m_Long.data = block;
    m_Long.size = length;
    // On a little-endian machine the top bit of this word is the top bit of byte 23, the one
    // IsLong tests.
    m_Long.allocatedWithFlag = allocated | kLongFlag;
}

void TempString::Append(const char* characters, std::size_t length)
{
    std::size_t oldLength = size();
    std::size_t oldCapacity = capacity();
    // Compared by subtraction so that a huge length cannot wrap the sum and slip past the limit.
    if (length > kMaxLength - oldLength)
        LengthError(oldLength + length);

    // The capacity already leaves out the terminator, so an exact fit stays in place: 20
    // characters in the short form can take 2 more.
    if (oldCapacity - oldLength >= length)
    {
        // memmove: the appended text may be part of this string.
        char* text = IsLong() ? m_Long.data : m_Short.data;
        std::memmove(text + oldLength, characters, length);
        if (IsLong())
        {
            m_Long.size = oldLength + length;
            text[oldLength + length] = '\0';
        }
        else
            SetShortLength(oldLength + length);
        return;
    }

    std::size_t needed = oldLength + length;
    // Example: appending 10 characters to a short string of 20 needs 30. Doubling the capacity of
    // 22 gives 44, which rounds to a block of 48 bytes and a new capacity of 47.
    std::size_t wanted;
    if (oldCapacity >= kGrowthCeilingCapacity)
        wanted = kMaxLength;
    else
        wanted = AllocationFor(
            std::max(std::max(2 * oldCapacity, needed), static_cast<std::size_t>(23)));
    // Never less than the text plus its terminator.
    std::size_t allocated = std::max(wanted, needed + 1);

    char* block = AllocateCharacters(allocated);
    std::memcpy(block, c_str(), oldLength);
    std::memcpy(block + oldLength, characters, length);
    block[needed] = '\0';
    // Must follow both copies, since the old text and possibly the appended characters live in the
    // storage released here.
    Release();
    m_Long.data = block;
    m_Long.size = needed;
    m_Long.allocatedWithFlag = allocated | kLongFlag;
}

TempString FormatTempString(const char* format, ...)
{
    char buffer[kFormatBufferSize];
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (written < 0)
        return TempString();
    // vsnprintf returns the length the full text would have had, not what it stored, so a cut text
    // must be clamped to the characters really in the buffer.
    std::size_t length = std::min(static_cast<std::size_t>(written), kFormatBufferSize - 1);
    return TempString(buffer, length);
}

TempString JoinWithSeparator(const TempString& a, char separator, const TempString& b)
{
    TempString result(a);
    if (!a.empty() && !b.empty())
        result.Append(&separator, 1);
    result.Append(b.c_str(), b.size());
    return result;
}

AutoFreePtr::~AutoFreePtr()
{
    if (m_Block != nullptr)
        MemoryFree(m_Block, kMemTempAlloc);
}
