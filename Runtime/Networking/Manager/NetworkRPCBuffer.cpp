// Remote calls between players: a server passes calls on to the other
// players, keeps the buffered ones for players who join later and removes
// them on request. Calls to players reached through the connection proxy go
// to the proxy behind 134 and the player's address. Main thread.
#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/Peer.h"
#include "Runtime/Networking/Manager/NetworkManager.h"

#include <string>

namespace
{
// Calls, buffered calls and remove requests share this reliability and one channel. RakNet keeps
// order only within a channel, so splitting them could let a remove request overtake the call it
// is meant for.
constexpr RakNet::PacketReliability kCallReliability = RakNet::RELIABLE_ORDERED;
constexpr std::uint8_t kCallChannel = 0;

// Group numbers wrap at 32, so group 33 tests bit 1, the same as group 1. Without the wrap, a
// shift by 32 or more would be undefined. A mask of 0 matches no group and a mask with all bits
// set matches each one.
bool HasGroup(std::uint32_t mask, int group)
{
    return (mask & (1u << (unsigned(group) % 32))) != 0;
}
} // namespace

// Server side of a call that came from a player: passes it on, stores it, or both. The sender is
// left out of the sending in both modes.
void NetworkManager::RelayRPC(const char* name, int mode, const NetworkViewID& viewID, int group,
                              const std::uint64_t* timeStamp, const RakNet::SystemAddress& sender,
                              const RakNet::BitStream& parameters)
{
    NetworkReport(kNetworkLevel2, 0, "Relay RPC - name: %s - mode %d - sender %s", name, mode % 4,
                  sender.ToString().c_str());
    if (!IsServer())
        return;
    // The low two bits choose the receivers and the buffered bit is tested on its own, so mode 6
    // gives receivers 2. A call whose receivers are neither others nor all is not passed on here,
    // yet it can still be buffered.
    const int receivers = mode & 3;
    if (receivers == kRPCModeOthers || receivers == kRPCModeAll)
        SendRPCToPlayers(name, parameters, RakNet::HIGH_PRIORITY, sender, timeStamp, group);
    if ((mode & kRPCModeBuffered) != 0)
        BufferRPC(name, GetPlayerIDFromAddress(sender), viewID, group, parameters);
}

// Hides from callers whether a player is direct or proxied. For a proxied player the message is
// appended unchanged behind 134 and the player's address, and the packet goes to the proxy. The
// result speaks only for the first hop.
bool NetworkManager::SendToPlayer(const RakNet::BitStream& message, RakNet::PacketPriority priority,
                                  RakNet::PacketReliability reliability, const PlayerTable& player)
{
    if (!player.relayed)
        return m_Peer->Send(message, priority, reliability, kCallChannel, player.address, false);
    RakNet::BitStream relayed;
    relayed.Write(std::uint8_t(kNetworkRelayRequest));
    relayed.Write(player.address);
    relayed.Write(message);
    return m_Peer->Send(relayed, priority, reliability, kCallChannel, m_ProxyAddress, false);
}

void NetworkManager::SendRPCToPlayers(const char* name, const RakNet::BitStream& parameters,
                                      RakNet::PacketPriority priority,
                                      const RakNet::SystemAddress& excluded,
                                      const std::uint64_t* timeStamp, int group)
{
    // The call is written once and goes to each player as it is, or behind
    // the proxy's header.
    RakNet::BitStream call;
    const bool written = RakNet::Peer::WriteRemoteCall(call, name, parameters.GetData(),
                                                       parameters.GetNumberOfBitsUsed(), timeStamp);
    for (const PlayerTable& player : m_Players)
    {
        // Skipped without a report: the player the call came from, players closed to this group
        // and players already marked as disconnected.
        if (player.address == excluded || !MaySendToPlayer(player.address, group) ||
            player.disconnected)
            continue;
        // If the call could not be written, nothing is sent and the error is reported for each
        // player who should have had it.
        if (written && SendToPlayer(call, priority, kCallReliability, player))
            continue;
        NetworkReport(kNetworkError, 0,
                      player.relayed ? "Couldn't send RPC function '%s' through proxy\n"
                                     : "Couldn't send RPC function '%s'\n",
                      name);
    }
}

// Stores a call for SendBufferedRPCs. Name and parameters are copied, because the caller's stream
// does not outlive the call. No time is kept; the calls are stamped when they are sent out.
void NetworkManager::BufferRPC(const char* name, std::int32_t playerID, const NetworkViewID& viewID,
                               int group, const RakNet::BitStream& parameters)
{
    BufferedRPC call;
    call.name = name;
    call.viewID = viewID;
    call.playerID = playerID;
    call.group = group;
    // False says that the bits are already packed as a stream packs them. With 13 bits, the last
    // five sit at the top of the second byte, and right-aligned copying would shift them.
    call.parameters.WriteBits(parameters.GetData(), parameters.GetNumberOfBitsUsed(), false);
    m_RPCBuffer.push_back(std::move(call));
    NetworkReport(kNetworkLevel1, 0, "Added RPC '%s' to buffer.", name);
}

