/*
 * Keeps the single GUI state record and answers what controls ask while an OnGUI pass runs: their
 * ID, and which event type they should react to. BeginOnGUI selects a control list and rewinds it,
 * GetControlID then matches calls to the list's entries in order, and EndOnGUI deselects it.
 * During key-down events the same ID calls record the neighbours of the focused control, which
 * StepKeyboardFocus later reads. CreateGUIState must have run before anything that goes through
 * GetGUIState, which dereferences the pointer unchecked.
 */
#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/Internal/GUIRecords.h"
#include "Runtime/Services/Input/InputEventRecord.h"

#include <algorithm>

namespace
{
GUIState* s_State = nullptr;
GUIGlobalControls* s_Controls = nullptr;

// Types 1, 3 and above take part in Tab navigation; 0 and 2 do not.
bool IsFocusable(int focusType)
{
    return focusType == 1 || focusType >= 3;
}

// Called once per focusable control in call order. With IDs 5, 6, 7 and focus on 6: 5 becomes
// first and previous, 6 moves the state to 2 and sets hasKeyboardFocus, 7 becomes next and moves
// it to 3. The last call leaves lastKeyboardControl at 7.
void UpdateTabState(ControlIDList& list, std::int32_t id, std::int32_t keyboardControl)
{
    if (list.tabState == 2)
    {
        list.nextKeyboardControl = id;
        list.tabState = 3;
    }
    else if (list.tabState == 1)
    {
        if (list.firstKeyboardControl == -1)
            list.firstKeyboardControl = id;
        if (id == keyboardControl)
        {
            list.tabState = 2;
            list.hasKeyboardFocus = 1;
        }
        else
        {
            list.previousKeyboardControl = id;
        }
    }
    list.lastKeyboardControl = id;
}
} // namespace

ControlIDList::ControlIDList() : entries(kMemManager) {}

GUIClipState::GUIClipState() : stack(kMemManager)
{
    matrix.SetIdentity();
    inverseMatrix.SetIdentity();
}

GUIState& GetGUIState()
{
    return *s_State;
}

GUIState* GetGUIStatePtr()
{
    return s_State;
}

void CreateGUIState()
{
    if (s_State != nullptr)
        return;
    s_State = NewGUIRecord<GUIState>();
    if (s_Controls == nullptr)
        s_Controls = NewGUIRecord<GUIGlobalControls>();
    s_State->controls = s_Controls;
    s_State->currentEvent = NewGUIRecord<InputEventRecord>();
    s_State->ownsCurrentEvent = true;
}

void DestroyGUIState()
{
    if (s_State == nullptr)
        return;
    // A record set through Internal_SetNativeEvent is borrowed and stays with its owner.
    if (s_State->ownsCurrentEvent)
        DeleteGUIRecord(s_State->currentEvent);
    DestroyWindowRegistry(s_State->windows);
    DeleteGUIRecord(s_State);
    s_State = nullptr;
    DeleteGUIRecord(s_Controls);
    s_Controls = nullptr;
}

void BeginOnGUI(ControlIDList& idList)
{
    GUIState& state = GetGUIState();
    state.currentIDList = &idList;
    state.color = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    state.backgroundColor = state.color;
    state.contentColor = state.color;
    state.enabled = 1;
    state.changed = 0;
    state.depth = 1;
    idList.tabState = 1;
    idList.firstKeyboardControl = -1;
    idList.lastKeyboardControl = -1;
    idList.previousKeyboardControl = -1;
    idList.nextKeyboardControl = -1;
    idList.hasKeyboardFocus = 0;
    // Only the scan position is rewound; the entries stay, which is how controls get the same IDs
    // in the next pass.
    idList.position = 0;
    ++state.guiNestingDepth;
}

void EndOnGUI()
{
    GUIState& state = GetGUIState();
    state.currentIDList = nullptr;
    --state.guiNestingDepth;
}

std::int32_t GetControlID(std::int32_t hint, int focusType, const Rectf* rect)
{
    GUIState& state = GetGUIState();
    ControlIDList* list = state.currentIDList;
    if (list == nullptr)
        return state.controls->nextControlID++;
    const std::int64_t type = state.currentEvent->type;
    // Returns before the scan, so a used event neither moves the position nor adds entries.
    if (type == kEventUsed)
        return -1;
    const bool focusable = IsFocusable(focusType);

    std::int32_t id = 0;
    const std::int32_t count = static_cast<std::int32_t>(list->entries.size());
    std::int32_t found = -1;
    // The search only goes forward. With hints A, B, C and position 1, asking for C finds entry 2
    // and moves the position to 3, so B cannot be matched again in this pass.
    for (std::int32_t i = list->position; i < count; ++i)
    {
        if (list->entries[i].hint == hint)
        {
            found = i;
            break;
        }
    }
    if (found >= 0)
    {
        list->position = found + 1;
        id = list->entries[found].id;
    }
    // 0 can mean "no match" because the counter starts at 1.
    if (id == 0)
    {
        id = state.controls->nextControlID++;
        ControlIDEntry entry;
        entry.hint = hint;
        entry.id = id;
        entry.focusable = focusable ? 1 : 0;
        // Inserted where the scan stands, not appended: the controls after it still match
        // their old entries, so a control added mid-list keeps the later IDs stable.
        list->entries.push_back(entry);
        // With entries A, B, C and position 1, a new X is pushed to the end and rotated to give A,
        // X, B, C; the position then becomes 2, pointing at B.
        std::rotate(list->entries.begin() + list->position, list->entries.end() - 1,
                    list->entries.end());
        ++list->position;
    }

    if (type == kEventKeyDown && state.enabled == 1 && focusable)
        UpdateTabState(*list, id, state.keyboardControl);
    // The entry just matched or inserted sits right before the scan position.
    if (rect != nullptr && type != kEventLayout && type != kEventUsed && focusable &&
        list->position > 0)
        list->entries[list->position - 1].rect = *rect;
    return id;
}

