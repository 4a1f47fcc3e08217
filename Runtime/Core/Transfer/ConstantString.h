// ConstantString: the engine's read-only string for names stored many times
// (object names, bundle entry names). A text the common string block holds is
// never copied: the string points into the block. Any other text is copied
// once into a heap block that starts with a 32-bit header (reference count in
// the low 16 bits, memory label in the high 16) and is shared by every copy of
// the ConstantString. Copies and releases may happen on different threads;
// one instance is used by one thread at a time.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"

#include <string_view>

class ConstantString
{
public:
    // The common block's empty string; holds no heap block.
    ConstantString();
    ~ConstantString() { Release(); }
    ConstantString(const ConstantString& other);
    ConstantString& operator=(const ConstantString& other);
    ConstantString(ConstantString&& other) noexcept;
    ConstantString& operator=(ConstantString&& other) noexcept;

    // Replaces the text; null is taken as "". A text of the common block is
    // taken from the block, any other is copied under the label.
    void Create(const char* text, MemoryLabel label);
    // Shares the other's text (one more holder of its heap block).
    void Assign(const ConstantString& other);
    // Releases what is held and points at the block's empty string.
    void Clear();

    // Never null.
    const char* c_str() const { return m_Text; }
    std::string_view view() const { return std::string_view(m_Text); }
    bool empty() const { return m_Text[0] == '\0'; }
    // True for a non-empty text that lies in the common string block.
    bool IsShared() const;
    // True when the text lives in a counted heap block.
    bool IsHeapText() const;

    bool operator==(std::string_view text) const { return view() == text; }
    bool operator==(const ConstantString& other) const { return view() == other.view(); }

private:
    void Release();

    // Points into the common string block or just past a heap block's header.
    const char* m_Text;
};
