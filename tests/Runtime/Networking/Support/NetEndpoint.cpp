// net-endpoint: one engine endpoint of a multiplayer session for the tests
// that need several processes. The engine starts without graphics, the
// network manager sits in slot 13 and a scene object with a listener
// component prints every networking message it receives ("EVENT ...") and
// every report ("LOG ..."). Lines on its input:
//   serve PORT CONNECTIONS   (prints "SERVING <port>")
//   serve-proxied PORT CONNECTIONS PROXYPORT   (through the proxy on 127.0.0.1)
//   serve-nat PORT CONNECTIONS FACILITATORPORT (prints "SERVING <port> GUID <guid>")
//   connect HOST PORT [PASSWORD]
//   connect-proxied HOST PORT PROXYPORT [PASSWORD]
//   connect-nat GUID FACILITATORPORT [PASSWORD]
//   connect-internal ADDRESS,ADDRESS,.. PORT
//   test-connection STATE TESTERPORT
//   disconnect
//   status                   (prints "STATUS peerType=.. playerID=.. players=id:slot,.."
//                             and "NAT connectionTestResult=.. serverAddress=..
//                             relayPort=..")
//   instantiate X Y Z [bad]  (sends the server the instantiation of the prefab
//                             "Prefab" at the point with this endpoint's next
//                             two allocated IDs; "bad" names an unknown GUID)
//   destroy ID               (sends "__RPCNetworkDestroy" of allocated ID)
//   move X Y Z               (moves "Own", whose view, scene ID 1, the server
//                             owns)
//   removerpcs PLAYER MASK   (RemoveRPCs of any view)
//   masterserver HOST PORT   (the master server's address)
//   register TYPE NAME COMMENT
//   query TYPE               (every host of the reply is printed: "HOST
//                             <name> <players>/<limit> <port> <addresses>")
//   updaterate N
//   dedicated 0|1
//   quit                     (disconnects with notice and ends)
// Every view that appears is printed ("VIEW <id> <object> x y z"), every
// moved view ("STATE <id> x y z") and every view that goes ("GONE <id>").
// It ends by itself when its input closes or after 120 seconds.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/MasterServer/MasterServerInterface.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// SceneTest's set-up without a test around it.
class Endpoint : public SceneTest
{
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    GameObject& Make(const char* name, GameObject* parent = nullptr)
    {
        return MakeGameObject(name, parent != nullptr ? &TransformOf(*parent) : nullptr);
    }
    void AddListener(GameObject& object) { AddComponent<TestComponent>(object); }
    NetworkView& AddView(GameObject& object, bool observed)
    {
        NetworkView& view = AddComponent<NetworkView>(object);
        if (observed)
            view.SetObserved(PPtr<Orvix::Component>(&TransformOf(object)));
        return view;
    }
};

// The prefab GUID of the instantiation fixture, and one no endpoint knows.
NetworkPrefabGUID PrefabGUID(bool known)
{
    NetworkPrefabGUID guid;
    guid.data[0] = known ? 0x0A0B0C0Du : 0x0A0B0C0Fu;
    guid.data[1] = 0x11121314u;
    guid.data[2] = 0x21222324u;
    guid.data[3] = 0x31323334u;
    return guid;
}

NetworkView* s_Own = nullptr;
std::uint32_t s_NextID = 0;