int GetEventType()
{
    return GetEventType(*GetGUIState().currentEvent);
}

int GetEventType(const InputEventRecord& event)
{
    const GUIState& state = GetGUIState();
    const int type = static_cast<int>(event.type);
    // A disabled GUI still lays out and repaints, but input reads as ignore.
    if (state.enabled == 0)
        return type == kEventRepaint || type == kEventLayout || type == kEventUsed ? type
                                                                                   : kEventIgnore;
    switch (type)
    {
    case kEventMouseDown:
    case kEventMouseUp:
    case kEventDragUpdated:
    case kEventDragPerform:
    case kEventDragExited:
        return state.clip.mouseInClip != 0 ? type : kEventIgnore;
    default:
        return type;
    }
}

int GetTypeForControl(std::int32_t controlID)
{
    return GetTypeForControl(*GetGUIState().currentEvent, controlID);
}

// Without a hot control the plain filter applies. With one, it keeps receiving the mouse outside
// the clip: if 7 is hot, a mouse-up there reads as mouse-up for 7 and as ignore for 8.
int GetTypeForControl(const InputEventRecord& event, std::int32_t controlID)
{
    const GUIState& state = GetGUIState();
    const std::int32_t hot = state.controls->hotControl;
    if (hot == 0)
        return GetEventType(event);
    const int type = static_cast<int>(event.type);
    const bool inClip = state.clip.mouseInClip != 0;
    if (type >= kEventMouseDown && type <= kEventMouseDrag)
    {
        if (state.enabled == 0)
            return kEventIgnore;
        return inClip || controlID == hot ? type : kEventIgnore;
    }
    // Key and scroll events also reach the control with keyboard focus when the mouse is outside
    // the clip.
    if (type >= kEventKeyDown && type <= kEventScrollWheel)
    {
        if (state.enabled == 0)
            return kEventIgnore;
        return inClip || controlID == hot || controlID == state.keyboardControl ? type
                                                                                : kEventIgnore;
    }
    return type;
}

void Internal_SetNativeEvent(InputEventRecord* event)
{
    GUIState& state = GetGUIState();
    // The pointer comparison keeps the record alive when the caller passes the one that is already
    // current.
    if (state.ownsCurrentEvent && state.currentEvent != event)
        DeleteGUIRecord(state.currentEvent);
    state.currentEvent = event;
    state.ownsCurrentEvent = false;
}

std::int32_t StepKeyboardFocus(ControlIDList* const* lists, int count, bool forward)
{
    if (count <= 0)
        return 0;
    int focused = -1;
    for (int i = 0; i < count; ++i)
    {
        if (lists[i]->hasKeyboardFocus != 0)
        {
            focused = i;
            break;
        }
    }
    if (forward)
    {
        if (focused >= 0 && lists[focused]->nextKeyboardControl != -1)
            return lists[focused]->nextKeyboardControl;
        // Starts at the list after the focused one and wraps round to it last: with 3 lists and
        // focus in list 2 the order is 0, 1, 2. With a single list, Tab on its last control
        // therefore returns to its first.
        const int start = focused >= 0 ? (focused + 1) % count : 0;
        for (int step = 0; step < count; ++step)
        {
            const ControlIDList& list = *lists[(start + step) % count];
            if (list.firstKeyboardControl != -1)
                return list.firstKeyboardControl;
        }
        return 0;
    }
    if (focused >= 0 && lists[focused]->previousKeyboardControl != -1)
        return lists[focused]->previousKeyboardControl;
    const int start = focused >= 0 ? (focused - 1 + count) % count : count - 1;
    for (int step = 0; step < count; ++step)
    {
        // Adding count keeps the index from going negative: with 3 lists and start 0 the order is
        // 0, 2, 1.
        const ControlIDList& list = *lists[(start - step + count) % count];
        if (list.lastKeyboardControl != -1)
            return list.lastKeyboardControl;
    }
    return 0;
}
