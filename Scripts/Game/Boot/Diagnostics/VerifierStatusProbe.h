// The connection verifier's status probe: on the verifier's object it logs
// every status change and offers whether the connection is verified and a
// forced new check. A tester tool: it listens and re-checks only in a
// development build or with testMode on. Main thread.
#pragma once

#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct VerifierStatusProbe : OrvixEngine::MonoBehaviour
{
    // The verifier on its object, found at start.
    ConnectionVerifier* verifier;
    // The tools switch was on at start.
    bool active;

    void Ctor() {}
    void Start();
    void OnStatusChanged(ConnectionStatus status);
    // The verifier's status is Online.
    bool IsVerified();
    // The verifier set to Checking: a new check at its next pass.
    void Recheck();
};
} // namespace Kelvandor
