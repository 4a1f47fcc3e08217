/*
 * Manages the text pointer and holder count behind ConstantString. The address alone decides the
 * handling: inside the common block nothing is counted, anywhere else a header sits just before
 * the text. Create and Assign secure the new text before they release the old one, so a failed
 * allocation leaves the string unchanged.
 */
#include "Runtime/Core/Transfer/ConstantString.h"

#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/CommonString.h"

#include <atomic>
#include <cstdint>
#include <cstring>

namespace
{
constexpr std::uint32_t kCountMask = 0xFFFF;
constexpr int kLabelShift = 16;
constexpr std::size_t kHeaderSize = 4;

const char* EmptyCommonString()
{
    // The block ends with the empty string's terminator.
    return GetCommonStringBlockEnd() - 1;
}

bool InsideCommonBlock(const char* text)
{
    // Compared as integers because ordering pointers into unrelated objects has no guaranteed
    // result.
    const auto address = reinterpret_cast<std::uintptr_t>(text);
    return address >= reinterpret_cast<std::uintptr_t>(GetCommonStringBlockBegin()) &&
           address < reinterpret_cast<std::uintptr_t>(GetCommonStringBlockEnd());
}

// Valid only for heap text; in the common block, the bytes before a text are not a header.
std::uint32_t* HeaderOf(const char* text)
{
    return reinterpret_cast<std::uint32_t*>(const_cast<char*>(text) - kHeaderSize);
}

// A new heap block with count 1; null when the memory layer refused.
const char* NewHeapText(const char* text, std::size_t length, MemoryLabel label)
{
    // The text must have its terminator at length, since that byte is copied too: "abc" takes 4 +
    // 3 + 1 = 8 bytes.
    void* block = MemoryAllocate(length + 1 + kHeaderSize, label, 16, "", __LINE__);
    if (block == nullptr)
        return nullptr;
    // Label 5 gives 0x00050001: the label above, one holder below.
    const std::uint32_t header = 1u | (static_cast<std::uint32_t>(label) << kLabelShift);
    std::memcpy(block, &header, kHeaderSize);
    char* copy = static_cast<char*>(block) + kHeaderSize;
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Adds one holder; false when the count is full (the caller copies instead).
bool TryRetain(const char* text)
{
    std::atomic_ref<std::uint32_t> header(*HeaderOf(text));
    std::uint32_t value = header.load();
    do
    {
        // One more holder on 0xFFFF would carry into the label bits, so the limit is tested before
        // each exchange. A failed exchange reloads value, and the test runs again.
        if ((value & kCountMask) == kCountMask)
            return false;
    } while (!header.compare_exchange_weak(value, value + 1));
    return true;
}
} // namespace

ConstantString::ConstantString() : m_Text(EmptyCommonString()) {}

ConstantString::ConstantString(const ConstantString& other) : m_Text(EmptyCommonString())
{
    Assign(other);
}

ConstantString& ConstantString::operator=(const ConstantString& other)
{
    Assign(other);
    return *this;
}

ConstantString::ConstantString(ConstantString&& other) noexcept : m_Text(other.m_Text)
{
    other.m_Text = EmptyCommonString();
}

ConstantString& ConstantString::operator=(ConstantString&& other) noexcept
{
    // Without this test, a self-move would release the text and end up empty.
    if (this != &other)
    {
        Release();
        m_Text = other.m_Text;
        other.m_Text = EmptyCommonString();
    }
    return *this;
}

bool ConstantString::IsShared() const
{
    return !empty() && InsideCommonBlock(m_Text);
}

bool ConstantString::IsHeapText() const
{
    return !InsideCommonBlock(m_Text);
}

void ConstantString::Create(const char* text, MemoryLabel label)
{
    if (text == nullptr)
        text = "";
    // The text may be this string's own: make the new one before releasing.
    const char* common = text[0] == '\0' ? EmptyCommonString() : FindCommonString(text);
    const char* fresh = common;
    if (fresh == nullptr)
    {
        fresh = NewHeapText(text, std::strlen(text), label);
        if (fresh == nullptr)
            return;
    }
    Release();
    m_Text = fresh;
}

void ConstantString::Assign(const ConstantString& other)
{
    // Two strings with the same pointer are already both counted, so there is nothing to change.
    if (this == &other || m_Text == other.m_Text)
        return;
    const char* text = other.m_Text;
    if (!InsideCommonBlock(text) && !TryRetain(text))
    {
        // 65,535 holders share the block already: this one gets its own copy.
        const MemoryLabel label = static_cast<MemoryLabel>(*HeaderOf(text) >> kLabelShift);
        text = NewHeapText(text, std::strlen(text), label);
        if (text == nullptr)
            return;
    }
    Release();
    m_Text = text;
}

void ConstantString::Clear()
{
    Release();
}

void ConstantString::Release()
{
    if (!InsideCommonBlock(m_Text))
    {
        std::atomic_ref<std::uint32_t> header(*HeaderOf(m_Text));
        // The value before the subtraction shows which holder was last, so exactly one thread
        // frees the block. The label also comes from it, because once the count is lowered another
        // holder may free the header.
        const std::uint32_t previous = header.fetch_sub(1);
        if (((previous - 1) & kCountMask) == 0)
            MemoryFree(HeaderOf(m_Text), static_cast<MemoryLabel>(previous >> kLabelShift));
    }
    m_Text = EmptyCommonString();
}
