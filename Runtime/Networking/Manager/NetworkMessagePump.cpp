// The message pump: the connection notices, the engine's handshake (client
// init 131, server init 129) and the rest of the identifier table. Peer data
// is outside input: every body is read through reads that fail at its end,
// and a handshake message is taken only from the system it may come from.
#include "Platform/RakNet/NatClients.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Networking/Manager/NetworkManager.h"

// Routes one received packet at a time by its identifier and carries the session through its
// states. A client sends its init once connected, the server answers with a player ID and view ID
// batches, and the state messages and batch RPCs then rely on the player list which that exchange
// filled. The handlers here share m_ScratchStream, so whatever is needed from a body must be read
// before the stream is reset for an answer. On a client, m_PeerType, m_ClientInitSent and
// m_ServerAddress record how far the handshake got and decide which messages are accepted.
void NetworkManager::LoadBody(RakNet::Packet& packet)
{
    m_ScratchStream.Reset();
    // The identifier byte is left out, so a 9-byte packet loads 64 bits. The test keeps a packet
    // of one byte or none from asking for zero or fewer bits; the stream then stays empty.
    if (packet.length > 1)
        m_ScratchStream.WriteBits(packet.data + 1, (packet.length - 1) * 8, true);
}

void NetworkManager::ProcessPacket(RakNet::Packet& packet, std::uint8_t identifier)
{
    const std::string sender = packet.systemAddress.ToString();
    switch (identifier)
    {
    // Dropped without a report, unlike the unknown identifiers that reach the default case.
    case 1:
        return;
    case RakNet::ID_RPC:
        // A non-null result is the error text. It is passed through "%s" so that a percent sign in
        // it is not taken as a format.
        if (const char* error =
                m_Peer->HandleRpcPacket(packet.data, packet.length, packet.systemAddress))
            NetworkReport(kNetworkError, 0, "%s", error);
        return;
    case RakNet::ID_CONNECTION_REQUEST_ACCEPTED:
        ConnectionAccepted(packet);
        return;
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
    case RakNet::ID_ALREADY_CONNECTED:
    case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
    case RakNet::ID_RSA_PUBLIC_KEY_MISMATCH:
    case RakNet::ID_CONNECTION_BANNED:
    case RakNet::ID_INVALID_PASSWORD:
        FailedToConnect(packet, identifier);
        return;
    case RakNet::ID_NEW_INCOMING_CONNECTION:
        // This test has to come before the server check: otherwise a peer that is not a server
        // would close the connection the tester opens back to it.
        if (packet.systemAddress == m_ConnectionTesterAddress)
        {
            TesterConnectedBack();
            return;
        }
        if (IsServer())
        {
            NetworkReport(kNetworkLevel1, 0, "New connection established (%s)", sender.c_str());
            return;
        }
        m_Peer->CloseConnection(packet.systemAddress, true, 0, RakNet::LOW_PRIORITY);
        NetworkReport(kNetworkError, 0, "New incoming connection but not a server.");
        return;
    case RakNet::ID_DISCONNECTION_NOTIFICATION:
    case RakNet::ID_CONNECTION_LOST:
        ConnectionClosed(packet, identifier);
        return;
    case RakNet::ID_MODIFIED_PACKET:
        NetworkReport(kNetworkAlwaysError, 0, "A packet has been tampered with in transit.");
        return;
    case RakNet::ID_PONG:
        ReceivePong(packet);
        return;
    case RakNet::ID_NAT_TARGET_NOT_CONNECTED:
    case RakNet::ID_NAT_TARGET_CONNECTION_LOST:
    case RakNet::ID_NAT_PUNCHTHROUGH_FAILED:
    case RakNet::ID_NAT_PUNCHTHROUGH_SUCCEEDED:
        ReceiveNatNotice(packet, identifier);
        return;
    case kNetworkProxyMessage:
        ReceiveRelayedMessage(packet);
        return;
    case kNetworkProxyInit:
        ReceiveRelayAnswer(packet);
        return;
    case kNetworkServerInit:
        // Three conditions must hold: no session is running, a client init went out, and the
        // sender is the proxy in proxy mode or else the address the init was sent to.
        // ReceiveServerInit sets m_PeerType to 2, so a second server init is refused here rather
        // than resetting the view ID allocator in mid-session.
        if (m_PeerType != 0 || !m_ClientInitSent ||
            packet.systemAddress != (m_UseProxy ? m_ProxyAddress : m_ClientInitTarget))
        {
            NetworkReport(kNetworkError, 0,
                          "Refused server init (129) from %s: this peer did not ask it for one",
                          sender.c_str());
            return;
        }
        ReceiveServerInit(packet);
        return;
    case kNetworkStateUpdate:
    case kNetworkInitialState:
        DispatchStateMessage(packet);
        return;
    case kNetworkClientInit:
        if (!IsServer())
        {
            NetworkReport(kNetworkError, 0,
                          "Refused client init (131) from %s: this peer is not a server",
                          sender.c_str());
            return;
        }
        // The unassigned address marks the client as directly connected, so its player entry takes
        // the packet's own address.
        AcceptClientInit(packet, RakNet::UNASSIGNED_SYSTEM_ADDRESS);
        return;
    case kNetworkRemoveRPCs:
        ReceiveRemoveRPCs(packet);
        return;
    default:
        // The length test keeps an empty packet from being read; it is reported as message 0.
        NetworkReport(kNetworkError, 0, "Unhandled message %d from %s",
                      packet.length > 0 ? int(packet.data[0]) : 0, sender.c_str());
        return;
    }
}

