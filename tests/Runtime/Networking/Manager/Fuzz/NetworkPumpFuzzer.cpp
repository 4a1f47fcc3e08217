// libFuzzer target over the network manager's readers of peer data: the
// first byte picks a server's pump, a pump that is not connected, the view-ID
// reader, the state packer's readers (plain and against a base), the
// instantiate and destroy procedures' readers or a transform view's state
// reader (after its initial state, in delta and full mode); the rest is the
// packet. The server's pump also takes the removal request (130). Built
// only with ORVIX_FUZZ (clang). The server's peer is bound on this machine
// and sends nothing: no packet names a system it is connected to.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Manager/NetworkStatePacker.h"
#include "Runtime/Networking/Views/NetworkView.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
NetworkManager* s_Server = nullptr;
NetworkManager* s_Idle = nullptr;
NetworkView* s_View = nullptr;

bool Quiet(int, const char*, va_list)
{
    return false;
}

NetworkManager* MakeManager()
{
    return static_cast<NetworkManager*>(Object::CreateByClassID(
        NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
}

void ReadState(RakNet::BitStream& stream, NetworkStatePacker& packer)
{
    for (int step = 0; step < 32 && packer.IsOk() && stream.GetNumberOfUnreadBits() > 0; ++step)
    {
        bool b = false;
        std::uint8_t byte = 0;
        std::int32_t i = 0;
        float f = 0;
        Vector3f v;
        Quaternionf q;
        NetworkViewID id;
        std::uint8_t block[5];
        switch (step % 8)
        {
        case 0:
            packer.PackBool(b);
            break;
        case 1:
            packer.PackByte(byte);
            break;
        case 2:
            packer.PackInt(i);
            break;
        case 3:
            packer.PackFloat(f, 0.01f);
            break;
        case 4:
            packer.PackVector3(v, 0.01f);
            break;
        case 5:
            packer.PackQuaternion(q, 0.01f);
            break;
        case 6:
            packer.PackViewID(id);
            break;
        default:
            packer.PackBytes(block, sizeof(block));
            break;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetConsolePrintHook(Quiet);
    RunStartupCallbacks();
    CreateObjectRegistry();
    RegisterEngineClasses();
    InitializeAllClasses();
    PostInitializeAllClasses();
    BuildGlobalManagerTable();
    s_Server = MakeManager();
    SetGlobalManager(kManagerNetworkManager, s_Server);
    s_Server->SetDebugLevel(2);
    s_Server->InitializeServer(4, 0, false);
    s_Idle = MakeManager();
    Orvix::GameObject* mover =
        CreateGameObjectWithComponents("Mover", {"Transform", "NetworkView"});
    s_View = static_cast<NetworkView*>(mover->QueryComponentExactClassID(NetworkView::kClassID));
    s_View->SetObserved(PPtr<Orvix::Component>(mover->GetTransform()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    RakNet::Packet packet;
    packet.bytes.assign(data + 1, data + size);
    packet.data = packet.bytes.data();
    packet.length = std::uint32_t(packet.bytes.size());
    packet.bitSize = packet.length * 8;
    packet.systemAddress.FromStringAndPort("127.0.0.1", 4000);
    RakNet::BitStream stream(packet.data, packet.length);
    switch (data[0] % 8)
    {
    case 7:
    {
        // A base first: an initial state of ten plain floats, then the
        // input as an update.
        const bool delta = (data[0] & 0x80) != 0;
        s_View->SetStateSyncMode(delta ? 1 : 0);
        RakNet::BitStream initial;
        for (int i = 0; i < 10; ++i)
        {
            if (delta)
                initial.Write(true);
            initial.Write(float(i + 1));
        }
        ::NetworkMessageInfo info;
        s_View->ApplyReceivedState(initial, info, kNetworkInitialState);
        s_View->ApplyReceivedState(stream, info, kNetworkStateUpdate);
        break;
    }
    case 0:
        s_Server->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
        break;
    case 1:
        s_Idle->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
        break;
    case 2:
    {
        NetworkViewID id;
        while (NetworkViewID::Read(stream, id))
        {
        }
        break;
    }
    case 3:
    {
        NetworkStatePacker packer(stream, true);
        ReadState(stream, packer);
        break;
    }
    case 5:
        s_Server->InstantiatePrefab(stream, packet.systemAddress, -1.0);
        break;
    case 6:
    {
        RakNet::RpcParameters parameters;
        parameters.input = packet.data;
        parameters.numberOfBitsOfData = packet.bitSize;
        parameters.sender = packet.systemAddress;
        NetworkManager::RPCNetworkDestroy(&parameters);
        break;
    }
    default:
    {
        const std::vector<std::uint8_t> base(data + 1, data + 1 + (size - 1) / 2);
        std::vector<std::uint8_t> next;
        NetworkStatePacker packer(stream, &next, base.data(), base.size(), true);
        ReadState(stream, packer);
        break;
    }
    }
    return 0;
}
