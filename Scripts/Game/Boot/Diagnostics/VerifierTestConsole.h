// The connection verifier's test console: a grid of the eight verification
// methods that switches the verifier's method, a button forcing a new check,
// the status, a fetch of any address with its progress and result, and the
// log. A tester tool: it acts only in a development build or with testMode
// on. Main thread; drawn from OnGUI.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierDiagnosticPanel.h"
#include "Scripts/OrvixEngine/Rect.h"

#include <cstdint>

namespace OrvixEngine
{
struct WWW;
}

namespace Kelvandor
{
struct VerifierTestConsole : VerifierDiagnosticPanel
{
    // Where it draws: the screen's right half, beside the log panel's.
    static OrvixEngine::Rect Area();

    // The verifier to exercise; none: any verifier in the scene.
    ConnectionVerifier* verifier;
    System::String* testUrl;
    // PlatformDefault was chosen or found: the method the verifier replaces
    // it by is logged at a later GUI event.
    bool pendingResolution;
    // The texts of VerificationMethod 0 to 7, the grid's captions.
    ScriptArray<System::String*>* methodNames;
    std::int32_t selectedMethod;
    // The running or last fetch; null before the first.
    OrvixEngine::WWW* testRequest;

    void Ctor();
    void Start();
    void OnGUI();
    void OnDestroy();
    // A fetch was started and is not done.
    bool IsFetching();
    // The line under the fetch row: empty before the first fetch.
    System::String* FetchResultLine();

private:
    void LogResolvedMethod();
    void ChooseMethod(std::int32_t index);
    void StartFetch();
};
} // namespace Kelvandor
