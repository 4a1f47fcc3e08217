/*
 * Runs GUI events through the behaviours that have an OnGUI and decides the order in which they
 * and the windows see them. DoGUIInputEvents and DoGUIRepaint both go through DispatchEvent, which
 * moves the saved keyboard state and window registry into the GUIState, makes the calls and moves
 * them back. Its layout pass fills a linked list of listeners, sorted by depth, and the real or
 * repaint pass then walks that list. Listeners outlive the dispatch that made them, so their
 * behaviours are looked up again by instance ID before use.
 */
#include "Runtime/IMGUI/GUIDispatcher.h"

#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Internal/GUIRecords.h"
#include "Runtime/IMGUI/Internal/ManagedGUICalls.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <new>

namespace
{
GUIDispatcher* s_Dispatcher = nullptr;
MemoryPool* s_ListenerPool = nullptr;

constexpr int kListenerBubbleSize = 0x8000;

MemoryPool& ListenerPool()
{
    if (s_ListenerPool == nullptr)
    {
        void* memory = MemoryAllocate(sizeof(MemoryPool), kMemPoolAlloc, alignof(MemoryPool),
                                      __FILE__, __LINE__);
        s_ListenerPool =
            new (memory) MemoryPool(true, "mempoolalloc", static_cast<int>(sizeof(GUIListener)),
                                    kListenerBubbleSize, kMemPoolAlloc);
        // Without the engine's pool list the pool stays with this file for
        // the rest of the run.
        MemoryPool::RegisterMemoryPool(s_ListenerPool);
    }
    return *s_ListenerPool;
}

// The pool list frees the pool at shut-down.
void ForgetListenerPool(void*)
{
    // With the pointer cleared, the next ListenerPool call builds a new pool instead of using the
    // freed one.
    s_ListenerPool = nullptr;
}
const StartupShutdownRegistrar s_ListenerPoolRegistrar(nullptr, &ForgetListenerPool);

bool CallBehaviourGUI(MonoBehaviour& behaviour, int layoutType)
{
    return behaviour.CallOnGUI(layoutType, 0);
}

ControlIDList* BehaviourIDList(MonoBehaviour& behaviour)
{
    return static_cast<ControlIDList*>(behaviour.GetGUIState());
}

// The behaviour while it still takes OnGUI calls: not destroyed, disabled or
// being destroyed since it was listed.
MonoBehaviour* LiveBehaviour(InstanceID instanceID)
{
    auto* behaviour = dynamic_cast<MonoBehaviour*>(FindObjectInInstanceIDMap(instanceID));
    if (behaviour == nullptr || !behaviour->IsAddedToManager() || behaviour->IsDestroying())
        return nullptr;
    return behaviour;
}

// Stable merge of two sorted runs by ascending depth.
GUIListener* MergeByDepth(GUIListener* a, GUIListener* b)
{
    GUIListener head;
    GUIListener* tail = &head;
    while (a != nullptr && b != nullptr)
    {
        // Strictly less, so at equal depth the entry from a goes first and the layout order is
        // kept. Only next is maintained here; SortListeners rebuilds previous.
        if (b->depth < a->depth)
        {
            tail->next = b;
            b = b->next;
        }
        else
        {
            tail->next = a;
            a = a->next;
        }
        tail = tail->next;
    }
    tail->next = a != nullptr ? a : b;
    return head.next;
}

GUIListener* SortByDepth(GUIListener* first)
{
    if (first == nullptr || first->next == nullptr)
        return first;
    GUIListener* slow = first;
    // Starting one node ahead makes two nodes split into one and one; starting level would leave
    // both in the first half and the recursion would not end. Five nodes split into three and two.
    GUIListener* fast = first->next;
    while (fast != nullptr && fast->next != nullptr)
    {
        slow = slow->next;
        fast = fast->next->next;
    }
    GUIListener* second = slow->next;
    slow->next = nullptr;
    return MergeByDepth(SortByDepth(first), SortByDepth(second));
}
} // namespace

GUIDispatcher::GUIDispatcher()
    : m_LayoutList(kMemManager), m_TabLists(kMemManager), m_UsedEvents(kMemManager)
{
}

