// ConstantString: an interned read-only text. A text that the common string
// block holds (type and field names) is shared with the block; any other text
// is copied under the caller's memory label and freed with the owner. Compared
// by bytes. One owner; move-only. Any thread, one at a time per instance.
#pragma once

#include "Runtime/Core/Memory/MemoryLabel.h"

#include <cstddef>
#include <string_view>

class ConstantString
{
public:
    ConstantString() = default;
    ~ConstantString() { Release(); }
    ConstantString(ConstantString&& other) noexcept;
    ConstantString& operator=(ConstantString&& other) noexcept;
    ConstantString(const ConstantString&) = delete;
    ConstantString& operator=(const ConstantString&) = delete;

    // Replaces the text; a null text is taken as "".
    void Create(const char* text, MemoryLabel label);

    const char* c_str() const { return m_Text; }
    std::string_view view() const { return std::string_view(m_Text, m_Length); }
    bool empty() const { return m_Length == 0; }
    // True when the text is shared with the common string block (not owned).
    bool IsShared() const { return m_Owned == nullptr && m_Length != 0; }

    bool operator==(std::string_view text) const { return view() == text; }
    bool operator==(const ConstantString& other) const { return view() == other.view(); }

private:
    void Release();

    const char* m_Text = "";
    std::size_t m_Length = 0;
    // The owned copy (null when empty or shared) and its label.
    char* m_Owned = nullptr;
    MemoryLabel m_Label = kMemString;
};