// Decides what to do next by who accepted the connection. The facilitator is tested first, then
// the proxy on a server, then client proxy mode; what is left is a direct connection to a game
// server, which gets the client init at once.
void NetworkManager::ConnectionAccepted(RakNet::Packet& packet)
{
    const bool fromFacilitator = packet.systemAddress == m_FacilitatorAddress;
    const bool fromProxy = packet.systemAddress == m_ProxyAddress;
    const std::string sender = packet.systemAddress.ToString();
    if (fromFacilitator)
    {
        NetworkReport(kNetworkLevel1, 0, "Connected to facilitator at %s\n", sender.c_str());
        // OpenNat is the last operand, so it runs only on a peer that uses NAT, is not a server
        // and has a punch-through client. The report follows only when that call returns false.
        if (m_UseNat && !IsServer() && m_NatPunchthroughClient != nullptr &&
            !m_NatPunchthroughClient->OpenNat(m_NatTargetGuid, packet.systemAddress))
            NetworkReport(kNetworkAlwaysError, 0,
                          "Failed to ask the NAT facilitator at %s for a punch-through",
                          sender.c_str());
        return;
    }
    if (fromProxy && IsServer())
    {
        if (!m_UseProxy)
            NetworkReport(kNetworkAlwaysError, 0,
                          "Connected to proxy server but proxy support not enabled.");
        else
            SendRelayRequest(packet);
        return;
    }
    // In proxy mode the client init goes out by way of SendProxiedClientInit, and the direct init
    // below must not be sent as well.
    if (m_UseProxy)
    {
        SendProxiedClientInit();
        NetworkReport(kNetworkLevel1, 0, "Connected to %s\n", sender.c_str());
        return;
    }
    m_ScratchStream.Reset();
    const RakNet::SystemAddress target = packet.systemAddress;
    m_ScratchStream.Write(std::uint8_t(kNetworkClientInit));
    m_ScratchStream.Write(std::int32_t(kClientInitProtocolVersion));
    // Later checks compare against this address: without a proxy, DispatchStateMessage takes state
    // updates on a client only from it, and RPCReceiveViewIDBatch takes batches only from it.
    m_ServerAddress = packet.systemAddress;
    if (m_Peer->Send(m_ScratchStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0, target,
                     false))
    {
        // Set only when the send succeeded. ProcessPacket needs both values to let the server init
        // in, so after a failed send an init from this server stays refused.
        m_ClientInitSent = true;
        m_ClientInitTarget = target;
    }
    else
        NetworkReport(kNetworkAlwaysError, 0, "Failed to send client init to server.");
    NetworkReport(kNetworkLevel1, 0, "Connected to %s\n", sender.c_str());
}