GUIDispatcher::~GUIDispatcher()
{
    ClearListeners();
    DestroyWindowRegistry(m_KeyboardState.windows);
    m_KeyboardState.windows = nullptr;
}

void GUIDispatcher::AddGUIBehaviour(BehaviourListNode& node)
{
    // Unlinking first means that adding a node again moves it to the end of the order instead of
    // linking it twice.
    node.RemoveFromList();
    m_Receivers.PushBack(node);
}

void GUIDispatcher::DoGUIInputEvents()
{
    GUIEventManager& queue = GetInputEventQueue();
    // The newest event may be a mouse move, so the repaint still follows the pointer although
    // moves are not dispatched. With an empty queue the previous event stays.
    const std::size_t count = queue.GetEventCount();
    if (count != 0)
        m_LastEvent = queue.GetEventAt(count - 1);
    m_UsedEvents.clear();
    for (std::size_t i = 0; i < count; ++i)
    {
        InputEventRecord event = queue.GetEventAt(i);
        if (event.type == kEventMouseMove)
            continue;
        if (event.type == kEventMouseDown || event.type == kEventMouseUp ||
            event.type == kEventKeyDown)
        {
            if (const TimeManager* time = GetTimeManager())
                m_CursorFlashTime = static_cast<float>(time->GetRealtimeSinceStartup());
        }
        DispatchEvent(event, true);
        if (event.type == kEventUsed)
            m_UsedEvents.push_back(i);
    }
    // Erased from the highest index down so that the lower ones still fit: with 1 and 3 used,
    // erasing 1 first would shift event 3 to index 2.
    for (std::size_t i = m_UsedEvents.size(); i > 0; --i)
        queue.EraseEventAt(m_UsedEvents[i - 1]);
}

void GUIDispatcher::DoGUIRepaint()
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    InputEventRecord event = m_LastEvent;
    event.type = kEventRepaint;
    DispatchEvent(event, false);
}

void GUIDispatcher::RestoreKeyboardState()
{
    GUIState& state = GetGUIState();
    state.keyboardControl = m_KeyboardState.keyboardControl;
    // A registry made outside a pass (a window shown from no OnGUI) does not
    // carry into the pass, as before, but is freed rather than dropped.
    if (state.windows != m_KeyboardState.windows)
        DestroyWindowRegistry(state.windows);
    // The registry has one owner at a time: the GUIState during a dispatch, the dispatcher between
    // them. Clearing the other pointer keeps it from being freed twice.
    state.windows = m_KeyboardState.windows;
    m_KeyboardState.windows = nullptr;
    state.keyboardFocusInView = m_KeyboardState.keyboardFocusInView;
}

void GUIDispatcher::SaveKeyboardState()
{
    GUIState& state = GetGUIState();
    ReleaseWindowHandles();
    m_KeyboardState.keyboardControl = state.keyboardControl;
    m_KeyboardState.windows = state.windows;
    state.windows = nullptr;
    m_KeyboardState.keyboardFocusInView = state.keyboardFocusInView;
}

void GUIDispatcher::ClearListeners()
{
    GUIListener* listener = m_FirstListener;
    while (listener != nullptr)
    {
        GUIListener* next = listener->next;
        listener->~GUIListener();
        ListenerPool().Deallocate(listener);
        listener = next;
    }
    m_FirstListener = nullptr;
    m_LastListener = nullptr;
    m_ListenerCount = 0;
}

void GUIDispatcher::AppendListener(MonoBehaviour& behaviour, std::int32_t depth)
{
    void* memory = ListenerPool().Allocate();
    // Without memory the behaviour is left out: it has had its layout call but gets no real or
    // repaint call for this event.
    if (memory == nullptr)
        return;
    auto* listener = new (memory) GUIListener();
    listener->depth = depth;
    listener->instanceID = behaviour.GetInstanceID();
    listener->behaviour = &behaviour;
    listener->call = &CallBehaviourGUI;
    listener->state = &BehaviourIDList;
    // Appended unsorted; the back links are set when the list is sorted.
    if (m_LastListener != nullptr)
        m_LastListener->next = listener;
    else
        m_FirstListener = listener;
    m_LastListener = listener;
    ++m_ListenerCount;
}

