// Scrolls one texture of a renderer's shared material while the object is
// enabled. The material is shared, so every renderer using it shows the
// movement, and only one scroller moves a material at a time: the names of
// the materials being scrolled are kept in one class-wide list. Nothing
// scrolls on a low-end device. Engine messages on the main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
}

namespace Kelvandor
{
struct TextureScroller;

// Each frame: the offset grows by the speed times the frame time and is
// written to the material.
struct TextureScrollRoutine : ScriptIterator
{
    TextureScroller* scroller;

    bool MoveNext_Impl();
};

struct TextureScroller : OrvixEngine::MonoBehaviour
{
    using NameList = System::Collections::Generic::List<System::String*>;

    // Which of the renderer's shared materials scrolls.
    std::int32_t materialIndex;
    // Texture-offset units per second.
    OrvixEngine::Vector2 scrollSpeed;
    // The texture property whose offset moves.
    System::String* textureName;
    // The renderer's shared materials, taken at start-up.
    ScriptArray<OrvixEngine::Material*>* materials;
    // The accumulated offset.
    OrvixEngine::Vector2 offset;

    // A name is in the list while some scroller scrolls that material.
    static inline ScriptStatic<NameList*, TextureScroller> scrollingMaterials;
    static void StaticCtor();

    void Ctor();

    void Awake() { Init(); }
    void OnEnable() { Resume(); }
    void OnDisable() { Pause(); }
    void OnDestroy() { ResetOffset(); }

    void Init();
    void Resume();
    void Pause();
    ORVIX_VIRTUAL(StartScrolling) void StartScrolling_Impl();
    ORVIX_VIRTUAL(StopScrolling) void StopScrolling_Impl();
    System::Collections::IEnumerator* ScrollRoutine();
    void ResetOffset();

    // The material at materialIndex, or null (with an error) when there is
    // no renderer or no material there.
    OrvixEngine::Material* ScrolledMaterial();
};
} // namespace Kelvandor
