/*
 * Registers the clip class, answers questions about a clip's speed, length and kind, and fires its
 * events during playback. Speed and duration come from the muscle constant, while the time range
 * is computed from the curves and events and then kept. Loading discards that range before telling
 * the legacy states, and deletion tells them before their list is emptied. The transfer code calls
 * the compression, renaming and binding helpers while a clip is stored or read. Two module-wide
 * function pointers, for state changes and for events, may be null, and then those notifications
 * are skipped.
 */
#include "Runtime/Animation/AnimationClip/AnimationClip.h"

#include "Runtime/Animation/AnimationClip/CompressedAnimationCurve.h"
#include "Runtime/Animation/Kinevra/ClipMuscleConstant.h"
#include "Runtime/Animation/Kinevra/MuscleCurveTables.h"
#include "Runtime/Animation/Kinevra/PredefinedNames.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"
#include "Runtime/Core/Transfer/Kinds/NameConversion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>

namespace
{
constexpr int kAnimatorClassID = 95;
constexpr int kTransformClassID = 4;
constexpr float kPositiveInfinity = std::numeric_limits<float>::infinity();
// Compressed key times below this are reported (they come back shifted).
constexpr float kNegativeKeyTimeLimit = -0.00001f;

AnimationClip::StatesChangedCallback s_StatesChangedCallback = nullptr;

// Satisfies the registry's need for a create function while never yielding an object; concrete
// motions such as the clip register their own.
Object* CreateMotionObject(MemoryLabel, ObjectCreationMode)
{
    return nullptr;
}

Object* CreateAnimationClipObject(MemoryLabel label, ObjectCreationMode mode)
{
    // The object is built in place in labelled memory aligned to 16 bytes. A failed allocation
    // returns null without running the constructor.
    void* memory = MemoryAllocate(sizeof(AnimationClip), label, 16, __FILE__, __LINE__);
    return memory != nullptr ? ::new (memory) AnimationClip(label, mode) : nullptr;
}

void RegisterMotionClass()
{
    // The base class goes in first, because the registration below refers to it by its ID. The
    // clip does the same with Motion, so registering a clip pulls in the whole chain.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Motion::kClassID, NamedObject::kClassID, "Motion", sizeof(Motion), &CreateMotionObject, true);
}

void RegisterAnimationClipClass()
{
    EnsureClassRegistered(Motion::kClassID);
    RegisterClassInfo(AnimationClip::kClassID, Motion::kClassID, "AnimationClip", sizeof(AnimationClip),
                      &CreateAnimationClipObject, false);
}

void InitializeAnimationClipClass()
{
    // Data stored under the first field name can be read into the second, so both strings must
    // stay exactly as stored clips and the transfer code spell them.
    RegisterAllowNameConversion("AnimationClip", "m_UseCompression", "m_Compressed");
    RegisterAllowNameConversion("AnimationClip", "m_MuscleClipInfo", "m_AnimationClipSettings");
    // Clips recognise humanoid curves by these names.
    InitializeMuscleCurveTables();
}

const EngineClassRegistration s_MotionRegistration(Motion::kClassID, &RegisterMotionClass, nullptr, nullptr, nullptr);
const EngineClassRegistration s_AnimationClipRegistration(AnimationClip::kClassID, &RegisterAnimationClipClass,
                                                          &InitializeAnimationClipClass, nullptr, nullptr);

// Widens (start, stop) by a source's (first, last).
void WidenRange(float& start, float& stop, float first, float last)
{
    start = std::min(start, first);
    stop = std::max(stop, last);
}

void UnlinkAllStates(ListElement& head)
{
    // The list is circular, so it is empty once the head's next element is the head itself.
    // Elements are only unlinked, not freed, and each removal must advance the head's next link or
    // the loop would not end.
    while (head.GetNext() != &head)
        head.GetNext()->RemoveFromList();
}
} // namespace

AnimationClip::AnimationClip(MemoryLabel label, ObjectCreationMode mode) : Motion(label, mode)
{
    m_StateList.InitializeAsHead();
}

AnimationClip::~AnimationClip()
{
    // The constant has no destructor of its own: its records go with the
    // allocator's blocks.
    m_MuscleClip = nullptr;
    m_MuscleClipSize = 0;
    m_Allocator.Release();
    UnlinkAllStates(m_StateList);
}

void AnimationClip::SendMessageToUsers(const EngineMessageInfo& message)
{
    MessageData data;
    m_UserList.SendMessage(message, data);
}