// Reports the reason in words, then passes the raw identifier on to the game in the failure
// message, so scripts can tell the cases apart.
void NetworkManager::FailedToConnect(RakNet::Packet& packet, std::uint8_t identifier)
{
    const std::string sender = packet.systemAddress.ToString();
    switch (identifier)
    {
    case RakNet::ID_CONNECTION_ATTEMPT_FAILED:
        NetworkReport(kNetworkAlwaysError, 0,
                      "The connection request to %s failed. Are you sure the server can be "
                      "connected to?",
                      sender.c_str());
        break;
    case RakNet::ID_ALREADY_CONNECTED:
        NetworkReport(kNetworkError, 0,
                      "Failed to connect to %s because this system is already connected. This "
                      "can occur when the network connection is disconnected too quickly for the "
                      "remote system to receive the disconnect notification, for example when "
                      "using Network.Disconnect(0).",
                      sender.c_str());
        break;
    case RakNet::ID_NO_FREE_INCOMING_CONNECTIONS:
        NetworkReport(kNetworkAlwaysError, 0,
                      "The system we attempted to connect to is not accepting new connections.");
        break;
    case RakNet::ID_RSA_PUBLIC_KEY_MISMATCH:
        NetworkReport(kNetworkAlwaysError, 0,
                      "We preset an RSA public key which does not match what the system we "
                      "connected to is using.");
        break;
    case RakNet::ID_CONNECTION_BANNED:
        NetworkReport(kNetworkAlwaysError, 0,
                      "We are banned from the system we attempted to connect to.");
        break;
    // ProcessPacket sends six identifiers here and five have their own case, so this one is the
    // invalid password. The address tells whether the proxy or the game server refused it.
    default:
        if (packet.systemAddress == m_ProxyAddress)
            NetworkReport(kNetworkAlwaysError, 0,
                          "The proxy server is using a password and has refused our connection "
                          "because we did not set it correctly.");
        else
            NetworkReport(kNetworkAlwaysError, 0,
                          "The remote system is using a password and has refused our connection "
                          "because we did not set the correct password.");
        break;
    }
    SendNetworkMessage(kMessageOnFailedToConnect, identifier);
}

// Sorts a lost connection by the role of the other side. The order matters: the service addresses
// are ruled out first, so that on a server only the remaining addresses are looked up as players,
// and on a client only they end the session.
void NetworkManager::ConnectionClosed(RakNet::Packet& packet, std::uint8_t identifier)
{
    const RakNet::SystemAddress& from = packet.systemAddress;
    const std::string sender = from.ToString();
    // Losing one of these connections does not affect the session, so it passes without a report.
    // The two previous addresses count only on a server, the tester's on any peer.
    if ((IsServer() &&
         (from == m_PreviousMasterServerAddress || from == m_PreviousFacilitatorAddress)) ||
        from == m_ConnectionTesterAddress)
        return;
    if (from == m_FacilitatorAddress && IsServer())
    {
        // The host is written without its port, because Connect takes the port as a separate
        // argument.
        const std::string host = m_FacilitatorAddress.ToString(false);
        if (m_Peer->Connect(host.c_str(), m_FacilitatorAddress.port, "", 0))
            NetworkReport(kNetworkAlwaysLog, 0,
                          "Connection lost to NAT facilitator, reconnecting.\n");
        else
            NetworkReport(kNetworkAlwaysError, 0, "Failed to reconnect to NAT facilitator at %s\n",
                          sender.c_str());
        return;
    }
    if (from == m_ProxyAddress)
    {
        NetworkReport(kNetworkLevel2, 0, "Lost connection to proxy server at %s", sender.c_str());
        if (IsClient())
            SendNetworkMessage(kMessageOnDisconnectedFromServer, identifier);
        return;
    }
    if (IsServer())
    {
        // The report has to come before RemovePlayer, since the player ID is looked up in the list
        // from which that call erases the entry.
        NetworkReport(kNetworkLevel1, 0,
                      "A client has disconnected from this server. Player ID %d, IP %s",
                      GetPlayerIDFromAddress(from), sender.c_str());
        RemovePlayer(from);
        return;
    }
    NetworkReport(kNetworkAlwaysLog, 0,
                  "The server has disconnected from the client. Most likely the server has shut "
                  "down.");
    ServerLost(identifier);
}

