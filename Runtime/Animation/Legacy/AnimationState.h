// AnimationState: one clip playing, or ready to play, on a legacy Animation
// component: its time, speed, weight, layer, wrap mode and fade. Owned by its
// component, linked into its clip's list of states so that a changed or
// deleted clip reaches it. Main thread.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Animation;
class AnimationClip;

// Per bound curve of the component: the clip curve that drives it (of the
// type the bound kind implies), or null.
typedef std::vector<void*> AnimationStateCurves;

// Times between the start and the stop of a clip's range by wrap mode
// (1 once, 2 loop, 4 ping-pong, 8 clamp forever; others unwrapped). A range
// of zero length gives its start in loop and ping-pong.
float WrapAnimationTime(float start, float stop, int wrapMode, float time);

class AnimationState
{
public:
    enum Flags : std::uint16_t
    {
        kFading = 0x1,
        kEnabled = 0x2,
        kStopWhenFaded = 0x4,
        kQueuedClone = 0x8,
        kOwnsCurves = 0x10,
        kAutoFadeStarted = 0x20,
        kDestroyAtNextUpdate = 0x40,
        kHasEvents = 0x80,
        kClone = 0x100,
        kEventCursorMask = 0x600,
        kEventCursorResync = 0x200,
        kEventCursorNoneAhead = 0x400,
        kEventCursorHeld = 0x600,
    };
    enum WrapMode : int
    {
        kWrapDefault = 0,
        kWrapOnce = 1,
        kWrapLoop = 2,
        kWrapPingPong = 4,
        kWrapClampForever = 8,
    };

    // At or below this weight a state does not count as playing.
    static constexpr float kWeightThreshold = 0.0001f;
    // Fades this short or shorter are instant.
    static constexpr float kFadeThreshold = 0.001f;
    // The fade speed of an instant fade.
    static constexpr float kInstantFadeSpeed = 100000.0f;
    // The weight of the final sample of a stopped state.
    static constexpr float kFinalSampleWeight = 0.0001001f;

    AnimationState();
    // Clears a live script wrapper's native pointer and frees its handle, so
    // scripts see a destroyed state.
    ~AnimationState();
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    void Init(const std::string& name, AnimationClip* clip, int wrapMode, bool isClone, double globalTime);

    void SetWrapMode(int mode);
    int GetWrapMode() const { return m_WrapMode; }
    void SetTime(double time);
    double GetTime() const { return m_Time; }
    float GetWrappedTime() const { return m_WrappedTime; }
    void SetSpeed(float speed);
    float GetSpeed() const { return m_Speed; }
    // Switching on restarts the time base at the current time.
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    // Disabled and rewound; an enabled queued clone is marked for destruction.
    void Stop();
    void SetWeight(float weight, bool stopWhenFaded = false);
    // Only the weight: a running fade keeps its target and speed.
    void SetWeightKeepingFade(float weight) { m_Weight = weight; }
    float GetWeight() const { return m_Weight; }
    void StartFade(float target, float length, bool stopWhenFaded);
    void SetFadeOutLength(float length) { m_FadeOutLength = length; }
    float GetFadeOutLength() const { return m_FadeOutLength; }
    void SetLayer(int layer) { m_Layer = layer; }
    int GetLayer() const { return m_Layer; }

    // Advances to globalTime; true when the state stopped at the end of a
    // fade in this step.
    bool UpdateTime(Animation& component, double globalTime);
    // The unwrapped time at which one stretch of an advance passed a clip
    // time: offset + scale * clipTime, scale +1 or -1.
    struct EventTimeMapping
    {
        double offset = 0.0;
        double scale = 1.0;
        double At(float clipTime) const { return offset + scale * clipTime; }
    };
    // Fires the clip's events from the cursor up to the clip time `until`;
    // false when a handler set the time or turned the direction.
    bool FireEvents(bool forward, Animation& component, float until, const EventTimeMapping& mapping);
    std::int32_t GetEventCursor() const { return m_EventCursor; }
    // Moves the weight along the fade; true when the fade ended and stopped
    // the state.
    bool UpdateFade(bool force, float deltaTime);