void AnimationClip::PrepareForDelete()
{
    // The callback runs while the list is still full, since it needs the list to find the states
    // that must drop this clip. Unlinking first would hand it an empty list.
    if (s_StatesChangedCallback != nullptr)
        s_StatesChangedCallback(nullptr, m_StateList);
    UnlinkAllStates(m_StateList);
    SendMessageToUsers(kMessageOnDidDeleteMotion);
    Motion::PrepareForDelete();
}

void AnimationClip::OnAfterLoad(int mode)
{
    SendMessageToUsers(kMessageOnDidModifyMotion);
    // This inverted pair marks the range as not computed. It is set before the callback below, so
    // a state that asks for the range there gets one built from the newly loaded curves.
    m_CachedRangeStart = kPositiveInfinity;
    m_CachedRangeStop = -kPositiveInfinity;
    if (s_StatesChangedCallback != nullptr)
        s_StatesChangedCallback(this, m_StateList);
}

void AnimationClip::SetName(const char* name)
{
    // The old name is copied into a string because the pointer from GetName may not outlive the
    // change. The comparison below is then by content, so setting an equal name sends no message.
    const std::string previous = GetName();
    Motion::SetName(name);
    if (previous != GetName())
        SendMessageToUsers(kMessageOnDidModifyMotion);
}

void AnimationClip::SetStatesChangedCallback(StatesChangedCallback callback)
{
    s_StatesChangedCallback = callback;
}

float AnimationClip::GetAverageDuration() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime : 0.0f;
}

float AnimationClip::GetAverageAngularSpeed() const
{
    return m_MuscleClip != nullptr ? m_MuscleClip->m_AverageAngularSpeed : 0.0f;
}

