/*
 * Implements one playing voice, which may exist before it has a kit channel. While it waits, the
 * setters store values in a parameter buffer and mark them dirty. SetFMODChannel then binds the
 * channel, hooks the end callback and writes the marked values in one go, and later setters call
 * the kit directly. Volume, pitch and pause live outside the buffer and are written again at each
 * binding. The end callback destroys a bound voice, so stopping a channel also ends the object,
 * while outside code holds it through SoundChannel, a handle built on the voice's weak cell.
 * Everything here that touches the channel expects the main thread.
 */
#include "Runtime/Audio/sound/SoundChannel.h"

#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Base/Memory/Memory.h"

#include <algorithm>
#include <new>

namespace
{
const char* const kSoundChannelFile = "Runtime/Audio/sound/SoundChannel";
typedef SoundChannelInstance::ParameterBuffer ChannelParameterBuffer;
} // namespace

// Yields the result of CheckFMODCall, so a setter can return it directly. The call is a macro
// argument used once, so it runs once, and __LINE__ is that of the place of use.
#define CHANNEL_CHECK(call, text) CheckFMODCall((call), kSoundChannelFile, __LINE__, text)

// The text is a plain literal, so it is the same under every compiler and does not follow a
// renaming of the class.
template <> const char* SoundUserDataGeneric::GetUserDataString<SoundChannelInstance>()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = "
           "SoundChannelInstance]";
}

// ---------------------------------------------------------------------------
// The parameter buffer

void SoundChannelInstance::ParameterBuffer::Apply(AudioKit::Channel channel)
{
    // The setters here that mark a value while waiting also set kPending, so this one test tells
    // whether there is anything to write. A new buffered setter must set it too, or its value
    // stays behind when nothing else was set.
    if ((dirty & kPending) == 0)
        return;
    dirty &= static_cast<std::uint16_t>(~kPending);
    if (dirty & kMute)
        CHANNEL_CHECK(channel.setMute(mute), "channel->setMute(mute)");
    if (dirty & kLoop)
        channel.setMode(loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff);
    // SetChannelPosition leaves at most one of the two position marks set, so the order of the PCM
    // and millisecond writes does not decide which one wins.
    if (dirty & kPositionPCM)
        CHANNEL_CHECK(channel.setPosition(position_pcm, AudioKit::kTimeUnitPCM),
                      "channel->setPosition(position_pcm, FMOD_TIMEUNIT_PCM)");
    if (dirty & kPositionMS)
        CHANNEL_CHECK(channel.setPosition(position_ms, AudioKit::kTimeUnitMS),
                      "channel->setPosition(position_ms, FMOD_TIMEUNIT_MS)");
    // The group's mark sits in dirty3d although it is not a 3D value; setChannelGroup sets it in
    // the same word.
    if (dirty3d & kChannelGroup)
        CHANNEL_CHECK(channel.setChannelGroup(group), "channel->setChannelGroup(group)");
    if (dirty & kPriority)
        CHANNEL_CHECK(channel.setPriority(priority), "channel->setPriority(priority)");
    if (dirty & kReverbProperties)
        CHANNEL_CHECK(channel.setReverbProperties(&reverbproperties),
                      "channel->setReverbProperties(&reverbproperties)");
    // Delay marks have no names of their own: the bit is 1 shifted by the delay type, so type 1 is
    // tested with the value 2. The other marks in dirty must therefore stay clear of the bits
    // these types use.
    for (int type = AudioKit::kDelayDSPClockStart; type <= AudioKit::kDelayDSPClockPause; ++type)
        if (dirty & (1u << type))
            CHANNEL_CHECK(channel.setDelay(static_cast<AudioKit::DelayType>(type), delayhi[type],
                                           delaylo[type]),
                          "channel->setDelay((FMOD_DELAYTYPE)i, delayhi[i], delaylo[i])");
    if (dirty & kPan)
        CHANNEL_CHECK(channel.setPan(pan), "channel->setPan(pan)");
    // The kit takes position and velocity in one call, so the position mark decides and the stored
    // velocity goes along with it. Both marks are dropped together, so the velocity just sent is
    // not kept as outstanding.
    if (dirty3d & kPosition)
    {
        CHANNEL_CHECK(channel.set3DAttributes(&pos, &vel), "channel->set3DAttributes(&pos, &vel)");
        dirty3d &= static_cast<std::uint16_t>(~(kPosition | kVelocity));
    }
    if (dirty3d & kDopplerLevel)
        CHANNEL_CHECK(channel.set3DDopplerLevel(dopplerlevel),
                      "channel->set3DDopplerLevel(dopplerlevel)");
    if (dirty3d & kMinMaxDistance)
        CHANNEL_CHECK(channel.set3DMinMaxDistance(minDist, maxDist),
                      "channel->set3DMinMaxDistance(minDist, maxDist)");
    if (dirty3d & kPanLevel)
        CHANNEL_CHECK(channel.set3DPanLevel(panlevel), "channel->set3DPanLevel(panlevel)");
    if (dirty3d & kSpread)
        CHANNEL_CHECK(channel.set3DSpread(spread), "channel->set3DSpread(spread)");
    // Every mark is written now; a velocity given without a position keeps
    // its mark until a position comes.
    dirty = 0;
    dirty3d &= kVelocity;
}

