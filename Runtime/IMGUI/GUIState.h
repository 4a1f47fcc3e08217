// The one record of the native immediate-mode GUI (GUIState), the process's
// control counter and hot control (GUIGlobalControls), and the control-ID
// list every behaviour and window keeps so that a control keeps its ID from
// event to event. Control IDs, the event type as controls see it, and Tab
// navigation between focusable controls live here. GUIState exists between
// the module's creation and its clean-up. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/IMGUI/GUIClip.h"

#include <cstdint>

struct InputEventRecord;
class GUIWindowRegistry;

// GUI event types.
enum GUIEventType : int
{
    kEventMouseDown = 0,
    kEventMouseUp = 1,
    kEventMouseMove = 2,
    kEventMouseDrag = 3,
    kEventKeyDown = 4,
    kEventKeyUp = 5,
    kEventScrollWheel = 6,
    kEventRepaint = 7,
    kEventLayout = 8,
    kEventDragUpdated = 9,
    kEventDragPerform = 10,
    kEventIgnore = 11,
    kEventUsed = 12,
    kEventContextClick = 15,
    kEventDragExited = 16,
};

struct ControlIDEntry
{
    std::int32_t hint = 0;
    std::int32_t id = 0;
    std::uint8_t focusable = 0;
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};

struct ControlIDList
{
    ControlIDList();

    // 1 looking for the focused control, 2 focused control seen, 3 the
    // control after it recorded.
    std::int32_t tabState = 1;
    std::int32_t firstKeyboardControl = -1;
    std::int32_t lastKeyboardControl = -1;
    std::int32_t previousKeyboardControl = -1;
    std::int32_t nextKeyboardControl = -1;
    std::uint8_t hasKeyboardFocus = 0;
    dynamic_array<ControlIDEntry> entries;
    // The next entry to match in the current pass.
    std::int32_t position = 0;
};

struct GUIGlobalControls
{
    std::int32_t nextControlID = 1;
    std::int32_t hotControl = 0;
    std::int32_t hoverAllowed = 1;
};

struct GUIState
{
    std::int32_t keyboardControl = 0;
    GUIWindowRegistry* windows = nullptr;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t enabled = 1;
    std::int32_t changed = 0;
    // The sort key of the running OnGUI.
    std::int32_t depth = 1;
    std::int32_t keyboardFocusInView = 1;
    ControlIDList* currentIDList = nullptr;
    GUIClipState clip;
    std::int32_t mouseUsed = 0;
    GUIGlobalControls* controls = nullptr;
    InputEventRecord* currentEvent = nullptr;
    bool ownsCurrentEvent = false;
    std::int32_t guiNestingDepth = 0;
    float pixelsPerPoint = 1.0f;
};

// Valid between the module's creation and its clean-up.
GUIState& GetGUIState();
GUIState* GetGUIStatePtr();
// Made with the module: GUIState, GUIGlobalControls (kept if present) and an
// owned empty current event. DestroyGUIState frees them all (the window
// registry included).
void CreateGUIState();
void DestroyGUIState();

void BeginOnGUI(ControlIDList& idList);
void EndOnGUI();

// The control ID for the hint: the process counter outside any OnGUI, -1 in
// a used event, otherwise the ID of the matching entry of the running list.
std::int32_t GetControlID(std::int32_t hint, int focusType, const Rectf* rect = nullptr);
// The current event's type as controls read it.
int GetEventType();
int GetTypeForControl(std::int32_t controlID);
// The same for any event record (a script's event that is not the current
// one), under the GUI state's enabled flag, clip and hot control.
int GetEventType(const InputEventRecord& event);
int GetTypeForControl(const InputEventRecord& event, std::int32_t controlID);
// Makes the caller's record the current event (borrowed); an owned previous
// record is freed.
void Internal_SetNativeEvent(InputEventRecord* event);
// The control Tab (forward) or Shift+Tab moves the keyboard focus to; 0 for
// none.
std::int32_t StepKeyboardFocus(ControlIDList* const* lists, int count, bool forward);
