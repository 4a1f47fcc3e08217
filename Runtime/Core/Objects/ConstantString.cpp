/*
 * Keeps a text in one of three forms: the literal "", a shared string found by FindCommonString,
 * or a heap copy. m_Owned is non-null only for the heap copy, so it alone decides whether Release
 * frees anything, and m_Label must stay the label that copy was allocated with.
 */
#include "Runtime/Core/Objects/ConstantString.h"

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Services/Strings/CommonString.h"

#include <cstring>
#include <utility>

ConstantString::ConstantString(ConstantString&& other) noexcept
    : m_Text(other.m_Text), m_Length(other.m_Length), m_Owned(other.m_Owned), m_Label(other.m_Label)
{
    // The source becomes a valid empty string, so its own Release frees nothing.
    other.m_Text = "";
    other.m_Length = 0;
    other.m_Owned = nullptr;
}

ConstantString& ConstantString::operator=(ConstantString&& other) noexcept
{
    if (this != &other)
    {
        Release();
        m_Text = std::exchange(other.m_Text, "");
        m_Length = std::exchange(other.m_Length, 0);
        m_Owned = std::exchange(other.m_Owned, nullptr);
        m_Label = other.m_Label;
    }
    return *this;
}

void ConstantString::Create(const char* text, MemoryLabel label)
{
    if (text == nullptr)
        text = "";
    // The text may be this string's own: copy before releasing.
    const std::size_t length = std::strlen(text);
    const char* shared = length != 0 ? FindCommonString(text) : nullptr;
    char* owned = nullptr;
    if (length != 0 && shared == nullptr)
    {
        // The extra byte holds the terminator. On failure the function returns before Release, so
        // the string keeps its old text.
        owned = static_cast<char*>(MemoryAllocate(length + 1, label, 16, "", __LINE__));
        if (owned == nullptr)
            return;
        std::memcpy(owned, text, length + 1);
    }
    Release();
    m_Owned = owned;
    m_Label = label;
    m_Length = length;
    m_Text = owned != nullptr ? owned : (shared != nullptr ? shared : "");
}

void ConstantString::Release()
{
    if (m_Owned != nullptr)
        MemoryFree(m_Owned, m_Label);
    m_Owned = nullptr;
    m_Text = "";
    m_Length = 0;
}
