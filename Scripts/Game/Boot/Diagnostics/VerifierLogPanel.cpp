/*
 * Start gives the ConnectionVerifier on its own object a content check, CheckAnswer, and passes
 * the verifier to ListenTo; from then on the verifier's activity fills the log and OnGUI draws it.
 * The active flag is set only after the tools switch and the verifier lookup have both passed, so
 * a panel that stopped early installs no check and draws nothing.
 */
#include "Scripts/Game/Boot/Diagnostics/VerifierLogPanel.h"

#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/Diagnostics/DiagnosticsTexts.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/WWW.h"

namespace Kelvandor
{
using System::String;

void VerifierLogPanel::Start()
{
    if (!DiagnosticsOn(this, "VerifierLogPanel"))
        return;
    verifier = GetComponent<ConnectionVerifier>();
    if (verifier == nullptr)
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(NoVerifierMessage), this);
        return;
    }
    // customCheck is one slot that is assigned, not added to: the last component to assign it
    // supplies the check.
    verifier->customCheck = ScriptDelegateNew<CustomCheck, &VerifierLogPanel::CheckAnswer>(this);
    ListenTo(verifier);
    active = true;
    Log(PanelStartMessage);
    Log(String::Concat(MethodLogPrefix, verifier->method));
    Log(String::Concat(CustomUrlLogPrefix, verifier->customUrl));
    Log(String::Concat(ExpectedTextLogPrefix, verifier->expectedText));
    if (verifier->customCheck != nullptr)
        Log(CustomCheckSetMessage);
    if (verifier->customUrl != nullptr &&
        verifier->customUrl->Contains(ScriptStringNew(UrlNoticeTrigger)))
        Log(UrlNoticeMessage);
}

bool VerifierLogPanel::CheckAnswer(OrvixEngine::WWW* request, String* expectedText)
{
    // Contains finds an empty string in any text, so without this test an empty expectation would
    // pass whatever came back.
    if (String::IsNullOrEmpty(expectedText))
    {
        Log(MissingExpectedTextMessage);
        return false;
    }
    String* text = ScriptNullCheck(request)->get_text();
    // A null text fails the check without being called, and the report is still logged.
    const bool passed = text != nullptr && text->Contains(expectedText);
    Log(String::Concat(CheckReportParts[0], passed, CheckReportParts[1], expectedText,
                       CheckReportParts[2], text));
    return passed;
}

OrvixEngine::Rect VerifierLogPanel::Area()
{
    return HalfScreenArea(false);
}

void VerifierLogPanel::OnGUI()
{
    // Returns before BeginArea, so that each BeginArea keeps its matching EndArea.
    if (!active)
        return;
    OrvixEngine::GUILayout::BeginArea(Area());
    DrawTitle(PanelTitle);
    DrawStatusRow();
    DrawLog();
    OrvixEngine::GUILayout::EndArea();
}

namespace
{
ORVIX_SCRIPT_CLASS(VerifierLogPanel, kGameImage, kGameNamespace)
{
    builder.Parent<VerifierDiagnosticPanel>();
    ORVIX_FIELDS(verifier);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, CheckAnswer, OnGUI);
}
} // namespace
} // namespace Kelvandor
