// The game tests' engine with the immediate-mode GUI module: behaviours added
// to the scene receive the events a test dispatches, each through the
// layout pass and the real pass as the player's input and repaint hooks run
// them, and keys held for the next frame's Update, over a device that draws
// nothing. What repaints ask the GUI to draw through labels and styles is
// recorded on the way to the real drawing.
#pragma once

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Services/Input/InputEventRecord.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <string>
#include <vector>

class InputManager;

namespace KelvandorTests
{
// A label, or a style asked to draw (a box, a grid's cell), in a repaint.
struct DrawnControl
{
    bool isLabel;
    OrvixEngine::Rect rect;
    std::string text;
    // GUI.color (red, green, blue) when it was drawn.
    float colour[3] = {1.0f, 1.0f, 1.0f};
};

// The GUI module, the built-in resources its default skin comes from and the
// draw recorders, for a fixture whose engine already has its file system and
// persistent manager (the content tests' engine); removed again before they
// go. With recordButtonsAndCells the repaints' buttons and the styles drawn
// in states (a grid's cells) are recorded too.
void InstallGuiModule(bool recordButtonsAndCells = false);
void RemoveGuiModule();
// One event through every OnGUI; returns its final type.
int DispatchGuiEvent(int type, float x = 0.0f, float y = 0.0f);
// A key going down: its key code and the character it types.
int DispatchGuiKey(int keyCode, char16_t character = 0);
// A press and a release at the point, as two events.
void ClickGui(float x, float y);
// What the repaints since the module came (or the last clear) drew, in order.
const std::vector<DrawnControl>& DrawnControls();
void ClearDrawnControls();

class GuiScriptTest : public GameScriptTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    OrvixEngine::GameObject* Object(const char* name) { return Keep(Make(name)); }
    template <class T> T* Add(OrvixEngine::GameObject* owner)
    {
        return ScriptNullCheck(owner)->AddComponent<T>();
    }

    // One event through every OnGUI; returns its final type.
    static int Dispatch(int type, float x = 0.0f, float y = 0.0f);
    static int Repaint() { return Dispatch(kEventRepaint); }
    // A press and a release at the point, as two events.
    static void Click(float x, float y);
    static void ClickIn(OrvixEngine::Rect rect)
    {
        Click(rect.x + rect.width / 2.0f, rect.y + rect.height / 2.0f);
    }
    // The key reads as gone down in the next frame.
    void PressKey(int code);
    // What the repaints since the test began (or the last clear) drew, in order.
    static const std::vector<DrawnControl>& Drawn();
    static void ClearDrawn();

    InputManager* m_Input = nullptr;
};
} // namespace KelvandorTests
