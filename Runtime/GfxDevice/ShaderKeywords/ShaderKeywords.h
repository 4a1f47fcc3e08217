// Shader keywords: the process-wide table that gives every keyword name a
// small index (0 to 127), and the 128-bit set of enabled keywords that
// materials, the global shader state and sub-programs keep.
//
// Threads: the table has no lock of its own; it is used by the threads that
// load shaders and materials and by the scripting API, one at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : int
{
    kMaxShaderKeywords = 128,
    kBuiltinShaderKeywordCount = 31,
};

class ShaderKeywordMap
{
public:
    // Creates the table with the 31 built-in names at their fixed indices.
    // Run once by the shader system's start-up; a second call does nothing.
    static void Initialize();
    // Frees every name copy and the table.
    static void Cleanup();

    // The index of the name, registering it when new. At the limit an unknown
    // name is reported once and answers the last index, 127: it shares that
    // keyword's bit, so a script switching it still switches something.
    static int GetOrCreate(const char* name);
    // The name of the index, or "" when no name has it.
    static const char* GetName(int index);
    static int GetCount();
};

// 128 bits in two words; keyword index i is bit (i mod 64) of word (i / 64).
class ShaderKeywordSet
{
public:
    // Negative indices (a keyword over the limit) are ignored.
    void Enable(int index)
    {
        if (IsValidIndex(index))
            m_Bits[index >> 6] |= std::uint64_t(1) << (index & 63);
    }
    void Disable(int index)
    {
        if (IsValidIndex(index))
            m_Bits[index >> 6] &= ~(std::uint64_t(1) << (index & 63));
    }
    bool IsEnabled(int index) const
    {
        return IsValidIndex(index) && (m_Bits[index >> 6] >> (index & 63)) & 1u;
    }
    void Reset() { m_Bits[0] = m_Bits[1] = 0; }
    bool IsEmpty() const { return (m_Bits[0] | m_Bits[1]) == 0; }
    int Count() const;
    std::uint64_t GetWord(int word) const { return m_Bits[word]; }

    ShaderKeywordSet& operator|=(const ShaderKeywordSet& other)
    {
        m_Bits[0] |= other.m_Bits[0];
        m_Bits[1] |= other.m_Bits[1];
        return *this;
    }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return m_Bits[0] == other.m_Bits[0] && m_Bits[1] == other.m_Bits[1];
    }

    // Clears the set and enables every piece of the text between space
    // characters (only 0x20 separates; tabs belong to names).
    static void Parse(const char* text, ShaderKeywordSet& output);
    // The member names, sorted byte-wise ascending.
    static void GetNames(const ShaderKeywordSet& set, std::vector<std::string>& output);
    // The sorted names joined by single spaces; the empty set gives "".
    static void ToString(const ShaderKeywordSet& set, std::string& output);

private:
    static bool IsValidIndex(int index)
    {
        return static_cast<unsigned>(index) < static_cast<unsigned>(kMaxShaderKeywords);
    }

    std::uint64_t m_Bits[2] = {0, 0};
};