void GUIDispatcher::SortListeners()
{
    m_FirstListener = SortByDepth(m_FirstListener);
    GUIListener* previous = nullptr;
    for (GUIListener* listener = m_FirstListener; listener != nullptr; listener = listener->next)
    {
        listener->previous = previous;
        previous = listener;
    }
    m_LastListener = previous;
}

bool GUIDispatcher::RunListener(const GUIListener& listener)
{
    // An OnGUI that ran earlier may have destroyed or disabled this behaviour. The false result
    // then lets the event go on to the next listener.
    MonoBehaviour* behaviour = LiveBehaviour(listener.instanceID);
    if (behaviour == nullptr)
        return false;
    return listener.call(*behaviour, 1);
}

void GUIDispatcher::StepTabFocus(bool forward)
{
    GUIState& state = GetGUIState();
    m_TabLists.clear();
    // A focused window confines the step to its own controls. Otherwise the candidates follow the
    // sorted list, lowest depth first, without behaviours that are gone or have no ID list.
    if (GUIWindow* focused = GetFocusedWindow())
    {
        m_TabLists.push_back(&focused->idList);
    }
    else
    {
        for (GUIListener* listener = m_FirstListener; listener != nullptr;
             listener = listener->next)
        {
            if (MonoBehaviour* behaviour = LiveBehaviour(listener->instanceID))
                if (ControlIDList* list = listener->state(*behaviour))
                    m_TabLists.push_back(list);
        }
    }
    state.keyboardControl =
        StepKeyboardFocus(m_TabLists.data(), static_cast<int>(m_TabLists.size()), forward);
}