// Writes what the receiving side reads: group, GUID, component 255, pose,
// then the IDs.
void SendInstantiate(NetworkManager& manager, const Vector3f& position, bool known)
{
    const auto& ranges = manager.GetViewIDAllocator().GetAvailableRanges();
    if (ranges.empty())
    {
        std::printf("INSTANTIATE FAILED no IDs\n");
        return;
    }
    // Allocated 0 is the empty ID, which names no view.
    if (s_NextID < ranges.front().first || s_NextID == 0)
        s_NextID = std::max<std::uint32_t>(ranges.front().first, 1);
    RakNet::BitStream call;
    call.Write(std::int32_t(0));
    for (std::uint32_t word : PrefabGUID(known).data)
        call.Write(word);
    call.Write(std::uint8_t(255));
    call.Write(position.x);
    call.Write(position.y);
    call.Write(position.z);
    for (float value : {0.0f, 0.0f, 0.0f, 1.0f})
        call.Write(value);
    call.Write(std::int32_t(2));
    const std::uint32_t first = s_NextID;
    NetworkViewID::Allocated(s_NextID++).Write(call);
    NetworkViewID::Allocated(s_NextID++).Write(call);
    const std::uint64_t now = NetworkManager::GetTime();
    const bool sent = manager.GetPeer()->Rpc("__RPCNetworkInstantiate", call.GetData(),
                                             call.GetNumberOfBitsUsed(), RakNet::HIGH_PRIORITY,
                                             RakNet::RELIABLE_ORDERED, 0,
                                             manager.GetServerAddress(), false, &now);
    std::printf("INSTANTIATE %s %u %u\n", sent ? "SENT" : "FAILED", first, first + 1);
}

void SendDestroy(NetworkManager& manager, std::uint32_t id)
{
    RakNet::BitStream call;
    NetworkViewID::Allocated(id).Write(call);
    const bool sent = manager.GetPeer()->Rpc(
        "__RPCNetworkDestroy", call.GetData(), call.GetNumberOfBitsUsed(), RakNet::HIGH_PRIORITY,
        RakNet::RELIABLE_ORDERED, 0, manager.GetServerAddress(), false);
    std::printf("DESTROY %s %u\n", sent ? "SENT" : "FAILED", id);
}

// What was printed of each view: its ID and position.
struct PrintedView
{
    std::string id;
    Vector3f position;
};
std::map<NetworkViewBase*, PrintedView> s_Printed;

void PrintViews(NetworkManager& manager)
{
    std::map<NetworkViewBase*, PrintedView> seen;
    for (NetworkViewBase* base : manager.GetAllViews())
    {
        auto* view = static_cast<NetworkView*>(base);
        Orvix::GameObject* object = view->GetGameObjectPtr();
        if (object == nullptr || view->GetViewID().IsEmpty())
            continue;
        const Vector3f position = object->GetTransform()->GetPosition();
        const std::string id = view->GetViewID().ToString();
        const auto printed = s_Printed.find(base);
        if (printed == s_Printed.end())
            std::printf("VIEW %s %s %.6f %.6f %.6f\n", id.c_str(), object->GetName(),
                        double(position.x), double(position.y), double(position.z));
        else if (!(printed->second.position == position))
            std::printf("STATE %s %.6f %.6f %.6f\n", id.c_str(), double(position.x),
                        double(position.y), double(position.z));
        seen[base] = {id, position};
    }
    for (const auto& printed : s_Printed)
        if (seen.find(printed.first) == seen.end())
            std::printf("GONE %s\n", printed.second.id.c_str());
    s_Printed.swap(seen);
    std::fflush(stdout);
}

void PrintReport(const char* message, std::string&, std::string&, int, std::string&, int&, int,
                 std::int32_t)
{
    std::printf("LOG %s\n", message);
    std::fflush(stdout);
}

bool Quiet(int, const char*, va_list)
{
    return false;
}

RakNet::SystemAddress Loopback(int port)
{
    RakNet::SystemAddress address;
    address.FromStringAndPort("127.0.0.1", std::uint16_t(port));
    return address;
}

void PrintHostList()
{
    const MasterServerInterface* master = GetMasterServerInterfaceIfExists();
    if (master == nullptr)
        return;
    for (const HostListEntry& host : master->GetHostList())
    {
        std::string addresses;
        for (const std::string& address : host.localAddresses)
            addresses += (addresses.empty() ? "" : ",") + address;
        std::printf("HOST %s %d/%d %d %s\n", host.gameTitle.c_str(), host.connectedPlayers,
                    host.playerLimit, host.hostPort, addresses.c_str());
    }
}