// Takes a player out in three steps: mark the entry as disconnected, tell the game, then free the
// slot and erase the entry. While the message runs the entry is still in the list and its slot is
// still taken.
void NetworkManager::RemovePlayer(const RakNet::SystemAddress& address)
{
    for (std::size_t i = 0; i < m_Players.size(); ++i)
    {
        if (m_Players[i].address != address)
            continue;
        m_Players[i].disconnected = true;
        // The ID and slot are copied because the message below may change the list, after which
        // index i may point at another player or past the end.
        const std::int32_t playerID = m_Players[i].playerID;
        const int slot = m_Players[i].playerSlot;
        SendNetworkMessage(kMessageOnPlayerDisconnected, playerID);
        FreePlayerSlot(slot);
        // The message may have changed the list: find the entry again.
        for (std::size_t j = 0; j < m_Players.size(); ++j)
        {
            // Both values must match. If the same address had joined again during the message, its
            // new entry would carry a higher player ID and must stay.
            if (m_Players[j].address == address && m_Players[j].playerID == playerID)
            {
                m_Players.erase(m_Players.begin() + std::ptrdiff_t(j));
                break;
            }
        }
        return;
    }
    NetworkReport(kNetworkAlwaysError, 0,
                  "A client which was not in the connected player list disconnected. ???");
}

void NetworkManager::ServerLost(std::uint8_t identifier)
{
    // Sent before the reset, so the game's handlers still see the old peer type and player list.
    // The reset then returns the peer to the state ProcessPacket asks for before a server init,
    // with a new client init needed first.
    SendNetworkMessage(kMessageOnDisconnectedFromServer, identifier);
    m_PeerType = 0;
    m_Players.clear();
    m_ClientInitSent = false;
}