// Works on a copy of the event held in the GUIState; only the type goes back to the caller, which
// is how DoGUIInputEvents learns that an event was used. After RestoreKeyboardState each way out
// must pass SaveKeyboardState, or the registry would stay in the GUIState and be freed by the next
// restore.
void GUIDispatcher::DispatchEvent(InputEventRecord& event, bool realInput)
{
    GUIState& state = GetGUIState();
    InvokeMakeMasterEventCurrent();
    *state.currentEvent = event;
    InputEventRecord& current = *state.currentEvent;

    RestoreKeyboardState();
    state.pixelsPerPoint = 1.0f;

    MonoBehaviour* dialog = GetUserAuthorizationDialog();
    if (dialog == nullptr && m_Receivers.IsEmpty())
    {
        SaveKeyboardState();
        m_LastMouseUsed = 0;
        return;
    }

    if (const ScreenManager* screen = GetScreenManager();
        screen != nullptr && screen->GetCursorLockMode() == 1)
        current.mousePosition = Vector2f(-10000.0f, -10000.0f);

    // The type as dispatched: a listener that uses the event changes it.
    const std::int64_t dispatchedType = current.type;
    // 1 steps the focus forward, -1 backward, and 0 means no step. The step itself waits until the
    // listeners have run, because one that uses the key cancels it.
    int direction = 0;
    if (current.type == kEventKeyDown && (current.character == 9 || current.character == 25))
        direction = (current.modifiers & 1) != 0 ? -1 : 1;

    bool used = false;
    m_LayoutList.clear();
    if (dialog != nullptr)
    {
        m_LayoutList.push_back(dialog->GetInstanceID());
    }
    else
    {
        // A private copy: behaviours that join during the walk wait for the
        // next event, those that leave are no longer in it.
        BehaviourList walk;
        walk.SpliceBack(m_Receivers);
        while (!walk.IsEmpty())
        {
            BehaviourListNode& node = walk.Front();
            // Put back before its OnGUI runs, so a behaviour that leaves during the call unlinks
            // from m_Receivers and does not disturb the walk. The loop goes on after the event is
            // used, since the remaining nodes must still return to m_Receivers and join the layout
            // list.
            node.RemoveFromList();
            m_Receivers.PushBack(node);
            auto* behaviour = static_cast<MonoBehaviour*>(node.GetOwner());
            if (behaviour->GetUseGUILayout())
                m_LayoutList.push_back(behaviour->GetInstanceID());
            else if (!used)
                used = CallBehaviourGUI(*behaviour, 0);
        }
    }

    const bool modal = state.windows != nullptr && state.windows->modal != nullptr;
    ClearListeners();

    if (!m_LayoutList.empty())
    {
        const std::int64_t typeBeforeLayout = current.type;
        current.type = kEventLayout;
        BeginWindows(true, !modal);
        for (InstanceID instanceID : m_LayoutList)
        {
            MonoBehaviour* behaviour = LiveBehaviour(instanceID);
            if (behaviour == nullptr)
                continue;
            CallBehaviourGUI(*behaviour, 1);
            // The call may have disabled or destroyed its own behaviour. The depth is read only
            // now, so a value set during OnGUI counts.
            if (LiveBehaviour(instanceID) == behaviour)
                AppendListener(*behaviour, state.depth);
        }
        GUIClip::BeginClipPass(current);
        EndWindows(!modal);
        GUIClip::EndClipPass(current);
        SortListeners();
        current.type = typeBeforeLayout;
    }

    if (!realInput)
    {
        state.mouseUsed = 0;
        m_LastMouseUsed = 0;
        BeginWindows(true, !modal);
        bool windowsDrawn = false;
        for (GUIListener* listener = m_LastListener; listener != nullptr;
             listener = listener->previous)
        {
            RunListener(*listener);
            // The walk goes from the highest depth down, and the windows come just before the
            // first listener with a depth below 1 that follows another. With depths 0, 1 and 5 the
            // order is 5, 1, windows, 0; if no depth is below 1, the windows come last.
            if (!windowsDrawn && (listener->previous == nullptr || listener->previous->depth < 1))
            {
                GUIClip::BeginClipPass(current);
                EndWindows(!modal);
                GUIClip::EndClipPass(current);
                windowsDrawn = true;
            }
        }
        if (modal)
        {
            GUIClip::BeginClipPass(current);
            DrawModalWindow();
            GUIClip::EndClipPass(current);
        }
    }
    else
    {
        state.mouseUsed = m_LastMouseUsed;
        if (!used)
        {
            bool windowsHandled = false;
            for (GUIListener* listener = m_FirstListener; listener != nullptr && !used;
                 listener = listener->next)
            {
                // Mirrors the repaint order: with depths 0, 1 and 5, listener 0 runs first and the
                // window step is wrapped around listener 1. A modal window moves that step to the
                // first listener, and if every depth is below 1 the last listener takes it.
                const bool handleWindows =
                    !windowsHandled && (modal || listener->next == nullptr || listener->depth >= 1);
                if (handleWindows)
                {
                    BeginWindows(true, !modal);
                    windowsHandled = true;
                }
                used = RunListener(*listener);
                if (handleWindows)
                    EndWindows(!modal);
            }
        }
        // Tested against the dispatched type, as current.type may have changed by now. A press
        // that no listener used takes the keyboard focus away.
        if (dispatchedType == kEventMouseDown && !used)
            state.keyboardControl = 0;
        // Sets the flag or leaves it as it was, so a button event after a used one does not clear
        // it; the repaint does.
        if (dispatchedType == kEventMouseDown || dispatchedType == kEventMouseUp)
            state.mouseUsed = used || state.mouseUsed != 0 ? 1 : 0;
    }

    // Must come before SaveKeyboardState, which copies keyboardControl and takes the windows out
    // of the GUIState.
    if (direction != 0 && !used && m_ListenerCount != 0)
        StepTabFocus(direction == 1);

    SaveKeyboardState();
    m_LastMouseUsed = state.mouseUsed != 0 ? 1 : 0;
    if (m_LastMouseUsed != 0)
        InvokeSetMouseMoved();
    event.type = current.type;
}

GUIDispatcher* GetGUIDispatcherPtr()
{
    return s_Dispatcher;
}

void CreateGUIDispatcher()
{
    // A second call keeps the existing dispatcher and its receivers.
    if (s_Dispatcher == nullptr)
        s_Dispatcher = NewGUIRecord<GUIDispatcher>();
}

void DestroyGUIDispatcher()
{
    DeleteGUIRecord(s_Dispatcher);
    s_Dispatcher = nullptr;
}
