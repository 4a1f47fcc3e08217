// OrvixEngine.UI.PointerInputModuleBase: the layer of the input modules that
// read pointers. It keeps one PointerEventInfo per pointer seen (a touch's
// finger id, or MouseLeftId, MouseRightId and MouseMiddleId for the mouse
// buttons) across frames, reads the mouse and the touches into those records
// with one raycast per pointer, and runs hover, drag and the shared press and
// release steps of a pointer. The concrete modules (StandaloneInputModule,
// TouchInputModule) decide which pointers to read. Main thread, inside the
// event system's update.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"
#include "Scripts/OrvixEngine.UI/InputModules/MouseSnapshot.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace OrvixEngine::UI
{
struct PointerEventInfo;

struct PointerInputModuleBase : InputModuleBase
{
    using PointerRecordMap =
        System::Collections::Generic::Dictionary<std::int32_t, PointerEventInfo*>;

    // Pointer numbers of the mouse buttons; a touch uses its finger id.
    static constexpr std::int32_t MouseLeftId = -1;
    static constexpr std::int32_t MouseRightId = -2;
    static constexpr std::int32_t MouseMiddleId = -3;

    PointerRecordMap* pointerRecords;
    MouseSnapshot* mouseSnapshot;

    void Ctor();

    // True only when this call made the record; a missing record without
    // `create` gives false and null.
    bool FindOrCreatePointerRecord(std::int32_t pointerNumber, PointerEventInfo*& record,
                                   bool create);
    void ForgetPointerRecord(PointerEventInfo* record);
    // Never creates one.
    PointerEventInfo* LastPointerRecord(std::int32_t pointerNumber);
    // The touch's record, read and raycast for this frame; pressed when the
    // touch began (or is new), released when it ended or was cancelled.
    PointerEventInfo* TouchPointerRecord(Touch touch, bool& pressed, bool& released);
    // Position, delta, scroll, current raycast and hover target only.
    static void CopyPointerState(PointerEventInfo* from, PointerEventInfo* to);
    static ButtonFrameState FrameStateOfMouseButton(std::int32_t button);
    // Without the threshold flag any movement begins a drag; with it, a
    // travel of at least the threshold does.
    static bool ShouldBeginDrag(Vector2 pressPoint, Vector2 currentPoint, float threshold,
                                bool applyThreshold);

    // ReadMouse() and ReadMouse(pointer number) are two overridable
    // overloads, each with its own slot.
    static constinit inline std::int32_t s_SlotReadMouse = -1;
    static constinit inline std::int32_t s_SlotReadMouseOf = -1;
    MouseSnapshot* ReadMouse()
    {
        return ScriptDispatch<MouseSnapshot*()>::Virtual(this, s_SlotReadMouse);
    }
    MouseSnapshot* ReadMouse(std::int32_t pointerNumber)
    {
        return ScriptDispatch<MouseSnapshot*(std::int32_t)>::Virtual(this, s_SlotReadMouseOf,
                                                                     pointerNumber);
    }
    MouseSnapshot* ReadMouse_Impl();
    // The three mouse records refreshed from one raycast; the argument is not
    // used. A new record's first delta is zero.
    MouseSnapshot* ReadMouseOf_Impl(std::int32_t pointerNumber);
    ORVIX_VIRTUAL(ProcessHover) void ProcessHover_Impl(PointerEventInfo* record);
    // Nothing on a frame without movement; a drag of another object than the
    // press target cancels the pending click.
    ORVIX_VIRTUAL(ProcessDragging) void ProcessDragging_Impl(PointerEventInfo* record);

    bool IsPointerOverEventTarget_Impl(std::int32_t pointerNumber);
    // Exits for every pointer, every record forgotten, the selection cleared.
    void DropSelection();
    // Clears the selection unless the pressed object or its nearest
    // Selected receiver above it is the selected object.
    void DeselectIfPressedElsewhere(OrvixEngine::GameObject* pressed, BaseEventInfo* record);
    System::String* ToString_Impl();

    // The press and release steps both concrete modules share; `isTouch`
    // picks the touch variants (the hover entered at the press, the exit walk
    // at the release).
    void PressPointer(PointerEventInfo* record, bool isTouch);
    void ReleasePointer(PointerEventInfo* record, bool isTouch);

protected:
    // The engine's mouse position, reduced to x and y.
    static Vector2 ReadMousePosition();
    // The record's raycast of this frame, through the owner's raycasters.
    void RaycastPointer(PointerEventInfo* record);
};
} // namespace OrvixEngine::UI
