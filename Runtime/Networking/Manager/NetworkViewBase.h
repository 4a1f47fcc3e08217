// What the network manager asks of a network view, which lives in the
// views' library above this one: its ID, and the per-player bookkeeping the
// manager changes when player slots come and go and when it disconnects.
// Main thread.
#pragma once

#include "Runtime/Networking/Manager/NetworkViewID.h"

class NetworkViewBase
{
public:
    virtual const NetworkViewID& GetViewID() const = 0;
    virtual void SetPlayerScope(int slot, bool inScope) = 0;
    virtual void MarkInitialStateSent(int slot, bool sent) = 0;
    virtual void ResetInitialStateFlags() = 0;

protected:
    ~NetworkViewBase() = default;
};
