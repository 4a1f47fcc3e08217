// MasterServerInterface (155), a global manager; registering it also gives
// the network manager its hooks into the interface.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"

namespace
{
Object* CreateMasterServerInterface(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<MasterServerInterface>(label, mode);
}

// With slot 14 empty this answers false, so no sender passes for the master server before the
// manager exists or after it has gone.
bool IsMasterServer(const RakNet::SystemAddress& sender)
{
    const MasterServerInterface* master = GetMasterServerInterfaceIfExists();
    return master != nullptr && sender == master->GetMasterServerAddress();
}

void HandlePacket(RakNet::Packet& packet)
{
    if (MasterServerInterface* master = GetMasterServerInterfaceIfExists())
        master->HandleMasterServerPacket(packet);
}

void Disconnect()
{
    if (MasterServerInterface* master = GetMasterServerInterfaceIfExists())
    {
        // The registration is withdrawn while the interface still has its query peer; the peer is
        // shut down last.
        master->WithdrawHostRegistration();
        master->ShutdownQueryPeer();
    }
}

// The initialisers are positional, so their order must match the fields of MasterServerHooks.
// Static storage keeps the table valid after its address is handed over below.
const MasterServerHooks s_Hooks{&IsMasterServer, &HandlePacket, &Disconnect};

void RegisterMasterServerInterfaceClass()
{
    // The base class goes in first, because the next call names it as the parent.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(MasterServerInterface::kClassID, GlobalGameManager::kClassID,
                      "MasterServerInterface", sizeof(MasterServerInterface),
                      &CreateMasterServerInterface, false);
    SetMasterServerHooks(&s_Hooks);
}

// Constructed during static initialisation, this object ties class ID 155 to the register
// function, which nothing else here refers to.
const EngineClassRegistration s_MasterServerInterface(MasterServerInterface::kClassID,
                                                      &RegisterMasterServerInterfaceClass, nullptr,
                                                      nullptr, nullptr);
} // namespace
