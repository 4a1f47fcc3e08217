// The cost of delta-packing the state of 1,000 transform views of which 1 %
// moved, beside comparing and copying their ten floats in a plain loop; and
// of relaying 100 calls to 4 players behind the proxy, beside sending the
// same bytes through the layer directly.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "tests/Support/EngineClasses.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace
{
// Times view-state packing and relayed remote calls on fixtures that are built on first use and
// kept for later runs. Both fixtures rest on Manager(), which brings up the engine. For packing, a
// few transforms move, each view is packed against its stored base, and a changed view's new
// record becomes that base. For relaying, calls leave through the manager towards the proxy peer,
// which is emptied while the clock is stopped.
constexpr int kViews = 1000;
constexpr int kMovedPerTick = kViews / 100;
constexpr int kFloats = 10;
constexpr int kCalls = 100;
constexpr int kPlayers = 4;

// The first call starts the engine, then creates the manager and registers it as the global one;
// later calls return the same object. Fixtures can therefore call it first, whichever benchmark
// happens to run first.
NetworkManager& Manager()
{
    static NetworkManager* const s_Manager = []
    {
        StartEngineObjectsForTest();
        auto* manager = static_cast<NetworkManager*>(Object::CreateByClassID(
            NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(kManagerNetworkManager, manager);
        manager->SetSendrate(0.0f);
        return manager;
    }();
    return *s_Manager;
}

// Parallel arrays: index i means the same view in all three. bases[i] is the record that the next
// delta of view i is taken against.
struct Views
{
    std::vector<Transform*> transforms;
    std::vector<NetworkView*> views;
    std::vector<std::vector<std::uint8_t>> bases;
};

// Built once, because the benchmark library may call a benchmark function several times with
// different iteration counts. Positions and bases carry over between those calls together, so they
// stay in step.
Views& TheViews()
{
    static Views* const s_Views = []
    {
        Manager();
        auto* views = new Views;
        for (int i = 0; i < kViews; ++i)
        {
            Orvix::GameObject* object =
                CreateGameObjectWithComponents("View", {"Transform", "NetworkView"});
            auto* view = static_cast<NetworkView*>(
                object->QueryComponentExactClassID(NetworkView::kClassID));
            view->SetObserved(PPtr<Orvix::Component>(object->GetTransform()));
            // IDs run from 1 to 1000, leaving 0 unused.
            view->AssignViewID(NetworkViewID::Allocated(std::uint32_t(i + 1)));
            // Set before the first pack, so that the base already holds this position. Otherwise
            // the first timed tick would find far more than 1 % changed.
            object->GetTransform()->SetLocalPosition(Vector3f(float(i), 1.0f, 2.0f));
            views->transforms.push_back(object->GetTransform());
            views->views.push_back(view);
            std::vector<std::uint8_t> base;
            RakNet::BitStream stream;
            const std::vector<std::uint8_t> empty;
            // Packing against an empty record yields the full starting record in base. The stream
            // written along the way is dropped.
            view->PackViewState(stream, &empty, &base, kNetworkInitialState);
            views->bases.push_back(std::move(base));
        }
        return views;
    }();
    return *s_Views;
}

void BM_PackViewStateDeltaOnePercentMoved(benchmark::State& state)
{
    Views& views = TheViews();
    RakNet::BitStream stream;
    std::vector<std::uint8_t> record;
    int tick = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMovedPerTick; ++i)
        {
            // The moving window advances ten views per tick: tick 0 moves views 0 to 9, tick 99
            // moves 990 to 999, and tick 100 starts again at 0.
            Transform& moved = *views.transforms[std::size_t((tick * kMovedPerTick + i) % kViews)];
            moved.SetLocalPosition(moved.GetLocalPosition() + Vector3f(0.5f, 0.0f, 0.0f));
        }
        int changed = 0;
        for (int i = 0; i < kViews; ++i)
        {
            record.clear();
            // The base is replaced only when the pack reports a change, so an unmoved view keeps
            // being compared with the last record taken. Swapping avoids a copy and leaves the old
            // buffer in record, where clear() lets its storage be reused.
            if (views.views[std::size_t(i)]->PackViewState(stream, &views.bases[std::size_t(i)],
                                                           &record, kNetworkStateUpdate))
            {
                views.bases[std::size_t(i)].swap(record);
                ++changed;
            }
        }
        benchmark::DoNotOptimize(changed);
        ++tick;
    }
}
BENCHMARK(BM_PackViewStateDeltaOnePercentMoved);

void BM_CompareAndCopyTenFloatsBaseline(benchmark::State& state)
{
    std::vector<float> current(std::size_t(kViews) * kFloats);
    std::vector<float> sent(current.size());
    for (std::size_t i = 0; i < current.size(); ++i)
        current[i] = sent[i] = float(i);
    int tick = 0;
    for (auto _ : state)
    {
        // Only the first float of each moved view changes. With tick 3 and i = 4 that is view 34,
        // float 340.
        for (int i = 0; i < kMovedPerTick; ++i)
            current[std::size_t((tick * kMovedPerTick + i) % kViews) * kFloats] += 0.5f;
        int changed = 0;
        for (int view = 0; view < kViews; ++view)
        {
            float* now = current.data() + std::size_t(view) * kFloats;
            float* last = sent.data() + std::size_t(view) * kFloats;
            bool moved = false;
            // The two subtractions test the absolute difference against the tolerance. Once moved
            // is true, the remaining floats of the view are no longer compared.
            for (int f = 0; f < kFloats; ++f)
                moved = moved || now[f] - last[f] > 0.00001f || last[f] - now[f] > 0.00001f;
            if (moved)
            {
                // Brings the sent copy level with the current one, 40 bytes per view, so the view
                // counts as unchanged until its next move.
                std::memcpy(last, now, kFloats * sizeof(float));
                ++changed;
            }
        }
        benchmark::DoNotOptimize(changed);
        ++tick;
    }
}
BENCHMARK(BM_CompareAndCopyTenFloatsBaseline);

// A server manager with four players marked as reached through a proxy (a
// bare peer connected to it, which drains what arrives between runs).
struct RelaySession
{
    RakNet::Peer* proxy = nullptr;
    std::vector<RakNet::Peer*> players;
};

// Drives the manager until the condition holds or 2000 passes are used up, which takes at least
// four seconds of sleep. The condition is tested before each pass and once more at the end, so it
// must be cheap and free of side effects.
bool Pump(const std::function<bool()>& done)
{
    for (int pass = 0; pass < 2000 && !done(); ++pass)
    {
        Manager().NetworkUpdate();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Connects the proxy first and then the players one at a time, since each wait below compares
// against an exact count.
RelaySession& TheSession()
{
    static RelaySession* const s_Session = []
    {
        NetworkManager& manager = Manager();
        auto* session = new RelaySession;
        manager.InitializeServer(8, 0, false);
        const std::uint16_t port = manager.GetOwnPort();
        session->proxy = RakNet::PeerFactory::CreatePeer();
        session->proxy->Startup(1, 1, 0);
        session->proxy->Connect("127.0.0.1", port, "", 0);
        // The proxy is the first to connect, so one connection on the server's peer means it has
        // arrived.
        Pump([&] { return manager.GetPeer()->NumberOfConnections() == 1; });
        RakNet::SystemAddress proxyAddress;
        // Built from the loopback address and the proxy's own port, the address under which the
        // server sees it.
        proxyAddress.FromStringAndPort("127.0.0.1", session->proxy->GetInternalID(0).port);
        manager.SetProxyAddress(proxyAddress);
        for (int i = 0; i < kPlayers; ++i)
        {
            RakNet::Peer* player = RakNet::PeerFactory::CreatePeer();
            player->Startup(1, 1, 0);
            player->Connect("127.0.0.1", port, "", 0);
            // The player's link must be up before the message below is sent over it.
            Pump([&] { return player->NumberOfConnections() == 1; });
            RakNet::SystemAddress server;
            server.FromStringAndPort("127.0.0.1", port);
            const std::uint8_t init[] = {0x83, 0, 0, 0, 1};
            player->Send(init, 5, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, server,
                         false);
            // The expected count is i + 1 although the proxy is connected too: the proxy sends no
            // such message and is left out of it.
            Pump([&] { return manager.GetConnectionCount() == i + 1; });
            session->players.push_back(player);
        }
        // The loop runs over a copied list, so the flag is set on the entry that FindPlayer
        // returns. This happens before either benchmark sends anything.
        for (const PlayerTable& player : manager.CopyPlayerList())
            manager.FindPlayer(player.address)->relayed = true;
        return session;
    }();
    return *s_Session;
}

// Stops when nothing is waiting at that moment. Messages still on their way are left for the next
// drain.
void Drain(RakNet::Peer& peer)
{
    while (RakNet::Packet* packet = peer.Receive())
        peer.DeallocatePacket(packet);
}

// Shared by both benchmarks, so the calls carry identical parameters.
RakNet::BitStream CallParameters()
{
    RakNet::BitStream parameters;
    parameters.Write(std::int32_t(42));
    parameters.Write(1.5f);
    return parameters;
}

void BM_SendRPCToPlayersRelayedHundredCalls(benchmark::State& state)
{
    RelaySession& session = TheSession();
    NetworkManager& manager = Manager();
    const RakNet::BitStream parameters = CallParameters();
    for (auto _ : state)
    {
        for (int call = 0; call < kCalls; ++call)
            manager.SendRPCToPlayers("Call", parameters, RakNet::HIGH_PRIORITY,
                                     RakNet::UNASSIGNED_SYSTEM_ADDRESS, nullptr, 0);
        // Emptying the proxy is kept out of the measurement, yet it has to happen each iteration
        // or received packets would pile up from one to the next.
        state.PauseTiming();
        Drain(*session.proxy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SendRPCToPlayersRelayedHundredCalls)->UseRealTime();

void BM_SameBytesThroughTheLayerBaseline(benchmark::State& state)
{
    RelaySession& session = TheSession();
    NetworkManager& manager = Manager();
    const RakNet::BitStream parameters = CallParameters();
    // One finished message per player, built before timing, so the loop pays for Send alone. The
    // fields go in a fixed order: relay identifier, player address, then the remote call.
    std::vector<RakNet::BitStream> messages;
    for (const PlayerTable& player : manager.CopyPlayerList())
    {
        RakNet::BitStream message;
        message.Write(std::uint8_t(kNetworkRelayRequest));
        message.Write(player.address);
        RakNet::Peer::WriteRemoteCall(message, "Call", parameters.GetData(),
                                      parameters.GetNumberOfBitsUsed(), nullptr);
        messages.push_back(std::move(message));
    }
    for (auto _ : state)
    {
        // 100 calls to 4 players make 400 sends per iteration.
        for (int call = 0; call < kCalls; ++call)
            for (const RakNet::BitStream& message : messages)
                manager.GetPeer()->Send(message, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                                        manager.GetProxyAddress(), false);
        state.PauseTiming();
        Drain(*session.proxy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SameBytesThroughTheLayerBaseline)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
