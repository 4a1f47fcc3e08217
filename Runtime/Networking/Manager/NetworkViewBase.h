// What the network manager asks of a network view, which lives in the
// views' library above this one: its ID, and the per-player bookkeeping the
// manager changes when player slots come and go and when it disconnects.
// Main thread.
#pragma once

#include "Platform/RakNet/Types.h"
#include "Runtime/Networking/Manager/NetworkViewID.h"

#include <cstdint>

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

protected:
    ~NetworkViewBase() = default;
};