void PrintEvents()
{
    for (const std::string& event : Events())
        if (event.rfind("On", 0) == 0)
        {
            std::printf("EVENT %s\n", event.c_str());
            if (event == "OnMasterServerEvent:Listener:4")
                PrintHostList();
        }
    Events().clear();
    std::fflush(stdout);
}

// Handles one input line; false when the endpoint should end.
bool Obey(NetworkManager& manager, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "serve")
    {
        int port = 0;
        int connections = 0;
        words >> port >> connections;
        if (manager.InitializeServer(connections, std::uint16_t(port), false))
            std::printf("SERVING %u\n", unsigned(manager.GetOwnPort()));
        else
            std::printf("SERVE FAILED\n");
    }
    else if (command == "serve-proxied" || command == "serve-nat")
    {
        int port = 0;
        int connections = 0;
        int servicePort = 0;
        words >> port >> connections >> servicePort;
        const bool nat = command == "serve-nat";
        if (nat)
            manager.SetFacilitatorAddress(Loopback(servicePort));
        else
        {
            manager.SetUseProxy(true);
            manager.SetProxyAddress(Loopback(servicePort));
        }
        if (!manager.InitializeServer(connections, std::uint16_t(port), nat))
            std::printf("SERVE FAILED\n");
        else if (nat)
            std::printf("SERVING %u GUID %s\n", unsigned(manager.GetOwnPort()),
                        manager.GetPeer()->GetMyGuid().ToString().c_str());
        else
            std::printf("SERVING %u\n", unsigned(manager.GetOwnPort()));
    }
    else if (command == "connect-proxied")
    {
        std::string host, password;
        int port = 0;
        int proxyPort = 0;
        words >> host >> port >> proxyPort >> password;
        manager.SetUseProxy(true);
        manager.SetProxyAddress(Loopback(proxyPort));
        std::printf("CONNECT %d\n",
                    manager.Connect(host.c_str(), std::uint16_t(port), password.c_str()));
    }
    else if (command == "connect-nat")
    {
        std::uint64_t guid = 0;
        int facilitatorPort = 0;
        std::string password;
        words >> guid >> facilitatorPort >> password;
        manager.SetFacilitatorAddress(Loopback(facilitatorPort));
        std::printf("CONNECT %d\n",
                    manager.ConnectThroughNat(RakNet::Guid{guid}, password.c_str()) ? 0 : -1);
    }
    else if (command == "connect-internal")
    {
        std::string list;
        int port = 0;
        words >> list >> port;
        std::vector<std::string> addresses;
        std::istringstream items(list);
        for (std::string item; std::getline(items, item, ',');)
            addresses.push_back(item);
        std::printf("CONNECT %d\n",
                    manager.StartInternalConnect(addresses, std::uint16_t(port), "") ? 0 : -1);
    }
    else if (command == "test-connection")
    {
        int state = 0;
        int testerPort = 0;
        words >> state >> testerPort;
        manager.SetConnectionTesterAddress(Loopback(testerPort));
        std::printf("TEST %s\n", manager.StartConnectionTest(state) ? "STARTED" : "FAILED");
    }
    else if (command == "connect")
    {
        std::string host, password;
        int port = 0;
        words >> host >> port >> password;
        std::printf("CONNECT %d\n",
                    manager.Connect(host.c_str(), std::uint16_t(port), password.c_str()));
    }
    else if (command == "disconnect")
        manager.Disconnect(200, true);
    else if (command == "instantiate")
    {
        Vector3f position;
        std::string bad;
        words >> position.x >> position.y >> position.z >> bad;
        SendInstantiate(manager, position, bad != "bad");
    }
    else if (command == "destroy")
    {
        std::uint32_t id = 0;
        words >> id;
        SendDestroy(manager, id);
    }
    else if (command == "move")
    {
        Vector3f position;
        words >> position.x >> position.y >> position.z;
        s_Own->GetGameObjectPtr()->GetTransform()->SetLocalPosition(position);
        std::printf("MOVED\n");
    }
    else if (command == "removerpcs")
    {
        std::int32_t player = -1;
        std::uint32_t mask = 0;
        words >> player >> mask;
        manager.RemoveRPCs(player, NetworkViewID(), mask);
    }
    else if (command == "status")
    {
        std::string players;
        for (const PlayerTable& player : manager.CopyPlayerList())
            players += (players.empty() ? "" : ",") + std::to_string(player.playerID) + ":" +
                       std::to_string(player.playerSlot);
        std::printf("STATUS peerType=%d playerID=%d players=%s\n", manager.GetPeerType(),
                    manager.GetPlayerID(), players.c_str());
        std::printf("NAT connectionTestResult=%d serverAddress=%s relayPort=%u\n",
                    manager.GetConnectionTestResult(),
                    manager.GetServerAddress().ToString().c_str(),
                    unsigned(manager.GetRelayPort()));
    }
    else if (command == "masterserver" || command == "register" || command == "query" ||
             command == "updaterate" || command == "dedicated")
    {
        MasterServerInterface* master = GetMasterServerInterfaceIfExists();
        std::string first, second, third;
        words >> first >> second >> third;
        if (command == "masterserver")
        {
            RakNet::SystemAddress address;
            if (address.FromStringAndPort(first.c_str(), std::uint16_t(std::atoi(second.c_str()))))
                master->SetMasterServerAddress(address);
        }
        else if (command == "register")
            master->SendHostRegistration(first, second, third);
        else if (command == "query")
            master->QueryHostList(first);
        else if (command == "updaterate")
            master->SetUpdateRate(std::atoi(first.c_str()));
        else
            master->SetDedicatedServer(first == "1");
    }
    else if (command == "quit")
    {
        manager.Disconnect(200, true);
        PrintEvents();
        return false;
    }
    std::fflush(stdout);
    return true;
}
} // namespace

