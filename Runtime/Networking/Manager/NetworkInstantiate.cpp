// The receiving side of network instantiation and destruction: the
// procedures "__RPCNetworkInstantiate" and "__RPCNetworkDestroy", which the
// peer calls from the message pump. The parameters are outside input: they
// are read through the state packer, and a call that could give a clone the
// view IDs of another player, or destroy a view its sender does not own, is
// refused. Main thread.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Manager/NetworkScriptInvocation.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace
{
constexpr int kNetworkViewClassID = 148;
// Component index that selects the whole game object, so a component at index 255 cannot be named.
constexpr std::uint8_t kWholeGameObject = 255;
// A compressed view ID takes at least 16 bits.
constexpr std::uint32_t kShortestViewIDBits = 16;
// As many received IDs as fit in 1999 bytes at 12 bytes each, after 15.
constexpr std::size_t kStackViewIDCount = (1999 - 15) / sizeof(NetworkViewID);

// The received view IDs. The claimed count comes from the sender, so only
// what the stream can hold is stored; IDs claimed beyond what could be read
// count as the empty ID.
class ReceivedViewIDs
{
public:
    // Tries the smaller of the claimed count and what the unread bits could hold at best: with
    // 1000 claimed and 320 bits left, 320 / 16 = 20 IDs. An ID may take more than 16 bits, so the
    // stream can still run out earlier. A zero or negative claim reads nothing. Meant for one call
    // per object, as the count is not reset.
    void Read(NetworkStatePacker& packer, RakNet::BitStream& stream, std::int32_t claimed)
    {
        m_Claimed = claimed;
        const std::size_t readable = stream.GetNumberOfUnreadBits() / kShortestViewIDBits;
        const std::size_t wanted = claimed > 0 ? std::min(std::size_t(claimed), readable) : 0;
        // The member array holds (1999 - 15) / 12 = 165 IDs; only a longer list allocates. The
        // resize comes before the reading, so the pointer into the heap block stays valid.
        if (wanted > kStackViewIDCount)
        {
            m_Heap.resize(wanted, NetworkViewID());
            m_IDs = m_Heap.data();
        }
        for (; m_Count < wanted; ++m_Count)
        {
            packer.PackViewID(m_IDs[m_Count]);
            // The ID that failed is not counted, so At answers the empty ID for it and not a
            // half-read value.
            if (!packer.IsOk())
                break;
        }
    }
    std::int32_t Claimed() const { return m_Claimed; }
    std::size_t Count() const { return m_Count; }
    // The ID at `index` of the claimed ones.
    NetworkViewID At(std::size_t index) const
    {
        return index < m_Count ? m_IDs[index] : NetworkViewID();
    }
    // With 5 claimed and 3 read this is true; a negative claim never counts as unread.
    bool HasUnread() const { return m_Claimed > 0 && std::size_t(m_Claimed) > m_Count; }

private:
    NetworkViewID m_Stack[kStackViewIDCount];
    dynamic_array<NetworkViewID> m_Heap{kMemTempAlloc};
    // Points into this object's own storage, so a copied object would still refer to the
    // original's IDs. Pass it by reference, as AssignViewIDs does.
    NetworkViewID* m_IDs = m_Stack;
    std::size_t m_Count = 0;
    std::int32_t m_Claimed = 0;
};

// Gives the views of the hierarchy the received IDs in walk order: the
// game object's components in order, then each child in child order.
// `remaining` counts the IDs left; a view found when none remain makes it -1.
void AssignViewIDs(Orvix::GameObject& gameObject, const ReceivedViewIDs& ids, std::size_t& next,
                   std::int32_t& remaining)
{
    for (const Orvix::GameObject::ComponentPair& pair : gameObject.GetComponentList())
    {
        if (pair.component == nullptr || !pair.component->IsDerivedFrom(kNetworkViewClassID))
            continue;
        NetworkViewBase* view = dynamic_cast<NetworkViewBase*>(pair.component);
        if (view == nullptr)
            continue;
        // The caller takes only a final 0 as a match. With 2 IDs claimed and 3 views, the count
        // goes 2, 1, 0 and then -1, where it stays; with 3 claimed and 2 views it ends at 1. Where
        // fewer IDs were read than claimed, the later views get the empty ID.
        if (remaining > 0)
        {
            view->AssignViewID(ids.At(next++));
            --remaining;
        }
        else
            remaining = -1;
    }
    // Depth first: a child's whole subtree takes its IDs before the next child does. The order
    // decides which view gets which ID, so changing it would pair IDs with the wrong views.
    if (Transform* transform = gameObject.GetTransform())
        for (Transform* child : transform->GetChildren())
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                AssignViewIDs(*child->GetGameObjectPtr(), ids, next, remaining);
}

// "OnNetworkInstantiate" of every script component of the hierarchy, in the
// order the IDs were given.
void CallOnNetworkInstantiate(Orvix::GameObject& gameObject, const RakNet::SystemAddress& sender,
                              double timeStamp)
{
    for (const Orvix::GameObject::ComponentPair& pair : gameObject.GetComponentList())
    {
        if (pair.component == nullptr || !pair.component->IsDerivedFrom(MonoBehaviour::kClassID))
            continue;
        MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(pair.component);
        // Without a script instance there is nothing to call; the gap is reported and the walk
        // goes on with the next component.
        if (behaviour.GetInstance() == nullptr)
        {
            NetworkReport(kNetworkErrorForObject, gameObject.GetInstanceID(),
                          "Network instantiated object, %s, has a missing script component "
                          "attached",
                          gameObject.GetName());
            continue;
        }
        const ScriptingMethodHandle method = behaviour.GetMethod(kScriptCacheOnNetworkInstantiate);
        if (method.IsNull())
            continue;
        // The callback gets no sent parameters, hence the empty stream. The time is scaled back up
        // from the caller's division by 1000: 12.5 becomes 12500, and the -1.0 that stands for no
        // timestamp becomes -1000.
        RakNet::BitStream empty;
        InvokeNetworkScriptMethod(behaviour, method, empty, sender, NetworkViewID(),
                                  timeStamp * 1000.0, &behaviour);
    }
    if (Transform* transform = gameObject.GetTransform())
        for (Transform* child : transform->GetChildren())
            if (child != nullptr && child->GetGameObjectPtr() != nullptr)
                CallOnNetworkInstantiate(*child->GetGameObjectPtr(), sender, timeStamp);
}

// Copies the call's parameter bits into a stream of its own, which can be rewound and passed on to
// other players. The false tells RakNet that the bits of a last partial byte are not
// right-aligned. Null input gives an empty stream.
RakNet::BitStream ParameterStream(const RakNet::RpcParameters& parameters)
{
    RakNet::BitStream stream;
    if (parameters.input != nullptr)
        stream.WriteBits(parameters.input, parameters.numberOfBitsOfData, false);
    return stream;
}
} // namespace

