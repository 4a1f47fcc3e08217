// NetworkView (class 148): binds one observed component of a game object to
// a session-wide NetworkViewID and keeps, per player slot, whether the
// player is in the view's scope and has had its initial state. While
// enabled it is listed with the network manager. Main thread.
#pragma once

#include "Platform/RakNet/Types.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/Networking/Manager/NetworkViewBase.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <cstdint>
#include <vector>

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
    int GetScopeSlotCount() const { return int(m_PlayerScope.size()); }

private:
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
