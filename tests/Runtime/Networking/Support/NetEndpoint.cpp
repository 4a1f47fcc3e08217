// net-endpoint: one engine endpoint of a multiplayer session for the tests
// that need several processes. The engine starts without graphics, the
// network manager sits in slot 13 and a scene object with a listener
// component prints every networking message it receives ("EVENT ...") and
// every report ("LOG ..."). Lines on its input:
//   serve PORT CONNECTIONS   (prints "SERVING <port>")
//   connect HOST PORT [PASSWORD]
//   disconnect
//   status                   (prints "STATUS peerType=.. playerID=.. players=id:slot,..")
//   quit                     (disconnects with notice and ends)
// It ends by itself when its input closes or after 120 seconds.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "tests/Runtime/Core/Scene/SceneTestSupport.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>

namespace
{
// SceneTest's set-up without a test around it.
class Endpoint : public SceneTest
{
public:
    void TestBody() override {}
    void Start() { SetUp(); }
    void Stop() { TearDown(); }
    GameObject& Make(const char* name) { return MakeGameObject(name); }
    void AddListener(GameObject& object) { AddComponent<TestComponent>(object); }
};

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

void PrintEvents()
{
    for (const std::string& event : Events())
        if (event.rfind("On", 0) == 0)
            std::printf("EVENT %s\n", event.c_str());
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
    else if (command == "status")
    {
        std::string players;
        for (const PlayerTable& player : manager.CopyPlayerList())
            players += (players.empty() ? "" : ",") + std::to_string(player.playerID) + ":" +
                       std::to_string(player.playerSlot);
        std::printf("STATUS peerType=%d playerID=%d players=%s\n", manager.GetPeerType(),
                    manager.GetPlayerID(), players.c_str());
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
    // Every level's lines, for the tests that look for them.
    manager->SetDebugLevel(2);
    endpoint.AddListener(endpoint.Make("Listener"));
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
        manager->NetworkUpdate();
        PrintEvents();
    }
    manager->Disconnect(100, true);
    SetLogMessageHook(nullptr);
    endpoint.Stop();
    return 0;
}