// The unassigned address is ruled out first, since it would otherwise match whenever the stored
// server address is unassigned too.
bool NetworkManager::IsFromServer(const RakNet::SystemAddress& sender) const
{
    return sender != RakNet::UNASSIGNED_SYSTEM_ADDRESS && sender == m_ServerAddress;
}

// Peeks at the group to decide whether the sender receives it, rewinds, and lets InstantiatePrefab
// read the same parameters from the start. The unchanged stream is then relayed under the original
// sender, but only if the clone is still alive after its callbacks.
void NetworkManager::RPCNetworkInstantiate(RakNet::RpcParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return;
    RakNet::BitStream stream = ParameterStream(*parameters);
    std::int32_t group = 0;
    stream.Read(group);
    const PlayerTable* sender = manager->FindPlayer(parameters->sender);
    // An unknown sender is turned away like one with the group disabled. The modulo keeps the
    // shift within the 32 bits of the mask: group 33 tests bit 1, and group -1, as an unsigned
    // number, tests bit 31.
    if (sender == nullptr || (sender->receiveGroups & (1u << (unsigned(group) % 32))) == 0)
    {
        NetworkReport(kNetworkLevel1, 0,
                      "Network.Instantiate was ignored since the group of the network view is "
                      "disabled.");
        return;
    }
    stream.ResetReadPointer();
    // A remote timestamp of 12500 becomes 12.5 here; -1.0 marks a call that carried none.
    const double timeStamp =
        parameters->hasRemoteTimestamp ? double(parameters->remoteTimestamp) / 1000.0 : -1.0;
    // A call that instantiated nothing (refused or failed) is not passed on:
    // every later joiner would replay it.
    if (manager->InstantiatePrefab(stream, parameters->sender, timeStamp) == nullptr)
        return;
    manager->RelayRPC("__RPCNetworkInstantiate", kRPCModeAll | kRPCModeBuffered, NetworkViewID(),
                      group,
                      parameters->hasRemoteTimestamp ? &parameters->remoteTimestamp : nullptr,
                      parameters->sender, stream);
}

