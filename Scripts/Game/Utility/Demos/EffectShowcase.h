// The effect showcase: a controller that steps through the effects placed
// under it, spawns the current one where the ground is clicked, clears them
// and moves its camera, and the screen-texture controls that reach its
// handlers by message name. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Collider;
struct GUIText;
struct Material;
struct Renderer;
} // namespace OrvixEngine

namespace Kelvandor
{
// Owns the list of spawned copies and the current selection. Start must have filled effects before
// a key, click or message is handled, since the handlers index into it.
struct EffectShowcaseDemo : OrvixEngine::MonoBehaviour
{
    static constexpr float kRayLength = 9999.0f;
    // The longest time a destroyed copy's entry stays in spawned is about this many seconds.
    static constexpr float kPurgeSeconds = 5.0f;

    OrvixEngine::GUIText* nameText;
    OrvixEngine::GUIText* counterText;
    OrvixEngine::Renderer* groundRenderer;
    OrvixEngine::Collider* groundCollider;
    // The templates, sorted by name in Start and not changed afterwards. They are the controller's
    // own children, not copies.
    ScriptArray<OrvixEngine::GameObject*>* effects;
    // Kept within 0 to the length of effects minus one by ShowPrevious and ShowNext, which wrap at
    // both ends.
    std::int32_t currentIndex;
    bool slowMotion;
    OrvixEngine::Vector3 homePosition;
    OrvixEngine::Quaternion homeRotation;
    // May hold destroyed copies between two sweeps, so entries are compared with null before use.
    System::Collections::Generic::List<OrvixEngine::GameObject*>* spawned;

    void Ctor();
    void Start();
    void Update();
    OrvixEngine::GameObject* SpawnCurrent();
    void ShowPrevious();
    void ShowNext();
    void ClearSpawned();
    void UpdateTexts();
    static std::int32_t CompareByName(OrvixEngine::GameObject* a, OrvixEngine::GameObject* b);
    System::Collections::IEnumerator* PurgeDeadLoop();

    // Entry points for messages; the arrow keys call the same two methods directly.
    void PreviousEffect() { ShowPrevious(); }
    void NextEffect() { ShowNext(); }
    void ToggleGround();
    void ToggleOrbit();
    void ToggleSlowMotion();
};

struct EffectShowcasePurgeRoutine : ScriptIterator
{
    EffectShowcaseDemo* owner;

    bool MoveNext_Impl();
};

struct ScreenTextureButton : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Color idleColor;
    OrvixEngine::Color hoverColor;
    System::String* messageName;
    OrvixEngine::GameObject* messageTarget;
    // Taken in Start, in the screen coordinates the mouse position is compared with.
    OrvixEngine::Rect screenRect;

    void Ctor();
    void Start();
    void Update();
    void SendClick();
};

struct ScreenTextureToggle : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Texture* normalTexture;
    OrvixEngine::Texture* hoverTexture;
    OrvixEngine::Color onColor;
    OrvixEngine::Color offColor;
    // Changed by this control's own clicks and by nothing in its target, so its starting value has
    // to match the target's real state.
    bool isOn;
    System::String* messageName;
    OrvixEngine::GameObject* messageTarget;
    OrvixEngine::Rect screenRect;
    bool hovered;
    OrvixEngine::GUIText* captionText;

    void Ctor();
    void Start();
    void Update();
    void ToggleState();
    void RefreshLook();
};

struct ScreenTextureCycler : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Material* targetMaterial;
    ScriptArray<OrvixEngine::Texture*>* cycleTextures;
    // Also sets where cycling begins: with a value of 0, the first forward click shows entry 1.
    std::int32_t currentIndex;

    void Ctor() {}
    void Update();
    void ShowNextTexture();
    void ShowPreviousTexture();
    void ApplyTexture();
};
} // namespace Kelvandor
