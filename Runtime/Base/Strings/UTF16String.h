// UTF-16 text that either owns its units (label UTF16String) or borrows the
// characters of a script string. Not terminated. One thread at a time; a
// borrowed text is valid only while the script string lives.
#pragma once

#include <cstdint>

// What the script runtime hands over for one of its strings: a pointer to its
// UTF-16 units inside the managed object (not a copy) and its length in
// units. The script layer builds this view from its string object; null
// stands for a null script string.
struct ScriptStringView
{
    const std::uint16_t* characters;
    std::int32_t length;
};

class UTF16String
{
public:
    UTF16String() : m_Text(nullptr), m_Length(0), m_Owns(false) {}
    // Converts UTF-8. Text that is not valid UTF-8 gives length 0 (its block
    // stays allocated until destruction); null or "" gives an empty text.
    explicit UTF16String(const char* utf8);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    // Borrows the script string's characters instead of copying them; a null
    // or empty script string gives an empty text. Frees an owned block first.
    void AssignScriptString(const ScriptStringView* scriptString);

    const std::uint16_t* GetText() const { return m_Text; }
    std::int32_t GetLength() const { return m_Length; }
    bool IsOwner() const { return m_Owns; }

private:
    void FreeOwned();
    void CopyFrom(const UTF16String& other);

    const std::uint16_t* m_Text;
    std::int32_t m_Length; // in 16-bit units
    bool m_Owns;
};
