// The race meter as three segments side by side, and the place where a down
// swipe becomes a boost request. It follows the main panel's meter level:
// the fill sequence grows the segments one after another, a segment lights
// with a burst and a sound as the level passes its third, and a full meter
// flashes the three in the boost colours until the full state ends. Note hits
// sparkle and jolt the current segment. Opened by the race states and the
// tutorial; the beat hit effects read `instance`'s isFull and stage. Main
// thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct GameObject;
struct ParticleSystem;
struct RectTransform;
struct Transform;
namespace UI
{
struct Graphic;
}
} // namespace OrvixEngine

namespace TweenKit
{
struct Sequence;
}

namespace Kelvandor
{
struct BeatEvent;
struct MeterSegmentsDisplay;

// One segment as the scene describes it.
struct MeterSegment : System::Object
{
    // Jolted by Shake.
    OrvixEngine::RectTransform* rect;
    OrvixEngine::UI::Graphic* graphic;
    // Its game object is active while the segment is lit.
    OrvixEngine::Component* litObject;
    // Grown by the fill sequence.
    OrvixEngine::Transform* fill;
    // Emits single particles on hits; its child SegmentSparkleChildName is a
    // second system.
    OrvixEngine::ParticleSystem* sparkle;
    // Played when the segment lights; every system under it takes the full
    // colours.
    OrvixEngine::ParticleSystem* burst;

    void Ctor() {}
};

// One step of the full display: colours segment 3 - fullCycle, waits
// kFullStepSeconds and starts the next step until all three are done.
struct MeterFullRoutine : ScriptIterator
{
    MeterSegmentsDisplay* owner;

    bool MoveNext_Impl();
};

struct MeterSegmentsDisplay : PanelBase
{
    static constexpr float kStageDivisor = 0.33333f;
    static constexpr float kStrengthModulus = 0.33f;
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kSlideDelay = 0.2f;
    static constexpr float kClosedY = 200.0f;
    static constexpr float kFillSeconds = 1.0f;
    static constexpr float kFullStepSeconds = 0.13f;
    static constexpr float kFullPulseSeconds = 0.3f;
    static constexpr float kHitStrength = 2.0f;
    static constexpr float kFullStrength = 6.0f;
    static constexpr float kJoltSeconds = 0.2f;
    static constexpr std::int32_t kLightSound = 24;

    // The one display of the scene, set by Awake.
    static inline MeterSegmentsDisplay* instance;

    OrvixEngine::GameObject* panelObject;
    ScriptArray<MeterSegment*>* segments;
    bool isFull;
    std::int32_t stage;
    TweenKit::Sequence* fillSequence;
    std::int32_t fullCycle;
    bool downHintShown;
    // The scene's tutorial panel, looked up once.
    PanelBase* tutorialPanel;
    bool tutorialLookedUp;

    void Ctor();
    void Awake();
    void Init_Impl() {}
    // Builds the fill sequence.
    void OnEnable_Impl();
    void OnDisable_Impl() {}
    void AddListeners_Impl();
    void RemoveListeners_Impl();
    void Open_Impl();
    void Close_Impl();

    // The getters the beat hit effects read.
    bool get_isFull() const { return isFull; }
    std::int32_t get_stage() const { return stage; }

    void BuildSequence();
    // ShowLevel, then ResetFull at a level of exactly 0.
    void OnMeterLevel(float level);
    void ShowLevel(float level);
    void StartFull();
    System::Collections::IEnumerator* FullRoutine();
    void ResetFull();
    // Jolts segment i by up to strength on each axis.
    void Shake(std::int32_t i, float strength);

    void OnBoostStopped();
    void OnBeatMissed(BeatEvent* beat);
    void OnBoostEnded();
    void OnBeatTouched(System::String* partName, BeatEvent* beat);
    void OnBeatEffect();
    void OnBoostAvailable();
    void OnSongFinished(std::int32_t songId);
    void OnDownSwipe(std::int32_t lane);

    // The down swipe: nothing during a boost or below stage 1; else
    // RaceContext.meterPreview = meterCheckpoint, then FullBoostRequestEvent
    // (full meter, race not over) and BoostRequestEvent.
    void RequestBoost();
    // The tutorial's down-swipe hint during the first three boosts; without
    // a registered tutorial panel nothing happens (logged once per scene).
    void ShowDownHint();
    void HideDownHint();
    PanelBase* FindTutorialPanel();

    // The fill sequence's start callback and the slide-out's completion.
    void ShowPanel();
    void HidePanel();
};
} // namespace Kelvandor
