// AudioSource routing and 3-D update: the source's dry group feeds its wet
// group (the script filters' units), which feeds the manager's output group;
// each frame (or fixed step, under a rigid body) every voice gets position,
// velocity and the distance-driven blend, spread, pan and reverb send. The
// kit's rolloff callback asks GetDistanceAttenuation, in the kit's update on
// the main thread.
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioKitCallbacks.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kAudioSourceRoutingFile = "Runtime/Audio/AudioSource";
// The rigid body component, matched by exact class.
constexpr int kRigidbodyClassID = 54;

// Fits the evaluator parameter of EvaluateRolloff: the untyped pointer must be the address of an
// AnimationCurve, as GetDistanceAttenuation passes it.
float EvaluateSourceRolloffCurve(const void* curve, float ratio)
{
    // The curve's caches are written here; the kit asks on the main thread.
    return const_cast<AnimationCurve*>(static_cast<const AnimationCurve*>(curve))->Evaluate(ratio);
}

AudioKit::Vector ToKitVector(const Vector3f& v)
{
    return AudioKit::Vector{v.x, v.y, v.z};
}
} // namespace

// Runs at each Play and PlayOneShot that gets past the first checks, so a group is created only
// when its handle is empty. Without a running manager nothing is made and the handles stay empty,
// which the other methods test for.
void AudioSource::EnsureChannelGroups()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || !manager->IsRunning())
        return;
    AudioKit::System system = manager->GetFMODSystem();
    if (!m_dryGroup)
        CheckFMODCall(system.createChannelGroup("ASrcDryGroup", &m_dryGroup), kAudioSourceRoutingFile,
                      __LINE__, "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (!m_wetGroup)
        CheckFMODCall(system.createChannelGroup("ASrcWetGroup", &m_wetGroup), kAudioSourceRoutingFile,
                      __LINE__, "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    // Only a warning: routing and playback go on without a spatializer.
    if (m_Spatialize && manager->GetSpatializerDefinition() == nullptr)
        ReportLogMessage("Failed to initialize spatializer. No plugin has been selected. Please check that the "
                         "project audio settings and the plugin importer settings have been set up correctly.",
                         0, kAudioSourceRoutingFile, __LINE__, kLogModeWarning, 0);
    UpdateOutputRouting();
    UpdateSpatialState();
}

// Builds one of two layouts: dry to wet to target, or dry straight to target when m_BypassEffects
// takes the filters out of the path. A link is changed only when the parent differs, so repeated
// calls leave a correct graph untouched.
void AudioSource::UpdateOutputRouting()
{
    if (!m_dryGroup || !m_wetGroup)
        return;
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    // No mixer-group class exists, so the manager's group is always the target.
    const AudioKit::ChannelGroup target = m_BypassListenerEffects ? manager->GetChannelGroup_NoFX_UseVolume()
                                                                  : manager->GetChannelGroup_FX_UseVolume();
    if (m_BypassEffects)
    {
        AudioKit::ChannelGroup parent;
        CheckFMODCall(m_dryGroup.getParentGroup(&parent), kAudioSourceRoutingFile, __LINE__,
                      "m_dryGroup->getParentGroup(&parentGroup)");
        if (parent != target)
            CheckFMODCall(target.addGroup(m_dryGroup), kAudioSourceRoutingFile, __LINE__,
                          "newParentGroup->addGroup(m_dryGroup)");
        // The wet group stays where it is; once the bypass is off, the code below puts the dry
        // group back under it.
        return;
    }
    AudioKit::ChannelGroup dryParent;
    CheckFMODCall(m_dryGroup.getParentGroup(&dryParent), kAudioSourceRoutingFile, __LINE__,
                  "m_dryGroup->getParentGroup(&parentGroup)");
    if (dryParent != m_wetGroup)
        CheckFMODCall(m_wetGroup.addGroup(m_dryGroup), kAudioSourceRoutingFile, __LINE__,
                      "m_wetGroup->addGroup(m_dryGroup)");
    AudioKit::ChannelGroup wetParent;
    CheckFMODCall(m_wetGroup.getParentGroup(&wetParent), kAudioSourceRoutingFile, __LINE__,
                  "m_wetGroup->getParentGroup(&parentGroup)");
    if (wetParent != target)
        CheckFMODCall(target.addGroup(m_wetGroup), kAudioSourceRoutingFile, __LINE__,
                      "newParentGroup->addGroup(m_wetGroup)");
}

// The result tells whether the list holds a unit, and Play relies on that before it takes the
// first one. An empty list makes the loops in ApplyFilters and Stop do nothing. The flag is not
// read.
bool AudioSource::CollectFilterDSPs(bool, std::vector<AudioKit::DSP>& units)
{
    // Script components hand out their filter units once script filters
    // exist; until then no component has one, and a source without a clip
    // reports "Only custom filters can be played" when asked to play.
    units.clear();
    return !units.empty();
}

// Each unit is removed before it is added, so calling this for every new voice does not insert a
// unit twice, and the units end up in the order in which they were collected.
void AudioSource::ApplyFilters()
{
    if (!m_wetGroup)
        return;
    std::vector<AudioKit::DSP> units;
    CollectFilterDSPs(true, units);
    for (const AudioKit::DSP& unit : units)
    {
        if (unit == m_PlayingDSP)
            continue;
        CheckFMODCall(unit.remove(), kAudioSourceRoutingFile, __LINE__, "dsp->remove()");
        CheckFMODCall(m_wetGroup.addDSP(unit, nullptr), kAudioSourceRoutingFile, __LINE__,
                      "m_wetGroup->addDSP(dsp, 0)");
    }
}

// Voices are stopped before the groups they play into are released, and the dry group goes before
// its usual parent. The handles are cleared whatever release returns, so a later
// EnsureChannelGroups starts from nothing.
void AudioSource::ReleaseChannelGroups()
{
    Stop(true);
    if (m_dryGroup)
        CheckFMODCall(m_dryGroup.release(), kAudioSourceRoutingFile, __LINE__, "m_dryGroup->release()");
    m_dryGroup = AudioKit::ChannelGroup();
    if (m_wetGroup)
        CheckFMODCall(m_wetGroup.release(), kAudioSourceRoutingFile, __LINE__, "m_wetGroup->release()");
    m_wetGroup = AudioKit::ChannelGroup();
}

// Handles whose voice is already gone are skipped; their records are not removed here.
void AudioSource::UpdateSpatialState()
{
    for (OneShot& oneShot : m_OneShots)
    {
        if (SoundChannelInstance* voice = oneShot.channel.Get())
            UpdateChannel3D(*voice);
    }
    if (SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
        UpdateChannel3D(*voice);
}

// Measures to the listener's last stored position. Without a manager or listener the distance is
// 0, so the curves are read at their start.
float AudioSource::GetListenerDistance(const Vector3f& position) const
{
    const AudioManager* manager = GetAudioManager();
    const AudioListener* listener = manager != nullptr ? manager->GetAudioListener() : nullptr;
    return listener != nullptr ? Magnitude(position - listener->GetLastPosition()) : 0.0f;
}

void AudioSource::UpdateChannel3D(SoundChannelInstance& channel)
{
    bool playing = false;
    // Only an invalid handle ends the update; a voice that is not playing yet still gets its
    // values.
    if (channel.isPlaying(&playing) == AudioKit::kResultInvalidHandle)
        return;
    const Vector3f position = GetWorldPosition();
    Vector3f velocity;
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    Orvix::Component* body =
        gameObject != nullptr ? gameObject->QueryComponentExactClassID(kRigidbodyClassID) : nullptr;
    IPhysics* physics = GetIPhysics();
    // A rigid body's velocity comes from physics; it is derived from movement only when the body
    // or the physics module is absent.
    if (body != nullptr && physics != nullptr)
        velocity = physics->GetRigidbodyVelocity(*body);
    else
    {
        const TimeManager* time = GetTimeManager();
        const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
        // Movement since the last stored position times the inverse frame time: 0.5 units at an
        // inverse of 50 gives 25 units per second. Without a time manager the factor is 0 and so
        // is the velocity.
        velocity = (position - m_LastPosition) * inverseDelta;
    }
    const AudioKit::Vector kitPosition = ToKitVector(position);
    const AudioKit::Vector kitVelocity = ToKitVector(velocity);
    channel.set3DAttributes(&kitPosition, &kitVelocity);

    const float distance = GetListenerDistance(position);
    ApplySpatialBlend(channel, distance);
    ApplyReverbZoneMix(channel, distance);
    // Stored only now, because the velocity above needs the former position.
    m_LastPosition = position;
    SetVolume(m_Volume);
}

// Curves run over distance as a fraction of m_MaxDistance: 25 of 100 is read at 0.25, and beyond
// the maximum the ratio exceeds 1. A single key is a constant and is read directly. The first key
// also serves when m_MaxDistance is not positive, which avoids dividing by zero; an empty curve
// gives 0.
float AudioSource::ReadCurveAtDistance(AnimationCurve& curve, float distance)
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (m_MaxDistance > 0.0f && curve.GetKeyCount() != 1)
        return curve.Evaluate(distance / m_MaxDistance);
    return curve.GetKey(0).value;
}

void AudioSource::ApplySpatialBlend(SoundChannelInstance& channel, float distance)
{
    // In the kit 0 is fully 2-D and 1 fully 3-D, so the curve's value is held to that range.
    const float blend = std::clamp(ReadCurveAtDistance(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    const float spreadValue = ReadCurveAtDistance(m_SpreadCustomCurve, distance);
    // The curve's 0 to 1 becomes 0 to 360 degrees: 0.25 gives 90, and values outside end at 0 or
    // 360.
    const float spread = spreadValue < 0.0f ? 0.0f : spreadValue > 1.0f ? 360.0f : spreadValue * 360.0f;
    const float pan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    CheckFMODCall(channel.set3DPanLevel(blend), kAudioSourceRoutingFile, __LINE__,
                  "channel->set3DPanLevel (spatialBlendLevel)");
    CheckFMODCall(channel.set3DSpread(spread), kAudioSourceRoutingFile, __LINE__,
                  "channel->set3DSpread (spread * 360.0f)");
    CheckFMODCall(channel.setPan(pan), kAudioSourceRoutingFile, __LINE__, "channel->setPan (stereoPan)");
}

void AudioSource::ApplyReverbZoneMix(SoundChannelInstance& channel, float distance)
{
    // The limit of 1.1 is what caps the boost: 0.1 above 1 times 10000 is 1000. A mix of 0.5 gives
    // about -602, and the bypass takes the same path as a mix of 0, which ends at -10000.
    const float mix = m_BypassReverbZones
                          ? 0.0f
                          : std::clamp(ReadCurveAtDistance(m_ReverbZoneMixCustomCurve, distance), 0.0f, 1.1f);
    // Read from the voice first, so that only the room level changes and the other reverb fields
    // go back as they were.
    AudioKit::ReverbChannelProperties properties;
    CheckFMODCall(channel.getReverbProperties(&properties), kAudioSourceRoutingFile, __LINE__,
                  "channel->getReverbProperties (&props)");
    // Room level in millibels: above 1 a boost up to +1000, else 20 log10.
    if (mix > 1.0f)
        properties.room = static_cast<int>((mix - 1.0f) * 10000.0f);
    else if (mix > 0.0f)
        properties.room = static_cast<int>(std::log10(mix) * 2000.0f);
    else
        properties.room = -10000;
    CheckFMODCall(channel.setReverbProperties(&properties), kAudioSourceRoutingFile, __LINE__,
                  "channel->setReverbProperties(&props)");
}

// Measures the distance afresh instead of using the one from the last spatial update. The custom
// curve and its evaluator are passed in every rolloff mode, and the scale is 1 without a manager.
float AudioSource::GetDistanceAttenuation()
{
    const float distance = GetListenerDistance(GetWorldPosition());
    const AudioManager* manager = GetAudioManager();
    const float rolloffScale = manager != nullptr ? manager->GetSettings().m_RolloffScale : 1.0f;
    return EvaluateRolloff(m_RolloffMode, distance, m_MinDistance, m_MaxDistance, rolloffScale,
                           &EvaluateSourceRolloffCurve, &m_RolloffCustomCurve);
}

// Decided at the first update and then kept, so a rigid body added to an ancestor later does not
// change it here. A body moves in physics steps; sampled every frame, its position would stand
// still in some frames and jump in others, and so would a velocity derived from it.
void AudioSource::DecideVelocityUpdateMode()
{
    if (m_VelocityUpdateMode != kVelocityUndecided)
        return;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    const bool underBody =
        gameObject != nullptr && gameObject->FindAncestorComponentExact(kRigidbodyClassID) != nullptr;
    m_VelocityUpdateMode = underBody ? kVelocityFixedStep : kVelocityEveryFrame;
}

// The mode lets only one of Update and FixedUpdate do the spatial work, so the two do not both
// advance m_LastPosition.
void AudioSource::Update()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityEveryFrame && IsAddedToManager())
        UpdateSpatialState();
}

void AudioSource::FixedUpdate()
{
    // Decided here as well, because a fixed step may come before the first Update.
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == kVelocityFixedStep && IsAddedToManager())
        UpdateSpatialState();
}

// The kit's rolloff callback reaches sources through this function.
float AudioSourceAttenuationForVoiceOwner(SoundChannelOwner* owner)
{
    // The cast is not checked: the owner must be a non-null AudioSource, which the caller has to
    // ensure.
    return static_cast<AudioSource*>(owner)->GetDistanceAttenuation();
}