// ---------------------------------------------------------------------------
// Construction and destruction

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_ParameterBuffer(), m_UserData(SoundUserDataGeneric::Make(this)), m_SoundHandle(sound),
      m_SoundChannelsNode(this), m_WaitingNode(this), m_ManagerNode(this), m_Paused(paused)
{
    // The cell holds the pointer that the SoundChannel handles go through. It is created here,
    // before the voice is listed, because GetWeakCell must have something to give as soon as
    // anyone builds a handle.
    m_WeakCell = WeakPtr<SoundChannelInstance>::SharedData::Create(this, kMemAudio);
    SoundHandle::Instance* instance = sound.GetInstance();
    // The manager comes from the sound when it has an instance, else from the global one. With
    // neither, the voice is still valid but stands in no manager list.
    SoundManager* manager = instance != nullptr ? &instance->GetManager() : GetSoundManager();
    if (manager != nullptr)
        manager->GetAllChannels().PushBack(m_ManagerNode);
}

SoundChannelInstance::~SoundChannelInstance()
{
    // The owner is told first, while the weak cell still points at this voice, because the handle
    // passed to RemoveChannel is built from that cell. m_Source is cleared before the call, so
    // code that comes back into this voice from there finds no owner and does not remove it twice.
    if (m_Source != nullptr)
    {
        SoundChannelOwner* source = m_Source;
        m_Source = nullptr;
        source->RemoveChannel(SoundChannel(this));
    }
    // The nodes are members of the voice, so they must leave their lists before its memory goes,
    // or the lists would keep links into freed memory.
    m_SoundChannelsNode.RemoveFromList();
    m_WaitingNode.RemoveFromList();
    m_ManagerNode.RemoveFromList();
    // From here on, handles still held elsewhere find a cleared target in place of the voice. The
    // cell is released and not deleted, since those handles may outlive the voice.
    m_WeakCell->ClearTargetAndRelease();
    m_WeakCell = nullptr;
    // Last: dropping the sound's reference may queue the sound for disposal.
    m_SoundHandle.Release();
}

// Counterpart of SoundChannel::Create: the voice was built with placement new in memory from
// MemoryAllocate, so it needs an explicit destructor call and then MemoryFree with the same label.
// A plain delete would not match. Null is accepted. The kit channel is not stopped here; for a
// bound voice this runs from the end callback.
void SoundChannelInstance::Destroy(SoundChannelInstance* voice)
{
    if (voice == nullptr)
        return;
    voice->~SoundChannelInstance();
    MemoryFree(voice, kMemAudio);
}

// The handle takes the voice's weak cell, not the voice, so holding or dropping a handle does not
// decide how long the voice lives. A null voice gives an empty handle.
SoundChannel::SoundChannel(SoundChannelInstance* voice)
    : m_Voice(voice != nullptr ? voice->GetWeakCell() : nullptr)
{
}

// The new voice has no kit channel yet, so whatever is set on it is buffered until SetFMODChannel.
// A failed allocation gives an empty handle. The voice is not freed with the returned handle; it
// lasts until Destroy.
SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    void* memory = MemoryAllocate(sizeof(SoundChannelInstance), kMemAudio, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return SoundChannel();
    return SoundChannel(::new (memory) SoundChannelInstance(sound, paused));
}

// ---------------------------------------------------------------------------
// Setters: buffered while waiting, direct once bound