// Admits a client on the server: gives it an ID, a slot and view ID batches, and answers with the
// server init. For a relayed client the player entry holds the relayed address, while the answer
// still goes to the system that delivered the packet.
void NetworkManager::AcceptClientInit(RakNet::Packet& packet,
                                      const RakNet::SystemAddress& relayedAddress)
{
    const bool relayed = relayedAddress != RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    const RakNet::SystemAddress address = relayed ? relayedAddress : packet.systemAddress;
    // Checked before anything is handed out, so a repeated init uses up no player ID, slot or
    // batch.
    if (FindPlayer(address) != nullptr)
    {
        NetworkReport(kNetworkError, 0,
                      "Refused a second client init (131) from %s: it is already a player",
                      address.ToString().c_str());
        return;
    }
    LoadBody(packet);
    std::int32_t version = 0;
    m_ScratchStream.Read(version);
    // IDs only count up: after 4 comes 5, even if player 4 has left or its init could not be sent.
    // An old ID therefore never names a new player.
    const std::int32_t playerID = m_LastPlayerID + 1;
    m_LastPlayerID = playerID;
    NetworkReport(kNetworkLevel2, 0, "Network protocol version %d connected", version);

    // The stream held the request until here; from now on it builds the answer, so nothing more
    // can be read from the client's message.
    m_ScratchStream.Reset();
    PlayerTable entry;
    entry.playerID = playerID;
    entry.playerSlot = AllocatePlayerSlot();
    entry.guid = packet.guid.ToString();
    entry.address = address;
    entry.relayed = relayed;
    if (relayed)
    {
        NetworkReport(kNetworkLevel1, 0, "Registering new proxied client %s",
                      address.ToString().c_str());
        // This identifier and the client's address go in front of the server init, so the order of
        // writes matters: the init itself must start right after them.
        m_ScratchStream.Write(std::uint8_t(kNetworkRelayRequest));
        m_ScratchStream.Write(address);
    }
    m_Players.push_back(entry);

    const std::uint32_t batchSize = m_ViewIDAllocator.GetBatchSize();
    // Rounds up so the batches cover the minimum: with a minimum of 100 and a batch size of 50, 99
    // / 50 + 1 gives 2, and with a minimum of 101 it gives 3. A batch size of 0 would divide by
    // zero, so it yields one batch.
    const std::uint32_t batches =
        batchSize == 0 ? 1 : std::uint32_t((m_MinimumAllocatableViewIDs - 1) / int(batchSize) + 1);
    // ReceiveServerInit reads these fields in the same order and width, so both sides must change
    // together: five 32-bit values, then one 32-bit number for each batch.
    m_ScratchStream.Write(std::uint8_t(kNetworkServerInit));
    m_ScratchStream.Write(std::int32_t(1));
    m_ScratchStream.Write(m_PlayerID);
    m_ScratchStream.Write(playerID);
    m_ScratchStream.Write(batchSize);
    m_ScratchStream.Write(batches);
    for (std::uint32_t i = 0; i < batches; ++i)
        m_ScratchStream.Write(m_ViewIDAllocator.AllocateBatch(playerID));
    NetworkReport(kNetworkLevel2, 0, "Allocated %d batches of size %d for player %d", int(batches),
                  int(batchSize), playerID);

    if (!m_Peer->Send(m_ScratchStream, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, 0,
                      packet.systemAddress, false))
    {
        NetworkReport(kNetworkAlwaysError, 0,
                      "Failed to send initialization message to new client");
        // Without its init the client is not in the session: undo the entry
        // and close the connection rather than announce a player that is not
        // there. The batches stay given: batch numbers are never reused.
        FreePlayerSlot(entry.playerSlot);
        for (std::size_t i = 0; i < m_Players.size(); ++i)
            if (m_Players[i].playerID == playerID)
            {
                m_Players.erase(m_Players.begin() + std::ptrdiff_t(i));
                break;
            }
        m_Peer->CloseConnection(packet.systemAddress, true, 0, RakNet::LOW_PRIORITY);
        return;
    }
    NetworkReport(kNetworkLevel1, 0, "Sent initalization to player %d", playerID);
    // Runs only after the init was sent, because the init gives the client its player ID and view
    // IDs. The game hears of the player last, when the entry, the init and the buffered calls are
    // all dealt with.
    SendBufferedRPCs(entry);
    SendNetworkMessage(kMessageOnPlayerConnected, playerID);
}

