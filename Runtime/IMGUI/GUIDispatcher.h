// The GUI dispatcher: the behaviours with an OnGUI (the receivers, in
// registration order) and the two per-frame passes over them. The input hook
// dispatches every queued event except mouse moves and erases the used ones;
// the repaint hook dispatches one repaint made from the frame's newest event.
// A dispatched event runs the behaviours without automatic layout at once,
// then a layout pass over the others, sorted by depth, and then the real
// pass front to back or the repaint back to front, with the windows between
// the listeners of depth 1 or more and the rest. Made with the module. Main
// thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Services/Input/InputEventRecord.h"

#include <cstdint>

class GUIWindowRegistry;
class MonoBehaviour;
struct ControlIDList;

// What GUIState holds of the keyboard only while an event is dispatched.
struct SavedKeyboardState
{
    std::int32_t keyboardControl = 0;
    std::int32_t keyboardFocusInView = 1;
    GUIWindowRegistry* windows = nullptr;
};

// One entry of the depth-sorted listener list; pooled, 48 bytes.
struct GUIListener
{
    typedef bool (*CallFunction)(MonoBehaviour& behaviour, int layoutType);
    typedef ControlIDList* (*StateFunction)(MonoBehaviour& behaviour);

    GUIListener* previous = nullptr;
    GUIListener* next = nullptr;
    std::int32_t depth = 0;
    InstanceID instanceID = kInstanceIDNone;
    MonoBehaviour* behaviour = nullptr;
    CallFunction call = nullptr;
    StateFunction state = nullptr;
};
static_assert(sizeof(GUIListener) == 48);

class GUIDispatcher
{
public:
    GUIDispatcher();
    ~GUIDispatcher();
    GUIDispatcher(const GUIDispatcher&) = delete;
    GUIDispatcher& operator=(const GUIDispatcher&) = delete;

    void AddGUIBehaviour(BehaviourListNode& node);
    // The input hook's work, once per frame.
    void DoGUIInputEvents();
    // The repaint hook's work, once per frame after the cameras.
    void DoGUIRepaint();
    // Runs the event through every OnGUI; its final type goes back into it.
    void DispatchEvent(InputEventRecord& event, bool realInput);

    bool GetLastMouseUsed() const { return m_LastMouseUsed != 0; }
    float GetCursorFlashTime() const { return m_CursorFlashTime; }
    const InputEventRecord& GetLastEvent() const { return m_LastEvent; }
    const SavedKeyboardState& GetKeyboardState() const { return m_KeyboardState; }
    SavedKeyboardState& GetKeyboardState() { return m_KeyboardState; }
    std::uint64_t GetListenerCount() const { return m_ListenerCount; }
    const GUIListener* GetFirstListener() const { return m_FirstListener; }
    // Tab navigation: over the focused window's controls when a window has
    // the focus, else over every listener's.
    void StepTabFocus(bool forward);

private:
    void RestoreKeyboardState();
    void SaveKeyboardState();
    void ClearListeners();
    void AppendListener(MonoBehaviour& behaviour, std::int32_t depth);
    void SortListeners();
    // Runs the listener when its behaviour still receives OnGUI.
    bool RunListener(const GUIListener& listener);

    BehaviourList m_Receivers;
    std::uint8_t m_LastMouseUsed = 0;
    GUIListener* m_FirstListener = nullptr;
    GUIListener* m_LastListener = nullptr;
    std::uint64_t m_ListenerCount = 0;
    float m_CursorFlashTime = 0.0f;
    InputEventRecord m_LastEvent;
    SavedKeyboardState m_KeyboardState;
    // Scratch kept between events: the layout list and Tab's candidates.
    dynamic_array<InstanceID> m_LayoutList;
    dynamic_array<ControlIDList*> m_TabLists;
    dynamic_array<std::size_t> m_UsedEvents;
};

// Null outside the module's lifetime.
GUIDispatcher* GetGUIDispatcherPtr();
void CreateGUIDispatcher();
void DestroyGUIDispatcher();
