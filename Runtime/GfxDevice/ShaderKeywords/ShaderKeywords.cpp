/*
 * Interns keyword strings into one process-wide table and converts between keyword text and
 * 128-bit sets. An index is the table's size at the moment of registration, so indices are dense,
 * follow registration order and stay fixed until Cleanup. Parsing text registers names it has not
 * met before, while turning a set back into text only looks indices up. Lookups by name or index
 * create the table on demand, so they also work before the start-up callback has run.
 */
#include "Runtime/GfxDevice/ShaderKeywords/ShaderKeywords.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>

namespace
{
// The position here is the index: SPOT is 0, LOD_FADE_CROSSFADE is 30, and the first name
// registered afterwards gets 31. Reordering entries changes which bit each keyword occupies in a
// set.
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_OFF",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_OFF",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_OFF",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_OFF",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "HDR_LIGHT_PREPASS_ON",
    "ENABLE_LOD_FADE",
    "ORVIX_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
};

struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

// Keys are copies the table owns (label Shader). Lives from start-up to
// Cleanup; a process that exits without shutting down keeps it reachable
// instead of freeing the map at exit and dropping its keys.
typedef std::map<const char*, int, CStringLess> KeywordTable;
KeywordTable* s_Table = nullptr;

// Requires an existing table and a name not yet in it. For a duplicate, emplace would keep the old
// entry, the new copy would have no owner, and the returned index would belong to the next new
// name.
int Register(const char* name)
{
    const std::size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(MemoryAllocate(size, kMemShader, 16, __FILE__, __LINE__));
    std::memcpy(copy, name, size);
    const int index = static_cast<int>(s_Table->size());
    s_Table->emplace(copy, index);
    return index;
}

void ReportKeywordLimit(const char* name)
{
    std::string message = FormatString(
        "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\nYou will "
        "have to delete some shaders or make them use less keywords.\nKeywords used in project "
        "now:",
        kMaxShaderKeywords, name);
    for (const auto& entry : *s_Table)
    {
        message += ' ';
        message += entry.first;
    }
    ReportLogMessageOnce(message.c_str(), 0x100, 0);
}
} // namespace

void ShaderKeywordMap::Initialize()
{
    if (s_Table != nullptr)
        return;
    s_Table = new KeywordTable();
    for (const char* name : kBuiltinKeywords)
        Register(name);
}

void ShaderKeywordMap::Cleanup()
{
    if (s_Table == nullptr)
        return;
    // The keys are raw pointers that the map's destructor does not free, so they are released
    // first. Destroying the map compares no keys, so the dangling pointers are not read.
    for (const auto& entry : *s_Table)
        MemoryFree(const_cast<char*>(entry.first), kMemShader);
    delete s_Table;
    // With the pointer null again, a later Initialize builds a fresh table, in which non-built-in
    // names may get different indices.
    s_Table = nullptr;
}

int ShaderKeywordMap::GetOrCreate(const char* name)
{
    Initialize();
    const auto found = s_Table->find(name);
    if (found != s_Table->end())
        return found->second;
    // Tested before registering: with 127 names the new one gets index 127, and with 128 it is
    // refused, so no index falls outside the set's two words.
    if (static_cast<int>(s_Table->size()) >= kMaxShaderKeywords)
    {
        ReportKeywordLimit(name);
        return kMaxShaderKeywords - 1;
    }
    return Register(name);
}

const char* ShaderKeywordMap::GetName(int index)
{
    Initialize();
    // The map is ordered by name, so finding an index takes a linear scan. The returned text is
    // the table's own copy and is valid until Cleanup.
    for (const auto& entry : *s_Table)
    {
        if (entry.second == index)
            return entry.first;
    }
    return "";
}

int ShaderKeywordMap::GetCount()
{
    return s_Table != nullptr ? static_cast<int>(s_Table->size()) : 0;
}

int ShaderKeywordSet::Count() const
{
    return std::popcount(m_Bits[0]) + std::popcount(m_Bits[1]);
}

void ShaderKeywordSet::Parse(const char* text, ShaderKeywordSet& output)
{
    output.Reset();
    const std::size_t length = std::strlen(text);
    // Each piece is copied, terminated, into scratch memory: the stack for the
    // usual short texts, one temporary block for long ones.
    constexpr std::size_t kStackScratch = 2000;
    char stackBuffer[kStackScratch];
    char* scratch = stackBuffer;
    // A text of 1984 characters still uses the stack, one of 1985 takes the block. Either way a
    // single piece spanning the whole text fits with its terminator.
    if (length + 16 > kStackScratch)
        scratch = static_cast<char*>(MemoryAllocate(length + 16, kMemTempAlloc, 16, __FILE__, __LINE__));

    const char* cursor = text;
    while (*cursor != '\0')
    {
        while (*cursor == ' ')
            ++cursor;
        const char* end = cursor;
        while (*end != '\0' && *end != ' ')
            ++end;
        // Trailing spaces leave an empty piece at the end of the text; without this test the empty
        // string would be registered as a keyword.
        if (end != cursor)
        {
            const std::size_t pieceLength = static_cast<std::size_t>(end - cursor);
            std::memcpy(scratch, cursor, pieceLength);
            scratch[pieceLength] = '\0';
            output.Enable(ShaderKeywordMap::GetOrCreate(scratch));
        }
        cursor = end;
    }
    if (scratch != stackBuffer)
        MemoryFree(scratch, kMemTempAlloc);
}

void ShaderKeywordSet::GetNames(const ShaderKeywordSet& set, std::vector<std::string>& output)
{
    output.clear();
    output.reserve(static_cast<std::size_t>(set.Count()));
    for (int index = 0; index < kMaxShaderKeywords; ++index)
    {
        if (set.IsEnabled(index))
            output.emplace_back(ShaderKeywordMap::GetName(index));
    }
    // Names were collected in index order, which depends on registration history; sorting makes
    // the result depend on the names alone. Indices 0 and 3 give POINT, then SPOT.
    std::sort(output.begin(), output.end());
}

void ShaderKeywordSet::ToString(const ShaderKeywordSet& set, std::string& output)
{
    std::vector<std::string> names;
    GetNames(set, names);
    // Counts one separator per name, one more than is written: "POINT SPOT" reserves 11 for its 10
    // characters.
    std::size_t total = 0;
    for (const std::string& name : names)
        total += name.size() + 1;
    output.clear();
    output.reserve(total);
    for (const std::string& name : names)
    {
        if (!output.empty())
            output += ' ';
        output += name;
    }
}

namespace
{
StartupShutdownRegistrar s_ShaderKeywordsRegistrar([](void*) { ShaderKeywordMap::Initialize(); },
                                                   [](void*) { ShaderKeywordMap::Cleanup(); });
} // namespace