// Turns this peer into a client of the sender. It does not check who sent the message;
// ProcessPacket must have done so before the call.
void NetworkManager::ReceiveServerInit(RakNet::Packet& packet)
{
    LoadBody(packet);
    std::int32_t leading = 0;
    std::int32_t serverID = 0;
    std::int32_t playerID = 0;
    std::uint32_t batchSize = 0;
    std::uint32_t batches = 0;
    // Read only to step past the first field, which AcceptClientInit writes as 1; the value is not
    // used afterwards.
    m_ScratchStream.Read(leading);
    m_ScratchStream.Read(serverID);
    m_ScratchStream.Read(playerID);
    m_ScratchStream.Read(batchSize);
    m_ScratchStream.Read(batches);
    m_PlayerID = playerID;
    // The reset has to precede the loop, which adds the received batches to the allocator it has
    // just set up.
    m_ViewIDAllocator.ResetAllocator(batchSize, m_MinimumAllocatableViewIDs, serverID, playerID);
    // Each batch number is 32 bits: a count larger than the body is cut to
    // what the body holds.
    for (std::uint32_t i = 0; i < batches; ++i)
    {
        std::uint32_t batch = 0;
        if (!m_ScratchStream.Read(batch))
            break;
        m_ViewIDAllocator.AddBatch(batch);
    }
    PlayerTable server;
    server.playerID = serverID;
    server.playerSlot = 0;
    // Behind a proxy this is the proxy's address. State messages arrive from that same address, so
    // DispatchStateMessage finds this entry and reports the server's ID as the sender.
    server.address = packet.systemAddress;
    m_Players.push_back(server);
    m_PeerType = 2;
    // All 32 bits are set, so sending starts out enabled for every group.
    m_SendGroupsMask = 0xFFFFFFFFu;
    // RPCReceiveViewIDBatch compares the sender with m_ServerAddress, so in proxy mode it has to
    // hold the proxy. This is set before the message below, whose handlers may already use the
    // network.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    SendNetworkMessage(kMessageOnConnectedToServer);
    NetworkReport(kNetworkLevel1, 0, "Set player ID to %d\n", m_PlayerID);
}

// Answers a client that wants more view IDs. The batch is recorded under the player's ID, as in
// AcceptClientInit, and that record is what DispatchStateMessage later checks ownership against.
void NetworkManager::RPCRequestViewIDBatch(RakNet::RpcParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr || !manager->IsServer())
        return;
    const std::int32_t player = manager->GetPlayerIDFromAddress(parameters->sender);
    // -1 means the sender has no player entry; it gets no batch.
    if (player == -1)
    {
        NetworkReport(kNetworkError, 0,
                      "Failed to send RPC batch to because he is not in the player list!");
        return;
    }
    const std::uint32_t batch = manager->m_ViewIDAllocator.AllocateBatch(player);
    RakNet::BitStream stream;
    stream.Write(batch);
    // A player behind the proxy gets the answer through it.
    const PlayerTable* entry = manager->FindPlayer(parameters->sender);
    bool sent = false;
    if (entry != nullptr && entry->relayed)
    {
        RakNet::BitStream call;
        // The direct branch lets the peer build the call, but a relayed player needs it as plain
        // data for SendToPlayer, so it is first written into a stream. The && skips the send if
        // that fails.
        sent = RakNet::Peer::WriteRemoteCall(call, "__RPCReceiveViewIDBatch", stream.GetData(),
                                             stream.GetNumberOfBitsUsed(), nullptr) &&
               manager->SendToPlayer(call, RakNet::HIGH_PRIORITY, RakNet::RELIABLE_ORDERED, *entry);
    }
    else
        sent = manager->m_Peer->Rpc("__RPCReceiveViewIDBatch", stream.GetData(),
                                    stream.GetNumberOfBitsUsed(), RakNet::HIGH_PRIORITY,
                                    RakNet::RELIABLE_ORDERED, 0, parameters->sender, false);
    if (sent)
        NetworkReport(kNetworkLevel2, 0, "Sent batch %d of size %d to %d\n", int(batch),
                      int(manager->m_ViewIDAllocator.GetBatchSize()), player);
    else
        NetworkReport(kNetworkError, 0, "Failed to send RPC batch to client!");
}

// The client's side of the request: adds the batch to the allocator and counts one request as
// answered. A refused answer leaves the count as it was.
void NetworkManager::RPCReceiveViewIDBatch(RakNet::RpcParameters* parameters)
{
    NetworkManager* manager = GetNetworkManagerIfExists();
    if (manager == nullptr)
        return;
    RakNet::BitStream stream;
    // The length is given in bits and the data came out of a BitStream on the server, hence false:
    // its last bits are not right-aligned, unlike the whole bytes LoadBody writes.
    stream.WriteBits(parameters->input, parameters->numberOfBitsOfData, false);
    std::uint32_t batch = 0;
    if (!stream.Read(batch) || parameters->sender != manager->m_ServerAddress)
    {
        NetworkReport(kNetworkError, 0, "Failed receiving RPC batch index");
        return;
    }
    manager->m_ViewIDAllocator.AddBatch(batch);
    manager->m_ViewIDAllocator.SetOutstandingRequests(
        manager->m_ViewIDAllocator.GetOutstandingRequests() - 1);
}