    // Around the final sample of a stopped state: its stop-time pose at a
    // negligible weight.
    void BeginFinalSample();
    void EndFinalSample();

    bool HasFlag(std::uint16_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(std::uint16_t flag, bool on)
    {
        m_Flags = static_cast<std::uint16_t>(on ? (m_Flags | flag) : (m_Flags & ~flag));
    }
    std::uint16_t GetFlags() const { return m_Flags; }
    bool IsFading() const { return HasFlag(kFading); }

    AnimationClip* GetClip() const { return m_Clip; }
    const std::string& GetName() const { return m_Name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetParentName(const std::string& name) { m_ParentName = name; }
    float GetClipStart() const { return m_ClipStart; }
    float GetClipStop() const { return m_ClipStop; }

    std::uint32_t TakePendingDirtyFlags()
    {
        const std::uint32_t flags = m_PendingDirtyFlags;
        m_PendingDirtyFlags = 0;
        return flags;
    }
    void AddPendingDirtyFlags(std::uint32_t flags) { m_PendingDirtyFlags |= flags; }

    // The curves of the bound curves; shared by a queued clone with its source.
    const std::shared_ptr<AnimationStateCurves>& GetCurves() const { return m_Curves; }
    void SetCurves(std::shared_ptr<AnimationStateCurves> curves, bool owned)
    {
        m_Curves = std::move(curves);
        SetFlag(kOwnsCurves, owned);
    }
    void* GetCurve(std::size_t index) const
    {
        return m_Curves != nullptr && index < m_Curves->size() ? (*m_Curves)[index] : nullptr;
    }

    // The script wrapper (its first field holds this state's address, nulled
    // when the state goes): a strong GC handle is taken on it.
    void SetManagedWrapper(ScriptingObjectPtr wrapper);
    ScriptingObjectPtr GetManagedWrapper() const { return m_ManagedWrapper; }

    // The clip's range and events changed (clip not null) or the clip is
    // being deleted (null); the bindings are rebuilt at the next sample.
    void OnClipChanged(AnimationClip* clip);
    // The state a link of a clip's list of states belongs to.
    static AnimationState* FromClipLink(ListElement* link);

private:
    // The link in the clip's list knows its state.
    struct ClipLink : ListElement
    {
        AnimationState* owner = nullptr;
    };

    void RecomputeEndTime();
    // The events of the stretches one advance crossed, by wrap mode.
    void FireStretches(Animation& component, float oldWrapped, float delta, float newWrapped);
    void SetEventCursor(std::int32_t cursor)
    {
        m_EventCursor = cursor;
        SetFlag(kEventCursorMask, false);
    }
    float CurrentDirection() const;

    ClipLink m_ClipLink;
    std::uint32_t m_GCHandle = 0;
    ScriptingObjectPtr m_ManagedWrapper = nullptr;
    std::shared_ptr<AnimationStateCurves> m_Curves;
    float m_Weight = 0.0f;
    float m_WrappedTime = 0.0f;
    double m_Time = 0.0;
    double m_LastGlobalTime = 0.0;
    int m_Layer = 0;
    float m_Speed = 1.0f;
    float m_EndTime = 0.0f;
    float m_FadeOutLength = 0.0f;
    float m_TargetWeight = 0.0f;
    std::uint16_t m_Flags = 0;
    std::int32_t m_EventCursor = -1;
    std::uint32_t m_PendingDirtyFlags = 0;
    int m_WrapMode = 0;
    float m_FadeSpeed = 0.0f;
    float m_StopTime = 0.0f;
    float m_SavedWeight = 0.0f;
    float m_ClipStart = 0.0f;
    float m_ClipStop = 0.0f;
    AnimationClip* m_Clip = nullptr;
    std::string m_Name;
    std::string m_ParentName;
};

// The clip notification: refreshes or drops the clip of every listed state.
void AnimationStatesClipChanged(AnimationClip* clip, ListElement& states);
