// A decorated object's answer to the combo theme: on each theme level change
// it loads the level's texture for its renderer's shared material from the
// song's content, cross-fades old and new with the manager's blend value and
// recolours its particle systems, renderers, text meshes and sprites with the
// level's text colour. Registered with the ThemeManager while enabled; main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
struct ParticleSystem;
struct Renderer;
struct SpriteRenderer;
struct Texture;
} // namespace OrvixEngine

namespace Kelvandor
{
struct ThemeSwapper : OrvixEngine::MonoBehaviour
{
    // The renderer's shared material, found by Apply.
    OrvixEngine::Material* material;
    // The texture property that receives the new level's texture.
    System::String* targetProperty;
    // The material's two textures as last read.
    OrvixEngine::Texture* mainTexture;
    OrvixEngine::Texture* secondTexture;
    // Set while enabled.
    bool registered;
    // The song whose content holds the textures; 0 disables swapping.
    std::int32_t songId;
    ScriptArray<OrvixEngine::ParticleSystem*>* particleSystems;
    ScriptArray<OrvixEngine::Renderer*>* renderers;
    ScriptArray<OrvixEngine::SpriteRenderer*>* spriteRenderers;
    // Whether the ThemeLevelChanged listener is in place.
    bool levelListening;

    void Ctor() {}
    void OnEnable();
    void OnDisable();
    void Discard();
    void Update();
    void SetSongId(std::int32_t id);
    void ResetMaterial();
    void Cleanup();
    void OnThemeLevelChanged(std::int32_t level, bool swap, std::int32_t levelDirection);
    void OnThemeBlendChanged(std::int32_t level, float blend, OrvixEngine::Vector3 racerPosition);
    void Apply();
    void SwapTextures();
    void ApplyColors(std::int32_t level);

    // The asset names Apply looks up for a material name at a level and at
    // the previous level: "A_B" gives "A" separator "B" separator digit; a
    // name without '_' gives itself and an empty old name (parts after the
    // second are dropped).
    static System::String* ThemedTextureName(System::String* materialName, std::int32_t level);
    static System::String* PreviousTextureName(System::String* materialName,
                                               std::int32_t previousLevel);

private:
    void AddListeners();
    void RemoveListeners();
    void StopLevelListening();
    void ReadTextures();
};
} // namespace Kelvandor