// Reads all parameters, checks the sender's right to them, finds the prefab and clones it with the
// awake held back, so that the views have their IDs before any awake code runs. Answers the clone,
// or null when the call was refused, the cloning failed or the clone was destroyed during its
// callbacks.
Object* NetworkManager::InstantiatePrefab(RakNet::BitStream& parameters,
                                          const RakNet::SystemAddress& sender, double timeStamp)
{
    NetworkStatePacker packer(parameters, true);
    std::int32_t group = 0;
    // Read only to move past it; the caller has already used the group. The order of the reads
    // from here to the view IDs is the order of the sent data and cannot change on one side alone.
    packer.PackInt(group);
    NetworkPrefabGUID guid;
    for (std::uint32_t& word : guid.data)
    {
        // Each GUID word travels as a signed integer; the cast back to unsigned keeps its bits.
        std::int32_t value = 0;
        packer.PackInt(value);
        word = std::uint32_t(value);
    }
    std::uint8_t componentIndex = 0;
    packer.PackByte(componentIndex);
    Vector3f position;
    packer.PackVector3(position, 0.0f);
    Quaternionf rotation;
    packer.PackQuaternion(rotation, 0.0f);
    std::int32_t count = 0;
    packer.PackInt(count);
    ReceivedViewIDs ids;
    ids.Read(packer, parameters, count);

    const std::string from = sender.ToString();
    if (IsServer())
    {
        // A player may only name views of its own batches; IDs claimed but
        // not in the stream would be the empty ID.
        const std::int32_t player = GetPlayerIDFromAddress(sender);
        if (player == -1)
        {
            NetworkReport(kNetworkError, 0,
                          "Refused Network.Instantiate from %s: the sender is not a player",
                          from.c_str());
            return nullptr;
        }
        // One extra index stands for all IDs claimed but not read. With 5 claimed and 3 read,
        // indexes 0 to 3 are checked, and At(3) answers the empty ID, which so goes through the
        // same test. The loop stays bounded by what was read, however large the claim.
        const std::size_t checked = ids.Count() + (ids.HasUnread() ? 1 : 0);
        for (std::size_t i = 0; i < checked; ++i)
        {
            const NetworkViewID id = ids.At(i);
            // Every ID has to pass both tests before anything is cloned, so one foreign ID refuses
            // the whole call and leaves no partial object behind.
            if (id.type != NetworkViewID::kAllocated ||
                m_ViewIDAllocator.FindViewIDOwner(id) != player)
            {
                NetworkReport(kNetworkError, 0,
                              "Refused Network.Instantiate from %s: view ID %s is not in a batch "
                              "of the sender",
                              from.c_str(), id.ToString().c_str());
                return nullptr;
            }
        }
    }
    else if (!IsFromServer(sender))
    {
        NetworkReport(kNetworkError, 0,
                      "Refused Network.Instantiate from %s: it does not come from the server",
                      from.c_str());
        return nullptr;
    }

    const AssetToPrefab::const_iterator prefabEntry = m_AssetToPrefab.find(guid);
    if (prefabEntry == m_AssetToPrefab.end())
    {
        NetworkReport(kNetworkError, 0,
                      "Network.Instantiate on the receiving client failed because the asset "
                      "couldn't be found in the project");
        return nullptr;
    }
    Orvix::GameObject* prefab = prefabEntry->second.Get();
    if (prefab == nullptr)
    {
        NetworkReport(kNetworkError, 0,
                      "Network.Instantiate sent component but found asset is not a prefab.");
        return nullptr;
    }
    Object* source = prefab;
    if (componentIndex != kWholeGameObject)
    {
        // For a prefab with 3 components, 0 to 2 pass. The whole-object value was sorted out
        // before, so it does not fail here.
        if (componentIndex >= prefab->GetComponentCount())
        {
            NetworkReport(kNetworkError, 0,
                          "Network.Instantiate component index is out of bounds.");
            return nullptr;
        }
        source = &prefab->GetComponentAtIndex(componentIndex);
    }

    ClonedObjectList clones;
    // The clones exist now but have not been awakened, which leaves room to hand out the view IDs
    // first.
    Object* clone = InstantiateObjectDeferredAwake(*source, position, rotation, clones);
    if (clone == nullptr)
        return nullptr;
    // The IDs are noted while the objects surely exist. After the awake, a pointer alone could not
    // tell whether its object is still there, but a lookup by ID can.
    const InstanceID cloneID = clone->GetInstanceID();
    Orvix::GameObject* root = clone->IsDerivedFrom(Orvix::GameObject::kClassID)
                                  ? static_cast<Orvix::GameObject*>(clone)
                                  : static_cast<Orvix::Component*>(clone)->GetGameObjectPtr();
    const InstanceID rootID = root != nullptr ? root->GetInstanceID() : kInstanceIDNone;
    std::size_t next = 0;
    std::int32_t remaining = ids.Claimed();
    if (root != nullptr)
        AssignViewIDs(*root, ids, next, remaining);
    // A mismatch is only reported; the clone is kept and the call goes on.
    if (remaining != 0)
        NetworkReport(kNetworkError, 0,
                      "Network.Instantiate received non-matching number of view id's as "
                      "contained in prefab");
    AwakeClonedObjects(clones);
    // The awake may have destroyed the clone.
    Object* alive = FindObjectInInstanceIDMap(cloneID);
    // The root is dereferenced only after both lookups succeed, as script code in the awake may
    // have destroyed the clone or its game object.
    if (alive != nullptr && root != nullptr && FindObjectInInstanceIDMap(rootID) != nullptr)
        CallOnNetworkInstantiate(*root, sender, timeStamp);
    // Looked up once more because OnNetworkInstantiate may destroy the clone as well; the null
    // then keeps the caller from relaying the call.
    return FindObjectInInstanceIDMap(cloneID);
}