AudioKit::Result SoundChannelInstance::set3DAttributes(const AudioKit::Vector* position,
                                                       const AudioKit::Vector* velocity)
{
    // Either pointer may be null, and only the parts given are stored and marked. That is why this
    // setter is written out instead of using CHANNEL_SETTER, which handles a single mark.
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::set3DAttributes(const FMOD_VECTOR *, "
                       "const FMOD_VECTOR *)");
    ChannelParameterBuffer& buffer = m_ParameterBuffer;
    std::uint16_t marks = 0;
    if (position != nullptr)
    {
        buffer.pos = *position;
        marks |= ChannelParameterBuffer::kPosition;
    }
    if (velocity != nullptr)
    {
        buffer.vel = *velocity;
        marks |= ChannelParameterBuffer::kVelocity;
    }
    if (!m_FMODChannel)
    {
        // The marks add to those already there, so a position and a velocity given in separate
        // calls while waiting are both kept and go out together in Apply.
        buffer.dirty3d |= marks;
        buffer.dirty |= ChannelParameterBuffer::kPending;
        return AudioKit::kResultOK;
    }
    // The kit gets these values now, so an older mark for the same part is dropped. A part passed
    // as null keeps its mark, and the kit receives the null pointer for it.
    buffer.dirty3d &= static_cast<std::uint16_t>(~marks);
    return CHANNEL_CHECK(m_FMODChannel.set3DAttributes(position, velocity),
                         "m_FMODChannel->set3DAttributes(pos, vel)");
}

// One setter of one buffered value: mark it while waiting, else clear its
// mark and make the kit call.
#define CHANNEL_SETTER(signature, word, mark, store, call, text)                                   \
    AssertIsMainThread(signature);                                                                 \
    ChannelParameterBuffer& buffer = m_ParameterBuffer;                                            \
    store;                                                                                         \
    if (!m_FMODChannel)                                                                            \
    {                                                                                              \
        buffer.word |= (mark);                                                                     \
        buffer.dirty |= ChannelParameterBuffer::kPending;                                          \
        return AudioKit::kResultOK;                                                                \
    }                                                                                              \
    buffer.word &= static_cast<std::uint16_t>(~(mark));                                            \
    return CHANNEL_CHECK(call, text)

// In this and the following setters the store argument names `buffer`, a local that the macro
// itself declares. The store runs whether or not a channel is bound, so the buffer holds the last
// value asked for in both cases. The macro ends in a return, so nothing can follow it in the
// function body.
AudioKit::Result SoundChannelInstance::set3DDopplerLevel(float level)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DDopplerLevel(float)", dirty3d,
                   ChannelParameterBuffer::kDopplerLevel, buffer.dopplerlevel = level,
                   m_FMODChannel.set3DDopplerLevel(level),
                   "m_FMODChannel->set3DDopplerLevel(level)");
}

AudioKit::Result SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    // The kit wants 0 <= minimum <= maximum; the buffer keeps what was asked.
    const float clampedMin = minDistance > 0.0f ? minDistance : 0.0f;
    // The maximum is compared with the clamped minimum, not the one passed in: (-2, -5) becomes
    // (0, 0) and (10, 5) becomes (10, 10). The comparisons are written so that a NaN fails them,
    // which gives 0 for the minimum and the clamped minimum for the maximum.
    const float clampedMax = clampedMin < maxDistance ? maxDistance : clampedMin;
    // The store is a comma expression in parentheses; without them the comma would split it into
    // two macro arguments.
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DMinMaxDistance(float, float)", dirty3d,
                   ChannelParameterBuffer::kMinMaxDistance,
                   (buffer.minDist = minDistance, buffer.maxDist = maxDistance),
                   m_FMODChannel.set3DMinMaxDistance(clampedMin, clampedMax),
                   "m_FMODChannel->set3DMinMaxDistance(minDistance, maxDistance)");
}

AudioKit::Result SoundChannelInstance::set3DPanLevel(float level)
{
    // The direct call is limited to 0..1 while the buffer keeps the request: 1.5 is stored as 1.5
    // and sent as 1.
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DPanLevel(float)", dirty3d,
                   ChannelParameterBuffer::kPanLevel, buffer.panlevel = level,
                   m_FMODChannel.set3DPanLevel(std::clamp(level, 0.0f, 1.0f)),
                   "m_FMODChannel->set3DPanLevel(level)");
}

