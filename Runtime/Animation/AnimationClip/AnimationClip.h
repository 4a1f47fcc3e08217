// AnimationClip (class 74): an animation asset. It carries editable curves
// (rotation, position, scale, float and object-reference curves with their
// events), which the legacy Animation component samples, side by side with a
// runtime constant produced offline (ClipMuscleConstant), which the animator
// plays; the constant lives in the clip's own chained allocator. Nothing is
// rebuilt from the curves after loading except the rotation curves of a
// compressed clip and a cached time range.
//
// Main thread; reading runs wherever the serialization system reads objects.
// The states-changed callback is one module-wide function pointer.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationEvent.h"
#include "Runtime/Animation/AnimationClip/GenericBinding.h"
#include "Runtime/Animation/AnimationClip/Motion.h"
#include "Runtime/Animation/AnimationClip/WrappedKeyframeCurve.h"
#include "Runtime/Animation/Kinevra/ChainedAllocator.h"
#include "Runtime/Base/Containers/ListElement.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ClipMuscleConstant;
struct CompressedAnimationCurve;

// A reference to a script asset (class 115), kept as its instance ID.
struct ScriptAssetReference
{
    InstanceID m_InstanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.TransferPPtr(m_InstanceID); }
};

class AnimationClip final : public Motion
{
public:
    static constexpr int kClassID = 74;

    template <class T> using AnimationVector = std::vector<T, StlAllocator<T, kMemAnimation>>;

    struct QuaternionCurve
    {
        std::string path;
        WrappedKeyframeCurve<::QuaternionCurve> curve;
        // The legacy binding's key hash, 0 until it is first computed.
        std::uint32_t bindingHash = 0;

