// A view's state messages: packing the observed component's values (a rigid
// body, a transform, a legacy animation), sending them to the players in
// scope as an initial state or a delta update, and applying what arrives.
// Received messages are peer data: one that ends early is dropped whole.
// Main thread.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Callbacks/IAnimationStateNetworkProvider.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"
#include "Runtime/Networking/Views/NetworkView.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace
{
constexpr int kRigidbodyClassID = 54;
constexpr int kAnimationClassID = 111;
// Fewer states than this keep their records on the stack.
constexpr int kStackAnimationStates = 166;

constexpr float kPositionTolerance = 0.00001f;
constexpr float kRotationTolerance = 0.0001f;
constexpr float kVelocityTolerance = 0.00001f;
constexpr float kAnimationTolerance = 0.01f;

// Serves both directions: sending fills state from the body and packs it, receiving lets the
// packer fill state and then sets the body. The order of the Pack calls is the wire layout, so
// sender and receiver must agree on it. Without a physics module nothing is packed, yet
// PackObserved still reports kObservedPacked.
void PackRigidbody(NetworkStatePacker& packer, Orvix::Component& body)
{
    IPhysics* physics = GetIPhysics();
    if (physics == nullptr)
        return;
    RigidbodyState state;
    if (!packer.IsReading())
        physics->GetRigidbodyState(body, state);
    packer.PackVector3(state.position, kPositionTolerance);
    packer.PackQuaternion(state.rotation, kRotationTolerance);
    packer.PackVector3(state.velocity, kVelocityTolerance);
    packer.PackVector3(state.angularVelocity, kVelocityTolerance);
    // Applied after the last value, and only if the packer is still ok: a message cut inside the
    // velocity must not move the body.
    if (packer.IsReading() && packer.IsOk())
        physics->SetRigidbodyState(body, state);
}

void PackTransform(NetworkStatePacker& packer, Transform& transform)
{
    // Read in both directions; when receiving, these are just starting values for the packer. They
    // are relative to the parent, so the two sides show the same world pose only under matching
    // parents.
    Vector3f position = transform.GetLocalPosition();
    Quaternionf rotation = transform.GetLocalRotation();
    Vector3f scale = transform.GetLocalScale();
    packer.PackVector3(position, kPositionTolerance);
    packer.PackQuaternion(rotation, kRotationTolerance);
    packer.PackVector3(scale, kPositionTolerance);
    if (packer.IsReading() && packer.IsOk())
        transform.SetLocalPositionRotationScale(position, rotation, scale);
}

void PackAnimation(NetworkStatePacker& packer, Orvix::Component& animation)
{
    IAnimationStateNetworkProvider* provider = GetIAnimationStateNetworkProvider();
    if (provider == nullptr)
        return;
    // The count is not part of the message. Both sides use their own and records pair up by index,
    // so the two animations need the same states in the same order.
    const int count = provider->GetStateCount(animation);
    if (count <= 0)
        return;
    std::array<AnimationStateRecord, kStackAnimationStates - 1> onStack;
    dynamic_array<AnimationStateRecord> onHeap(kMemTempAlloc);
    AnimationStateRecord* records = onStack.data();
    // onStack holds 165 records: a count of 165 fills it exactly, 166 goes to the heap.
    if (count >= kStackAnimationStates)
    {
        onHeap.resize(std::size_t(count), AnimationStateRecord());
        records = onHeap.data();
    }
    else
        std::fill(onStack.begin(), onStack.begin() + count, AnimationStateRecord());
    // WriteStates fills the records from the animation; ReadStates below hands received ones back
    // to it.
    if (!packer.IsReading())
        provider->WriteStates(animation, records, count);
    for (int i = 0; i < count; ++i)
    {
        // enabled is not a bool in the record, so it passes through one that the packer can
        // change, and is written back for ReadStates.
        bool enabled = records[i].enabled != 0;
        packer.PackBool(enabled);
        records[i].enabled = enabled ? 1 : 0;
        packer.PackFloat(records[i].weight, kAnimationTolerance);
        packer.PackFloat(records[i].time, kAnimationTolerance);
    }
    if (packer.IsReading() && packer.IsOk())
        provider->ReadStates(animation, records, count);
}

const char* YesNo(bool on)
{
    return on ? "on" : "off";
}

// The managed BitStream's packer field: the packer while the call runs, zero
// after it, so a script that keeps the stream cannot reach a dead packer.
void BindStream(ScriptingObjectPtr stream, std::int32_t offset, NetworkStatePacker* packer)
{
    std::memcpy(reinterpret_cast<char*>(stream) + offset, &packer, sizeof(packer));
}
} // namespace