AudioKit::Result SoundChannelInstance::set3DSpread(float angle)
{
    // The direct call is limited to 0..360 degrees, so 400 is sent as 360 and stored as 400.
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::set3DSpread(float)", dirty3d,
                   ChannelParameterBuffer::kSpread, buffer.spread = angle,
                   m_FMODChannel.set3DSpread(std::clamp(angle, 0.0f, 360.0f)),
                   "m_FMODChannel->set3DSpread(angle)");
}

AudioKit::Result SoundChannelInstance::setChannelGroup(AudioKit::ChannelGroup group)
{
    // Marked in dirty3d, the word where Apply looks for the group.
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setChannelGroup(FMOD::ChannelGroup *)",
                   dirty3d, ChannelParameterBuffer::kChannelGroup, buffer.group = group,
                   m_FMODChannel.setChannelGroup(group), "m_FMODChannel->setChannelGroup(group)");
}

AudioKit::Result SoundChannelInstance::setDelay(AudioKit::DelayType type, std::uint32_t clockHigh,
                                                std::uint32_t clockLow)
{
    AssertIsMainThread(
        "FMOD_RESULT SoundChannelInstance::setDelay(FMOD_DELAYTYPE, unsigned int, unsigned int)");
    // The type serves as an array index and a shift count below, so it must be checked first. A
    // type outside the range has no slot to wait in: without a channel it is refused, and with one
    // the kit decides.
    if (type < AudioKit::kDelayDSPClockStart || type > AudioKit::kDelayDSPClockPause)
    {
        if (!m_FMODChannel)
            return AudioKit::kResultInvalidParam;
        return CHANNEL_CHECK(m_FMODChannel.setDelay(type, clockHigh, clockLow),
                             "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
    }
    // The same bit that Apply tests for this type. Each type has its own slot and mark, so delays
    // of different types set while waiting do not replace each other.
    const std::uint16_t mark = static_cast<std::uint16_t>(1u << type);
    ChannelParameterBuffer& buffer = m_ParameterBuffer;
    buffer.delayhi[type] = clockHigh;
    buffer.delaylo[type] = clockLow;
    if (!m_FMODChannel)
    {
        buffer.dirty |= mark | ChannelParameterBuffer::kPending;
        return AudioKit::kResultOK;
    }
    buffer.dirty &= static_cast<std::uint16_t>(~mark);
    return CHANNEL_CHECK(m_FMODChannel.setDelay(type, clockHigh, clockLow),
                         "m_FMODChannel->setDelay(delaytype, delayhi, delaylo)");
}

AudioKit::Result SoundChannelInstance::setMute(bool mute)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setMute(bool)", dirty,
                   ChannelParameterBuffer::kMute, buffer.mute = mute, m_FMODChannel.setMute(mute),
                   "m_FMODChannel->setMute(mute)");
}

AudioKit::Result SoundChannelInstance::setPan(float pan)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setPan(float)", dirty,
                   ChannelParameterBuffer::kPan, buffer.pan = pan, m_FMODChannel.setPan(pan),
                   "m_FMODChannel->setPan(pan)");
}

AudioKit::Result SoundChannelInstance::setPriority(int priority)
{
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::setPriority(int)", dirty,
                   ChannelParameterBuffer::kPriority, buffer.priority = priority,
                   m_FMODChannel.setPriority(priority), "m_FMODChannel->setPriority(priority)");
}

AudioKit::Result
SoundChannelInstance::setReverbProperties(const AudioKit::ReverbChannelProperties* properties)
{
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::setReverbProperties(const "
                       "FMOD_REVERB_CHANNELPROPERTIES *)");
    ChannelParameterBuffer& buffer = m_ParameterBuffer;
    // Null cannot be buffered because there is nothing to copy. While waiting, the call succeeds
    // and leaves an earlier buffered value and its mark alone; once bound, the null goes to the
    // kit.
    if (properties == nullptr)
        return m_FMODChannel ? CHANNEL_CHECK(m_FMODChannel.setReverbProperties(properties),
                                             "m_FMODChannel->setReverbProperties(prop)")
                             : AudioKit::kResultOK;
    buffer.reverbproperties = *properties;
    if (!m_FMODChannel)
    {
        buffer.dirty |=
            ChannelParameterBuffer::kReverbProperties | ChannelParameterBuffer::kPending;
        return AudioKit::kResultOK;
    }
    buffer.dirty &= static_cast<std::uint16_t>(~ChannelParameterBuffer::kReverbProperties);
    return CHANNEL_CHECK(m_FMODChannel.setReverbProperties(properties),
                         "m_FMODChannel->setReverbProperties(prop)");
}

