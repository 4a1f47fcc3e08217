// AudioSource: construction, the setters that push a setting to every voice,
// the repair rules after loading, reset, and the stored form with its
// upgrades from older data. Main thread.
//
// [SECTION] Construction
// [SECTION] Setters
// [SECTION] Consistency, reset, after-load
// [SECTION] Stored form
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kAudioSourceFile = "Runtime/Audio/AudioSource";
// Reading data of another version sets m_FromOlderVersion; versions 1 and 2 also have upgrade
// steps of their own in TransferFields.
constexpr int kAudioSourceVersion = 4;
// The stored flag of "m_PlayOnAwake".
constexpr TransferMetaFlags kPlayOnAwakeMetaFlags = static_cast<TransferMetaFlags>(0x800);

// A stored float clamped into [low, high]; NaN, which no clamp removes,
// becomes the value a new source has.
float ClampStoredFloat(float value, float low, float high, float fallback)
{
    if (std::isnan(value))
        return fallback;
    // Infinities end up on a bound: with the range 0 to 1, positive infinity gives 1 and negative
    // infinity gives 0.
    return std::clamp(value, low, high);
}

// The value of a curve's only key clamped into [low, high].
void ClampSingleKey(AnimationCurve& curve, float low, float high)
{
    // Needs a curve with exactly one key: GetKey(0) requires one, and assigning a single key back
    // would drop any others. The key is copied whole, so only its value changes; 1.4 in the range
    // 0 to 1 becomes 1, and NaN becomes the low bound.
    Keyframe key = curve.GetKey(0);
    key.value = ClampStoredFloat(key.value, low, high, low);
    curve.AssignKeys(&key, 1);
}
} // namespace

// ---------------------------------------------------------------------------
// [SECTION] Construction

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode)
    : AudioBehaviour(label, mode), m_Links(this)
{
    // A new source plays fully 3-D: spatial blend 1.
    SetDefaultKey(m_PanLevelCustomCurve, 1.0f);
    // Spread starts at 0 and reverb zone mix at 1. The rolloff curve gets no key here;
    // CheckConsistency fills it if it is still empty.
    SetDefaultKey(m_SpreadCustomCurve, 0.0f);
    SetDefaultKey(m_ReverbZoneMixCustomCurve, 1.0f);
}

AudioSource::~AudioSource()
{
    // Both nodes are part of this object, so they must leave the manager's lists before its memory
    // is released.
    m_Links.m_ScheduledNode.RemoveFromList();
    m_Links.m_ActiveNode.RemoveFromList();
    // Voices still alive must not call back into a destroyed source.
    if (SoundChannelInstance* voice = m_Links.m_MainChannel.Get())
        voice->m_Source = nullptr;
    for (OneShot& oneShot : m_OneShots)
    {
        if (SoundChannelInstance* voice = oneShot.channel.Get())
            voice->m_Source = nullptr;
    }
    // The handles are dropped last, because the steps above need them to find the voices whose
    // back pointers they clear.
    m_Links.m_MainChannel = SoundChannel();
    m_OneShots.clear();
}

// Replaces the curve's keys with a single one at time 0. ReadCurveAtDistance returns the first
// key's value for a one-key curve, so the value holds at every distance.
void AudioSource::SetDefaultKey(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value);
    curve.AssignKeys(&key, 1);
}

const SoundChannel& AudioSource::GetOneShotChannel(int index) const
{
    // The index is not checked and must lie between 0 and GetOneShotCount() - 1. The list is
    // walked from its start, and the returned reference lasts only as long as that list entry.
    auto it = m_OneShots.begin();
    std::advance(it, index);
    return it->channel;
}

void AudioSource::ReportSourceWarning(const char* message, int line) const
{
    ReportLogMessage(message, 0, kAudioSourceFile, line, kLogModeWarning, GetInstanceID());
}

