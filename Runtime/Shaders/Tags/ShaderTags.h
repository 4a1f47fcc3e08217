// Shader tags: the case-insensitive registry that turns tag names and values
// into small ids, and the vocabularies read from tag values (render queues,
// light modes, required options). Main thread only; no lock.
#pragma once

#include <string>

// Ids every registry has, in registration order, so code may use them directly.
enum ShaderTagID
{
    kShaderTagLightMode = 0,
    kShaderTagShadowCaster = 1,
    kShaderTagShadowCollector = 2,
    kShaderTagVertex = 3,
    kShaderTagVertexLM = 4,
    kShaderTagVertexLMRGBM = 5,
    kShaderTagTrue = 6,
    kShaderTagQueue = 7,
    kShaderTagRequireOptions = 8,
    kShaderTagForceNoShadowCasting = 9,
    kShaderTagIgnoreProjector = 10,
    kShaderTagShadowSupport = 11,
    kShaderTagPreregisteredCount = 12,
};

class ShaderTagRegistry
{
public:
    // Creates the registry with the pre-registered strings; a second call does nothing.
    static void Create();
    static void Destroy();

    // The id of the string compared ignoring ASCII case; a new string gets the
    // number of entries before it and keeps the spelling of this first call.
    static int GetOrCreate(const char* text);
    // The stored spelling, or "<unknown tag>" when no entry has the id.
    static std::string GetName(int id);
};

enum
{
    kDefaultRenderQueue = 2000,
};

// "Geometry+1" gives 2001, "Transparent-100" 2900, "overlay" 4000. A value
// must start with a queue name; false leaves queue unchanged.
bool ParseRenderQueue(const char* value, int& queue);

enum ShaderLightMode
{
    kLightModeAlways = 0,
    kLightModeVertex,
    kLightModeVertexLM,
    kLightModeVertexLMRGBM,
    kLightModeForwardBase,
    kLightModeForwardAdd,
    kLightModePrePassBase,
    kLightModePrePassFinal,
    kLightModeShadowCaster,
    kLightModeShadowCollector,
    kLightModeDeferred,
    kLightModeMeta,
    kLightModeCount
};

// The light mode named by the value (ignoring case); an unknown value reports
// "Invalid lightMode: <value>" and gives kLightModeAlways.
int ParseLightMode(const char* value);

enum
{
    kRenderPathNone = 5,
};
// The render-path bit a light mode serves (0 vertex-lit, 1 vertex-lit with
// lightmaps, 2 forward, 3 light pre-pass, 4 deferred) or kRenderPathNone.
int GetLightModeRenderPath(int lightMode);

// The REQUIREOPTIONS test: the value names soft vegetation anywhere, ignoring case.
bool RequiresSoftVegetation(const char* value);
