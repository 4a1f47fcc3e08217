// Channels: creation on play, the parameters the mixer copies at each block,
// the end (in the mix, by stop(), or by the sound's release) and its
// delivery to the end callback outside the lock.
#include "Platform/AudioKit/Internal/KitState.h"

#include <cmath>

namespace AudioKit
{
namespace
{
// Frames of decoded sound a channel's window is sized from. CreateChannelLocked() allocates one
// frame more than this.
constexpr std::int64_t kChannelWindowFrames = 512;

void ChannelSetStreamLoop(ChannelRecord& channel)
{
    if (!channel.data || channel.data->storage != SoundStorage::kStream || !channel.sound)
        return;
    StreamState& stream = *channel.data->stream;
    // Taken while the caller already holds the kit lock. CreateChannelLocked() and
    // EndChannelLocked() nest the two in the same order; taking them the other way round could
    // deadlock.
    AutoLock lock(stream.lock);
    stream.loop = channel.loop;
    stream.loopStart = channel.sound->loopStart;
    stream.loopEnd = channel.sound->loopEnd;
}

// Asks for the stream to be read again from a frame. The channel must have streamed data, as the
// stream pointer is used unchecked. The request carries the current seekSerial, so a caller that
// moves the channel raises seekSerial first; otherwise the request would bear the previous seek's
// number.
void ChannelRestartStream(ChannelRecord& channel, std::int64_t position)
{
    StreamState& stream = *channel.data->stream;
    channel.streamSerial = channel.seekSerial;
    RequestStreamSeek(stream, position, channel.streamSerial);
    WakeStreamThread(*channel.system);
}

bool ChannelValueIsFinite(float value)
{
    return std::isfinite(value);
}
} // namespace

namespace
{
// A new channel joins the master group, the handle table and the system's
// channels; nothing changes when memory runs out.
Result ChannelJoinSystemLocked(SystemRecord& system, ChannelRecord& channel)
{
    // The steps that can fail come first. The ended list gets room for every channel the system
    // holds plus this one, because EndChannelLocked() appends to it and has no way to report a
    // failure. The group move is last in the chain, so a failed reserve leaves only spare capacity
    // behind.
    if (!system.channels.reserve(system.channels.size() + 1) || !system.ended.reserve(system.channels.size() + 1) ||
        !MoveChannelToGroup(channel, *system.master))
        return kResultMemory;
    channel.id = RegisterObject(ObjectKind::kChannel, &channel);
    // Id 0 means no handle was given. The group is by then the only thing joined, so it is the
    // only thing to undo.
    if (channel.id == 0)
    {
        system.master->channels.remove(&channel);
        channel.group = nullptr;
        return kResultMemory;
    }
    // Cannot run out of memory: the room was reserved above. The channel stays in this list after
    // it ends, until its delivery is finished, while liveChannels counts only those that have not
    // ended.
    system.channels.push_back(&channel);
    ++system.liveChannels;
    return kResultOK;
}
} // namespace

// Builds the channel record, joins it to the system and, for a stream, takes the stream over from
// its earlier channel. The caller holds the kit lock. On failure *created stays null and the
// sound's current channel plays on, since the takeover comes after the last step that can fail.
Result CreateChannelLocked(SystemRecord& system, SoundRecord& sound, bool paused, ChannelRecord** created)
{
    *created = nullptr;
    if (sound.openState == kOpenStateLoading)
        return kResultNotReady;
    // An error state without a stored code is reported as a format error, so the caller never
    // receives kResultOK together with a null channel.
    if (sound.openState == kOpenStateError)
        return sound.openError != kResultOK ? sound.openError : kResultFormat;
    if (!sound.data)
        return kResultInvalidParam; // a bank: its links play
    // An earlier channel of the same stream still counts here, because it is ended only after the
    // new one has joined.
    if (system.liveChannels >= system.maxChannels)
        return kResultChannelAlloc;
    SoundData& data = *sound.data;
    ChannelRecord* channel = KitNew<ChannelRecord>();
    if (!channel)
        return kResultMemory;
    channel->system = &system;
    channel->sound = &sound;
    channel->data = &data;
    // The channel holds its own reference to the data. The failure path below gives it back.
    RetainSoundData(&data);
    channel->frequency = static_cast<float>(data.rate);
    channel->mode = sound.mode;
    channel->loop = (sound.mode & kModeLoopNormal) != 0;
    channel->paused = paused;
    // Starts at 1 and rises with each setPosition(). A stream's first read request, at the end of
    // this function, carries this 1.
    channel->seekSerial = 1;
    channel->serial = ++system.channelSerial;
    Result result = kResultOK;
    // kSample data needs neither window nor decoder, a stream needs the window only, and
    // compressed data needs both.
    if (data.storage != SoundStorage::kSample)
    {
        // The size is in bytes: 513 frames of stereo floats take 513 x 2 x 4 = 4104.
        channel->voice.windowCapacity = kChannelWindowFrames + 1;
        if (!channel->voice.window.Allocate(static_cast<std::size_t>(channel->voice.windowCapacity) * data.channels *
                                                sizeof(float),
                                            kMemoryTypeDSPBuffer))
            result = kResultMemory;
        else if (data.storage == SoundStorage::kCompressed)
            result = CreateCompressedDecoder(data, system.maxInputChannels, &channel->voice.decoder);
    }
    if (result == kResultOK)
        result = ChannelJoinSystemLocked(system, *channel);
    if (result != kResultOK)
    {
        // The decoder may still be null here, when the window failed or the data needs none. A
        // failed join has already taken the channel out of the group, so nothing else points at
        // the record when it is deleted.
        KitDelete(channel->voice.decoder);
        ReleaseSoundData(channel->data);
        KitDelete(channel);
        return result;
    }
    if (data.storage == SoundStorage::kStream)
    {
        // One channel per stream: an earlier one ends (delivered by update()).
        if (sound.streamChannel)
            EndChannelLocked(system, *sound.streamChannel);
        // Set only after the earlier channel has ended: EndChannelLocked() clears streamChannel
        // and switches the stream inactive, which would undo these lines if it ran later. The loop
        // settings go in before the restart, so the first read already follows them.
        sound.streamChannel = channel;
        ChannelSetStreamLoop(*channel);
        {
            AutoLock streamLock(data.stream->lock);
            data.stream->active = true;
        }
        ChannelRestartStream(*channel, 0);
    }
    *created = channel;
    return kResultOK;
}

// The counterpart of CreateChannelLocked() for a unit, which has no sound and no data. Other
// methods recognise such a channel by its null data and use the system's rate for it. The caller
// holds the kit lock, and a failure leaves the unit's present channel playing.
Result CreateUnitChannelLocked(SystemRecord& system, UnitRecord& unit, bool paused, ChannelRecord** created)
{
    *created = nullptr;
    if (system.liveChannels >= system.maxChannels)
        return kResultChannelAlloc;
    ChannelRecord* channel = KitNew<ChannelRecord>();
    if (!channel)
        return kResultMemory;
    channel->system = &system;
    channel->unit = &unit;
    channel->frequency = static_cast<float>(system.rate);
    channel->paused = paused;
    channel->seekSerial = 1;
    channel->voice.appliedSeek = 1; // the set-position callback runs only for setPosition()
    channel->serial = ++system.channelSerial;
    const Result result = ChannelJoinSystemLocked(system, *channel);
    if (result != kResultOK)
    {
        KitDelete(channel);
        return result;
    }
    // One channel per unit: an earlier one ends (delivered by update()).
    if (unit.player)
        EndChannelLocked(system, *unit.player);
    // Follows the ending of the earlier channel, which clears unit.player when it finds itself
    // there.
    unit.player = channel;
    ++unit.resetSerial; // a unit starts a channel from its reset
    *created = channel;
    return kResultOK;
}

// Takes a channel out of play under the kit lock: out of its group, off the live count and onto
// the ended list. The handle stays valid and the record stays in system.channels until
// ChannelFinishDelivery(), so the end callback can still be called with it.
void EndChannelLocked(SystemRecord& system, ChannelRecord& channel)
{
    // A second call changes nothing. Without this test liveChannels would drop twice and the
    // channel would be queued twice.
    if (channel.state == ChannelState::kEnded)
        return;
    channel.state = ChannelState::kEnded;
    if (channel.group)
        channel.group->channels.remove(&channel);
    channel.group = nullptr;
    --system.liveChannels;
    system.ended.push_back(&channel); // reserved at creation
    // The unit, like the stream below, is let go only if this channel still owns it; a newer
    // channel's claim is left alone.
    if (channel.unit && channel.unit->player == &channel)
        channel.unit->player = nullptr;
    if (channel.sound && channel.sound->streamChannel == &channel)
    {
        channel.sound->streamChannel = nullptr;
        // A sound's streamChannel is set only for streamed data, so the stream pointer is there to
        // use.
        AutoLock streamLock(channel.data->stream->lock);
        channel.data->stream->active = false;
    }
}

namespace
{
// The delivery flag keeps a stop() made inside the channel's own end
// callback from running the callback twice.
struct ChannelDelivery
{
    // May be null while deliver is true: the channel then ends without a call but is still cleaned
    // up.
    ChannelCallback callback = nullptr;
    bool deliver = false;
};

// Claims the delivery for one caller. The first call ends the channel if it still plays, marks it
// and copies the callback; any later call for the same channel gets deliver = false. As the
// callback is copied under the lock, a setCallback() made after this point does not affect the
// delivery.
ChannelDelivery ChannelBeginDelivery(std::uint64_t channelId)
{
    ChannelDelivery delivery;
    AutoLock lock(KitLock());
    ChannelRecord* channel = ResolveChannel(channelId);
    if (!channel || channel->delivering)
        return delivery;
    EndChannelLocked(*channel->system, *channel);
    channel->delivering = true;
    delivery.callback = channel->callback;
    delivery.deliver = true;
    return delivery;
}

// Removes the handle and both list entries, then retires the record. It must follow the callback,
// which may still use the handle.
void ChannelFinishDelivery(std::uint64_t channelId)
{
    AutoLock lock(KitLock());
    // Looked up afresh, because the lock was not held during the callback and an earlier pointer
    // may no longer hold.
    ChannelRecord* channel = ResolveChannel(channelId);
    if (!channel)
        return;
    SystemRecord& system = *channel->system;
    UnregisterObject(channelId);
    system.channels.remove(channel);
    system.ended.remove(channel);
    channel->sound = nullptr;
    RetireRecord(system, ObjectKind::kChannel, channel);
}
} // namespace

// Must be called without the kit lock. Begin and finish each take it for themselves, and the
// callback runs between them with it free, so it may call the kit.
void StopChannelAndDeliver(std::uint64_t channelId)
{
    const ChannelDelivery delivery = ChannelBeginDelivery(channelId);
    if (!delivery.deliver)
        return;
    if (delivery.callback)
        delivery.callback(Channel(channelId), kChannelCallbackEnd, nullptr, nullptr);
    ChannelFinishDelivery(channelId);
}

// ---------------------------------------------------------------------------
// The public calls.

#define KIT_CHANNEL_BEGIN(operation, ...)                                     \
    KIT_CALL("Channel::" operation, m_Id __VA_OPT__(, ) __VA_ARGS__);         \
    AutoLock lock(KitLock());                                                 \
    ChannelRecord* channel = ResolveChannel(m_Id);                            \
    if (!channel)                                                             \
    return kitCall.Finish(kResultInvalidHandle)

// Refuses a null output pointer. It needs the kitCall that KIT_CHANNEL_BEGIN declares, so it comes
// after it, and an invalid handle is therefore reported before a null pointer. The caller's
// semicolon completes the return.
#define KIT_CHANNEL_OUT(pointer)                                              \
    if (!(pointer))                                                           \
    return kitCall.Finish(kResultInvalidParam)

Result Channel::stop() const
{
    {
        // Checks the handle and records the call. The braces release the lock before the delivery
        // below. Inside the channel's own end callback the handle is still valid, so stop()
        // returns kResultOK and delivers nothing.
        KIT_CHANNEL_BEGIN("stop");
    }
    StopChannelAndDeliver(m_Id);
    // The call scope above ended before the callback ran; the journal keeps
    // the call where it was made.
    return kResultOK;
}

Result Channel::setPaused(bool paused) const
{
    KIT_CHANNEL_BEGIN("setPaused", paused);
    channel->paused = paused;
    return kitCall.Finish(kResultOK);
}

Result Channel::getPaused(bool* paused) const
{
    KIT_CHANNEL_BEGIN("getPaused");
    KIT_CHANNEL_OUT(paused);
    *paused = channel->paused;
    return kitCall.Finish(kResultOK);
}

Result Channel::setVolume(float volume) const
{
    KIT_CHANNEL_BEGIN("setVolume", volume);
    // Tested before the clamp, since NaN fails every comparison and would be stored. Negative
    // volumes become 0; there is no upper limit, so 2.0 is kept as it is.
    if (!ChannelValueIsFinite(volume))
        return kitCall.Finish(kResultInvalidParam);
    channel->volume = volume < 0.0f ? 0.0f : volume;
    return kitCall.Finish(kResultOK);
}

Result Channel::getVolume(float* volume) const
{
    KIT_CHANNEL_BEGIN("getVolume");
    KIT_CHANNEL_OUT(volume);
    *volume = channel->volume;
    return kitCall.Finish(kResultOK);
}

Result Channel::setFrequency(float frequency) const
{
    KIT_CHANNEL_BEGIN("setFrequency", frequency);
    // A negative frequency is accepted only for kSample data; streams, compressed data and units'
    // channels refuse it. Zero passes for all of them.
    if (!ChannelValueIsFinite(frequency) ||
        (frequency < 0.0f && (!channel->data || channel->data->storage != SoundStorage::kSample)))
        return kitCall.Finish(kResultInvalidParam);
    channel->frequency = frequency;
    return kitCall.Finish(kResultOK);
}

Result Channel::getFrequency(float* frequency) const
{
    KIT_CHANNEL_BEGIN("getFrequency");
    KIT_CHANNEL_OUT(frequency);
    *frequency = channel->frequency;
    return kitCall.Finish(kResultOK);
}

Result Channel::setPan(float pan) const
{
    KIT_CHANNEL_BEGIN("setPan", pan);
    if (!ChannelValueIsFinite(pan))
        return kitCall.Finish(kResultInvalidParam);
    // Out-of-range values are clamped, not refused: 1.5 is stored as 1.
    channel->pan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
    return kitCall.Finish(kResultOK);
}

Result Channel::getPan(float* pan) const
{
    KIT_CHANNEL_BEGIN("getPan");
    KIT_CHANNEL_OUT(pan);
    *pan = channel->pan;
    return kitCall.Finish(kResultOK);
}

Result Channel::setDelay(DelayType type, unsigned clockHigh, unsigned clockLow) const
{
    KIT_CHANNEL_BEGIN("setDelay", static_cast<int>(type), clockHigh, clockLow);
    // Also keeps the index below within the delays array.
    if (type < kDelayDSPClockStart || type > kDelayDSPClockPause)
        return kitCall.Finish(kResultInvalidParam);
    // Widened before the shift, which would otherwise push the high half out of 32 bits. High 1
    // and low 5 give 4294967301.
    channel->delays[type] = static_cast<std::uint64_t>(clockHigh) << 32 | clockLow;
    // Counted on each call, so setting the same pause clock again still shows as a new request.
    if (type == kDelayDSPClockPause)
        ++channel->pauseDelaySerial;
    return kitCall.Finish(kResultOK);
}

Result Channel::getDelay(DelayType type, unsigned* clockHigh, unsigned* clockLow) const
{
    KIT_CHANNEL_BEGIN("getDelay", static_cast<int>(type));
    if (type < kDelayDSPClockStart || type > kDelayDSPClockPause || !clockHigh || !clockLow)
        return kitCall.Finish(kResultInvalidParam);
    *clockHigh = static_cast<unsigned>(channel->delays[type] >> 32);
    *clockLow = static_cast<unsigned>(channel->delays[type]);
    return kitCall.Finish(kResultOK);
}

Result Channel::setMute(bool mute) const
{
    KIT_CHANNEL_BEGIN("setMute", mute);
    channel->mute = mute;
    return kitCall.Finish(kResultOK);
}

Result Channel::getMute(bool* mute) const
{
    KIT_CHANNEL_BEGIN("getMute");
    KIT_CHANNEL_OUT(mute);
    *mute = channel->mute;
    return kitCall.Finish(kResultOK);
}

Result Channel::setPriority(int priority) const
{
    KIT_CHANNEL_BEGIN("setPriority", priority);
    // Both ends are allowed. Unlike volume and pan, a value outside is refused and the old
    // priority stays.
    if (priority < 0 || priority > 256)
        return kitCall.Finish(kResultInvalidParam);
    channel->priority = priority;
    return kitCall.Finish(kResultOK);
}

Result Channel::getPriority(int* priority) const
{
    KIT_CHANNEL_BEGIN("getPriority");
    KIT_CHANNEL_OUT(priority);
    *priority = channel->priority;
    return kitCall.Finish(kResultOK);
}

Result Channel::setPosition(unsigned position, TimeUnit unit) const
{
    KIT_CHANNEL_BEGIN("setPosition", position, static_cast<unsigned>(unit));
    if (!channel->data)
    {
        // A unit's channel: mixer frames, without an end.
        if (unit != kTimeUnitPCM && unit != kTimeUnitMS)
            return kitCall.Finish(kResultInvalidParam);
        // Multiplied in 64 bits before dividing: 100000 ms at 48000 Hz passes through 4800000000,
        // too large for 32 bits, to reach frame 4800000.
        channel->position = unit == kTimeUnitPCM ? static_cast<std::int64_t>(position)
                                                 : static_cast<std::int64_t>(position) * channel->system->rate / 1000;
        ++channel->seekSerial;
        return kitCall.Finish(kResultOK);
    }
    const SoundData& data = *channel->data;
    std::int64_t frame;
    if (unit == kTimeUnitPCM)
        frame = position;
    else if (unit == kTimeUnitMS)
        frame = static_cast<std::int64_t>(position) * data.rate / 1000;
    else
        return kitCall.Finish(kResultInvalidParam);
    // The last position allowed is frames - 1; the end itself is refused, and data with no frames
    // refuses every position.
    if (frame >= data.frames)
        return kitCall.Finish(kResultInvalidParam);
    channel->position = frame;
    // Raised before the stream restarts, because ChannelRestartStream() copies it into the
    // request.
    ++channel->seekSerial;
    // An ended channel must not move the stream, which may already belong to a newer channel of
    // the same sound.
    if (data.storage == SoundStorage::kStream && channel->state == ChannelState::kPlaying)
        ChannelRestartStream(*channel, frame);
    return kitCall.Finish(kResultOK);
}

Result Channel::getPosition(unsigned* position, TimeUnit unit) const
{
    KIT_CHANNEL_BEGIN("getPosition", static_cast<unsigned>(unit));
    KIT_CHANNEL_OUT(position);
    // Milliseconds round down here and in setPosition(), so a value may come back smaller: 1 ms at
    // 44100 Hz is set as frame 44, which reads back as 0 ms. An unknown unit leaves *position
    // untouched.
    if (unit == kTimeUnitPCM)
        *position = static_cast<unsigned>(channel->position);
    else if (unit == kTimeUnitMS)
        *position = static_cast<unsigned>(channel->position * 1000 /
                                          (channel->data ? channel->data->rate : channel->system->rate));
    else
        return kitCall.Finish(kResultInvalidParam);
    return kitCall.Finish(kResultOK);
}

Result Channel::setReverbProperties(const ReverbChannelProperties* properties) const
{
    KIT_CHANNEL_BEGIN("setReverbProperties", properties ? properties->direct : 0, properties ? properties->room : 0);
    KIT_CHANNEL_OUT(properties);
    channel->reverb = *properties;
    return kitCall.Finish(kResultOK);
}

Result Channel::getReverbProperties(ReverbChannelProperties* properties) const
{
    KIT_CHANNEL_BEGIN("getReverbProperties");
    KIT_CHANNEL_OUT(properties);
    *properties = channel->reverb;
    return kitCall.Finish(kResultOK);
}

Result Channel::setChannelGroup(ChannelGroup group) const
{
    KIT_CHANNEL_BEGIN("setChannelGroup", static_cast<double>(group.GetId()));
    GroupRecord* target = ResolveGroup(group.GetId());
    if (!target)
        return kitCall.Finish(kResultInvalidHandle);
    // A group takes channels of its own system only.
    if (target->system != channel->system)
        return kitCall.Finish(kResultInvalidParam);
    if (channel->state != ChannelState::kPlaying)
        return kitCall.Finish(kResultOK); // an ended channel leaves no trace in a group
    return kitCall.Finish(MoveChannelToGroup(*channel, *target) ? kResultOK : kResultMemory);
}

Result Channel::getChannelGroup(ChannelGroup* group) const
{
    KIT_CHANNEL_BEGIN("getChannelGroup");
    KIT_CHANNEL_OUT(group);
    *group = ChannelGroup(channel->group ? channel->group->id : 0);
    return kitCall.Finish(kResultOK);
}

Result Channel::setCallback(ChannelCallback callback) const
{
    KIT_CHANNEL_BEGIN("setCallback");
    // Null is allowed and means the end passes without a call.
    channel->callback = callback;
    return kitCall.Finish(kResultOK);
}

Result Channel::set3DAttributes(const Vector* position, const Vector* velocity) const
{
    KIT_CHANNEL_BEGIN("set3DAttributes", position ? position->x : 0.0f, position ? position->y : 0.0f,
                      position ? position->z : 0.0f, velocity ? velocity->x : 0.0f, velocity ? velocity->y : 0.0f,
                      velocity ? velocity->z : 0.0f);
    // A null pointer leaves that value as it was, so position and velocity can be set separately.
    if (position)
        channel->position3D = *position;
    if (velocity)
        channel->velocity3D = *velocity;
    return kitCall.Finish(kResultOK);
}

Result Channel::get3DAttributes(Vector* position, Vector* velocity) const
{
    KIT_CHANNEL_BEGIN("get3DAttributes");
    if (position)
        *position = channel->position3D;
    if (velocity)
        *velocity = channel->velocity3D;
    return kitCall.Finish(kResultOK);
}

Result Channel::set3DMinMaxDistance(float minDistance, float maxDistance) const
{
    KIT_CHANNEL_BEGIN("set3DMinMaxDistance", minDistance, maxDistance);
    // Equal distances are allowed. With the built-in rolloff at scale 1, a minimum of 1 and a
    // maximum of 10, a source at 4 gets 1 / (1 + 3) = 0.25, and from 10 on it stays at 0.1.
    if (!ChannelValueIsFinite(minDistance) || !ChannelValueIsFinite(maxDistance) || minDistance < 0.0f ||
        maxDistance < minDistance)
        return kitCall.Finish(kResultInvalidParam);
    channel->minDistance = minDistance;
    channel->maxDistance = maxDistance;
    return kitCall.Finish(kResultOK);
}

Result Channel::get3DMinMaxDistance(float* minDistance, float* maxDistance) const
{
    KIT_CHANNEL_BEGIN("get3DMinMaxDistance");
    // One test covers both pointers, so neither value is written unless both can be.
    KIT_CHANNEL_OUT(minDistance && maxDistance);
    *minDistance = channel->minDistance;
    *maxDistance = channel->maxDistance;
    return kitCall.Finish(kResultOK);
}

// Writes a whole setter. The limits are inclusive and a value outside is refused, not clamped. NaN
// needs the separate finite test because it passes both comparisons.
#define KIT_CHANNEL_RANGE_SETTER(Name, Field, Low, High)                      \
    Result Channel::Name(float value) const                                         \
    {                                                                         \
        KIT_CHANNEL_BEGIN(#Name, value);                                      \
        if (!ChannelValueIsFinite(value) || value < (Low) || value > (High))  \
            return kitCall.Finish(kResultInvalidParam);                       \
        channel->Field = value;                                               \
        return kitCall.Finish(kResultOK);                                     \
    }

// Writes the matching getter; the stringized name also labels the call in the journal.
#define KIT_CHANNEL_FLOAT_GETTER(Name, Field)                                 \
    Result Channel::Name(float* value) const                                        \
    {                                                                         \
        KIT_CHANNEL_BEGIN(#Name);                                             \
        KIT_CHANNEL_OUT(value);                                               \
        *value = channel->Field;                                              \
        return kitCall.Finish(kResultOK);                                     \
    }

KIT_CHANNEL_RANGE_SETTER(set3DSpread, spread, 0.0f, 360.0f)
KIT_CHANNEL_RANGE_SETTER(set3DPanLevel, panLevel, 0.0f, 1.0f)
KIT_CHANNEL_RANGE_SETTER(set3DDopplerLevel, dopplerLevel, 0.0f, 5.0f)
KIT_CHANNEL_FLOAT_GETTER(get3DSpread, spread)
KIT_CHANNEL_FLOAT_GETTER(get3DPanLevel, panLevel)
KIT_CHANNEL_FLOAT_GETTER(get3DDopplerLevel, dopplerLevel)

Result Channel::isPlaying(bool* playing) const
{
    // A paused channel still counts as playing, since setPaused() does not touch the state. Inside
    // the end callback the answer is already false.
    KIT_CHANNEL_BEGIN("isPlaying");
    KIT_CHANNEL_OUT(playing);
    *playing = channel->state == ChannelState::kPlaying;
    return kitCall.Finish(kResultOK);
}

Result Channel::setMode(Mode mode) const
{
    KIT_CHANNEL_BEGIN("setMode", mode);
    if ((mode & kModeLoopNormal) && (mode & kModeLoopOff))
        return kitCall.Finish(kResultInvalidParam);
    constexpr Mode kLoopBits = kModeLoopNormal | kModeLoopOff;
    // Loop bits and the remaining bits are replaced as two separate groups, each only if the
    // caller passes a bit from it. Passing kModeLoopNormal alone keeps kMode3D, passing kMode3D
    // alone keeps the looping, and 0 changes nothing.
    if (mode & kLoopBits)
    {
        channel->loop = (mode & kModeLoopNormal) != 0;
        channel->mode = (channel->mode & ~kLoopBits) | (mode & kLoopBits);
        // Passes the new switch on to the stream, which reads its own copy and not channel->loop.
        ChannelSetStreamLoop(*channel);
    }
    // Replaces all the non-loop bits at once, so a flag such as kMode3D is cleared when other
    // non-loop bits are passed without it.
    if (mode & ~kLoopBits)
        channel->mode = (channel->mode & kLoopBits) | (mode & ~kLoopBits);
    return kitCall.Finish(kResultOK);
}

Result Channel::getMode(Mode* mode) const
{
    KIT_CHANNEL_BEGIN("getMode");
    KIT_CHANNEL_OUT(mode);
    *mode = channel->mode;
    return kitCall.Finish(kResultOK);
}

Result Channel::setUserData(void* userData) const
{
    KIT_CHANNEL_BEGIN("setUserData");
    channel->userData = userData;
    return kitCall.Finish(kResultOK);
}

Result Channel::getUserData(void** userData) const
{
    KIT_CHANNEL_BEGIN("getUserData");
    KIT_CHANNEL_OUT(userData);
    *userData = channel->userData;
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