// Checks the sender, destroys the view's object here and, on the server, passes the call on. A
// refused call returns before the relay, whereas a view that is merely not found here is reported
// and still relayed, with group 0.
void NetworkManager::RPCNetworkDestroy(RakNet::RpcParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return;
    RakNet::BitStream stream = ParameterStream(*parameters);
    NetworkViewID viewID;
    NetworkViewID::Read(stream, viewID);
    const std::string viewText = viewID.ToString();
    NetworkReport(kNetworkLevel2, 0, "Network destroying view ID '%s'", viewText.c_str());

    const std::string from = parameters->sender.ToString();
    if (manager->IsServer())
    {
        // A player may only destroy the views it owns.
        const std::int32_t player = manager->GetPlayerIDFromAddress(parameters->sender);
        // Testing for -1 first keeps a sender that is no player from matching, should the owner
        // lookup answer -1 too.
        if (player == -1 || manager->m_ViewIDAllocator.FindViewIDOwner(viewID) != player)
        {
            NetworkReport(kNetworkError, 0,
                          "Refused Network.Destroy of view ID '%s' from %s: the sender does not "
                          "own it",
                          viewText.c_str(), from.c_str());
            return;
        }
    }
    else if (!manager->IsFromServer(parameters->sender))
    {
        NetworkReport(kNetworkError, 0,
                      "Refused Network.Destroy of view ID '%s' from %s: it does not come from the "
                      "server",
                      viewText.c_str(), from.c_str());
        return;
    }

    NetworkViewBase* view = manager->FindView(viewID);
    // A view that is not also a component ends up null here and is reported like a view that was
    // not found.
    Orvix::Component* component = view != nullptr ? dynamic_cast<Orvix::Component*>(view) : nullptr;
    int group = 0;
    if (component == nullptr)
        NetworkReport(kNetworkError, 0,
                      "Couldn't perform remote Network.Destroy because the network view '%s' "
                      "could not be located.",
                      viewText.c_str());
    else
    {
        // Taken before the destruction, because the relay below still needs the group when the
        // view may be gone.
        group = view->GetGroup();
        // The whole game object goes, not just its view; the component alone is destroyed only
        // when it has no game object.
        if (Orvix::GameObject* gameObject = component->GetGameObjectPtr())
            DestroyObjectChecked(gameObject);
        else
            DestroyObjectChecked(component);
    }
    // Passed on to the other players, never buffered.
    if (manager->IsServer())
        manager->SendRPCToPlayers("__RPCNetworkDestroy", stream, RakNet::HIGH_PRIORITY,
                                  parameters->sender, nullptr, group);
}
