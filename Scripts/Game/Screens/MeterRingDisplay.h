// The race meter as rings: one grows with the meter level, a second jumps
// in three steps with a glow flash, and an overlay shows while the meter is
// full. Opened and closed by the race states; driven by the meter level, the
// miss, touch and boost events and the down swipe. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct GameObject;
struct ParticleSystem;
struct RectTransform;
namespace UI
{
struct Graphic;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct BeatEvent;

struct MeterRingDisplay : PanelBase
{
    static constexpr float kStageDivisor = 0.33333f;
    static constexpr float kStepShare = 0.333333f;
    static constexpr float kRingSize = 280.0f;
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kSlideDelay = 0.2f;
    static constexpr float kClosedX = 400.0f;
    static constexpr float kPulseSeconds = 0.1f;
    static constexpr float kPulseScale = 1.03f;
    static constexpr float kFlashSeconds = 0.3f;
    static constexpr float kFadeSeconds = 0.5f;

    // The one display of the scene, set by Awake.
    static inline MeterRingDisplay* instance;

    OrvixEngine::GameObject* panelObject;
    OrvixEngine::GameObject* shrinkBar;
    OrvixEngine::GameObject* pulseTargetA;
    OrvixEngine::GameObject* levelRingObject;
    OrvixEngine::GameObject* stepRingObject;
    // Carries a graphic and a RawImagePulse.
    OrvixEngine::GameObject* fullOverlayObject;
    OrvixEngine::GameObject* fullObject;
    OrvixEngine::Component* pulseTargetB;
    OrvixEngine::UI::Graphic* glowRing;
    OrvixEngine::ParticleSystem* stageParticles;
    // Fetched when the listeners are added.
    OrvixEngine::RectTransform* levelRing;
    OrvixEngine::RectTransform* stepRing;
    OrvixEngine::RectTransform* fullOverlay;
    bool isFull;
    std::int32_t stage;
    bool listenersRegistered;

    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    // Only registered listeners are removed; the flag is cleared always.
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    // SetLevel, then ResetFull at a level of exactly 0.
    void OnMeterLevel(float level);
    void SetLevel(float level);
    // The glow ring flashes at the size of the stage not yet updated.
    void FlashStep();
    void ShowFull();
    void ResetFull();
    void OnBeatMissed(BeatEvent* beat);
    void OnBeatTouched(System::String* partName, BeatEvent* beat);
    void OnBoostEnded();
    void OnDownSwipe(std::int32_t lane);
    void FadeGlow();
    // Collapses the bar, restores it and ends the full state; no caller in
    // the game.
    void ShrinkBar();

    // Tween completions.
    void HidePanel();
    void HideGlow();
    void FadeOutGlow();
    void RestoreBar();
    void UnpulseA();
    void UnpulseB();
    void UnpulseGlow();
};
} // namespace Kelvandor
