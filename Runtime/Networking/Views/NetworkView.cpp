/*
 * Keeps a view's identity, owner and per-player flags, and lists it with the network manager. Two
 * bit sets indexed by player slot decide what a player is sent: the scope set says whether it is
 * sent anything, the initial-state set whether it gets an update or a whole state. Both grow on
 * demand. AssignViewID settles the owner address and fits the scope set to the manager's slots.
 */
#include "Runtime/Networking/Views/NetworkView.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Networking/Manager/NetworkManager.h"

#include <string>

void NetworkView::Reset()
{
    // Restores just the serialized fields; the owner address and the per-slot sets keep their
    // values.
    Behaviour::Reset();
    m_Observed = PPtr<Orvix::Component>();
    m_StateSyncMode = kReliableDeltaCompressed;
    m_GroupIndex = 0;
    m_ViewID = NetworkViewID();
}

template <class TransferFunction> void NetworkView::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Observed, "m_Observed");
    transfer.Transfer(m_StateSyncMode, "m_StateSynchronization");
    transfer.Transfer(m_GroupIndex, "m_Group");
    transfer.Transfer(m_ViewID, "m_ViewID");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(NetworkView, Behaviour)

void NetworkView::AddToManager()
{
    if (NetworkManager* manager = GetNetworkManagerIfExists())
        manager->AddView(*this, !m_Observed.IsNull());
}

void NetworkView::RemoveFromManager()
{
    if (NetworkManager* manager = GetNetworkManagerIfExists())
        manager->RemoveView(*this);
}

void NetworkView::SetObserved(PPtr<Orvix::Component> observed)
{
    m_Observed = observed;
    // AddView is told whether something is observed, so a listed view is added again to update
    // that.
    if (IsAddedToManager())
        AddToManager();
}

void NetworkView::AssignViewID(const NetworkViewID& viewID)
{
    NetworkReport(kNetworkLevel2, 0, "Assigning a view ID: old view ID '%s', new view ID '%s'\n",
                  m_ViewID.ToString().c_str(), viewID.ToString().c_str());
    NetworkManager* manager = GetNetworkManagerIfExists();
    // Cleared first because a client that does not own the ID has no branch below and must end
    // unassigned.
    m_OwnerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    if (manager != nullptr)
    {
        if (manager->IsViewIDMine(viewID))
            m_OwnerAddress = manager->GetOwnAddress();
        else if (manager->IsServer())
            m_OwnerAddress = manager->GetPlayerAddress(manager->GetViewIDOwner(viewID));
        // New slots start in scope and existing flags stay: {in, out} grown to 4 becomes {in, out,
        // in, in}.
        m_PlayerScope.resize(std::size_t(manager->GetPlayerSlotCount()), true);
    }
    else
        m_PlayerScope.clear();
    m_ViewID = viewID;
}

bool NetworkView::IsPlayerInScope(int slot)
{
    if (slot < 0)
        return false;
    if (std::size_t(slot) < m_PlayerScope.size())
        return m_PlayerScope[std::size_t(slot)];
    SetPlayerScope(slot, true);
    return true;
}

void NetworkView::SetPlayerScope(int slot, bool inScope)
{
    if (slot < 0)
        return;
    const bool inside = std::size_t(slot) < m_PlayerScope.size();
    // Slots between the old end and this one are filled as out of scope: setting slot 5 in a set
    // of 2 also creates 2, 3 and 4 as out.
    if (!inside)
        m_PlayerScope.resize(std::size_t(slot) + 1, false);
    m_PlayerScope[std::size_t(slot)] = inScope;
    NetworkReport(kNetworkLevel1, GetInstanceID(),
                  inside ? "Scope index %d is now %s scope for %s"
                         : "New scope index %d is now %s scope for %s",
                  slot, inScope ? "in" : "out of", m_ViewID.ToString().c_str());
}

void NetworkView::MarkInitialStateSent(int slot, bool sent)
{
    if (slot < 0)
        return;
    if (std::size_t(slot) < m_InitialStateSent.size())
    {
        m_InitialStateSent[std::size_t(slot)] = sent;
        NetworkReport(kNetworkLevel1, GetInstanceID(), "Initial state being sent to index %d",
                      slot);
        return;
    }
    // A slot past the end already counts as not sent, so there is nothing to store.
    if (!sent)
        return;
    m_InitialStateSent.resize(std::size_t(slot) + 1, false);
    m_InitialStateSent[std::size_t(slot)] = true;
}

bool NetworkView::IsInitialStateSent(int slot) const
{
    return slot >= 0 && std::size_t(slot) < m_InitialStateSent.size() &&
           m_InitialStateSent[std::size_t(slot)];
}

void NetworkView::ResetInitialStateFlags()
{
    // With the flags gone, the next SendViewState gives a whole initial state to the players it
    // selects.
    m_InitialStateSent.clear();
    m_OwnerAddress = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
}

namespace
{
Object* CreateNetworkView(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<NetworkView>(label, mode);
}

void RegisterNetworkViewClass()
{
    // The parent class must be known before this one names it as its base.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(NetworkView::kClassID, Behaviour::kClassID, "NetworkView",
                      sizeof(NetworkView), &CreateNetworkView, false);
}

const EngineClassRegistration s_NetworkView(NetworkView::kClassID, &RegisterNetworkViewClass,
                                            nullptr, nullptr, nullptr);
} // namespace
