// NetworkManager (149), a global manager without init or clean-up work.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Networking/Manager/NetworkManager.h"

namespace
{
// Puts NetworkManager into the class table: a static object hands over the class ID and a register
// function, which in turn supplies the factory that builds instances.
Object* CreateNetworkManager(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<NetworkManager>(label, mode);
}

void RegisterNetworkManagerClass()
{
    // The base class has to be registered first, since the next call names its ID as the parent.
    EnsureClassRegistered(GlobalGameManager::kClassID);
    RegisterClassInfo(NetworkManager::kClassID, GlobalGameManager::kClassID, "NetworkManager",
                      sizeof(NetworkManager), &CreateNetworkManager, false);
}

const EngineClassRegistration s_NetworkManager(NetworkManager::kClassID,
                                               &RegisterNetworkManagerClass, nullptr, nullptr,
                                               nullptr);
} // namespace
