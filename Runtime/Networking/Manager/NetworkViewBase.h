// What the network manager asks of a network view, which lives in the
// views' library above this one: its ID, and the per-player bookkeeping the
// manager changes when player slots come and go and when it disconnects.
// Main thread.
#pragma once

#include "Platform/RakNet/Types.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <cstdint>

namespace RakNet
{
class BitStream;
}

// What a network callback is told about a message: the sender's time stamp
// in seconds (-1: none), the sender's player index (-1: unknown) and the
// view.
struct NetworkMessageInfo
{
    double timeStamp = -1.0;
    std::int32_t sender = -1;
    NetworkViewID viewID;
};

class NetworkViewBase
{
public:
    virtual const NetworkViewID& GetViewID() const = 0;
    virtual int GetGroup() const = 0;
    // The view's object, for the lines that name it.
    virtual std::int32_t GetViewInstanceID() const = 0;
    virtual const RakNet::SystemAddress& GetOwnerAddress() const = 0;
    // Network instantiation gives a cloned view its ID before its awake.
    virtual void AssignViewID(const NetworkViewID& viewID) = 0;
    virtual void SetPlayerScope(int slot, bool inScope) = 0;
    virtual void MarkInitialStateSent(int slot, bool sent) = 0;
    virtual void ResetInitialStateFlags() = 0;
    // Packs the observed component's state and sends it to the players the
    // target and broadcast flag select: with broadcast every player but the
    // target, else the target alone.
    virtual void SendViewState(const RakNet::SystemAddress& target, bool broadcast) = 0;
    // A received state message (127 or 128), `stream` positioned after the
    // view ID.
    virtual void ApplyReceivedState(RakNet::BitStream& stream, const NetworkMessageInfo& info,
                                    std::uint8_t identifier) = 0;

protected:
    ~NetworkViewBase() = default;
};
