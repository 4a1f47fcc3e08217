// A viewer that presents prefabs one at a time: it shows the chosen prefab
// (with an optional override material), describes it in an info text,
// blends the main camera's background toward a chosen colour, and draws
// paged prefab buttons, material buttons and an info toggle. Keys step the
// prefabs, materials and colours; an optional timer steps the prefabs.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct GUIStyle;
struct GUITexture;
struct Material;
struct ParticleSystem;
} // namespace OrvixEngine

namespace Kelvandor::Dialect
{
// The dialect's typed callables of the two name comparisons.
struct NameComparison
    : ScriptDelegate<std::int32_t(OrvixEngine::GameObject*, OrvixEngine::GameObject*)>
{
};
struct MaterialNameComparison
    : ScriptDelegate<std::int32_t(OrvixEngine::Material*, OrvixEngine::Material*)>
{
};

struct ShowcaseViewer : OrvixEngine::MonoBehaviour
{
    static constexpr float kRowHeight = 18.0f;

    // Settings.
    ScriptArray<OrvixEngine::GameObject*>* showcasePrefabs;
    ScriptArray<OrvixEngine::Material*>* showcaseMaterials;
    ScriptArray<OrvixEngine::Color>* backdropColors;
    std::int32_t pageSize;
    bool spawnOnStart;
    System::String* prefabNameTrim;
    System::String* materialNameTrim;
    float autoAdvanceSeconds;
    OrvixEngine::GUITexture* cornerBadge;
    OrvixEngine::GUIStyle* infoStyle;
    // State.
    bool showInfo;
    bool guiVisible;
    std::int32_t pageIndex;
    std::int32_t lastPage;
    System::String* infoText;
    OrvixEngine::GameObject* shownInstance;
    OrvixEngine::Material* overrideMaterial;
    std::int32_t prefabIndex;
    std::int32_t materialIndex;
    std::int32_t backdropIndex;

    void Ctor();
    ORVIX_VIRTUAL(Start) void Start_Impl();
    ORVIX_VIRTUAL(Update) void Update_Impl();
    ORVIX_VIRTUAL(ShowNext) void ShowNext_Impl();
    ORVIX_VIRTUAL(SpawnShown) void SpawnShown_Impl(OrvixEngine::GameObject* prefab);
    ORVIX_VIRTUAL(DescribeShown)
    void DescribeShown_Impl(OrvixEngine::GameObject* shown, std::int32_t number);
    ORVIX_VIRTUAL(PlayParticles) void PlayParticles_Impl(OrvixEngine::ParticleSystem* system);
    ORVIX_VIRTUAL(DescribeMesh)
    void DescribeMesh_Impl(OrvixEngine::GameObject* shown, std::int32_t number);
    ORVIX_VIRTUAL(DescribeParticles)
    void DescribeParticles_Impl(OrvixEngine::ParticleSystem* system, std::int32_t number);
    ORVIX_VIRTUAL(AppendExtraLines) void AppendExtraLines_Impl();
    ORVIX_VIRTUAL(OnGUI) void OnGUI_Impl();

    // The invariant-culture order of the two objects' names.
    static std::int32_t CompareGameObjectNames(OrvixEngine::GameObject* a,
                                               OrvixEngine::GameObject* b);
    static std::int32_t CompareMaterialNames(OrvixEngine::Material* a, OrvixEngine::Material* b);
    // A button's caption: the name with every occurrence of `trim` removed
    // (when `trim` is not empty).
    static System::String* TrimmedCaption(System::String* name, System::String* trim);

private:
    void ShowAt(std::int32_t index);
    // A new instance takes the override material when there is one; a
    // material chosen by key or button goes on the shown instance as it is.
    void ApplyOverride(OrvixEngine::GameObject* instance);
    void PutOverrideOnShown();
};
} // namespace Kelvandor::Dialect