Vector3f AnimationClip::GetAverageSpeed() const
{
    if (m_MuscleClip == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const float4& speed = m_MuscleClip->m_AverageSpeed;
    return Vector3f(speed.x, speed.y, speed.z);
}

float AnimationClip::GetEffectiveSpeed() const
{
    const Vector3f speed = GetAverageSpeed();
    const float linear = std::sqrt(speed.x * speed.x + speed.y * speed.y + speed.z * speed.z);
    const float halfAngular = GetAverageAngularSpeed() * 0.5f;
    // Turning raises the result above the plain linear speed. With a linear speed of 2 and an
    // angular speed of 2, half the angular speed is 1 and the result is 2 * (1 * 1 + 1) = 4. A
    // clip with no linear speed gives 0 however fast it turns.
    return static_cast<float>(double(linear) * (double(halfAngular) * double(halfAngular) + 1.0));
}

bool AnimationClip::UsesHumanoidAttributes() const
{
    for (const FloatCurve& curve : m_FloatCurves)
    {
        // Root transform curves also sit on the animator, so the class alone proves nothing here;
        // the attribute's index must lie past the last root curve.
        if (curve.classID == kAnimatorClassID &&
            HumanoidAttributeIndex(GetNameID(curve.attribute)) > kLastRootMuscleCurve)
            return true;
    }
    if (m_MuscleClip != nullptr)
    {
        for (const GenericBinding& binding : m_ClipBindingConstant.genericBindings)
        {
            // Unlike the float curves above, a binding counts by its class alone, with no check of
            // its attribute.
            if (binding.classID == kAnimatorClassID)
                return true;
        }
    }
    return false;
}

bool AnimationClip::IsLoopTime() const
{
    return m_MuscleClip != nullptr && m_MuscleClip->m_LoopTime;
}

dynamic_array<PPtr<AnimationClip>> AnimationClip::CollectClips()
{
    dynamic_array<PPtr<AnimationClip>> clips(kMemDynamicArray);
    clips.push_back(PPtr<AnimationClip>(this));
    return clips;
}

std::pair<float, float> AnimationClip::GetRange()
{
    // Either value differing from its marker means the range was computed earlier, so curve edits
    // made since then do not show here.
    if (m_CachedRangeStart != kPositiveInfinity || m_CachedRangeStop != -kPositiveInfinity)
        return {m_CachedRangeStart, m_CachedRangeStop};

    float start = kPositiveInfinity;
    float stop = -kPositiveInfinity;
    for (const QuaternionCurve& curve : m_RotationCurves)
    {
        const std::pair<float, float> range = curve.curve.GetRange();
        WidenRange(start, stop, range.first, range.second);
    }
    // Positions and scales share one curve type, so a list of two pointers lets one loop cover
    // both without copying the arrays.
    for (const Vector3Curves* curves : {&m_PositionCurves, &m_ScaleCurves})
    {
        for (const Vector3Curve& curve : *curves)
        {
            const std::pair<float, float> range = curve.curve.GetRange();
            WidenRange(start, stop, range.first, range.second);
        }
    }
    for (const FloatCurve& curve : m_FloatCurves)
    {
        const std::pair<float, float> range = curve.curve.GetRange();
        WidenRange(start, stop, range.first, range.second);
    }
    // An object reference holds for one sample after its last key.
    for (const PPtrCurve& curve : m_PPtrCurves)
    {
        // Only the first and last keys are read, so keys must be in time order. With a last key at
        // 2 s and 60 samples per second, the curve ends at about 2.017 s. An empty curve is
        // skipped because front and back need an element.
        if (!curve.curve.empty())
            WidenRange(start, stop, curve.curve.front().time, curve.curve.back().time + 1.0f / m_SampleRate);
    }
    if (!m_Events.empty())
        WidenRange(start, stop, m_Events.front().time, m_Events.back().time);

    // Nothing widened the range, so it becomes one second long. This result is cached as well,
    // which keeps the infinities from reaching callers.
    if (start == kPositiveInfinity && stop == -kPositiveInfinity)
    {
        start = 0.0f;
        stop = 1.0f;
    }
    m_CachedRangeStart = start;
    m_CachedRangeStop = stop;
    return {start, stop};
}

float AnimationClip::GetLength()
{
    if (!IsLegacy() && m_MuscleClip != nullptr)
        return m_MuscleClip->m_StopTime - m_MuscleClip->m_StartTime;
    // Measured from time 0: keys running from 1 s to 3 s give a length of 3, not 2.
    return GetRange().second;
}

void AnimationClip::CompressRotationCurves(CompressedCurves& compressed)
{
    // Entry i here belongs to rotation curve i. Writing the clip calls this each time, so the
    // editable curves stay untouched and the compressed form is temporary.
    compressed.resize(m_RotationCurves.size());
    bool reported = false;
    for (std::size_t i = 0; i < m_RotationCurves.size(); ++i)
    {
        compressed[i].CompressQuaternionCurve(m_RotationCurves[i]);
        const ::QuaternionCurve& curve = m_RotationCurves[i].curve;
        // The key count is tested before key 0 is read, so an empty curve is passed over. The
        // small tolerance lets rounding errors just below zero go unreported.
        if (!reported && curve.GetKeyCount() != 0 && curve.GetKey(0).time < kNegativeKeyTimeLimit)
        {
            const std::string message = FormatString(
                "Animation Clip %s contains negative time keys. This may cause your animation to look wrong, as "
                "negative time keys are not supported in compressed animation clips!",
                GetName());
            ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeLog, GetInstanceID());
            reported = true;
        }
    }
}

void AnimationClip::DecompressRotationCurves(const CompressedCurves& compressed)
{
    // Resizing makes the number of rotation curves match the compressed data, dropping extras from
    // an earlier load; each entry is then filled from its counterpart.
    m_RotationCurves.resize(compressed.size());
    for (std::size_t i = 0; i < compressed.size(); ++i)
        compressed[i].DecompressQuaternionCurve(m_RotationCurves[i]);
}

void AnimationClip::RenameMotionCurvesToRoot()
{
    static const char* const kMotionAttributes[] = {"MotionT.x", "MotionT.y", "MotionT.z", "MotionQ.x",
                                                    "MotionQ.y", "MotionQ.z", "MotionQ.w"};
    for (FloatCurve& curve : m_FloatCurves)
    {
        if (curve.classID != kAnimatorClassID)
            continue;
        for (const char* attribute : kMotionAttributes)
        {
            if (curve.attribute == attribute)
            {
                // Skipping the six letters of "Motion" keeps the rest of the name, so "MotionT.x"
                // becomes "RootT.x" and "MotionQ.w" becomes "RootQ.w". The names must therefore
                // all begin with that word.
                curve.attribute = std::string("Root") + (attribute + 6);
                break;
            }
        }
    }
}