// On a client this only sends the request, since the buffer to be cleaned is the server's. On a
// server it removes the calls that match all three filters. Player -1 and an empty view ID match
// anything, while the group mask has no such special value.
void NetworkManager::RemoveRPCs(std::int32_t playerID, const NetworkViewID& viewID,
                                std::uint32_t groupMask)
{
    if (IsClient())
    {
        m_ScratchStream.Reset();
        // Identifier, player, view ID, mask: ReceiveRemoveRPCs reads the fields in this same
        // order, so both must change together.
        m_ScratchStream.Write(std::uint8_t(kNetworkRemoveRPCs));
        m_ScratchStream.Write(playerID);
        const bool written = viewID.Write(m_ScratchStream);
        m_ScratchStream.Write(groupMask);
        if (written && m_Peer->Send(m_ScratchStream, RakNet::HIGH_PRIORITY, kCallReliability,
                                    kCallChannel, m_ServerAddress, false))
            NetworkReport(kNetworkLevel1, 0, "Sent remove RPCs player command to server");
        else
            NetworkReport(kNetworkError, 0, "Failed to send remove RPCs command to network");
        return;
    }
    int removed = 0;
    // The index moves on only past a call that stays. Erasing entry 2 brings the old entry 3 to
    // position 2, and a step there would skip it.
    for (std::size_t i = 0; i < m_RPCBuffer.size();)
    {
        const BufferedRPC& call = m_RPCBuffer[i];
        if (!HasGroup(groupMask, call.group) || (!viewID.IsEmpty() && call.viewID != viewID) ||
            (playerID != -1 && call.playerID != playerID))
        {
            ++i;
            continue;
        }
        // Reported before the erase, because call refers to the entry and is no longer valid
        // afterwards.
        NetworkReport(kNetworkLevel1, 0,
                      "RPC %s with %s, player ID %d and group %d, removed from RPC buffer.",
                      call.name.c_str(), call.viewID.ToString().c_str(), call.playerID, call.group);
        m_RPCBuffer.erase(m_RPCBuffer.begin() + std::ptrdiff_t(i));
        ++removed;
    }
    NetworkReport(kNetworkLevel1, 0, "%d RPC function were removed with RemoveRPC", removed);
}

// Checks a player's request and then runs RemoveRPCs on the server's own buffer. Nothing is
// removed unless the whole message could be read and its sender is a known player.
void NetworkManager::ReceiveRemoveRPCs(RakNet::Packet& packet)
{
    const std::string from = packet.systemAddress.ToString();
    if (!IsServer())
    {
        NetworkReport(kNetworkError, 0,
                      "Refused remove RPCs command (130) from %s: this peer is not a server",
                      from.c_str());
        return;
    }
    m_ScratchStream.Reset();
    m_ScratchStream.WriteBits(packet.data, packet.length * 8, true);
    std::uint8_t identifier = 0;
    m_ScratchStream.Read(identifier);
    // A message may begin with a timestamp, in which case the real identifier follows the eight
    // bytes of time. Both are read only to reach the fields behind them.
    if (identifier == RakNet::ID_TIMESTAMP)
    {
        std::uint64_t time = 0;
        m_ScratchStream.Read(time);
        m_ScratchStream.Read(identifier);
    }
    std::int32_t playerID = 0;
    NetworkViewID viewID;
    std::uint32_t groupMask = 0;
    if (!m_ScratchStream.Read(playerID) || !NetworkViewID::Read(m_ScratchStream, viewID) ||
        !m_ScratchStream.Read(groupMask))
    {
        NetworkReport(kNetworkError, 0,
                      "Refused remove RPCs command (130) from %s: the message is cut short",
                      from.c_str());
        return;
    }
    // A player may remove only the calls it made itself.
    const std::int32_t sender = GetPlayerIDFromAddress(packet.systemAddress);
    // An unknown sender has ID -1, which RemoveRPCs would take as every player, so it has to be
    // stopped here.
    if (sender == -1 || (playerID != -1 && playerID != sender))
    {
        NetworkReport(kNetworkError, 0,
                      "Refused remove RPCs command (130) from %s: player %d may not remove the "
                      "calls of player %d",
                      from.c_str(), sender, playerID);
        return;
    }
    // The sender's ID is passed on and not the requested one. If player 3 asks for -1, only the
    // calls of player 3 go; if it asks for 5, the check above has already refused.
    RemoveRPCs(sender, viewID, groupMask);
}

// Replays the buffer to one player in the order in which the calls were added. All of them carry
// the same current time and not the time of the original call. A call that fails is reported and
// the rest still go out.
void NetworkManager::SendBufferedRPCs(const PlayerTable& player)
{
    const std::uint64_t now = GetTime();
    for (const BufferedRPC& buffered : m_RPCBuffer)
    {
        RakNet::BitStream call;
        if (RakNet::Peer::WriteRemoteCall(call, buffered.name.c_str(),
                                          buffered.parameters.GetData(),
                                          buffered.parameters.GetNumberOfBitsUsed(), &now) &&
            SendToPlayer(call, RakNet::HIGH_PRIORITY, kCallReliability, player))
            continue;
        NetworkReport(kNetworkAlwaysError, 0,
                      player.relayed ? "Couldn't send buffered RPCs to proxied client"
                                     : "Couldn't send buffered RPCs to client");
    }
}
