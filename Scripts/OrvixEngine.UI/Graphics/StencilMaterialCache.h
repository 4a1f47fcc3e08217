// OrvixEngine.UI.StencilMaterialCache: the stencil variants of UI materials
// that masks and masked graphics draw with, one per distinct base material
// and stencil state, counted by their users; the last Remove destroys the
// variant. DestroyHelper: destroying that is safe in and out of play.
// Main thread; a single static list without locking.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
struct Object;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
// The values of the engine's stencil enumerations used here.
enum StencilValues : std::int32_t
{
    kStencilKeep = 0,
    kStencilZero = 1,
    kStencilReplace = 2,
    kCompareEqual = 3,
    kCompareAlways = 8,
    kColourWriteAll = 15,
};

struct StencilMaterialEntry : System::Object
{
    OrvixEngine::Material* baseMat;
    OrvixEngine::Material* customMat;
    std::int32_t count;
    std::int32_t stencilId;
    std::int32_t operation;
    std::int32_t compareFunction;
    std::int32_t readMask;
    std::int32_t writeMask;
    bool useAlphaClip;
    std::int32_t colorMask;

    void Ctor() { compareFunction = kCompareAlways; }
};

struct StencilMaterialCache : System::Object
{
    using EntryList = System::Collections::Generic::List<StencilMaterialEntry*>;

    static inline ScriptStatic<EntryList*, StencilMaterialCache> s_Entries;
    static void StaticCtor();

    // The base material itself for reference 0 with every colour channel,
    // for none, or for a material lacking a stencil property (warned).
    static OrvixEngine::Material* Add(OrvixEngine::Material* baseMat, std::int32_t stencilId,
                                      std::int32_t operation, std::int32_t compareFunction,
                                      std::int32_t colorWriteMask, std::int32_t readMask,
                                      std::int32_t writeMask);
    static OrvixEngine::Material* Add(OrvixEngine::Material* baseMat, std::int32_t stencilId,
                                      std::int32_t operation, std::int32_t compareFunction,
                                      std::int32_t colorWriteMask);
    // Obsolete: "Use Material.Add instead."; answers null.
    static OrvixEngine::Material* Add(OrvixEngine::Material* baseMat, std::int32_t stencilId);
    static void Remove(OrvixEngine::Material* customMat);
    static void ClearAll();
};

struct DestroyHelper : System::Object
{
    static void SafeDestroy(OrvixEngine::Object* target);
    static void SafeDestroyImmediate(OrvixEngine::Object* target);
};
} // namespace OrvixEngine::UI
