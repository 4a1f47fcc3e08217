// The connection verifier's log panel: on the verifier's object it installs
// its own content check (the answer must hold the expected text, and the
// whole answer goes to the log), logs the verifier's settings and every
// status change, and draws the status and the log. A tester tool: it acts
// only in a development build or with testMode on. Main thread.
#pragma once

#include "Scripts/Game/Boot/Diagnostics/VerifierDiagnosticPanel.h"
#include "Scripts/OrvixEngine/Rect.h"

namespace OrvixEngine
{
struct WWW;
}

namespace Kelvandor
{
struct VerifierLogPanel : VerifierDiagnosticPanel
{
    // Where it draws: the screen's left half, inset.
    static OrvixEngine::Rect Area();

    // The verifier on its object, found at start.
    ConnectionVerifier* verifier;

    void Ctor() { VerifierDiagnosticPanel::Ctor(); }
    void Start();
    // The content check it installs.
    bool CheckAnswer(OrvixEngine::WWW* request, System::String* expectedText);
    void OnGUI();
};
} // namespace Kelvandor