int main()
{
    Endpoint endpoint;
    endpoint.Start();
    SetLogMessageHook(PrintReport);
    SetConsolePrintHook(Quiet);
    NetworkManager* manager = static_cast<NetworkManager*>(Object::CreateByClassID(
        NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerNetworkManager, manager);
    MasterServerInterface* master = static_cast<MasterServerInterface*>(Object::CreateByClassID(
        MasterServerInterface::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerMasterServerInterface, master);
    // Every level's lines, for the tests that look for them.
    manager->SetDebugLevel(2);
    endpoint.AddListener(endpoint.Make("Listener"));
    // The instantiation fixture's prefab (views without an observed
    // component: never sent, and printed only once they have an ID) and the
    // observed object every endpoint's scene has.
    GameObject& prefab = endpoint.Make("Prefab");
    endpoint.AddView(prefab, false);
    endpoint.AddView(endpoint.Make("Child", &prefab), false);
    manager->GetAssetToPrefab()[PrefabGUID(true)] = PPtr<Orvix::GameObject>(&prefab);
    s_Own = &endpoint.AddView(endpoint.Make("Own"), true);
    int peerType = -1;
    Events().clear();
    std::printf("READY\n");
    std::fflush(stdout);

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string pending;
    bool running = true;
    while (running && std::chrono::steady_clock::now() < end)
    {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 5) > 0)
        {
            char buffer[256];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof(buffer));
            if (got <= 0)
                break;
            pending.append(buffer, std::size_t(got));
            std::size_t newline;
            while (running && (newline = pending.find('\n')) != std::string::npos)
            {
                running = Obey(*manager, pending.substr(0, newline));
                pending.erase(0, newline + 1);
            }
        }
        // The scene view's owner follows what this endpoint became.
        if (manager->GetPeerType() != peerType)
        {
            peerType = manager->GetPeerType();
            s_Own->AssignViewID(NetworkViewID::Scene(0, 1));
        }
        manager->NetworkUpdate();
        master->NetworkUpdate();
        PrintEvents();
        PrintViews(*manager);
    }
    manager->Disconnect(100, true);
    SetLogMessageHook(nullptr);
    endpoint.Stop();
    return 0;
}