// Lets the script pack its own values: a managed BitStream is bound to the packer and handed to
// the callback, which reads or writes through it. An inactive object, a script without an instance
// or a missing callback packs nothing and is not reported.
void NetworkView::PackScript(NetworkStatePacker& packer, MonoBehaviour& script,
                             const NetworkMessageInfo& info)
{
    Orvix::GameObject* gameObject = script.GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || script.GetInstance() == nullptr)
        return;
    const ScriptingMethodHandle method = script.GetMethod(kScriptCacheOnSerializeNetworkView);
    const ScriptingManager* scripting = GetScriptingManagerPtr();
    if (method.IsNull() || scripting == nullptr)
        return;
    const ScriptingClassPtr streamClass = scripting->GetCommonClasses().m_BitStream;
    const ScriptingFieldPtr field =
        streamClass != nullptr ? ScriptingClassGetField(streamClass, "m_Ptr") : nullptr;
    if (field == nullptr)
    {
        NetworkReport(kNetworkErrorForObject, GetInstanceID(),
                      "Network View synchronization of a script needs the BitStream script "
                      "class, which is missing");
        return;
    }
    const std::int32_t offset = ScriptingFieldGetOffset(field);
    ScriptingObjectPtr stream = ScriptingObjectNew(streamClass);
    if (stream == nullptr)
        return;
    BindStream(stream, offset, &packer);
    NetworkMessageInfo told = info;
    ScriptingInvocation invocation(method);
    invocation.m_Target = script.GetInstance();
    invocation.m_ObjectInstanceID = script.GetInstanceID();
    invocation.Arguments().AddObject(stream);
    if (ScriptingMethodGetParamCount(method.method) == 2)
        invocation.Arguments().AddStruct(&told);
    invocation.Invoke();
    BindStream(stream, offset, nullptr);
}

NetworkView::ObservedResult NetworkView::RunPacker(RakNet::BitStream& stream,
                                                   const std::vector<std::uint8_t>* base,
                                                   std::vector<std::uint8_t>* record, bool reading,
                                                   const NetworkMessageInfo& info, bool& changed,
                                                   bool& ok)
{
    // The pointer picks the form, not the size: a null base means plain values, while an empty
    // base still means the delta packer, which also fills record. Initial states in delta mode
    // rely on that to get their first base.
    if (base != nullptr)
    {
        NetworkStatePacker packer(stream, record, base->data(), base->size(), reading);
        const ObservedResult result = PackObserved(packer, info);
        changed = packer.HasChanged();
        ok = packer.IsOk();
        return result;
    }
    NetworkStatePacker packer(stream, reading);
    const ObservedResult result = PackObserved(packer, info);
    changed = packer.HasChanged();
    ok = packer.IsOk();
    return result;
}

NetworkView::ObservedResult NetworkView::PackObserved(NetworkStatePacker& packer,
                                                      const NetworkMessageInfo& info)
{
    Orvix::Component* observed = m_Observed.Get();
    if (observed == nullptr)
        return kObservedMissing;
    // IsDerivedFrom also takes subclasses, and each cast below rests on the test before it. A new
    // kind of component needs a branch here.
    if (observed->IsDerivedFrom(kRigidbodyClassID))
        PackRigidbody(packer, *observed);
    else if (observed->IsDerivedFrom(Transform::kClassID))
        PackTransform(packer, *static_cast<Transform*>(observed));
    else if (observed->IsDerivedFrom(kAnimationClassID))
        PackAnimation(packer, *observed);
    else if (observed->IsDerivedFrom(MonoBehaviour::kClassID))
        PackScript(packer, *static_cast<MonoBehaviour*>(observed), info);
    else
        return kObservedUnsupported;
    // Means the kind is supported, not that values were packed: the helpers may have returned
    // early.
    return kObservedPacked;
}

