// Shared by the input module tests: receivers that log every UI event they
// get (object and kind, plus the record's fields), a raycaster that answers
// with the object of the first screen region under the pointer, and a world
// with an event system and one input module fed through the engine's own
// input state (keys, mouse buttons and position, joystick axes, and touches
// folded and published the way the shell feeds them), one frame at a time on
// the stepped clock.
#pragma once

#include "Classes/Input/TouchInput.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/InputModules/StandaloneInputModule.h"
#include "Scripts/OrvixEngine.UI/InputModules/TouchInputModule.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <string>
#include <vector>

class InputManager;

namespace UIInputTests
{
// One event a probe received, with the record's fields at that moment.
struct Received
{
    std::string object;
    std::string kind;
    int frame;
    int pointerNumber;
    int pressStreak;
    OrvixEngine::Vector2 position;
    OrvixEngine::Vector2 delta;
    OrvixEngine::Vector2 move;
    int direction;
};
std::vector<Received>& ReceivedEvents();
// "object kind" of every event received, in order.
std::vector<std::string> EventNames();

// The probe kinds: each script class receives one group of event kinds.
enum class Probe
{
    // PointerEntered and PointerExited only.
    Hover,
    // Entered, exited, pressed, released, clicked: a button.
    Button,
    // DragCandidate, DragStarted, Dragged, DragEnded: a scrolling panel.
    Drag,
    Drop,
    Scroll,
    // Selected, Deselected, SelectionUpdate, Moved, Submitted, Cancelled.
    Select,
};

// While set, a Drag probe turns the drag threshold off when it becomes a
// drag candidate (as a scrolling view does).
void SetDragCandidateClearsThreshold(bool clears);

// Probes consume the record of events of this kind ("" for none).
void SetConsumedKind(const std::string& kind);

// Screen regions the test raycaster answers with; the first that holds the
// pointer wins.
void AddRegion(float x0, float y0, float x1, float y1, OrvixEngine::GameObject* target);
void ClearRegions();

class InputModuleWorld : public ScriptWorldTest
{
protected:
    static constexpr double kFrame = 0.05;
    static constexpr float kScreenWidth = 400.0f;
    static constexpr float kScreenHeight = 300.0f;

    void SetUp() override;
    void TearDown() override;

    // A game object with the probes of the given kinds.
    OrvixEngine::GameObject* Object(const char* name, std::initializer_list<Probe> probes,
                                    OrvixEngine::GameObject* parent = nullptr);
    // The event system object with the module on it, then one frame in which
    // the event system picks it.
    OrvixEngine::UI::StandaloneInputModule*
    UseStandaloneModule(OrvixEngine::GameObject* firstSelected = nullptr);
    OrvixEngine::UI::TouchInputModule* UseTouchModule();
    OrvixEngine::UI::EventSystem* System() { return OrvixEngine::UI::EventSystem::get_current(); }

    // One frame: touches published, axes updated, the player loop's passes
    // (the event system's Update among them), per-frame input cleared.
    void Frame(double seconds = kFrame);
    void Key(const char* name, bool down);
    void MouseButton(int button, bool down);
    void MouseAt(float x, float y);
    void Stick(float x, float y);
    // A finger event in engine pixels (origin bottom left), as the shell
    // reports it; the touch is published by the next Frame.
    void Touch(int finger, int phase, float x, float y);

    InputManager* m_Input = nullptr;

private:
    OrvixEngine::Component* AddUIComponent(OrvixEngine::GameObject* owner, ScriptingClassPtr klass);
    std::vector<ShellTouchRef> m_Fingers;
    std::vector<ShellTouchRef> m_Down;
};
} // namespace UIInputTests
