// NetworkView (class 148): binds one observed component of a game object to
// a session-wide NetworkViewID and keeps, per player slot, whether the
// player is in the view's scope and has had its initial state. While
// enabled it is listed with the network manager. Main thread.
#pragma once

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Types.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Networking/Manager/NetworkViewBase.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <cstdint>
#include <vector>

class MonoBehaviour;
class NetworkManager;
class NetworkStatePacker;
struct PlayerTable;

class NetworkView : public Behaviour, public NetworkViewBase
{
public:
    static constexpr int kClassID = 148;
    // stateSyncMode 1: reliable and delta-compressed.
    static constexpr std::int32_t kReliableDeltaCompressed = 1;

    NetworkView(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    int GetClassID() const override { return kClassID; }
    void Reset() override;
    // Serialized: "m_Observed", "m_StateSynchronization", "m_Group", "m_ViewID".
    ORVIX_DECLARE_OBJECT_TRANSFER

    void AddToManager() override;
    void RemoveFromManager() override;

    const NetworkViewID& GetViewID() const override { return m_ViewID; }
    // Stores the ID, sets the owner address and sizes the scope set to the
    // manager's player-slot count (added slots in scope).
    void AssignViewID(const NetworkViewID& viewID) override;
    // A slot beyond the scope set is put in scope and counts as in scope.
    bool IsPlayerInScope(int slot);
    void SetPlayerScope(int slot, bool inScope) override;
    void MarkInitialStateSent(int slot, bool sent) override;
    bool IsInitialStateSent(int slot) const;
    // Forgets who has the initial state and unsets the owner address.
    void ResetInitialStateFlags() override;
    const RakNet::SystemAddress& GetOwnerAddress() const override { return m_OwnerAddress; }
    std::int32_t GetViewInstanceID() const override { return GetInstanceID(); }

    PPtr<Orvix::Component> GetObserved() const { return m_Observed; }
    void SetObserved(PPtr<Orvix::Component> observed);
    int GetGroup() const override { return m_GroupIndex; }
    void SetGroup(int group) { m_GroupIndex = group; }
    std::int32_t GetStateSyncMode() const { return m_StateSyncMode; }
    void SetStateSyncMode(std::int32_t mode) { m_StateSyncMode = mode; }
    int GetScopeSlotCount() const { return int(m_PlayerScope.size()); }

    // Players in scope that have the initial state get an update (127) when
    // something changed; the others get the initial state (128).
    void SendViewState(const RakNet::SystemAddress& target, bool broadcast) override;
    void SendViewStateToAllButOwner() { SendViewState(m_OwnerAddress, true); }
    void ApplyReceivedState(RakNet::BitStream& stream, const NetworkMessageInfo& info,
                            std::uint8_t identifier) override;
    // Writes the message header (the proxy prefix on a proxied client, the
    // time stamp, `identifier`, the view ID) and the observed component's
    // values, delta-coded against `base` when it is given (`newState` then
    // receives the record). Whether any value changed.
    bool PackViewState(RakNet::BitStream& stream, const std::vector<std::uint8_t>* base,
                       std::vector<std::uint8_t>* newState, std::uint8_t identifier);
    bool IsInitialStateReceived() const { return m_InitialStateReceived; }
    const std::vector<std::uint8_t>& GetPreviousState() const { return m_PreviousState; }

private:
    enum ObservedResult
    {
        kObservedPacked,
        kObservedMissing,
        kObservedUnsupported,
    };
    // Packs (or reads and, when the packer stays ok, applies) the observed
    // component's values; a script packs its own through
    // "OnSerializeNetworkView", told `info`.
    ObservedResult PackObserved(NetworkStatePacker& packer, const NetworkMessageInfo& info);
    // PackObserved through a packer over `stream`: delta-coded against
    // `base` into `record` when a base is given, plain otherwise.
    ObservedResult RunPacker(RakNet::BitStream& stream, const std::vector<std::uint8_t>* base,
                             std::vector<std::uint8_t>* record, bool reading,
                             const NetworkMessageInfo& info, bool& changed, bool& ok);
    void PackScript(NetworkStatePacker& packer, MonoBehaviour& script,
                    const NetworkMessageInfo& info);
    // False, reported, when the peer refuses the message.
    bool SendStateMessage(NetworkManager& manager, const RakNet::BitStream& message,
                          const PlayerTable& player, RakNet::PacketReliability reliability,
                          bool initial);

    NetworkViewID m_ViewID;
    PPtr<Orvix::Component> m_Observed;
    RakNet::SystemAddress m_OwnerAddress;
    std::int32_t m_GroupIndex = 0;
    std::int32_t m_StateSyncMode = kReliableDeltaCompressed;
    bool m_InitialStateReceived = false;
    std::vector<std::uint8_t> m_PreviousState;
    std::vector<bool> m_InitialStateSent;
    std::vector<bool> m_PlayerScope;
};
