// Channel groups and the unit graph they stand on: each group is a head unit
// over a mix unit; a child group's head feeds its parent's mix unit, and the
// master head feeds the sound card. All under the kit lock.
#include "Platform/AudioKit/Internal/KitState.h"

#include <cmath>
#include <cstring>

namespace AudioKit
{
bool ConnectUnits(UnitRecord& unit, UnitRecord& input)
{
    if (!unit.inputs.reserve(unit.inputs.size() + 1) || !input.outputs.reserve(input.outputs.size() + 1))
        return false;
    unit.inputs.push_back(UnitConnection{&input, 1.0f});
    input.outputs.push_back(&unit);
    return true;
}

void DisconnectUnits(UnitRecord& unit, UnitRecord& input)
{
    unit.inputs.remove(UnitConnection{&input, 1.0f});
    input.outputs.remove(&unit);
}

void DisconnectUnitOutputs(UnitRecord& unit)
{
    while (!unit.outputs.empty())
        DisconnectUnits(*unit.outputs[0], unit);
}

GroupRecord* ParentGroupOf(const GroupRecord& group)
{
    for (UnitRecord* output : group.head.outputs)
        if (output->kind == UnitKind::kGroupMix)
            return output->group;
    return nullptr;
}

GroupRecord* CreateGroupRecord(SystemRecord& system, const char* name)
{
    GroupRecord* group = KitNew<GroupRecord>();
    if (!group)
        return nullptr;
    group->system = &system;
    group->name = KitCopyText(name);
    group->head.kind = UnitKind::kGroupHead;
    group->head.group = group;
    group->mix.kind = UnitKind::kGroupMix;
    group->mix.group = group;
    UnitRecord& feeds = system.master ? system.master->mix : system.soundCard;
    bool made = group->name && ConnectUnits(group->head, group->mix) && ConnectUnits(feeds, group->head) &&
                system.groups.push_back(group);
    if (made)
    {
        group->id = RegisterObject(ObjectKind::kGroup, group);
        made = group->id != 0;
        if (!made)
            system.groups.remove(group);
    }
    if (!made)
    {
        DisconnectUnitOutputs(group->head);
        DisconnectUnitOutputs(group->mix);
        KitFree(group->name, kMemoryTypeNormal);
        KitDelete(group);
        return nullptr;
    }
    return group;
}

bool MoveChannelToGroup(ChannelRecord& channel, GroupRecord& group)
{
    if (channel.group == &group)
        return true;
    if (!group.channels.push_back(&channel))
        return false;
    if (channel.group)
        channel.group->channels.remove(&channel);
    channel.group = &group;
    return true;
}

void ReleaseGroupRecord(SystemRecord& system, GroupRecord& group)
{
    GroupRecord& master = *system.master;
    while (!group.channels.empty())
    {
        ChannelRecord* channel = group.channels[0];
        if (!MoveChannelToGroup(*channel, master))
        {
            group.channels.erase_at(0); // no memory: the channel leaves the mix
            channel->group = nullptr;
        }
    }
    // Child groups go to the master group with their subtrees.
    for (std::size_t i = 0; i < group.mix.inputs.size();)
    {
        UnitRecord* input = group.mix.inputs[i].unit;
        if (input->kind == UnitKind::kGroupHead)
        {
            DisconnectUnits(group.mix, *input);
            ConnectUnits(master.mix, *input);
        }
        else
        {
            ++i;
        }
    }
    DisconnectUnitOutputs(group.head);
    DisconnectUnitOutputs(group.mix);
    UnregisterObject(group.id);
    system.groups.remove(&group);
    RetireRecord(system, ObjectKind::kGroup, &group);
}

namespace
{
bool GroupValueIsValid(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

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
    if (group == group->system->master)
        return kitCall.Finish(kResultInvalidParam);
    ReleaseGroupRecord(*group->system, *group);
    return kitCall.Finish(kResultOK);
}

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
    group->mute = mute;
    return kitCall.Finish(kResultOK);
}

Result ChannelGroup::addGroup(ChannelGroup child) const
{
    KIT_CALL("ChannelGroup::addGroup", m_Id, static_cast<double>(child.GetId()));
    AutoLock lock(KitLock());
    GroupRecord* group = ResolveGroup(m_Id);
    GroupRecord* added = ResolveGroup(child.GetId());
    if (!group || !added)
        return kitCall.Finish(kResultInvalidHandle);
    if (added == group || added->system != group->system || added == group->system->master)
        return kitCall.Finish(kResultInvalidParam);
    // A group never goes under its own subtree.
    for (GroupRecord* at = group; at; at = ParentGroupOf(*at))
        if (at == added)
            return kitCall.Finish(kResultInvalidParam);
    if (ParentGroupOf(*added) == group)
        return kitCall.Finish(kResultOK);
    if (!group->mix.inputs.reserve(group->mix.inputs.size() + 1))
        return kitCall.Finish(kResultMemory);
    DisconnectUnitOutputs(added->head);
    ConnectUnits(group->mix, added->head);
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
    for (const UnitConnection& input : group->mix.inputs)
        *count += input.unit->kind == UnitKind::kGroupHead ? 1 : 0;
    return kitCall.Finish(kResultOK);
}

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
    for (const UnitConnection& input : group->mix.inputs)
    {
        if (input.unit->kind != UnitKind::kGroupHead)
            continue;
        if (seen++ == index)
        {
            *child = ChannelGroup(input.unit->group->id);
            return kitCall.Finish(kResultOK);
        }
    }
    return kitCall.Finish(kResultInvalidParam);
}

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
    std::strncpy(name, group->name, static_cast<std::size_t>(length) - 1);
    name[length - 1] = 0;
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
