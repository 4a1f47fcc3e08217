// GUI windows: a rect with a title, a style and a script function that draws
// its contents in its own clip and control-ID list. Scripts show windows in
// the modal form only, so the registry holds at most one window, kept from
// frame to frame while scripts keep showing it. The dispatcher runs the
// windows before and after the OnGUI listeners (BeginWindows, EndWindows,
// DrawModalWindow). Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Strings/UTF16String.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

// The title content of a window.
using GUIWindowTitle = GUIContent;

struct GUIWindow
{
    std::int32_t id = 0;
    ControlIDList idList;
    Rectf rect;
    // -1 when created or brought to the front.
    std::int32_t depth = -1;
    GUIWindowTitle title;
    // Shown since the start of the last layout pass.
    std::uint8_t used = 0;
    // MoveWindow changed the rect: the next show keeps it.
    std::uint8_t moved = 0;
    std::uint8_t forceRect = 0;
    // The window function, skin and style, held for one event.
    std::uint32_t functionHandle = 0;
    std::uint32_t skinHandle = 0;
    std::uint32_t styleHandle = 0;
    // The GUI state when the window was shown.
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    Matrix4x4f matrix;
    std::int32_t enabled = 1;

    void ReleaseHandles();
};

class GUIWindowRegistry
{
public:
    std::int32_t focusedWindowID = -1;
    // The window whose function runs, null otherwise.
    GUIWindow* running = nullptr;
    GUIWindow* modal = nullptr;
};

// Frees the registry and its window; null is ignored.
void DestroyWindowRegistry(GUIWindowRegistry* registry);

// Shows the modal window with the id and returns its rect. Refused with an
// error inside a window function ((0, 0, 0, 0)) and for a second modal window
// (the given rect).
Rectf ShowModalWindow(std::int32_t id, const Rectf& rect, ScriptingObjectPtr windowFunction,
                      const GUIWindowTitle& title, ScriptingObjectPtr style,
                      ScriptingObjectPtr skin);
// Runs one window's function for the current event.
void DoWindow(GUIWindow& window);
// noModal: no modal window existed when the dispatch reached its layout pass.
void BeginWindows(bool resetClip, bool noModal);
void EndWindows(bool noModal);
void DrawModalWindow();
GUIWindow* GetFocusedWindow();
void ReleaseWindowHandles();
// (0, 0, 0, 0) for an id no window has.
Rectf GetWindowRect(std::int32_t id);
void MoveWindow(std::int32_t id, const Rectf& rect);
