/*
 * Lets a tester switch a ConnectionVerifier's method by hand, force a check and try a fetch. Start
 * settles which verifier is used and prepares the grid's captions; after that OnGUI drives
 * everything, reading the verifier afresh at each GUI event and passing clicks to ChooseMethod and
 * StartFetch. One WWW request is held at a time, and both StartFetch and OnDestroy dispose of it.
 */
#include "Scripts/Game/Boot/Diagnostics/VerifierTestConsole.h"

#include "Scripts/Game/Boot/Diagnostics/DiagnosticsTexts.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/WWW.h"

namespace Kelvandor
{
using OrvixEngine::GUI;
using OrvixEngine::GUILayout;
using System::String;

namespace
{
// Has to match the values of VerificationMethod, which run from 0 without gaps: Start casts each
// index below it to the enum for a caption, and ChooseMethod casts the grid's index back, so
// caption i must belong to value i.
constexpr std::int32_t kMethodCount = 8;
} // namespace

void VerifierTestConsole::Ctor()
{
    VerifierDiagnosticPanel::Ctor();
    testUrl = ScriptStringNew(DefaultTestUrl);
}

void VerifierTestConsole::Start()
{
    if (!DiagnosticsOn(this, "VerifierTestConsole"))
        return;
    ConnectionVerifier* found = Live(verifier);
    if (found == nullptr)
        found = OrvixEngine::Object::FindObjectOfType<ConnectionVerifier>();
    if (found == nullptr)
    {
        OrvixEngine::Debug::LogError(ScriptStringNew(NoVerifierMessage), this);
        return;
    }
    verifier = found;
    ListenTo(found);
    active = true;
    Log(ConsoleStartMessage);
    Log(String::Concat(MethodLogPrefix, found->method));
    auto* names = ScriptArrayNew<String*>(kMethodCount);
    for (std::int32_t i = 0; i < kMethodCount; ++i)
        names->At(i) = ScriptToString(static_cast<VerificationMethod>(i));
    methodNames = names;
    selectedMethod = static_cast<std::int32_t>(found->method);
    pendingResolution = found->method == VerificationMethod::PlatformDefault;
}

void VerifierTestConsole::OnDestroy()
{
    if (testRequest != nullptr)
        testRequest->Dispose();
    // Cleared so that IsFetching and FetchResultLine take their no-request path and do not touch a
    // disposed request.
    testRequest = nullptr;
}

bool VerifierTestConsole::IsFetching()
{
    return testRequest != nullptr && !testRequest->get_isDone();
}

String* VerifierTestConsole::FetchResultLine()
{
    if (testRequest == nullptr)
        return String::get_Empty();
    // The progress is a fraction: 0.25 is shown as 25 before the suffix.
    if (!testRequest->get_isDone())
        return String::Concat(FetchProgressPrefix, testRequest->get_progress() * 100.0f,
                              PercentSuffix);
    // The error is read only once the request is done; null or empty means the fetch succeeded.
    String* error = testRequest->get_error();
    if (!String::IsNullOrEmpty(error))
        return String::Concat(FetchErrorPrefix, error);
    return ScriptStringNew(FetchDoneText);
}

void VerifierTestConsole::LogResolvedMethod()
{
    // Waits until the verifier itself has put another method in place of PlatformDefault. The flag
    // then drops, so the replacement is logged once for each time PlatformDefault was chosen.
    if (!pendingResolution || verifier->method == VerificationMethod::PlatformDefault)
        return;
    pendingResolution = false;
    Log(String::Concat(ResolvedMethodPrefix, verifier->method));
}

void VerifierTestConsole::ChooseMethod(std::int32_t index)
{
    // Only the method changes here; the status stays as it is, and a new check is asked for with
    // the recheck button.
    verifier->method = static_cast<VerificationMethod>(index);
    pendingResolution = verifier->method == VerificationMethod::PlatformDefault;
    if (verifier->method != VerificationMethod::Custom)
        return;
    Log(String::Concat(CustomChosenPrefix,
                       verifier->appendRandomQuery ? RandomQueryOnText : RandomQueryOffText,
                       verifier->customUrl));
}

void VerifierTestConsole::StartFetch()
{
    if (testRequest != nullptr)
        testRequest->Dispose();
    testRequest = ScriptNew<OrvixEngine::WWW>(testUrl);
}

OrvixEngine::Rect VerifierTestConsole::Area()
{
    return HalfScreenArea(true);
}

void VerifierTestConsole::OnGUI()
{
    if (!active || !Alive(verifier))
        return;
    // Before anything is drawn, so the grid below shows the replaced method.
    LogResolvedMethod();
    GUILayout::BeginArea(Area());
    DrawTitle(PanelTitle);
    DrawTitle(ConsoleTitle);
    // Taken from the verifier at each event, so a method changed elsewhere moves the selection
    // without counting as a click: ChooseMethod runs only when the grid returns a different index.
    selectedMethod = static_cast<std::int32_t>(verifier->method);
    const std::int32_t chosen = GUILayout::SelectionGrid(selectedMethod, methodNames, 2, nullptr);
    if (chosen != selectedMethod)
    {
        selectedMethod = chosen;
        ChooseMethod(chosen);
    }
    if (GUILayout::Button(ScriptStringNew(RecheckButton), nullptr))
        verifier->SetStatus(ConnectionStatus::Checking);
    DrawStatusRow();
    DrawCaption(FetchCaption);
    GUILayout::BeginHorizontal(nullptr);
    // Read once for the whole row: StartFetch below changes what IsFetching returns, and the text
    // field should still be drawn in the state the row began with.
    const bool fetching = IsFetching();
    GUI::set_enabled(!fetching && verifier->status == ConnectionStatus::Online);
    if (GUILayout::Button(ScriptStringNew(FetchButton), nullptr))
        StartFetch();
    GUI::set_enabled(!fetching);
    testUrl = GUILayout::TextField(testUrl != nullptr ? testUrl : String::get_Empty(), nullptr);
    // The enabled state is global to the GUI; left off, the result line and the log would be drawn
    // disabled too.
    GUI::set_enabled(true);
    GUILayout::EndHorizontal();
    GUILayout::Label(FetchResultLine(), nullptr);
    DrawLog();
    GUILayout::EndArea();
}

namespace
{
ORVIX_SCRIPT_CLASS(VerifierTestConsole, kGameImage, kGameNamespace)
{
    builder.Parent<VerifierDiagnosticPanel>();
    ORVIX_FIELDS(verifier, testUrl, pendingResolution, methodNames, selectedMethod, testRequest);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnGUI, OnDestroy, IsFetching, FetchResultLine);
}
} // namespace
} // namespace Kelvandor