// Runs after the muscle clip has been read, since it walks that clip's value table. New bindings
// are added behind those already in the binding constant.
void AnimationClip::AppendBindingsFromMuscleClip()
{
    if (m_MuscleClip == nullptr || m_MuscleClip->m_Clip.IsNull())
        return;
    const Clip& clip = *m_MuscleClip->m_Clip;
    if (clip.m_Binding.IsNull())
        return;
    const ValueArrayConstant& values = *clip.m_Binding;
    const ValueConstant* entries = values.m_ValueArray.Get();
    const std::uint32_t positionID = AnimatorAttributeHash(kPredefinedPositionX);
    const std::uint32_t rotationID = AnimatorAttributeHash(kPredefinedQuaternionX);
    const std::uint32_t scaleID = AnimatorAttributeHash(kPredefinedScaleX);
    for (std::uint32_t i = 0; i < values.m_Count;)
    {
        const ValueConstant& entry = entries[i];
        GenericBinding binding;
        std::uint32_t span = 1;
        // A transform property occupies several neighbouring values, and its first one identifies
        // the whole group. Here the entry's ID names the path, whereas in the other branch it
        // names the attribute.
        if (entry.m_TypeID == positionID || entry.m_TypeID == rotationID || entry.m_TypeID == scaleID)
        {
            binding.path = entry.m_ID;
            binding.classID = kTransformClassID;
            binding.attribute = entry.m_TypeID == positionID ? 1 : entry.m_TypeID == rotationID ? 2 : 3;
            span = entry.m_TypeID == rotationID ? 4 : 3;
        }
        else
        {
            binding.attribute = entry.m_ID;
            binding.classID = kAnimatorClassID;
        }
        m_ClipBindingConstant.genericBindings.push_back(binding);
        // Steps over the remaining components so each group yields one binding. A position, a
        // rotation and a single float fill 3 + 4 + 1 = 8 values; the walk visits 0, 3 and 7 and
        // adds three bindings.
        i += span;
    }
}

namespace
{
AnimationClip::EventDispatcher s_EventDispatcher = nullptr;
} // namespace

void AnimationClip::SetEventDispatcher(EventDispatcher dispatcher)
{
    s_EventDispatcher = dispatcher;
}

void AnimationClip::FireAnimationEvents(Object& receiver, const void* stateInfo, const void* clipInfo,
                                        bool backwards, float from, float to)
{
    if (from == to || s_EventDispatcher == nullptr)
        return;
    // The count is taken once, so events that a handler appends are not visited in this call. The
    // loops also test the current size, because handlers may remove events.
    const std::size_t count = m_Events.size();
    // A handler may shorten the array: a walk ends at its current end.
    const auto fire = [&](std::size_t index) { s_EventDispatcher(m_Events[index], receiver, stateInfo, clipInfo); };
    const auto timeAt = [&](std::size_t index) { return m_Events[index].time; };
    if (!backwards)
    {
        if (from < to)
        {
            for (std::size_t i = 0; i < count && i < m_Events.size(); ++i)
            {
                // Events must be sorted by time for this early exit. The start is left out and the
                // end included, so with steps 0 to 0.5 and 0.5 to 1, an event at 0.5 fires in the
                // first step only.
                if (timeAt(i) > to)
                    break;
                if (timeAt(i) > from)
                    fire(i);
            }
            return;
        }
        // Wrapped past the end: the events after the start, then those
        // before the end.
        for (std::size_t i = 0; i < count && i < m_Events.size(); ++i)
        {
            if (timeAt(i) > from)
                fire(i);
        }
        for (std::size_t i = 0; i < count && i < m_Events.size(); ++i)
        {
            if (timeAt(i) < to)
                fire(i);
        }
        return;
    }
    if (to < from)
    {
        // The index is tested before it is lowered, so the unsigned counter stops at 0 and an
        // empty array is never entered.
        for (std::size_t i = count; i-- > 0;)
        {
            // Handlers may have shortened the array below this index, so the walk moves down until
            // it is back inside.
            if (i >= m_Events.size())
                continue;
            // The time is copied before firing because the handler may change or remove this
            // event, and the exit test below still needs it.
            const float time = timeAt(i);
            if (time < from && time >= to)
                fire(i);
            if (time <= to)
                break;
        }
        return;
    }
    // Wrapped past the start.
    for (std::size_t i = count; i-- > 0;)
    {
        if (i < m_Events.size() && timeAt(i) < from)
            fire(i);
    }
    for (std::size_t i = count; i-- > 0;)
    {
        if (i < m_Events.size() && timeAt(i) > to)
            fire(i);
    }
}
