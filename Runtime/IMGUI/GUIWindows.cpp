/*
 * Keeps one modal window for the immediate-mode GUI and runs its body at a later point than the
 * call that declares it. ShowModalWindow records the rect, title, GUI state and handles to the
 * managed function, style and skin; DoWindow later draws the frame and invokes the function.
 * BeginWindows routes input to the window and EndWindows does its layout, while DrawModalWindow
 * repaints it. During Layout, BeginWindows must come before the ShowModalWindow call and
 * EndWindows after it, because the used flag decides whether the window survives. The registry in
 * the GUI state is shared by all these steps.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIStyleDrawing.h"
#include "Runtime/IMGUI/Internal/GUIRecords.h"
#include "Runtime/IMGUI/Internal/ManagedGUICalls.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingStackTrace.h"
#include "Runtime/Services/Input/InputEventRecord.h"

namespace
{
// __FILE__ and __LINE__ expand here, so messages from different callers carry the same position
// and only their text tells them apart.
void LogWindowError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// A handle lets the native window record reach the managed object later. Null gives 0, which
// FreeHandle treats as nothing to free.
std::uint32_t TakeHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? ScriptingGCHandleNew(object) : 0;
}

// Zeroing the handle makes a second release harmless, which matters because several passes may
// release the same window's handles.
void FreeHandle(std::uint32_t& handle)
{
    if (handle != 0)
        ScriptingGCHandleFree(handle);
    handle = 0;
}

GUIWindowRegistry* Registry()
{
    return GetGUIState().windows;
}

// Dereferences without a check, so callers must run while the GUI state has a current event.
InputEventRecord& CurrentEvent()
{
    return *GetGUIState().currentEvent;
}

// Left and top edges count as inside, right and bottom do not: with x 10 and width 100, 10 hits
// and 110 misses. A rect of zero width or height is never hit.
bool MouseInside(const GUIWindow& window)
{
    const Vector2f& mouse = CurrentEvent().mousePosition;
    const Rectf& r = window.rect;
    return mouse.x >= r.x && mouse.x < r.x + r.width && mouse.y >= r.y && mouse.y < r.y + r.height;
}

GUIWindow* WindowUnderMouse(GUIWindowRegistry& registry)
{
    return registry.modal != nullptr && MouseInside(*registry.modal) ? registry.modal : nullptr;
}

void DestroyWindow(GUIWindow* window)
{
    if (window == nullptr)
        return;
    window->ReleaseHandles();
    DeleteGUIRecord(window);
}

// The GUI state the window processing puts back when it is done.
struct SavedGUIState
{
    SavedGUIState()
    {
        const GUIState& state = GetGUIState();
        matrix = state.clip.matrix;
        color = state.color;
        backgroundColor = state.backgroundColor;
        contentColor = state.contentColor;
        enabled = state.enabled;
    }
    // There is no destructor, so the saved values come back only through this call. DoWindow
    // overwrites all five of them.
    void Restore() const
    {
        GUIState& state = GetGUIState();
        GUIClip::SetGUIMatrix(CurrentEvent(), matrix);
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
    }

    Matrix4x4f matrix;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    std::int32_t enabled = 1;
};

// With noModal set, a registered modal window is treated as if it did not claim the event.
bool ModalActive(const GUIWindowRegistry& registry, bool noModal)
{
    return !noModal && registry.modal != nullptr;
}
} // namespace

void GUIWindow::ReleaseHandles()
{
    FreeHandle(functionHandle);
    FreeHandle(skinHandle);
    FreeHandle(styleHandle);
}

// Takes the pointer by value, so the caller's own copy still holds the old address afterwards. The
// window goes first because its pointer is read from the registry.
void DestroyWindowRegistry(GUIWindowRegistry* registry)
{
    if (registry == nullptr)
        return;
    DestroyWindow(registry->modal);
    DeleteGUIRecord(registry);
}

// Records the window without running its function. A call from inside a running window is rejected
// with a zero rect; a second modal with another id is rejected with the caller's rect unchanged.
Rectf ShowModalWindow(std::int32_t id, const Rectf& rect, ScriptingObjectPtr windowFunction,
                      const GUIWindowTitle& title, ScriptingObjectPtr style,
                      ScriptingObjectPtr skin)
{
    GUIState& state = GetGUIState();
    if (state.windows == nullptr)
        state.windows = NewGUIRecord<GUIWindowRegistry>();
    GUIWindowRegistry& registry = *state.windows;
    if (registry.running != nullptr)
    {
        LogWindowError("GUI Error: You called GUI.Window inside a another window's function. "
                       "Ensure to call it in a "
                       "OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    GUIWindow* window = registry.modal;
    if (window == nullptr)
    {
        window = NewGUIRecord<GUIWindow>();
        window->id = id;
        registry.modal = window;
    }
    else if (window->id != id)
    {
        LogWindowError("You cannot show two modal windows at once");
        return rect;
    }

    // A rect set by MoveWindow wins for one call. If the caller passes x 10 after a move to x 50,
    // this call keeps and returns 50; the next call takes whatever the caller passes.
    if (window->moved != 0)
        window->moved = 0;
    else
        window->rect = rect;
    window->title = title;
    // The old handles must be freed before the fields are overwritten, or they would leak.
    window->ReleaseHandles();
    window->styleHandle = TakeHandle(style);
    window->functionHandle = TakeHandle(windowFunction);
    window->skinHandle = TakeHandle(skin);
    // Marks the window as still wanted; EndWindows destroys it on Layout if this mark is missing.
    window->used = 1;
    // The body runs later, when the GUI state may differ, so the state at the time of the call is
    // stored for DoWindow to apply.
    window->enabled = state.enabled;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clip.matrix;
    window->forceRect = 1;
    return window->rect;
}

// Applies the window's stored state, then runs its function inside its own clip and control ID
// list. Colours, enabled and matrix are left changed, so BeginWindows and EndWindows wrap the call
// in a SavedGUIState.
void DoWindow(GUIWindow& window)
{
    GUIState& state = GetGUIState();
    GUIWindowRegistry& registry = *state.windows;
    InputEventRecord& event = CurrentEvent();
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled;
    GUIClip::SetGUIMatrix(event, window.matrix);
    // While this is set, ShowModalWindow refuses nested windows.
    registry.running = &window;
    if (event.type == kEventRepaint && MouseInside(window))
        state.mouseUsed = 1;

    // SavedGUIState does not cover this value, so it is kept here and put back at the end.
    const std::int32_t focusInView = state.keyboardFocusInView;
    // The window's background and title, in the focused look while it has
    // the focus.
    const auto* style = static_cast<const GUIStyle*>(
        GetWrappedEngineValue(ScriptingGCHandleGetTarget(window.styleHandle)));
    if (style != nullptr && event.type == kEventRepaint)
        IMGUI::Draw(*style, window.rect, window.title, MouseInside(window), false,
                    registry.focusedWindowID == window.id, false);
    GUIClip::Push(event, window.rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    // The outer list is remembered before BeginOnGUI gets the window's own list, and put back
    // after EndOnGUI so that later controls continue in the outer one.
    ControlIDList* previousList = state.currentIDList;
    BeginOnGUI(window.idList);
    state.keyboardFocusInView = registry.focusedWindowID == window.id ? 1 : 0;

    const ScriptingManager* scripting = GetScriptingManagerPtr();
    const ScriptingMethodHandle method = scripting != nullptr
                                             ? scripting->GetCommonClasses().m_CallWindowDelegate
                                             : ScriptingMethodHandle();
    if (!method.IsNull())
    {
        ScriptingInvocation invocation(method);
        // The exception is inspected below instead: one that InvokeEndGUIFromException accepts
        // ends the GUI quietly, and others are logged.
        invocation.m_LogException = false;
        invocation.Arguments().AddObject(ScriptingGCHandleGetTarget(window.functionHandle));
        invocation.Arguments().AddInt(window.id);
        invocation.Arguments().AddObject(ScriptingGCHandleGetTarget(window.skinHandle));
        invocation.Arguments().AddInt(window.forceRect);
        invocation.Arguments().AddFloat(window.rect.width);
        invocation.Arguments().AddFloat(window.rect.height);
        invocation.Arguments().AddObject(ScriptingGCHandleGetTarget(window.styleHandle));
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(exception);
        if (exception != nullptr && !InvokeEndGUIFromException(exception))
            LogScriptingException(exception, kInstanceIDNone, "");
    }

    EndOnGUI();
    state.currentIDList = previousList;
    GUIClip::Pop(event);
    registry.running = nullptr;
    state.keyboardFocusInView = focusInView;
}

// Picks the window that should see the current event, runs it, then keeps pointer events from the
// GUI beneath an active modal window.
void BeginWindows(bool resetClip, bool noModal)
{
    GUIWindowRegistry* registry = Registry();
    if (registry == nullptr)
        return;
    GUIState& state = GetGUIState();
    InputEventRecord& event = CurrentEvent();
    const SavedGUIState saved;
    if (resetClip)
        GUIClip::BeginClipPass(event);

    const bool modal = ModalActive(*registry, noModal);
    const std::int64_t type = event.type;
    GUIWindow* target = nullptr;
    switch (type)
    {
    case kEventMouseDown:
        registry->focusedWindowID = -1;
        // An active modal window takes the press even when the pointer is outside its rect.
        target = modal ? registry->modal : WindowUnderMouse(*registry);
        if (target != nullptr)
        {
            target->depth = -1;
            registry->focusedWindowID = target->id;
        }
        break;
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseDrag:
        // While a control is hot, the focused window keeps receiving the drag even after the
        // pointer leaves its rect.
        if (modal)
            target = registry->modal;
        else if (state.controls->hotControl != 0)
            target = GetFocusedWindow();
        else
            target = WindowUnderMouse(*registry);
        break;
    case kEventScrollWheel:
    case kEventDragUpdated:
    case kEventDragPerform:
    case kEventContextClick:
        target = modal ? registry->modal : WindowUnderMouse(*registry);
        break;
    case kEventRepaint:
        state.controls->hoverAllowed = modal ? 0 : (WindowUnderMouse(*registry) == nullptr ? 1 : 0);
        return;
    // No target is chosen: the mark is only cleared here, and EndWindows runs the layout once
    // ShowModalWindow has had the chance to set it again.
    case kEventLayout:
        if (modal)
            registry->modal->used = 0;
        break;
    default:
        target = modal ? registry->modal : GetFocusedWindow();
        break;
    }

    // A window whose handles were released has a function handle of 0 and is skipped until
    // ShowModalWindow takes new ones.
    if (target != nullptr && target->functionHandle != 0)
        DoWindow(*target);
    // A changed type means the window's function already dealt with the event. Otherwise presses
    // and scrolls are ignored for the rest of the GUI, but releases, moves and drags only when no
    // control is hot, so that a control holding the mouse still gets its release.
    if (modal && event.type == type)
    {
        const bool pointer = type == kEventMouseDown || type == kEventScrollWheel;
        const bool unheld =
            type >= kEventMouseUp && type <= kEventMouseDrag && state.controls->hotControl == 0;
        if (pointer || unheld)
            event.type = kEventIgnore;
    }
    saved.Restore();
    if (resetClip)
        GUIClip::EndClipPass(event);
}

void EndWindows(bool noModal)
{
    GUIWindowRegistry* registry = Registry();
    if (registry == nullptr)
        return;
    GUIState& state = GetGUIState();
    InputEventRecord& event = CurrentEvent();
    const SavedGUIState saved;
    if (event.type == kEventRepaint)
        state.controls->hoverAllowed = noModal || registry->modal == nullptr ? 1 : 0;
    if (event.type == kEventLayout)
    {
        // The window was not declared again since BeginWindows cleared the mark, so it is
        // destroyed before the layout run below could use it.
        if (!noModal && registry->modal != nullptr && registry->modal->used == 0)
        {
            DestroyWindow(registry->modal);
            registry->modal = nullptr;
        }
        registry->focusedWindowID = -1;
        if (!noModal && registry->modal != nullptr)
            DoWindow(*registry->modal);
    }
    saved.Restore();
    if (event.type != kEventLayout && !ModalActive(*registry, noModal))
        ReleaseWindowHandles();
}

void DrawModalWindow()
{
    GUIWindowRegistry* registry = Registry();
    if (registry == nullptr)
        return;
    GUIState& state = GetGUIState();
    const std::int64_t type = CurrentEvent().type;
    if (type == kEventRepaint)
    {
        // BeginWindows and EndWindows turn hover off while a modal window is active; it has to be
        // on again for the window's own controls.
        state.controls->hoverAllowed = 1;
        if (registry->modal != nullptr)
            DoWindow(*registry->modal);
    }
    if (type != kEventLayout)
        ReleaseWindowHandles();
}

GUIWindow* GetFocusedWindow()
{
    GUIWindowRegistry* registry = Registry();
    if (registry == nullptr || registry->modal == nullptr)
        return nullptr;
    return registry->focusedWindowID == registry->modal->id ? registry->modal : nullptr;
}

// Only the handles go; the record keeps its id, rect and control ID list for the next
// ShowModalWindow call.
void ReleaseWindowHandles()
{
    GUIWindowRegistry* registry = Registry();
    if (registry != nullptr && registry->modal != nullptr)
        registry->modal->ReleaseHandles();
}

// An unknown id gives a zero rect.
Rectf GetWindowRect(std::int32_t id)
{
    GUIWindowRegistry* registry = Registry();
    if (registry == nullptr || registry->modal == nullptr || registry->modal->id != id)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return registry->modal->rect;
}

void MoveWindow(std::int32_t id, const Rectf& rect)
{
    GUIWindowRegistry* registry = Registry();
    if (registry == nullptr || registry->modal == nullptr || registry->modal->id != id)
        return;
    GUIWindow& window = *registry->modal;
    // An unchanged rect must not set the moved flag, or the next ShowModalWindow call would
    // disregard the caller's rect.
    if (window.rect == rect)
        return;
    window.rect = rect;
    window.moved = 1;
}