bool NetworkView::PackViewState(RakNet::BitStream& stream, const std::vector<std::uint8_t>* base,
                                std::vector<std::uint8_t>* newState, std::uint8_t identifier)
{
    // SendViewState reuses one stream for the update and the initial state, so what is left of the
    // first must go.
    stream.Reset();
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager != nullptr && manager->IsClient() && manager->GetUseProxy())
        stream.Write(std::uint8_t(kNetworkProxyState));
    // RakNet expects the time stamp marker and the time ahead of the real identifier. The proxy
    // prefix, when present, comes before both.
    stream.Write(std::uint8_t(RakNet::ID_TIMESTAMP));
    stream.Write(NetworkManager::GetTime());
    stream.Write(identifier);
    m_ViewID.Write(stream);

    // What a script's "OnSerializeNetworkView" is told while sending.
    NetworkMessageInfo info;
    info.viewID = m_ViewID;
    bool changed = false;
    bool ok = true;
    const ObservedResult result = RunPacker(stream, base, newState, false, info, changed, ok);
    if (result == kObservedUnsupported)
    {
        NetworkReport(kNetworkError, 0,
                      "Network View synchronization of  %s is not supported. Pack the state "
                      "manually from a script.",
                      ClassIDToString(m_Observed.Get()->GetClassID()));
        return false;
    }
    // False tells SendViewState to skip an update; for an initial state it ignores the result,
    // since a new player needs the values even if nothing changed.
    return result == kObservedPacked && changed;
}

// relayed only chooses the log text; SendToPlayer gets the player and does the routing. False
// makes SendViewState clear the player's initial-state flag.
bool NetworkView::SendStateMessage(NetworkManager& manager, const RakNet::BitStream& message,
                                   const PlayerTable& player, RakNet::PacketReliability reliability,
                                   bool initial)
{
    if (player.relayed)
        NetworkReport(kNetworkLevel2, 0,
                      initial
                          ? "Sending initial state relay message through proxy, destination is %s"
                          : "Sending state update relay message through proxy, destination is %s",
                      player.address.ToString().c_str());
    if (manager.SendToPlayer(message, RakNet::HIGH_PRIORITY, reliability, player))
        return true;
    if (player.relayed)
        NetworkReport(kNetworkError, 0,
                      initial ? "Failed to send relayed initial update"
                              : "Failed to send relayed state update");
    else
        NetworkReport(kNetworkError, 0,
                      initial ? "Failed to send initial update" : "Failed to send state update");
    return false;
}

// Sorts the selected players into those due an update and those due a whole initial state, then
// packs one message per list and sends it to the players in it. For slots 0 and 1 with only slot 0
// marked, 0 goes to updates and 1 to initials; 1 is marked at once, so after a successful send the
// next call has both in updates.
void NetworkView::SendViewState(const RakNet::SystemAddress& target, bool broadcast)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || manager->GetPeer() == nullptr)
        return;
    // The two lists below point into this copy, so it must stay alive and unchanged until the
    // sends are done.
    const std::vector<PlayerTable> players = manager->CopyPlayerList();
    std::vector<const PlayerTable*> updates;
    std::vector<const PlayerTable*> initials;
    for (const PlayerTable& player : players)
    {
        // A client selects every player in its list, whatever target says. A server with players
        // A, B and C and target B selects A and C when broadcast is set, otherwise B, and in both
        // cases only where the group allows it.
        const bool selected = manager->IsClient() ||
                              (manager->MaySendToPlayer(player.address, m_GroupIndex) &&
                               (broadcast ? player.address != target : player.address == target));
        if (!selected || !IsPlayerInScope(player.playerSlot))
            continue;
        if (IsInitialStateSent(player.playerSlot))
            updates.push_back(&player);
        else
        {
            initials.push_back(&player);
            MarkInitialStateSent(player.playerSlot, true);
        }
    }

    // A delta builds on the one before it, so updates must arrive complete and in order; plain
    // updates carry whole values, and a lost one is replaced by the next.
    const bool delta = m_StateSyncMode == kReliableDeltaCompressed;
    const std::string viewText = m_ViewID.ToString();
    RakNet::BitStream message;
    // Updates go before initial states: they are coded against the base their players hold, and
    // the initial block replaces m_PreviousState.
    if (!updates.empty())
    {
        std::vector<std::uint8_t> record;
        if (PackViewState(message, delta ? &m_PreviousState : nullptr, &record,
                          kNetworkStateUpdate))
        {
            for (const PlayerTable* player : updates)
                // A player whose send failed would miss this change for good
                // once the base moves on: it gets a whole initial state next.
                if (!SendStateMessage(
                        *manager, message, *player,
                        delta ? RakNet::RELIABLE_ORDERED : RakNet::UNRELIABLE_SEQUENCED, false))
                    MarkInitialStateSent(player->playerSlot, false);
            NetworkReport(kNetworkLevel2, 0,
                          "Sending generic state update, broadcast %s, view ID '%s'\n",
                          YesNo(broadcast), viewText.c_str());
            // One base serves all players, so it moves on after the whole list is handled. When
            // nothing changed this is not reached and the base stays.
            m_PreviousState = delta ? std::move(record) : std::vector<std::uint8_t>();
        }
    }
    if (!initials.empty())
    {
        const std::vector<std::uint8_t> empty;
        std::vector<std::uint8_t> record;
        // Passing &empty instead of null keeps the delta packer, whose record becomes the base for
        // the next update.
        PackViewState(message, delta ? &empty : nullptr, &record, kNetworkInitialState);
        for (const PlayerTable* player : initials)
            if (!SendStateMessage(*manager, message, *player, RakNet::RELIABLE_ORDERED, true))
                MarkInitialStateSent(player->playerSlot, false);
        NetworkReport(kNetworkLevel2, 0,
                      "Sending generic initial state update, broadcast %s, view ID '%s'\n",
                      YesNo(broadcast), viewText.c_str());
        m_PreviousState = delta ? std::move(record) : std::vector<std::uint8_t>();
    }
}

