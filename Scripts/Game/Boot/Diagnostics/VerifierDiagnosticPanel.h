// What the connection verifier's log panel and test console share: the
// switch that keeps these tester tools off in a release build without
// testMode, the running log (also sent to the engine log), the status
// listener's lines and the drawing of titles, captions, the status row and
// the log. Main thread; drawn from OnGUI.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/Boot/ConnectionVerifier.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
// A development build or testMode; otherwise logs, with the diagnostic as
// context, that `who` is off. Asked once, at the diagnostic's start.
bool DiagnosticsOn(OrvixEngine::Object* diagnostic, const char* who);

struct VerifierDiagnosticPanel : OrvixEngine::MonoBehaviour
{
    // The verifier watched; null until start found one.
    ConnectionVerifier* watched;
    // Every message so far, each followed by LogLineBreak.
    System::String* log;
    OrvixEngine::Vector2 scroll;
    // Set at start when the tools switch is on and a verifier was found:
    // until then nothing is drawn, fetched or changed.
    bool active;

    void Ctor();
    void Log(System::String* message);
    void Log(const char* message) { Log(ScriptStringNew(message)); }
    // Adds OnStatusChanged to the watched verifier.
    void ListenTo(ConnectionVerifier* verifier);
    // The status line, and for a failed request the remote configuration's
    // two error lines.
    void OnStatusChanged(ConnectionStatus status);

    static void DrawTitle(const char* text);
    static void DrawCaption(const char* text);
    // The caption StatusCaption and the status name, in one row.
    void DrawStatusRow();
    // The log in a scroll view filling the rest of the area.
    void DrawLog();
    // The left or right half of the screen, 10 pixels in from its edges and
    // 10 apart from the other half.
    static OrvixEngine::Rect HalfScreenArea(bool right);
};

// The GUI colours: titles, captions and values.
inline constexpr float kTitleColour[3] = {0.9f, 0.95f, 1.0f};
inline constexpr float kCaptionColour[3] = {0.7f, 0.8f, 0.9f};
} // namespace Kelvandor
