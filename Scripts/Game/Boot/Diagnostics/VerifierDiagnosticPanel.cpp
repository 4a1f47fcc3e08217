/*
 * Provides the shared logging, status listening and immediate-mode drawing of the verifier's
 * diagnostics. Status changes arrive through the listener that ListenTo adds, become log lines,
 * and show up when DrawLog next draws the accumulated text. The drawing helpers share the global
 * GUI colour and return it to white after each coloured label.
 */
#include "Scripts/Game/Boot/Diagnostics/VerifierDiagnosticPanel.h"

#include "Scripts/Game/Boot/DebugPanel.h"
#include "Scripts/Game/Boot/Diagnostics/DiagnosticsTexts.h"
#include "Scripts/Game/Boot/RemoteConfig.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/GUI.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"
#include "Scripts/OrvixEngine/Screen.h"

namespace Kelvandor
{
using OrvixEngine::GUI;
using OrvixEngine::GUILayout;
using System::String;

namespace
{
void SetGuiColour(const float (&rgb)[3])
{
    GUI::set_color(OrvixEngine::Color{rgb[0], rgb[1], rgb[2], 1.0f});
}

void SetValueColour()
{
    GUI::set_color(OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f});
}
} // namespace

void VerifierDiagnosticPanel::Ctor()
{
    // The log starts as an empty text, not null, because Log appends to it and DrawLog hands it
    // straight to a label.
    log = String::get_Empty();
}

bool DiagnosticsOn(OrvixEngine::Object* diagnostic, const char* who)
{
    if (DebugPanel::ToolsOn())
        return true;
    OrvixEngine::Debug::Log(String::Concat(DiagnosticsOffMessage, who), diagnostic);
    return false;
}

void VerifierDiagnosticPanel::Log(String* message)
{
    log = String::Concat(log, message, LogLineBreak);
    OrvixEngine::Debug::Log(message, this);
}

void VerifierDiagnosticPanel::ListenTo(ConnectionVerifier* verifier)
{
    // Set before the listener is added, because OnStatusChanged reads the error text from the
    // watched verifier.
    watched = verifier;
    verifier->AddStatusListener(
        ScriptDelegateNew<StatusChangedHandler, &VerifierDiagnosticPanel::OnStatusChanged>(this));
}

void VerifierDiagnosticPanel::OnStatusChanged(ConnectionStatus status)
{
    Log(String::Concat(StatusLogPrefix, status));
    if (status != ConnectionStatus::RequestFailed)
        return;
    String* error = watched != nullptr ? watched->lastError : nullptr;
    Log(RemoteConfig::RequestErrorLine(error));
    // The hint is optional: when there is none for this error, only the error line is logged.
    if (String* hint = RemoteConfig::ErrorHintLine(error))
        Log(hint);
}

void VerifierDiagnosticPanel::DrawTitle(const char* text)
{
    SetGuiColour(kTitleColour);
    GUILayout::Label(ScriptStringNew(text), nullptr);
    // The GUI colour stays in force for whatever is drawn next, so without this reset the
    // following values would take the title's colour.
    SetValueColour();
}

void VerifierDiagnosticPanel::DrawCaption(const char* text)
{
    SetGuiColour(kCaptionColour);
    GUILayout::Label(ScriptStringNew(text), nullptr);
    SetValueColour();
}

void VerifierDiagnosticPanel::DrawStatusRow()
{
    GUILayout::BeginHorizontal(nullptr);
    DrawCaption(StatusCaption);
    // Raises when no verifier is watched, so ListenTo has to come before the first draw.
    GUILayout::Label(ScriptToString(ScriptNullCheck(watched)->status), nullptr);
    GUILayout::EndHorizontal();
}

void VerifierDiagnosticPanel::DrawLog()
{
    // The returned position is kept for the next draw; otherwise the view would not stay where the
    // user scrolled it.
    scroll = GUILayout::BeginScrollView(scroll, nullptr);
    GUILayout::Label(log, nullptr);
    GUILayout::EndScrollView();
}

OrvixEngine::Rect VerifierDiagnosticPanel::HalfScreenArea(bool right)
{
    const float half = static_cast<float>(OrvixEngine::Screen::get_width()) * 0.5f;
    const float height = static_cast<float>(OrvixEngine::Screen::get_height()) - 20.0f;
    // On a 1000 x 600 screen the left area spans 10 to 495 and the right one 505 to 990, both 580
    // high.
    return OrvixEngine::Rect{right ? half + 5.0f : 10.0f, 10.0f, half - 15.0f, height};
}

namespace
{
ORVIX_SCRIPT_CLASS(VerifierDiagnosticPanel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(watched, log, scroll, active);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnStatusChanged);
}
} // namespace
} // namespace Kelvandor