// Reads the values of one message into the observed component. stream must stand just after the
// view ID, since the header PackViewState writes is not read here. The base is picked as the
// sender picks it: empty for an initial state, m_PreviousState for an update, none in plain mode;
// both sides must therefore use the same sync mode.
void NetworkView::ApplyReceivedState(RakNet::BitStream& stream, const NetworkMessageInfo& info,
                                     std::uint8_t identifier)
{
    const bool delta = m_StateSyncMode == kReliableDeltaCompressed;
    const std::string viewText = m_ViewID.ToString();
    const bool initial = identifier == kNetworkInitialState;
    // A delta without its base cannot be decoded. Plain updates stand alone and pass.
    if (!initial && delta && !m_InitialStateReceived)
    {
        NetworkReport(kNetworkError, 0,
                      "Received state update for view ID %s but no initial state has ever been "
                      "sent. Ignoring message.\n",
                      viewText.c_str());
        return;
    }
    // The values are read into their component only when the whole message
    // is there; a cut message changes nothing, not even the base.
    const std::vector<std::uint8_t> empty;
    const std::vector<std::uint8_t>* base = delta ? (initial ? &empty : &m_PreviousState) : nullptr;
    std::vector<std::uint8_t> record;
    record.reserve(m_PreviousState.size());
    bool changed = false;
    bool ok = true;
    const ObservedResult result = RunPacker(stream, base, &record, true, info, changed, ok);
    if (result == kObservedUnsupported)
    {
        NetworkReport(kNetworkErrorForObject, GetInstanceID(),
                      "Network View synchronization error. Received packet but the observed "
                      "class is not supported as a synchronization type");
        return;
    }
    if (result == kObservedMissing)
    {
        NetworkReport(kNetworkAlwaysLogForObject, GetInstanceID(),
                      "Receiving state for an object whose network view exists but the observed "
                      "object no longer exists");
        return;
    }
    if (!ok)
    {
        NetworkReport(kNetworkErrorForObject, GetInstanceID(),
                      "Dropped state message %d for view ID %s: it ends before its values do",
                      int(identifier), viewText.c_str());
        return;
    }
    if (initial)
        m_InitialStateReceived = true;
    NetworkReport(kNetworkLevel2, 0, "Received state update for view ID %s\n", viewText.c_str());
    // Follows the sender, which stored the record of the same message as its base; the next update
    // is decoded against it.
    m_PreviousState = delta ? std::move(record) : std::vector<std::uint8_t>();
}