        static const char* GetTypeString() { return "QuaternionCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    struct Vector3Curve
    {
        std::string path;
        WrappedKeyframeCurve<::Vector3Curve> curve;
        // The legacy binding's key hash, 0 until it is first computed.
        std::uint32_t bindingHash = 0;

        static const char* GetTypeString() { return "Vector3Curve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    struct FloatCurve
    {
        std::string path;
        std::string attribute;
        std::int32_t classID = 0;
        ScriptAssetReference script;
        AnimationCurve curve;
        // The legacy binding's key hash, 0 until it is first computed.
        std::uint32_t bindingHash = 0;

        static const char* GetTypeString() { return "FloatCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };
    struct PPtrKeyframe
    {
        float time = 0.0f;
        PPtr<Object> value;

        static const char* GetTypeString() { return "PPtrKeyframe"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(time, "time");
            transfer.Transfer(value, "value");
        }
    };
    struct PPtrCurve
    {
        std::string path;
        std::string attribute;
        std::int32_t classID = 0;
        ScriptAssetReference script;
        AnimationVector<PPtrKeyframe> curve;

        static const char* GetTypeString() { return "PPtrCurve"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer);
    };

    typedef AnimationVector<QuaternionCurve> QuaternionCurves;
    typedef AnimationVector<Vector3Curve> Vector3Curves;
    typedef AnimationVector<FloatCurve> FloatCurves;
    typedef AnimationVector<PPtrCurve> PPtrCurves;
    typedef AnimationVector<AnimationEvent> Events;
    typedef AnimationVector<CompressedAnimationCurve> CompressedCurves;

    // Called with the clip and its list of legacy states when the clip was
    // loaded or changed, and with no clip (and the list as it stands) when it
    // is about to be deleted.
    typedef void (*StatesChangedCallback)(AnimationClip* clip, ListElement& states);

    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    int GetClassID() const override { return kClassID; }
    // The legacy states drop the clip (through the callback), the list is
    // emptied, users get "OnDidDeleteMotion", then the user list is cleared.
    void PrepareForDelete() override;
    // Users get "OnDidModifyMotion", the cached range is forgotten and the
    // states refresh through the callback.
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override {}
    // Users get "OnDidModifyMotion" when the name really changes.
    void SetName(const char* name) override;

    // Version 6; see AnimationClipTransfer.cpp for the stored form.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The muscle clip's values, or 0, (0, 0, 0) and false without one.
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    // |average speed| * ((average angular speed / 2)^2 + 1).
    float GetEffectiveSpeed() const override;
    // A float curve on the animator (class 95) whose attribute is a humanoid
    // curve name past the root transforms, or, with a muscle clip, a generic
    // binding on the animator.
    bool UsesHumanoidAttributes() const override;
    bool IsLoopTime() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // One reference, to this clip.
    virtual dynamic_array<PPtr<AnimationClip>> CollectClips();

    // (start, stop) over the curves' keys, object-reference curves ending one
    // sample later, and the events; (0, 1) when there is nothing. Cached until
    // the next OnAfterLoad.
    std::pair<float, float> GetRange();
    // The muscle clip's stop - start unless legacy; otherwise the range's
    // stop (not stop - start).
    float GetLength();
    // The constant when m_MuscleClipSize is not 0, else null.
    ClipMuscleConstant* GetBuiltMuscleClip() const { return m_MuscleClipSize != 0 ? m_MuscleClip : nullptr; }
    // The constant whatever its size (null before the first transfer).
    ClipMuscleConstant* GetMuscleClip() const { return m_MuscleClip; }
    std::uint32_t GetMuscleClipSize() const { return m_MuscleClipSize; }
    // A muscle clip built in code into this clip's allocator; size is what a
    // reader reserves for it (not 0 for a clip that has one).
    void SetMuscleClip(ClipMuscleConstant* constant, std::uint32_t size)
    {
        m_MuscleClip = constant;
        m_MuscleClipSize = constant != nullptr ? size : 0;
    }

    // The compressed form of every rotation curve, in order; reports once
    // per call a clip whose curves start before -0.00001 s.
    void CompressRotationCurves(CompressedCurves& compressed);
    // Rebuilds the rotation curves from their compressed form.
    void DecompressRotationCurves(const CompressedCurves& compressed);

    // Replaces the module-wide callback (null clears it).
    static void SetStatesChangedCallback(StatesChangedCallback callback);

    // The list heads of the legacy states that play this clip.
    ListElement& GetStateList() { return m_StateList; }
    kinevra::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }

    float GetSampleRate() const { return m_SampleRate; }
    void SetSampleRate(float rate) { m_SampleRate = rate; }
    bool IsCompressed() const { return m_Compressed; }
    void SetCompressed(bool compressed) { m_Compressed = compressed; }
    bool GetUseHighQualityCurve() const { return m_UseHighQualityCurve; }
    std::int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(std::int32_t mode) { m_WrapMode = mode; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    const AABB& GetBounds() const { return m_Bounds; }

    // The curves and events, for building clips in code; edits take effect
    // in the range at the next OnAfterLoad.
    QuaternionCurves& GetRotationCurves() { return m_RotationCurves; }
    Vector3Curves& GetPositionCurves() { return m_PositionCurves; }
    Vector3Curves& GetScaleCurves() { return m_ScaleCurves; }
    FloatCurves& GetFloatCurves() { return m_FloatCurves; }
    PPtrCurves& GetPPtrCurves() { return m_PPtrCurves; }
    Events& GetEvents() { return m_Events; }
    // Fires the events an Animator's playback passes from one time to the
    // other (backwards when playing in reverse; wrapped when the end lies
    // before the start), through the dispatcher the animation module sets.
    // The Animator's state and clip records are handed through untouched.
    // Handlers may change the events: the array is read again after each.
    void FireAnimationEvents(Object& receiver, const void* stateInfo, const void* clipInfo, bool backwards,
                             float from, float to);
    using EventDispatcher = void (*)(AnimationEvent& event, Object& receiver, const void* stateInfo,
                                     const void* clipInfo);
    static void SetEventDispatcher(EventDispatcher dispatcher);
    AnimationClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

private:
    template <class TransferFunction> void TransferRotationCurves(TransferFunction& transfer);
    // The converting read's extra steps: old attribute names, the animation
    // type of versions up to 5, bindings from the muscle clip's values.
    void RenameMotionCurvesToRoot();
    void AppendBindingsFromMuscleClip();
    void SendMessageToUsers(const EngineMessageInfo& message);

    kinevra::memory::ChainedAllocator m_Allocator;
    ListElement m_StateList;
    float m_SampleRate = 60.0f;
    bool m_Compressed = false;
    // Stored and written back; not consulted at run time.
    bool m_UseHighQualityCurve = true;
    // For legacy playback: a state takes it unless it is 0.
    std::int32_t m_WrapMode = 0;
    QuaternionCurves m_RotationCurves;
    Vector3Curves m_PositionCurves;
    Vector3Curves m_ScaleCurves;
    FloatCurves m_FloatCurves;
    PPtrCurves m_PPtrCurves;
    Events m_Events;
    bool m_Legacy = false;
    ClipMuscleConstant* m_MuscleClip = nullptr;
    std::uint32_t m_MuscleClipSize = 0;
    AnimationClipBindingConstant m_ClipBindingConstant;
    // Not computed while (+infinity, -infinity).
    float m_CachedRangeStart = 0.0f;
    float m_CachedRangeStop = 0.0f;
    AABB m_Bounds;
};
