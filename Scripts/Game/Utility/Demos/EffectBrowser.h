// The effect browser demos: a component on the demo's ground that steps
// through effect prefabs by key or toolbar, spawns the current one where a
// press hits its own collider, spawns it again and again along a line or at
// random points, and switches orbiting, the ground and slow motion from a
// one-row immediate-mode toolbar. The height variant takes each effect's
// height from a table of name prefixes. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
} // namespace OrvixEngine

namespace Kelvandor
{
struct EffectBrowserDemo : OrvixEngine::MonoBehaviour
{
    static constexpr float kRayLength = 9999.0f;
    static constexpr float kSlowTimeScale = 0.33f;
    static constexpr std::int32_t kIntervalMaxLength = 10;

    bool lineMode;
    float lineStep;
    float spawnRange;
    float lineOffset;
    OrvixEngine::Material* defaultGroundMaterial;
    OrvixEngine::Material* alternateGroundMaterial;
    ScriptArray<OrvixEngine::GameObject*>* effectPrefabs;
    std::int32_t currentIndex;
    System::String* intervalText;
    bool autoSpawnRunning;
    bool slowMotion;

    void Ctor();
    void Update();
    void OnCursorPress();
    ORVIX_VIRTUAL(OnGUI) void OnGUI_Impl();
    ORVIX_VIRTUAL(SpawnCurrent) OrvixEngine::GameObject* SpawnCurrent_Impl();
    ORVIX_VIRTUAL(UsesAlternateGround) bool UsesAlternateGround_Impl(System::String* effectName);
    void ShowPrevious();
    void ShowNext();
    System::Collections::IEnumerator* AutoSpawnLoop();
    // One pass of the loop before its wait: the spawn and its placement.
    OrvixEngine::GameObject* SpawnAutomatically();

    // The toolbar's sizes: 0 leaves a control at its own width.
    struct ToolbarShape
    {
        float areaHeight;
        float captionWidth;
        float previousWidth;
        float nameWidth;
        float nextWidth;
        float controlsCaptionWidth;
        float orbitWidth;
    };
    void DrawToolbar(const ToolbarShape& shape);
    void ApplyGroundMaterial();
};

struct EffectBrowserHeightDemo : EffectBrowserDemo
{
    System::Collections::Generic::Dictionary<System::String*, float>* spawnHeights;

    void Ctor();
    void OnGUI_Impl();
    OrvixEngine::GameObject* SpawnCurrent_Impl();
    bool UsesAlternateGround_Impl(System::String* effectName);
    // The first table entry, in order, whose key starts the name; 0 for none.
    float HeightFor(System::String* effectName);
};

struct EffectBrowserAutoSpawnRoutine : ScriptIterator
{
    EffectBrowserDemo* owner;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
