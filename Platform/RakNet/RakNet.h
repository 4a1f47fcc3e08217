// Networking peers for the engine's multiplayer session, over UDP on IPv4.
//
// Works:
//   [x] IPv4 UDP peers: start-up on a port, connect with a password, close,
//       shut down and start again
//   [x] ban list by address, incoming connection limit, incoming password
//   [x] notices as packets: accepted (14), attempt failed (15), already
//       connected (16), new incoming connection (17), no free incoming
//       slots (18), disconnection notice (19), connection lost (20),
//       banned (22), wrong password (23), pong (28)
//   [x] the five reliabilities on ordering channels 0-31; messages up to
//       1 MiB (larger ones are refused by Send)
//   [x] remote procedure calls by name, with the sender's time stamp
//   [x] unconnected ping, string compressor, plug-ins
//   [x] NAT punch-through client (NatClients.h): through our facilitator,
//       notices 69, 71, 73, 74; on one machine there is no address
//       translation, so it succeeds whenever both sides and the facilitator
//       are reachable
//   [x] NAT type detection client: notice 108 with the tester's answer; a
//       type other than 0 comes only from a tester told to report it
//   [x] lightweight database client (LightweightDatabaseClient.h): table
//       query, row update and removal in our own request forms, the table
//       form of the replies (78) and its reader
//   [x] test facilities: Peer::RefuseSendsForTesting (Send and Rpc refuse
//       one address), Peer::StopThreadForTesting (a peer that goes silent)
// Not here:
//   [ ] IPv6
//   [ ] a security layer: DisableSecurity does nothing and 21 (public key
//       mismatch) never arrives
//   [ ] 26 (modified packet) never arrives: a damaged datagram fails the
//       transport's checksum and is dropped
//   [ ] priorities: accepted, not modelled; messages leave in call order
//   [ ] time-stamp correction between machines: GetTime is the machine's
//       monotonic clock, which every local peer shares; the occasional ping
//       is kept as a setting and corrects nothing
// Messages from other peers that pose as the layer's notices (14-23, 26,
// 28 and the plug-ins' 69, 71, 73, 74, 108, also behind a time stamp) are
// dropped with a report and never returned by Receive.
#pragma once

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/LightweightDatabaseClient.h"
#include "Platform/RakNet/NatClients.h"
#include "Platform/RakNet/Peer.h"
#include "Platform/RakNet/StringCompressor.h"
#include "Platform/RakNet/Types.h"
