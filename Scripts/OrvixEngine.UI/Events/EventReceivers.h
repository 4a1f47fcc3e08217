// The seventeen kinds of UI event and their receiver interfaces. A component
// receives a kind by implementing its interface; EventRouting finds such
// components on an object and calls the interface's one operation with the
// event's record. The input modules and the event system's selection decide
// what is sent when. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace OrvixEngine::UI
{
struct BaseEventInfo;
struct PointerEventInfo;
struct AxisEventInfo;

// Every kind, in routing-table order, with the record its receiver takes:
// X(Kind, kind, Record). The order is the index of each kind's invoker.
#define ORVIX_UI_EVENT_KINDS(X)                                                                    \
    X(PointerEntered, pointerEntered, PointerEventInfo)                                            \
    X(PointerExited, pointerExited, PointerEventInfo)                                              \
    X(PointerPressed, pointerPressed, PointerEventInfo)                                            \
    X(PointerReleased, pointerReleased, PointerEventInfo)                                          \
    X(PointerClicked, pointerClicked, PointerEventInfo)                                            \
    X(DragCandidate, dragCandidate, PointerEventInfo)                                              \
    X(DragStarted, dragStarted, PointerEventInfo)                                                  \
    X(Dragged, dragged, PointerEventInfo)                                                          \
    X(DragEnded, dragEnded, PointerEventInfo)                                                      \
    X(Dropped, dropped, PointerEventInfo)                                                          \
    X(Scrolled, scrolled, PointerEventInfo)                                                        \
    X(SelectionUpdate, selectionUpdate, BaseEventInfo)                                             \
    X(Selected, selected, BaseEventInfo)                                                           \
    X(Deselected, deselected, BaseEventInfo)                                                       \
    X(Moved, moved, AxisEventInfo)                                                                 \
    X(Submitted, submitted, BaseEventInfo)                                                         \
    X(Cancelled, cancelled, BaseEventInfo)

// The marker every receiver interface extends; the routing collects
// receivers as this type.
struct IUIEventReceiver : System::Object
{
};

// Pointer: hover, press, release and click.
struct IPointerEnteredReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnPointerEntered, void(PointerEventInfo*))
};
struct IPointerExitedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnPointerExited, void(PointerEventInfo*))
};
struct IPointerPressedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnPointerPressed, void(PointerEventInfo*))
};
struct IPointerReleasedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnPointerReleased, void(PointerEventInfo*))
};
struct IPointerClickedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnPointerClicked, void(PointerEventInfo*))
};

// Pointer: dragging, dropping and scrolling.
struct IDragCandidateReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnDragCandidate, void(PointerEventInfo*))
};
struct IDragStartedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnDragStarted, void(PointerEventInfo*))
};
struct IDraggedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnDragged, void(PointerEventInfo*))
};
struct IDragEndedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnDragEnded, void(PointerEventInfo*))
};
struct IDroppedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnDropped, void(PointerEventInfo*))
};
struct IScrolledReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnScrolled, void(PointerEventInfo*))
};

// Selection and navigation.
struct ISelectionUpdateReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnSelectionUpdate, void(BaseEventInfo*))
};
struct ISelectedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnSelected, void(BaseEventInfo*))
};
struct IDeselectedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnDeselected, void(BaseEventInfo*))
};
struct IMovedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnMoved, void(AxisEventInfo*))
};
struct ISubmittedReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnSubmitted, void(BaseEventInfo*))
};
struct ICancelledReceiver : IUIEventReceiver
{
    ORVIX_INTERFACE_METHOD(OnCancelled, void(BaseEventInfo*))
};
} // namespace OrvixEngine::UI
