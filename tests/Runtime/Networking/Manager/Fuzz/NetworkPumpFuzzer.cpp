// libFuzzer target over the network manager's readers of peer data: the
// first byte picks a server's pump, a pump that is not connected, the view-ID
// reader, the state packer's readers (plain and against a base), the
// instantiate and destroy procedures' readers or a transform view's state
// reader (after its initial state, in delta and full mode); the rest is the
// packet. The server's pump also takes the removal request (130). Built
// only with ORVIX_FUZZ (clang). The server's peer is bound on this machine
// and sends nothing: no packet names a system it is connected to.
// A proxied server whose relay the local proxy set up takes the packet as
// sent by its proxy (relayed messages 135, relay answers 136), and the
// connection tester's packet table takes it as a notice from its tester.
// With the first byte 4 modulo 8 and its high bit set, the master-server
// interface handles the packet (bit 0x10 clear) or the table reader reads
// it (bit 0x10 set); a redirection's addresses are kept on 127.0.0.1, so
// nothing goes beyond this machine.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/LightweightDatabaseClient.h"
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
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"
#include "Runtime/Networking/Nat/ConnectionTester.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Support/NetServices/LocalServices.h"

#include <chrono>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
NetworkManager* s_Server = nullptr;
NetworkManager* s_Idle = nullptr;
NetworkView* s_View = nullptr;
MasterServerInterface* s_Master = nullptr;
NetworkManager* s_Proxied = nullptr;
LocalConnectionProxy* s_Proxy = nullptr;
LocalConnectionTester* s_TesterService = nullptr;
std::unique_ptr<ConnectionTester> s_Tester;

void TesterQuiet(TesterReportMark, const char*) {}

// A test in progress: a tester whose peer runs (a finished test shut it).
ConnectionTester& RunningTester()
{
    if (s_Tester == nullptr || !s_Tester->peer->IsActive() || s_Tester->state == 0)
        s_Tester = CreateConnectionTester(s_TesterService->Address(), 2, 0.0, &TesterQuiet);
    return *s_Tester;
}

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
    // The proxied server takes the slot only while its relay is set up.
    s_Proxy = new LocalConnectionProxy();
    s_TesterService = new LocalConnectionTester();
    s_TesterService->SetSilent(true);
    s_Proxied = MakeManager();
    SetGlobalManager(kManagerNetworkManager, s_Proxied);
    s_Proxied->SetUseProxy(true);
    s_Proxied->SetProxyAddress(s_Proxy->Address());
    s_Proxied->InitializeServer(4, 0, false);
    for (int pass = 0; pass < 2000 && s_Proxied->GetRelayPort() == 0; ++pass)
    {
        s_Proxied->NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    SetGlobalManager(kManagerNetworkManager, s_Server);
    s_Master = static_cast<MasterServerInterface*>(Object::CreateByClassID(
        MasterServerInterface::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerMasterServerInterface, s_Master);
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
    if ((data[0] & 0x40) != 0)
    {
        if ((data[0] & 0x20) != 0)
        {
            packet.systemAddress = s_Proxy->Address();
            SetGlobalManager(kManagerNetworkManager, s_Proxied);
            s_Proxied->ProcessPacket(packet, NetworkManager::PacketIdentifier(packet));
            SetGlobalManager(kManagerNetworkManager, s_Server);
        }
        else
        {
            ConnectionTester& tester = RunningTester();
            tester.peer->PostPluginNotice(packet.data[0], tester.testerAddress, RakNet::Guid{},
                                          packet.data + 1, packet.length - 1);
            UpdateConnectionTester(tester, 0.0, 4000, &TesterQuiet);
        }
        return 0;
    }
    if (data[0] % 8 == 4 && (data[0] & 0x80) != 0)
    {
        if ((data[0] & 0x10) != 0)
        {
            RakNet::Table table;
            RakNet::TableSerializer::Deserialize(packet.data, packet.length, table);
            return 0;
        }
        // Inverted 127.0.0.1 for both addresses of a redirection.
        const std::uint8_t loopback[4] = {0x80, 0xFF, 0xFF, 0xFE};
        for (std::size_t at : {std::size_t(1), std::size_t(7)})
            for (std::size_t i = 0; i < 4 && at + i < packet.bytes.size(); ++i)
                packet.bytes[at + i] = loopback[i];
        RakNet::SystemAddress master;
        master.FromStringAndPort("127.0.0.1", 9);
        s_Master->SetMasterServerAddress(master);
        packet.systemAddress = master;
        s_Master->HandleMasterServerPacket(packet);
        return 0;
    }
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
