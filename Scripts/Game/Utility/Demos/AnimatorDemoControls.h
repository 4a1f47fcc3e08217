// Scene controls for the material property animator: a panel with arrow-key
// shortcuts that steps its textures and tries colours and textures on its
// raw image, and a sequencer that plays two animators together and shows or
// hides a target after a delay. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct Texture;
} // namespace OrvixEngine

namespace Kelvandor
{
struct MaterialPropertyAnimator;

struct AnimatorDebugPanel : OrvixEngine::MonoBehaviour
{
    ScriptArray<OrvixEngine::Texture*>* textures;
    ScriptArray<OrvixEngine::Texture*>* imageTextures;
    std::int32_t index;
    MaterialPropertyAnimator* animator;

    void Start();
    void Update();
    void OnGUI();
    // One step through `textures`, wrapping, then the animator's texture.
    void StepPrevious();
    void StepNext();
    // Whether entry `index` of `textures` is a live engine object; an empty
    // or missing list raises.
    bool CurrentTextureLive();
    void ShowImageTexture(std::int32_t entry, bool thenWhite);
    // The current texture's name and the row's suffix.
    System::String* CurrentTextureLabel();
};

struct AnimatorSequencer : OrvixEngine::MonoBehaviour
{
    MaterialPropertyAnimator* firstAnimator;
    MaterialPropertyAnimator* secondAnimator;
    OrvixEngine::Component* target;
    float delay;
    bool shown;

    void Ctor();
    // Toggle's delayed hide: only while the target counts as hidden, so a
    // show made during the delay keeps it shown.
    void HideTarget();
    void Toggle();
    void PlayBoth();
};
} // namespace Kelvandor