AudioKit::Result SoundChannelInstance::SetLoop(bool loop)
{
    // The flag is stored as a bool and turned into a kit mode only when it is sent, here and in
    // Apply.
    CHANNEL_SETTER("FMOD_RESULT SoundChannelInstance::SetLoop(bool)", dirty,
                   ChannelParameterBuffer::kLoop, buffer.loop = loop,
                   m_FMODChannel.setMode(loop ? AudioKit::kModeLoopNormal : AudioKit::kModeLoopOff),
                   "m_FMODChannel->setMode(loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF)");
}

#undef CHANNEL_SETTER

// The latest position request wins whatever its unit; a channel that is not
// ready yet (54) keeps the request for Update, without a message.
static AudioKit::Result SetChannelPosition(SoundChannelInstance& voice, std::uint32_t position,
                                           AudioKit::TimeUnit unit, std::uint16_t mark)
{
    ChannelParameterBuffer& buffer = voice.m_ParameterBuffer;
    if (!voice.m_FMODChannel)
    {
        // Both marks are cleared before one is set. After SetPositionPCM(48000) and then
        // SetPositionMS(500) only the millisecond mark remains, so the channel starts at 500 ms.
        buffer.dirty &= static_cast<std::uint16_t>(
            ~(ChannelParameterBuffer::kPositionPCM | ChannelParameterBuffer::kPositionMS));
        buffer.dirty |= mark | ChannelParameterBuffer::kPending;
        return AudioKit::kResultOK;
    }
    // A request still waiting for Update is older than this one. If its mark stayed, Update would
    // later move the channel back to the old position.
    buffer.dirty &= static_cast<std::uint16_t>(
        ~(ChannelParameterBuffer::kPositionPCM | ChannelParameterBuffer::kPositionMS));
    // Callers get OK whatever the kit answers. A channel that is not ready gets its mark back so
    // that Update tries again, and other results go through the check and are not retried.
    const AudioKit::Result result = voice.m_FMODChannel.setPosition(position, unit);
    if (result == AudioKit::kResultNotReady)
        buffer.dirty |= mark | ChannelParameterBuffer::kPending;
    else
        CHANNEL_CHECK(result, "result");
    return AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::SetPositionPCM(std::uint32_t samples)
{
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::SetPositionPCM(UInt32)");
    // The value must be in the buffer before the helper runs, because the helper only sets the
    // mark, and Apply and Update read the position from the buffer.
    m_ParameterBuffer.position_pcm = samples;
    return SetChannelPosition(*this, samples, AudioKit::kTimeUnitPCM,
                              ChannelParameterBuffer::kPositionPCM);
}

AudioKit::Result SoundChannelInstance::SetPositionMS(std::uint32_t milliseconds)
{
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::SetPositionMS(UInt32)");
    // Stored first for the same reason as in SetPositionPCM; each unit has its own field, and the
    // mark tells which one counts.
    m_ParameterBuffer.position_ms = milliseconds;
    return SetChannelPosition(*this, milliseconds, AudioKit::kTimeUnitMS,
                              ChannelParameterBuffer::kPositionMS);
}

// ---------------------------------------------------------------------------
// Getters

AudioKit::Result SoundChannelInstance::getDelay(AudioKit::DelayType type, std::uint32_t* clockHigh,
                                                std::uint32_t* clockLow) const
{
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::getDelay(FMOD_DELAYTYPE, unsigned int *, "
                       "unsigned int *)");
    // The type is used as an index, so it is checked against both ends of the range together with
    // the two output pointers. The answer comes from the buffer even when a channel is bound,
    // which works because setDelay stores its values in both states.
    if (type < 0 || type > AudioKit::kDelayDSPClockPause || clockHigh == nullptr ||
        clockLow == nullptr)
        return AudioKit::kResultInvalidParam;
    *clockHigh = m_ParameterBuffer.delayhi[type];
    *clockLow = m_ParameterBuffer.delaylo[type];
    return AudioKit::kResultOK;
}

AudioKit::Result SoundChannelInstance::isPlaying(bool* playing) const
{
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::isPlaying(bool *)");
    if (playing == nullptr)
        return AudioKit::kResultInvalidParam;
    // A waiting voice counts as not playing, and that is a success, not an error. With a channel,
    // the kit's result goes back as it is, without the check.
    if (!m_FMODChannel)
    {
        *playing = false;
        return AudioKit::kResultOK;
    }
    return m_FMODChannel.isPlaying(playing);
}

AudioKit::Result SoundChannelInstance::GetPositionMS(std::uint32_t* milliseconds) const
{
    AssertIsMainThread("FMOD_RESULT SoundChannelInstance::GetPositionMS(UInt32 *)");
    if (milliseconds == nullptr)
        return AudioKit::kResultInvalidParam;
    // A waiting voice answers with the millisecond position last asked for, which is the one it
    // would start from after SetPositionMS.
    if (!m_FMODChannel)
    {
        *milliseconds = m_ParameterBuffer.position_ms;
        return AudioKit::kResultOK;
    }
    // Starts at 0 so that the caller reads a defined value even when the kit call fails and leaves
    // it untouched. The kit's result is still returned.
    unsigned position = 0;
    const AudioKit::Result result = m_FMODChannel.getPosition(&position, AudioKit::kTimeUnitMS);
    *milliseconds = position;
    return result;
}

AudioKit::Result
SoundChannelInstance::getReverbProperties(AudioKit::ReverbChannelProperties* properties) const
{
    AssertIsMainThread(
        "FMOD_RESULT SoundChannelInstance::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES *)");
    // The buffered values are copied first. They are the answer for a waiting voice, and for a
    // bound one the kit call then works on the same struct.
    if (properties != nullptr)
        *properties = m_ParameterBuffer.reverbproperties;
    if (!m_FMODChannel)
        return AudioKit::kResultOK;
    return m_FMODChannel.getReverbProperties(properties);
}

// ---------------------------------------------------------------------------
// Binding and the per-frame work

void SoundChannelInstance::SetFMODChannel(AudioKit::Channel channel)
{
    AssertIsMainThread("void SoundChannelInstance::SetFMODChannel(FMOD::Channel *)");
    // A null channel only unbinds: the setters go back to buffering and nothing is written.
    m_FMODChannel = channel;
    if (!channel)
        return;
    AudioKit::Channel fmodchannel = channel;
    // The user data goes in before the callback, since the callback finds the voice through it. It
    // points to a member of this voice, so it must be cleared before the voice is freed, which
    // FMODChannelCallback does.
    CHANNEL_CHECK(fmodchannel.setUserData(&m_UserData), "fmodchannel->setUserData(&m_UserData)");
    CHANNEL_CHECK(fmodchannel.setCallback(FMODChannelCallback),
                  "fmodchannel->setCallback(FMODChannelCallback)");
    // The base must be read before the buffered values are applied, because UpdatePitch multiplies
    // it. Read afterwards, it would already contain the pitch.
    CHANNEL_CHECK(fmodchannel.getFrequency(&m_BaseFrequency),
                  "fmodchannel->getFrequency(&m_BaseFrequency)");
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    AssertIsMainThread("void SoundChannelInstance::ApplyBufferedParameters()");
    if (!m_FMODChannel)
        return;
    // Volume, pitch and pause have no marks and are written each time from their own members. The
    // pause state comes last, so a channel handed over paused has its position, group and volume
    // before it is let go.
    m_ParameterBuffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::UpdateVolume()
{
    AssertIsMainThread("void SoundChannelInstance::UpdateVolume()");
    if (!m_FMODChannel)
        return;
    float volume = m_Volume;
    // Bit 0 of the flags decides whether the one-shot scale counts. With it set, a volume of 0.5
    // and a scale of 0.5 send 0.25; without it, 0.5 is sent.
    if (m_Flags & 1u)
        volume *= m_OneShotVolumeScale;
    CHANNEL_CHECK(m_FMODChannel.setVolume(volume), "m_FMODChannel->setVolume(volume)");
}

void SoundChannelInstance::UpdatePitch()
{
    AssertIsMainThread("void SoundChannelInstance::UpdatePitch()");
    if (!m_FMODChannel)
        return;
    // Always computed from the stored base and not from the channel's current frequency, so
    // repeated calls do not add up: a base of 44100 and a pitch of 1.5 give 66150 each time.
    CHANNEL_CHECK(m_FMODChannel.setFrequency(m_Pitch * m_BaseFrequency),
                  "m_FMODChannel->setFrequency(m_Pitch * m_BaseFrequency)");
}

void SoundChannelInstance::UpdatePauseState()
{
    AssertIsMainThread("void SoundChannelInstance::UpdatePauseState()");
    if (!m_FMODChannel)
        return;
    CHANNEL_CHECK(m_FMODChannel.setPaused(m_Paused), "m_FMODChannel->setPaused(m_Paused)");
}

void SoundChannelInstance::Stop()
{
    AssertIsMainThread("void SoundChannelInstance::Stop()");
    // A voice in the waiting list has no end callback to rely on, so it is only detached from its
    // owner and marked as stopped. It is not destroyed here and stays in the list.
    if (m_WaitingNode.IsInList())
    {
        if (m_Source != nullptr)
        {
            SoundChannelOwner* source = m_Source;
            // Cleared before the call, as in the destructor, which will then find no owner to tell
            // a second time.
            m_Source = nullptr;
            source->RemoveChannel(SoundChannel(this));
        }
        m_StopRequested = true;
    }
    if (m_FMODChannel)
    {
        // The end callback destroys this voice before stop() returns.
        const AudioKit::Channel channel = m_FMODChannel;
        // Uses the local copy because m_FMODChannel may be gone before stop() returns. Nothing
        // after this line may read a member, and callers must not use the voice after Stop either.
        CHANNEL_CHECK(channel.stop(), "m_FMODChannel->stop()");
    }
}

void SoundChannelInstance::Update()
{
    AssertIsMainThread("void SoundChannelInstance::Update()");
    if (!m_FMODChannel)
        return;
    ChannelParameterBuffer& buffer = m_ParameterBuffer;
    // Retries a position that the channel was not ready for. The mark is cleared only on success,
    // so the request is tried again at each call until it is taken. Failures are expected here and
    // skip the check, which would otherwise see one every frame.
    if ((buffer.dirty & ChannelParameterBuffer::kPositionPCM) &&
        m_FMODChannel.setPosition(buffer.position_pcm, AudioKit::kTimeUnitPCM) ==
            AudioKit::kResultOK)
        buffer.dirty &= static_cast<std::uint16_t>(~ChannelParameterBuffer::kPositionPCM);
    if ((buffer.dirty & ChannelParameterBuffer::kPositionMS) &&
        m_FMODChannel.setPosition(buffer.position_ms, AudioKit::kTimeUnitMS) == AudioKit::kResultOK)
        buffer.dirty &= static_cast<std::uint16_t>(~ChannelParameterBuffer::kPositionMS);
}

AudioKit::Result SoundChannelInstance::FMODChannelCallback(AudioKit::Channel channel,
                                                           AudioKit::ChannelCallbackType type,
                                                           void*, void*)
{
    AssertIsMainThread(
        "static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, "
        "FMOD_CHANNEL_CALLBACKTYPE, void *, void *)");
    void* userData = nullptr;
    CHANNEL_CHECK(channel.getUserData(&userData), "channel->getUserData(&userData)");
    // Other callback types leave the voice alone; only the end of the channel destroys it.
    if (type != AudioKit::kChannelCallbackEnd)
        return AudioKit::kResultOK;
    SoundChannelInstance* voice = SoundUserDataGeneric::GetOwner<SoundChannelInstance>(userData);
    // With no owner in the user data there is nothing to destroy, and the end counts as handled.
    if (voice == nullptr)
        return AudioKit::kResultOK;
    // The user data points into the voice, so it is cleared while the voice still exists.
    // Otherwise the channel would keep a pointer to freed memory, and a later callback on it would
    // read that.
    CHANNEL_CHECK(channel.setUserData(nullptr), "channel->setUserData(NULL)");
    // The destructor tells the owner, leaves the lists and clears the weak cell, all inside this
    // callback. When Stop caused the end, its stop() call is still running at this point.
    Destroy(voice);
    return AudioKit::kResultOK;
}

#undef CHANNEL_CHECK