// Finds the view a state message is meant for, checks that the sender may update it, and lets the
// view read the rest. Returns false when the message was refused.
bool NetworkManager::DispatchStateMessage(RakNet::Packet& packet)
{
    m_ScratchStream.Reset();
    // The whole packet is loaded, identifier included, because a timestamp may stand in front of
    // the real identifier. LoadBody would have cut off the byte that tells.
    m_ScratchStream.WriteBits(packet.data, packet.length * 8, true);
    std::uint8_t identifier = 0;
    m_ScratchStream.Read(identifier);
    NetworkMessageInfo info;
    if (identifier == RakNet::ID_TIMESTAMP)
    {
        std::uint64_t time = 0;
        m_ScratchStream.Read(time);
        m_ScratchStream.Read(identifier);
        // Divides by 1000, so a time of 2500 becomes 2.5. Without a timestamp the field keeps its
        // initial value.
        info.timeStamp = double(time) / 1000.0;
    }
    NetworkViewID viewID;
    NetworkViewID::Read(m_ScratchStream, viewID);
    info.viewID = viewID;
    info.sender = GetPlayerIDFromAddress(packet.systemAddress);
    const std::string viewText = viewID.ToString();
    NetworkViewBase* view = FindView(viewID);
    if (view == nullptr)
    {
        NetworkReport(kNetworkError, 0,
                      "Received state update for view id' %s' but the NetworkView doesn't exist",
                      viewText.c_str());
        return false;
    }
    const PlayerTable* sender = FindPlayer(packet.systemAddress);
    const int group = view->GetGroup();
    // The mask has 32 bits, so the group wraps: group 33 tests bit 1, just as group 1 does. A
    // sender without a player entry is refused here too, which is why the ownership check below
    // can use sender without a null test.
    if (sender == nullptr || (sender->receiveGroups & (1u << (unsigned(group) % 32))) == 0)
    {
        NetworkReport(kNetworkLevel1, view->GetViewInstanceID(),
                      "Received state update for view '%s' and ignored it because the channel %d "
                      "is disabled.\n",
                      viewText.c_str(), group);
        return false;
    }
    if (IsClient())
    {
        // On a client, a view that has an owner address is taken as the player's own, and the
        // update is refused so that it cannot overwrite local state.
        if (view->GetOwnerAddress() != RakNet::UNASSIGNED_SYSTEM_ADDRESS)
        {
            NetworkReport(kNetworkError, 0,
                          "State update for an object this players owns has been received. "
                          "Packet was ignored.");
            return false;
        }
        if (packet.systemAddress != (m_UseProxy ? m_ProxyAddress : m_ServerAddress))
        {
            NetworkReport(kNetworkError, 0,
                          "State update was received from someone else than the server. Packet "
                          "was ignored. Sender was %s",
                          packet.systemAddress.ToString().c_str());
            return false;
        }
    }
    else if (IsServer() && m_ViewIDAllocator.FindViewIDOwner(viewID) != sender->playerID)
    {
        // A player may only update the views it owns.
        NetworkReport(kNetworkError, 0,
                      "Refused state update for view '%s' from %s: the sender does not own it",
                      viewText.c_str(), packet.systemAddress.ToString().c_str());
        return false;
    }
    // The stream now stands just behind the view ID, so the view reads its state from there. The
    // identifier goes along because both state updates and initial states come through here.
    view->ApplyReceivedState(m_ScratchStream, info, identifier);
    return true;
}