Vector3f AudioSource::GetWorldPosition() const
{
    const Transform* transform = GetTransformPtr();
    // Without a transform the source counts as standing at the world origin.
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

// ---------------------------------------------------------------------------
// [SECTION] Setters

void AudioSource::SetVolume(float volume)
{
    // Passing the current volume as the fallback makes NaN change nothing, while 1.5 is stored as
    // 1 and -0.2 as 0.
    volume = ClampStoredFloat(volume, 0.0f, 1.0f, m_Volume);
    m_Volume = volume;
    ForEachChannel(
        [volume](SoundChannelInstance& voice, bool)
        {
            voice.m_Volume = volume;
            voice.UpdateVolume();
        });
}

void AudioSource::SetPitch(float pitch)
{
    // Each refusal returns before m_Pitch is written, so the source and its voices keep the
    // previous pitch.
    if (std::isinf(pitch))
    {
        ReportSourceWarning("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!",
                            __LINE__);
        return;
    }
    if (std::isnan(pitch))
    {
        ReportSourceWarning("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", __LINE__);
        return;
    }
    if (pitch < 0.0f)
    {
        // Backwards playback needs the samples decoded in memory.
        const AudioClip* clip = GetAudioClip();
        // All three conditions must hold for a refusal: a clip is set, it is compressed, and it is
        // not decompressed on load. With no clip, a negative pitch is accepted.
        if (clip != nullptr && clip->m_CompressionFormat != 0 &&
            clip->m_LoadType != SampleClip::kDecompressOnLoad)
        {
            ReportSourceWarning(
                "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                "supported for AudioClips which are stored in an uncompressed format or will be "
                "decompressed at load time.",
                __LINE__);
            return;
        }
    }
    m_Pitch = pitch;
    ForEachChannel(
        [pitch](SoundChannelInstance& voice, bool)
        {
            voice.m_Pitch = pitch;
            voice.UpdatePitch();
        });
}

void AudioSource::SetPriority(int priority)
{
    // Both ends are valid, so 256 is kept and 300 becomes 256.
    m_Priority = std::clamp(priority, 0, 256);
    const int stored = m_Priority;
    ForEachChannel([stored](SoundChannelInstance& voice, bool) { voice.setPriority(stored); });
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = ClampStoredFloat(level, 0.0f, 5.0f, m_DopplerLevel);
    const float stored = m_DopplerLevel;
    ForEachChannel([stored](SoundChannelInstance& voice, bool) { voice.set3DDopplerLevel(stored); });
}

void AudioSource::SetMinDistance(float distance)
{
    // NaN leaves the stored minimum alone, but the push below still happens. The voice call takes
    // both distances, so the current maximum goes along.
    if (!std::isnan(distance))
        m_MinDistance = std::max(distance, 0.0f);
    const float minimum = m_MinDistance;
    const float maximum = m_MaxDistance;
    ForEachChannel([=](SoundChannelInstance& voice, bool) { voice.set3DMinMaxDistance(minimum, maximum); });
}

void AudioSource::SetMaxDistance(float distance)
{
    // The maximum never drops below the minimum here: with a minimum of 1, a request for 0.5
    // stores 1.
    if (!std::isnan(distance))
        m_MaxDistance = std::max(distance, m_MinDistance);
    const float minimum = m_MinDistance;
    const float maximum = m_MaxDistance;
    ForEachChannel([=](SoundChannelInstance& voice, bool) { voice.set3DMinMaxDistance(minimum, maximum); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // One-shots never loop.
    ForEachChannel([loop](SoundChannelInstance& voice, bool isMain) { voice.SetLoop(isMain && loop); });
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    ForEachChannel([mute](SoundChannelInstance& voice, bool) { voice.setMute(mute); });
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // Switching on makes sure the groups exist; switching off only stores the flag and leaves
    // existing groups in place.
    if (spatialize)
        EnsureChannelGroups();
}

void AudioSource::ApplySettings()
{
    UpdateOutputRouting();
    // The setters are fed their own stored values. They push without comparing old and new, and
    // that is what refreshes the voices here; an early return for unchanged values would make
    // these calls do nothing.
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    // Minimum before maximum, because SetMaxDistance clamps against the stored minimum.
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    // Pan has no setter, so it is repaired in place before UpdateSpatialState runs; NaN becomes 0,
    // the centre.
    m_Pan2D = ClampStoredFloat(m_Pan2D, -1.0f, 1.0f, 0.0f);
    UpdateSpatialState();
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    SetSpatialize(m_Spatialize);
}

// ---------------------------------------------------------------------------
// [SECTION] Consistency, reset, after-load

void AudioSource::CheckConsistency()
{
    AudioBehaviour::CheckConsistency();
    m_Volume = ClampStoredFloat(m_Volume, 0.0f, 1.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    // Stored pitch is held to -3 to 3, a limit SetPitch does not have: a loaded 5 becomes 3, while
    // SetPitch(5) keeps 5.
    m_Pitch = ClampStoredFloat(m_Pitch, -3.0f, 3.0f, 1.0f);
    m_DopplerLevel = ClampStoredFloat(m_DopplerLevel, 0.0f, 5.0f, 1.0f);
    // NaN returns to the default of 1, whereas a negative distance becomes 0. This has to be
    // settled first, because the maximum is then measured against it.
    if (std::isnan(m_MinDistance) || m_MinDistance < 0.0f)
        m_MinDistance = std::isnan(m_MinDistance) ? 1.0f : 0.0f;
    // Keeps the maximum just above the minimum: 2 and 1 become 2 and about 2.000001. As the
    // minimum is at least 0 by now, the maximum ends up above 0 and can serve as the divisor when
    // curves are read.
    if (std::isnan(m_MaxDistance) || m_MaxDistance < m_MinDistance + 0.000001f)
        m_MaxDistance = m_MinDistance + 0.000001f;

    // Curve time is distance over MaxDistance, so the default falls from full level at the source
    // to silence at MaxDistance; with 500, a distance of 250 reads time 0.5. A single key is
    // clamped to 0 to 1, and curves with two or more keys are left as they are.
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        m_RolloffCustomCurve.AddKey(Keyframe(0.0f, 1.0f));
        m_RolloffCustomCurve.AddKey(Keyframe(1.0f, 0.0f));
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        ClampSingleKey(m_RolloffCustomCurve, 0.0f, 1.0f);

    struct CurveRule
    {
        // A reference, so the loop below edits the source's own curves and not copies.
        AnimationCurve& curve;
        float defaultValue;
        float high;
    };
    // An empty spatial blend curve is filled with 0 here, unlike the constructor's 1, so emptying
    // the curve and running this check makes a source 2-D. Reverb zone mix alone may go above 1,
    // up to 1.1.
    const CurveRule rules[] = {{m_PanLevelCustomCurve, 0.0f, 1.0f},
                               {m_SpreadCustomCurve, 0.0f, 1.0f},
                               {m_ReverbZoneMixCustomCurve, 1.0f, 1.1f}};
    for (const CurveRule& rule : rules)
    {
        if (rule.curve.GetKeyCount() == 0)
            SetDefaultKey(rule.curve, rule.defaultValue);
        else if (rule.curve.GetKeyCount() == 1)
            ClampSingleKey(rule.curve, 0.0f, rule.high);
    }

    // Older data had no spatial blend: a clip that was 2-D there stays 2-D.
    if (m_FromOlderVersion && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        // A clip that does not resolve leaves the blend as read, since its old 2-D or 3-D setting
        // cannot be known.
        const AudioClip* clip = GetAudioClip();
        if (clip != nullptr && !clip->m_Legacy3D)
        {
            // A constant reverb zone mix drops to 0 together with the blend; one drawn with
            // several keys is kept.
            SetDefaultKey(m_PanLevelCustomCurve, 0.0f);
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 1)
                SetDefaultKey(m_ReverbZoneMixCustomCurve, 0.0f);
        }
    }
}

void AudioSource::Reset()
{
    AudioBehaviour::Reset();
    m_Pitch = 1.0f;
    m_Volume = 1.0f;
    m_Priority = 128;
    m_Loop = false;
    m_Pan2D = 0.0f;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_RolloffMode = kRolloffLogarithmic;
    m_Mute = false;
    m_Spatialize = false;
    m_BypassEffects = false;
    m_BypassListenerEffects = false;
    m_BypassReverbZones = false;
    m_PlayOnAwake = true;
    // Emptying the curves lets CheckConsistency supply the defaults, so they are defined in one
    // place. The clip and the output mixer group are not touched by this reset.
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        curve->AssignKeys(nullptr, 0);
    // The keyless spatial blend curve gets (0, 0) here: a reset source is 2-D.
    CheckConsistency();
}

void AudioSource::OnAfterLoad(int mode)
{
    // A source outside the manager skips the push and keeps its settings as loaded; the base class
    // step below runs either way.
    if (IsAddedToManager())
    {
        ApplySettings();
        // The first velocity after activation is not measured from an old place.
        if ((mode & (0x1 | kAfterLoadCreatedAtRuntime | kAfterLoadActivated)) != 0)
            m_LastPosition = GetWorldPosition();
    }
    AudioBehaviour::OnAfterLoad(mode);
}

// ---------------------------------------------------------------------------
// [SECTION] Stored form

void AudioSource::BuildLegacyRolloffCurve(float rolloffFactor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    // Gain falls with distance as volume / ((distance - 1) * factor + 1). With volume 1 and factor
    // 1, distance 4 gives 0.25. At distance 0 the divisor would be 0, so the plain volume is used
    // instead. The minimum is applied last and wins if the two limits cross.
    auto gain = [=](float distance)
    {
        const float q = (distance - 1.0f) * rolloffFactor + 1.0f;
        const float g = q > 0.0f ? volume / q : volume;
        return std::max(std::min(g, maxVolume), minVolume);
    };
    m_RolloffCustomCurve.RemoveKeys(0, m_RolloffCustomCurve.GetKeyCount());
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, gain(0.0f)));
    // Key distances double from 0.1, which packs keys close to the source, where the gain changes
    // fastest. With a MaxDistance of 500 the loop stops after 409.6, giving 13 keys, or 15 with
    // the first and last.
    for (float e = 0.1f; m_MaxDistance > e; e *= 2.0f)
    {
        // Slopes are measured a tenth of the key's distance to either side, separately, so a bend
        // where a volume limit cuts in is kept. With volume and factor 1 and limits 0 and 1, the
        // key at 1.6 has value 0.625, in-slope about -0.43 and out-slope about -0.36.
        const float step = e / 10.0f;
        Keyframe key(e, gain(e));
        key.inSlope = (gain(e) - gain(e - step)) / step;
        key.outSlope = (gain(e + step) - gain(e)) / step;
        m_RolloffCustomCurve.AddKey(key);
    }
    // The loop stops strictly below MaxDistance, so this closing key does not duplicate one of its
    // keys.
    m_RolloffCustomCurve.AddKey(Keyframe(m_MaxDistance, gain(m_MaxDistance)));
}

template <class TransferFunction> void AudioSource::TransferFields(TransferFunction& transfer)
{
    transfer.SetVersion(kAudioSourceVersion);
    if constexpr (TransferFunction::IsReading())
    {
        // Only set here, never cleared; CheckConsistency reads it later, when the clip may be
        // looked up to decide the spatial blend.
        if (!transfer.IsCurrentVersion())
            m_FromOlderVersion = true;
        if (transfer.IsOldVersion(1))
        {
            // Version 1 had a volume range and a rolloff factor instead of
            // curves; missing values read as the common (0, 1, 1).
            float minVolume = 0.0f;
            float maxVolume = 1.0f;
            float rolloffFactor = 1.0f;
            transfer.Transfer(m_audioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            // Must follow the volume transfer, since the rebuilt gains are scaled by m_Volume.
            // MaxDistance is not among the fields read for version 1, so the value the source
            // already has is used.
            BuildLegacyRolloffCurve(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
            // The current layout must not be read from version 1 data; fields not listed above
            // keep the values they had.
            return;
        }
    }
    // The order, names and alignment points from here on are the stored format, shared by reading
    // and writing. Changing any of them affects existing data and calls for a new version with its
    // own upgrade step.
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_audioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake", kPlayOnAwakeMetaFlags);
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    // Closes the run of three bools, so the integer that follows starts on an aligned position.
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");

    if constexpr (TransferFunction::IsReading())
    {
        // Version 2 kept the curves' time axis in world units. A MaxDistance
        // not above 0 cannot be divided by: those curves stay as read, and
        // CheckConsistency raises MaxDistance later.
        if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f)
        {
            // Moves keys from world distance to a fraction of MaxDistance: at 500, a key at 250
            // lands on 0.5. This works only after MaxDistance and the curves have been read, hence
            // its place at the end.
            const float factor = 1.0f / m_MaxDistance;
            m_RolloffCustomCurve.ScaleTime(factor);
            m_PanLevelCustomCurve.ScaleTime(factor);
            m_SpreadCustomCurve.ScaleTime(factor);
        }
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AudioSource, AudioBehaviour)
