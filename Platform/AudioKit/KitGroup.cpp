// Channel groups and the unit graph they stand on: each group is a head unit
// over the units addDSP gave and a mix unit; a child group's head feeds its
// parent's mix unit, and the master head feeds the sound card. A group's
// wave data and spectrum read the history of its head's output. All under
// the kit lock (a spectrum is worked out after it).
#include "Platform/AudioKit/Internal/KitState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace AudioKit
{
// Looks only at the direct outputs of the group's head and returns the owner of the first mix unit
// among them. A head that feeds just the sound card or a caller's unit has no parent, which gives
// null.
GroupRecord* ParentGroupOf(const GroupRecord& group)
{
    for (const ConnectionRecord* output : group.head.outputs)
        if (output->output->kind == UnitKind::kGroupMix)
            return output->output->group;
    return nullptr;
}

// Makes the whole group or nothing: a failure at any step takes back the links, ids and memory and
// returns null.
GroupRecord* CreateGroupRecord(SystemRecord& system, const char* name)
{
    GroupRecord* group = KitNew<GroupRecord>();
    if (!group)
        return nullptr;
    group->system = &system;
    group->name = KitCopyText(name);
    // While the system has no master group, the new group's head feeds the sound card directly;
    // later groups start out under the master's mix.
    UnitRecord& feeds = system.master ? system.master->mix : system.soundCard;
    // ConnectUnits takes the receiving unit first, so the signal runs from mix to head to `feeds`.
    // Joining the system's list comes last in the chain, so a failure anywhere in it leaves no
    // list entry to undo.
    bool made = group->name && RegisterUnit(system, group->head, UnitKind::kGroupHead, group) &&
                RegisterUnit(system, group->mix, UnitKind::kGroupMix, group) &&
                ConnectUnits(group->head, group->mix) && ConnectUnits(feeds, group->head) &&
                system.groups.push_back(group);
    if (made)
    {
        // An id of 0 means the registration failed. By then the group is in the list and has to
        // come out before the record is freed.
        group->id = RegisterObject(ObjectKind::kGroup, group);
        made = group->id != 0;
        if (!made)
            system.groups.remove(group);
    }
    if (!made)
    {
        // Both units are undone whichever step failed, so either may have no links yet.
        for (UnitRecord* unit : {&group->head, &group->mix})
        {
            DisconnectUnitInputs(*unit);
            DisconnectUnitOutputs(*unit);
            UnregisterObject(unit->id);
        }
        KitFree(group->name, kMemoryTypeNormal);
        KitDelete(group);
        return nullptr;
    }
    return group;
}

// Joins the new list before leaving the old one, so when memory runs out the channel is still in
// its old group and false is returned.
bool MoveChannelToGroup(ChannelRecord& channel, GroupRecord& group)
{
    // Without this test a move to the same group would push a second entry for the channel.
    if (channel.group == &group)
        return true;
    if (!group.channels.push_back(&channel))
        return false;
    if (channel.group)
        channel.group->channels.remove(&channel);
    channel.group = &group;
    return true;
}

// Must not be given the master group. MoveChannelToGroup returns true at once for a channel
// already in its target, so the loop below would never empty the master's own list.
void ReleaseGroupRecord(SystemRecord& system, GroupRecord& group)
{
    GroupRecord& master = *system.master;
    // Each pass takes entry 0 out, either through the move or by erasing it, so the loop ends.
    while (!group.channels.empty())
    {
        ChannelRecord* channel = group.channels[0];
        if (!MoveChannelToGroup(*channel, master))
        {
            group.channels.erase_at(0); // no memory: the channel leaves the mix
            channel->group = nullptr;
        }
    }
    // Child groups go to the master group with their subtrees (without
    // memory for the new link a child is left out of the mix).
    for (std::size_t i = 0; i < group.mix.inputs.size();)
    {
        // Deleting a link takes it out of this list, so `i` advances only past inputs that stay,
        // such as the caller's units.
        ConnectionRecord* input = group.mix.inputs[i];
        UnitRecord& child = *input->input;
        if (child.kind == UnitKind::kGroupHead)
        {
            // `child` was taken from the link beforehand, because `input` may not be used once the
            // link is deleted.
            DeleteConnection(*input);
            ConnectUnits(master.mix, child);
        }
        else
        {
            ++i;
        }
    }
    // The units of its chain stay, cut loose.
    for (UnitRecord* unit : {&group.head, &group.mix})
    {
        DisconnectUnitInputs(*unit);
        DisconnectUnitOutputs(*unit);
        UnregisterObject(unit->id);
    }
    // With the id gone, handles to the group no longer resolve. The record itself goes to
    // RetireRecord instead of being deleted here.
    UnregisterObject(group.id);
    system.groups.remove(&group);
    RetireRecord(system, ObjectKind::kGroup, &group);
}

namespace
{
// Refuses NaN and the infinities as well as negative values; zero is allowed.
bool GroupValueIsValid(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// Only the upper end is limited, 1500 becoming 1000, because GroupValueIsValid has already refused
// negatives and NaN.
float GroupClampVolume(float volume)
{
    return volume > 1000.0f ? 1000.0f : volume;
}
} // namespace

Result ChannelGroup::release() const
{
    KIT_CALL("ChannelGroup::release", m_Id);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    // The master takes over the channels and child groups of released groups, so it cannot be
    // released this way.
    if (group == group->system->master)
        return kitCall.Finish(kResultInvalidParam);
    ReleaseGroupRecord(*group->system, *group);
    return kitCall.Finish(kResultOK);
}

// Transform runs only on a value that passed the check. It is pasted in front of "(value)", so a
// function name or a cast both work. A refused value leaves the field as it was.
#define KIT_GROUP_SETTER(Name, Field, Transform)                              \
    Result ChannelGroup::Name(float value) const                                    \
    {                                                                         \
        KIT_CALL("ChannelGroup::" #Name, m_Id, value);                        \
        AutoLock lock(KitLock());                                             \
        GroupRecord* group = ResolveGroup(m_Id);                              \
        if (!group)                                                           \
            return kitCall.Finish(kResultInvalidHandle);                      \
        if (!GroupValueIsValid(value))                                        \
            return kitCall.Finish(kResultInvalidParam);                       \
        group->Field = Transform(value);                                      \
        return kitCall.Finish(kResultOK);                                     \
    }

// The handle is checked before the pointer, so a dead group is reported as kResultInvalidHandle
// even when `value` is null.
#define KIT_GROUP_GETTER(Name, Type, Field)                                   \
    Result ChannelGroup::Name(Type* value) const                                    \
    {                                                                         \
        KIT_CALL("ChannelGroup::" #Name, m_Id);                               \
        AutoLock lock(KitLock());                                             \
        GroupRecord* group = ResolveGroup(m_Id);                              \
        if (!group)                                                           \
            return kitCall.Finish(kResultInvalidHandle);                      \
        if (!value)                                                           \
            return kitCall.Finish(kResultInvalidParam);                       \
        *value = group->Field;                                                \
        return kitCall.Finish(kResultOK);                                     \
    }

// The volumes are capped at 1000. The pitch's static_cast<float> changes nothing, so any finite
// pitch from 0 up is stored.
KIT_GROUP_SETTER(setVolume, volume, GroupClampVolume)
KIT_GROUP_SETTER(setMixerVolume, mixerVolume, GroupClampVolume)
KIT_GROUP_SETTER(setPitch, pitch, static_cast<float>)
KIT_GROUP_GETTER(getVolume, float, volume)
KIT_GROUP_GETTER(getMixerVolume, float, mixerVolume)
KIT_GROUP_GETTER(getPitch, float, pitch)
KIT_GROUP_GETTER(getMute, bool, mute)

Result ChannelGroup::setMute(bool mute) const
{
    KIT_CALL("ChannelGroup::setMute", m_Id, mute);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    // The flag is kept apart from the volume, so unmuting leaves the volume that was set before.
    group->mute = mute;
    return kitCall.Finish(kResultOK);
}

// Moves `child` with its whole subtree under this group. The new link is made before the old ones
// go, so a failure for lack of memory leaves the child where it was.
Result ChannelGroup::addGroup(ChannelGroup child) const
{
    KIT_CALL("ChannelGroup::addGroup", m_Id, static_cast<double>(child.GetId()));
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    GroupRecord* added = ResolveGroup(child.GetId());
    if (!group || !added)
        return kitCall.Finish(kResultInvalidHandle);
    // Refuses the group itself, a group of another system, and the master, which must stay at the
    // root.
    if (added == group || added->system != group->system || added == group->system->master)
        return kitCall.Finish(kResultInvalidParam);
    // A group never goes under anything it feeds: its own subtree, or a
    // group its output reaches through the caller's units.
    if (UnitFeeds(*group->system, group->mix, added->head))
        return kitCall.Finish(kResultInvalidParam);
    // Already a direct child: a second link would feed it into the mix twice.
    if (ParentGroupOf(*added) == group)
        return kitCall.Finish(kResultOK);
    ConnectionRecord* link = ConnectUnits(group->mix, added->head);
    if (!link)
        return kitCall.Finish(kResultMemory);
    // Drops each output of the child's head except the new link, those to a caller's units
    // included. If `link` stands at index 0 the victim is index 1, otherwise index 0; outputs
    // [old, link] lose index 0 and the loop ends.
    while (added->head.outputs.size() > 1)
        DeleteConnection(*added->head.outputs[added->head.outputs[0] == link ? 1 : 0]);
    return kitCall.Finish(kResultOK);
}

Result ChannelGroup::getParentGroup(ChannelGroup* parent) const
{
    KIT_CALL("ChannelGroup::getParentGroup", m_Id);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    if (!parent)
        return kitCall.Finish(kResultInvalidParam);
    // Having no parent is not an error: the call returns OK with a handle of id 0.
    GroupRecord* found = ParentGroupOf(*group);
    *parent = ChannelGroup(found ? found->id : 0);
    return kitCall.Finish(kResultOK);
}

Result ChannelGroup::getNumGroups(int* count) const
{
    KIT_CALL("ChannelGroup::getNumGroups", m_Id);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    if (!count)
        return kitCall.Finish(kResultInvalidParam);
    *count = 0;
    // The mix may also be fed by other units, so only group heads count. Groups further down are
    // not included.
    for (const ConnectionRecord* input : group->mix.inputs)
        *count += input->input->kind == UnitKind::kGroupHead ? 1 : 0;
    return kitCall.Finish(kResultOK);
}

// Numbers the child groups in the order of the mix's inputs, skipping other units just as
// getNumGroups does, so 0 to count - 1 are the valid indexes.
Result ChannelGroup::getGroup(int index, ChannelGroup* child) const
{
    KIT_CALL("ChannelGroup::getGroup", m_Id, index);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    if (!child)
        return kitCall.Finish(kResultInvalidParam);
    int seen = 0;
    for (const ConnectionRecord* input : group->mix.inputs)
    {
        if (input->input->kind != UnitKind::kGroupHead)
            continue;
        // `seen` advances only on group heads: with inputs [unit, head A, head B], index 1 gives
        // B. A negative index never matches and ends as kResultInvalidParam.
        if (seen++ == index)
        {
            *child = ChannelGroup(input->input->group->id);
            return kitCall.Finish(kResultOK);
        }
    }
    return kitCall.Finish(kResultInvalidParam);
}

// Counts the channels placed directly in this group, not those of its child groups.
Result ChannelGroup::getNumChannels(int* count) const
{
    KIT_CALL("ChannelGroup::getNumChannels", m_Id);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    if (!count)
        return kitCall.Finish(kResultInvalidParam);
    *count = static_cast<int>(group->channels.size());
    return kitCall.Finish(kResultOK);
}

Result ChannelGroup::getChannel(int index, Channel* channel) const
{
    KIT_CALL("ChannelGroup::getChannel", m_Id, index);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (!channel || index < 0 || static_cast<std::size_t>(index) >= group->channels.size())
        return kitCall.Finish(kResultInvalidParam);
    *channel = Channel(group->channels[static_cast<std::size_t>(index)]->id);
    return kitCall.Finish(kResultOK);
}

Result ChannelGroup::getName(char* name, int length) const
{
    KIT_CALL("ChannelGroup::getName", m_Id, length);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    if (!name || length < 1)
        return kitCall.Finish(kResultInvalidParam);
    // strncpy writes no terminator when the name fills the space, so the last byte is set below.
    // "Music" with length 4 comes back as "Mus", and the cut is not reported.
    std::strncpy(name, group->name, static_cast<std::size_t>(length) - 1);
    name[length - 1] = 0;
    return kitCall.Finish(kResultOK);
}

Result ChannelGroup::getDSPHead(DSP* head) const
{
    KIT_CALL("ChannelGroup::getDSPHead", m_Id);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    if (!head)
        return kitCall.Finish(kResultInvalidParam);
    *head = DSP(group->head.id);
    return kitCall.Finish(kResultOK);
}

// Puts the unit directly under the head, above the units added earlier. After adding A and then B,
// the signal runs mix, A, B, head.
Result ChannelGroup::addDSP(DSP dsp, DSPConnection* connection) const
{
    KIT_CALL("ChannelGroup::addDSP", m_Id, static_cast<double>(dsp.GetId()));
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    // Cleared before the unit is checked, so a failure from here on hands back an empty
    // connection.
    if (connection)
        *connection = DSPConnection();
    UnitRecord* unit = ResolveUnit(dsp.GetId());
    if (!unit || unit->releasing)
        return kitCall.Finish(kResultInvalidHandle);
    // The sound card and the groups' own heads and mixes hold the graph together and cannot be
    // inserted as effects.
    if (unit->system != group->system || unit->kind == UnitKind::kSoundCard ||
        unit->kind == UnitKind::kGroupHead || unit->kind == UnitKind::kGroupMix)
        return kitCall.Finish(kResultInvalidParam);
    // A unit in use elsewhere is taken out first. This has to precede the look at the head's
    // inputs: if the unit were already at the top, it would otherwise be linked to itself.
    if ((!unit->inputs.empty() || !unit->outputs.empty()) && !RemoveUnitLocked(*unit))
        return kitCall.Finish(kResultMemory);
    UnitRecord& head = group->head;
    ConnectionRecord* upper = nullptr;
    // A head with nothing under it has no link to split, so one connection is enough.
    if (head.inputs.empty())
    {
        upper = ConnectUnits(head, *unit);
        if (!upper)
            return kitCall.Finish(kResultMemory);
    }
    else
    {
        // The head's first input is the top of its chain: the unit goes
        // between them, taking that link's place and mix. Both new links are
        // made first, so running out of memory changes nothing.
        ConnectionRecord& top = *head.inputs[0];
        // Position 0 makes the unit the head's new first input, which the next addDSP takes as the
        // top. `top` refers to the connection and not to its slot, so it stays valid when the list
        // shifts.
        upper = ConnectUnits(head, *unit, top.mix, 0);
        if (!upper)
            return kitCall.Finish(kResultMemory);
        if (!ConnectUnits(*unit, *top.input))
        {
            // Takes back the first link, leaving the old top as the head's input.
            DeleteConnection(*upper);
            return kitCall.Finish(kResultMemory);
        }
        // Until this link goes, the old top reaches the head both directly and through the unit.
        DeleteConnection(top);
    }
    // The caller gets the link from the unit to the head, not the one from the old top to the
    // unit.
    if (connection)
        *connection = DSPConnection(upper->id);
    return kitCall.Finish(kResultOK);
}

namespace
{
// The group's output history, made on first ask (silent until blocks fill it).
WaveHistory* GroupWaveHistory(GroupRecord& group)
{
    if (group.wave)
        return group.wave;
    WaveHistory* wave = KitNew<WaveHistory>();
    if (!wave)
        return nullptr;
    wave->channels = group.system->outputChannels;
    // The samples are interleaved, so two channels need two floats for each frame.
    const std::size_t floats = static_cast<std::size_t>(kWaveHistoryFrames) * static_cast<std::size_t>(wave->channels);
    if (!wave->samples.Allocate(floats * sizeof(float), kMemoryTypeDSPBuffer))
    {
        KitDelete(wave);
        return nullptr;
    }
    std::fill(wave->samples.As<float>(), wave->samples.As<float>() + floats, 0.0f);
    // Attached only when complete, so a failed allocation leaves group.wave null and the next ask
    // tries again.
    group.wave = wave;
    return wave;
}

// The latest `count` samples of one channel, oldest first.
void GroupCopyHistory(const WaveHistory& wave, int count, int channel, float* out)
{
    const float* samples = wave.samples.As<float>();
    // The history is a ring, and the copy ends on the frame before wave.at. Adding the ring's
    // length keeps the remainder from going negative, provided `count` is no longer than the ring.
    // In a ring of 8 with at = 2 and count = 5, it starts at 5 and reads 5, 6, 7, 0, 1.
    std::int64_t frame = (wave.at - count + kWaveHistoryFrames) % kWaveHistoryFrames;
    for (int i = 0; i < count; ++i)
    {
        out[i] = samples[frame * wave.channels + channel];
        if (++frame == kWaveHistoryFrames)
            frame = 0;
    }
}

bool GroupIsPowerOfTwo(int value)
{
    // A power of two has a single bit set, which value - 1 clears: 64 & 63 is 0, while 96 & 95 is
    // 64. Zero would pass the bit test, hence the first condition.
    return value > 0 && (value & (value - 1)) == 0;
}
} // namespace

Result ChannelGroup::getWaveData(float* data, int count, int channelOffset) const
{
    KIT_CALL("ChannelGroup::getWaveData", m_Id, count, channelOffset);
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    if (!group)
        return kitCall.Finish(kResultInvalidHandle);
    // GroupCopyHistory checks nothing itself: a count above the ring's length or a channel out of
    // range would read outside the samples.
    if (!data || count < 1 || count > kWaveHistoryFrames || channelOffset < 0 ||
        channelOffset >= group->system->outputChannels)
        return kitCall.Finish(kResultInvalidParam);
    const WaveHistory* wave = GroupWaveHistory(*group);
    if (!wave)
        return kitCall.Finish(kResultMemory);
    GroupCopyHistory(*wave, count, channelOffset, data);
    return kitCall.Finish(kResultOK);
}

// Gives `count` magnitudes from the latest 2 x count samples of one channel, so 1024 values take a
// transform over 2048 samples.
Result ChannelGroup::getSpectrum(float* spectrum, int count, int channelOffset, DSPFFTWindow window) const
{
    KIT_CALL("ChannelGroup::getSpectrum", m_Id, count, channelOffset, static_cast<int>(window));
    // The samples (2 x count); the transform keeps its own work space.
    KitArray<float> work(kMemoryTypeDSPBuffer);
    {
        // The lock covers only finding the group and copying its samples. What follows touches
        // just `work`, the caller's array and this thread's tables.
        AutoLock lock(KitLock());
        GroupRecord* group = ResolveGroup(m_Id);
        if (!group)
            return kitCall.Finish(kResultInvalidHandle);
        // The radix-2 transform needs a power of two. At the limit of 8192 the copy takes 16384
        // frames, so the history must hold at least that many.
        if (!spectrum || !GroupIsPowerOfTwo(count) || count < 64 || count > 8192 || channelOffset < 0 ||
            channelOffset >= group->system->outputChannels || window < kDSPFFTWindowRect ||
            window > kDSPFFTWindowBlackmanHarris)
            return kitCall.Finish(kResultInvalidParam);
        const WaveHistory* wave = GroupWaveHistory(*group);
        if (!wave || !work.resize(static_cast<std::size_t>(count) * 2))
            return kitCall.Finish(kResultMemory);
        GroupCopyHistory(*wave, count * 2, channelOffset, work.data());
    }
    // The transform runs without the lock.
    ComputeSpectrum(work.data(), count, window, spectrum);
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
