/*
 * Logs the status changes of the ConnectionVerifier on its own object and lets callers read or
 * restart the check. Start looks the verifier up before it asks the tools switch, so IsVerified
 * can answer with the diagnostics off, while the listener and Recheck depend on active.
 */
#include "Scripts/Game/Boot/Diagnostics/VerifierStatusProbe.h"

#include "Scripts/Game/Boot/Diagnostics/DiagnosticsTexts.h"
#include "Scripts/Game/Boot/Diagnostics/VerifierDiagnosticPanel.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor
{
using System::String;

void VerifierStatusProbe::Start()
{
    verifier = GetComponent<ConnectionVerifier>();
    if (!DiagnosticsOn(this, "VerifierStatusProbe"))
        return;
    if (verifier == nullptr)
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(NoVerifierMessage), this);
        return;
    }
    active = true;
    verifier->AddStatusListener(
        ScriptDelegateNew<StatusChangedHandler, &VerifierStatusProbe::OnStatusChanged>(this));
}

void VerifierStatusProbe::OnStatusChanged(ConnectionStatus status)
{
    OrvixEngine::Debug::Log(String::Concat(StatusNoticePrefix, status), this);
}

bool VerifierStatusProbe::IsVerified()
{
    // No live verifier reads as not verified instead of raising an error.
    ConnectionVerifier* found = Live(verifier);
    return found != nullptr && found->status == ConnectionStatus::Online;
}

void VerifierStatusProbe::Recheck()
{
    ConnectionVerifier* found = Live(verifier);
    // Only the status is written; the verifier does the new check itself later, so IsVerified is
    // false as soon as this returns.
    if (active && found != nullptr)
        found->SetStatus(ConnectionStatus::Checking);
}

namespace
{
ORVIX_SCRIPT_CLASS(VerifierStatusProbe, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(verifier, active);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnStatusChanged, IsVerified, Recheck);
}
} // namespace
} // namespace Kelvandor
