/*
 * Interns shader tag strings as small integer ids and interprets the tag values that choose draw
 * order and render path. The ids live in one process-wide table, filled at startup with a fixed
 * set whose positions match ShaderTagID and extended as new strings are looked up. The value
 * parsers do not touch that table: they match text against constant arrays. A light mode is
 * resolved in two steps, from text to an index and from that index to its render path.
 */
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Base/Strings/StringUtilities.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace
{
// Transparent, so a look-up by C string builds no std::string.
struct IgnoreCaseLess
{
    typedef void is_transparent;
    static const char* Text(const std::string& s) { return s.c_str(); }
    static const char* Text(const char* s) { return s; }
    template <class A, class B> bool operator()(const A& a, const B& b) const
    {
        return CompareStringsIgnoreCase(Text(a), Text(b)) < 0;
    }
};

// Maps each spelling to its id. Entries are never erased singly, so the ids in use run from 0 to
// size() - 1 and the size is the next free id.
typedef std::map<std::string, int, IgnoreCaseLess> TagTable;
std::unique_ptr<TagTable> s_Tags;

// Ids come from position here, so the order must match ShaderTagID. Two entries equal but for case
// would share an id and shift every later one down.
const char* const kPreregisteredTags[kShaderTagPreregisteredCount] = {
    "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR",      "Vertex",          "VertexLM",     "VertexLMRGBM",
    "true",      "QUEUE",        "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
};

struct RenderQueueName
{
    const char* name;
    int baseValue;
};
// Names are upper case because they are compared with upper-cased text. None is a prefix of
// another, so their order does not affect the match.
const RenderQueueName kRenderQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

struct LightModeName
{
    const char* name;
    int renderPath;
};
// Indexed by ShaderLightMode; a reordered row would change both the parsed mode and its path.
const LightModeName kLightModeNames[kLightModeCount] = {
    {"ALWAYS", kRenderPathNone},      {"VERTEX", 0},       {"VERTEXLM", 1},
    {"VERTEXLMRGBM", 1},              {"FORWARDBASE", 2},  {"FORWARDADD", 2},
    {"PREPASSBASE", 3},               {"PREPASSFINAL", 3}, {"SHADOWCASTER", kRenderPathNone},
    {"SHADOWCOLLECTOR", kRenderPathNone}, {"DEFERRED", 4}, {"META", kRenderPathNone},
};

std::string ToUpperASCII(const char* text)
{
    std::string upper(text);
    for (char& c : upper)
    {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

StartupShutdownRegistrar s_ShaderTagsRegistrar([](void*) { ShaderTagRegistry::Create(); },
                                               [](void*) { ShaderTagRegistry::Destroy(); });
} // namespace

void ShaderTagRegistry::Create()
{
    if (s_Tags != nullptr)
        return;
    s_Tags = std::make_unique<TagTable>();
    // The table must already be set here: GetOrCreate calls Create again, which then returns at
    // once.
    for (const char* text : kPreregisteredTags)
        GetOrCreate(text);
}

void ShaderTagRegistry::Destroy()
{
    s_Tags.reset();
}

int ShaderTagRegistry::GetOrCreate(const char* text)
{
    Create();
    const auto found = s_Tags->find(text);
    if (found != s_Tags->end())
        return found->second;
    const int next = static_cast<int>(s_Tags->size());
    s_Tags->emplace(text, next);
    return next;
}

std::string ShaderTagRegistry::GetName(int id)
{
    if (s_Tags != nullptr)
    {
        // The map is ordered by name, so finding an id takes a linear scan.
        for (const auto& entry : *s_Tags)
        {
            if (entry.second == id)
                return entry.first;
        }
    }
    return "<unknown tag>";
}

bool ParseRenderQueue(const char* value, int& queue)
{
    const std::string upper = ToUpperASCII(value);
    for (const RenderQueueName& candidate : kRenderQueueNames)
    {
        if (!BeginsWith(upper.c_str(), candidate.name))
            continue;
        const char* rest = upper.c_str() + std::strlen(candidate.name);
        if (*rest == '\0')
        {
            queue = candidate.baseValue;
            return true;
        }
        char* end = nullptr;
        const long offset = std::strtol(rest, &end, 10);
        // Without digits after the name, as in "GeometryX", the candidate is rejected.
        // "Geometry+1" leaves "+1", giving 2000 + 1 = 2001; text after the digits is ignored.
        if (end != rest)
        {
            // Clamped so a huge offset in shader text cannot overflow.
            const long sum = candidate.baseValue + std::clamp<long>(offset, INT_MIN, INT_MAX);
            queue = static_cast<int>(std::clamp<long>(sum, INT_MIN, INT_MAX));
            return true;
        }
    }
    return false;
}

int ParseLightMode(const char* value)
{
    for (int mode = 0; mode < kLightModeCount; ++mode)
    {
        if (CompareStringsIgnoreCase(value, kLightModeNames[mode].name) == 0)
            return mode;
    }
    const std::string message = std::string("Invalid lightMode: ") + value;
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    return kLightModeAlways;
}

int GetLightModeRenderPath(int lightMode)
{
    if (lightMode < 0 || lightMode >= kLightModeCount)
        return kRenderPathNone;
    return kLightModeNames[lightMode].renderPath;
}

bool RequiresSoftVegetation(const char* value)
{
    return ToUpperASCII(value).find("SOFTVEGETATION") != std::string::npos;
}
