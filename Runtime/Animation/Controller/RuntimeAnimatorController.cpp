/*
 * Finds the behaviour range a state owns and keeps a controller's links to its users and its
 * clips. RebuildDependencies relinks the clips the concrete controller reports, NotifyUsers
 * messages the users, and PrepareForDelete ends both kinds of link. The lookup relies on the
 * ranges being sorted and does not check it.
 */
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"

#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"

#include <algorithm>

const StateRange* StateMachineBehaviourVectorDescription::FindRange(std::uint32_t stateID,
                                                                    std::int32_t layerIndex) const
{
    const auto before = [](const StateBehaviourRange& entry, const StateKey& key)
    {
        return entry.first.m_StateID != key.m_StateID ? entry.first.m_StateID < key.m_StateID
                                                      : entry.first.m_LayerIndex < key.m_LayerIndex;
    };
    const StateKey key{stateID, layerIndex};
    const auto found = std::lower_bound(m_StateMachineBehaviourRanges.begin(),
                                        m_StateMachineBehaviourRanges.end(), key, before);
    // The search stops at the first entry not below the key, which may be another state's: with
    // entries (5,0) and (9,1), key (5,1) lands on (9,1) and must give null.
    if (found == m_StateMachineBehaviourRanges.end() || found->first.m_StateID != stateID ||
        found->first.m_LayerIndex != layerIndex)
        return nullptr;
    return &found->second;
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
}

RuntimeAnimatorController::RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Users(this, kMemDynamicArray),
      m_Dependencies(this, kMemDynamicArray)
{
}

void RuntimeAnimatorController::NotifyUsers()
{
    MessageData data;
    m_Users.SendMessage(kMessageOnDidModifyAnimatorController, data);
}

void RuntimeAnimatorController::PrepareForDelete()
{
    NamedObject::PrepareForDelete();
    // Must come before the clearing below, or no user would be left to hear the message.
    NotifyUsers();
    m_Users.Clear();
    m_Dependencies.Clear();
}

void RuntimeAnimatorController::RebuildDependencies()
{
    const AnimationClipReferences clips = GetAnimationClips();
    m_Dependencies.Clear();
    m_Dependencies.Reserve(clips.size());
    for (const PPtr<AnimationClip>& reference : clips)
    {
        // References that do not resolve are skipped, so the reserved size is an upper bound.
        if (AnimationClip* clip = reference.Get())
            clip->LinkUser(m_Dependencies);
    }
}
