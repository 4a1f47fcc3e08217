// OrvixEngine.UI.EventRouting: delivers a typed UI event to the components
// of a game object that receive its kind, to the nearest receiving object up
// the hierarchy, or finds that object. The kind is the template parameter,
// one of the seventeen receiver interfaces of EventReceivers.h (the routing
// is instantiated for exactly those). Called by the input modules, the event
// system's selection and the controls. Main thread only.
//
// Contract shared by every operation: a receiver that throws, or a record of
// the wrong type for the kind, is logged at the exception level and the
// delivery goes on; nothing raised by a receiver leaves Send or
// SendUpHierarchy. Sending allocates nothing once the pools are warm.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"

namespace OrvixEngine
{
struct Component;
struct GameObject;
struct Transform;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
template <class T> struct RecyclePool;

struct EventRouting : System::Object
{
    // delegate void Invoker<T>(T receiver, BaseEventInfo record): calls the
    // receiver's operation of kind T with the record.
    template <class T> struct Invoker : ScriptDelegate<void(T*, BaseEventInfo*)>
    {
        static void Register(ScriptClassBuilder<Invoker>& builder)
        {
            builder.template DeclaredIn<EventRouting>();
            builder.template GenericArguments<T>();
        }
        static inline const ScriptClassRegistration<Invoker> s_ScriptRegistration{
            "OrvixEngine.UI.dll", "OrvixEngine.UI", "EventRouting/Invoker`1", &Register};
    };

    using ReceiverList = System::Collections::Generic::List<IUIEventReceiver*>;
    using TransformList = System::Collections::Generic::List<OrvixEngine::Transform*>;
    using ReceiverListPool = RecyclePool<ReceiverList*>;

    // The invokers, in routing-table order, made once by the static
    // constructor. Each checks the record's type for its kind.
    static inline ScriptStatic<Invoker<IPointerEnteredReceiver>*, EventRouting>
        pointerEnteredInvoker;
    static inline ScriptStatic<Invoker<IPointerExitedReceiver>*, EventRouting> pointerExitedInvoker;
    static inline ScriptStatic<Invoker<IPointerPressedReceiver>*, EventRouting>
        pointerPressedInvoker;
    static inline ScriptStatic<Invoker<IPointerReleasedReceiver>*, EventRouting>
        pointerReleasedInvoker;
    static inline ScriptStatic<Invoker<IPointerClickedReceiver>*, EventRouting>
        pointerClickedInvoker;
    static inline ScriptStatic<Invoker<IDragCandidateReceiver>*, EventRouting> dragCandidateInvoker;
    static inline ScriptStatic<Invoker<IDragStartedReceiver>*, EventRouting> dragStartedInvoker;
    static inline ScriptStatic<Invoker<IDraggedReceiver>*, EventRouting> draggedInvoker;
    static inline ScriptStatic<Invoker<IDragEndedReceiver>*, EventRouting> dragEndedInvoker;
    static inline ScriptStatic<Invoker<IDroppedReceiver>*, EventRouting> droppedInvoker;
    static inline ScriptStatic<Invoker<IScrolledReceiver>*, EventRouting> scrolledInvoker;
    static inline ScriptStatic<Invoker<ISelectionUpdateReceiver>*, EventRouting>
        selectionUpdateInvoker;
    static inline ScriptStatic<Invoker<ISelectedReceiver>*, EventRouting> selectedInvoker;
    static inline ScriptStatic<Invoker<IDeselectedReceiver>*, EventRouting> deselectedInvoker;
    static inline ScriptStatic<Invoker<IMovedReceiver>*, EventRouting> movedInvoker;
    static inline ScriptStatic<Invoker<ISubmittedReceiver>*, EventRouting> submittedInvoker;
    static inline ScriptStatic<Invoker<ICancelledReceiver>*, EventRouting> cancelledInvoker;
    // Receiver lists, emptied when they come back.
    static inline ScriptStatic<ReceiverListPool*, EventRouting> receiverListPool;

    static void StaticCtor();

    static Invoker<IPointerEnteredReceiver>* get_pointerEnteredInvoker()
    {
        return pointerEnteredInvoker;
    }
    static Invoker<IPointerExitedReceiver>* get_pointerExitedInvoker()
    {
        return pointerExitedInvoker;
    }
    static Invoker<IPointerPressedReceiver>* get_pointerPressedInvoker()
    {
        return pointerPressedInvoker;
    }
    static Invoker<IPointerReleasedReceiver>* get_pointerReleasedInvoker()
    {
        return pointerReleasedInvoker;
    }
    static Invoker<IPointerClickedReceiver>* get_pointerClickedInvoker()
    {
        return pointerClickedInvoker;
    }
    static Invoker<IDragCandidateReceiver>* get_dragCandidateInvoker()
    {
        return dragCandidateInvoker;
    }
    static Invoker<IDragStartedReceiver>* get_dragStartedInvoker() { return dragStartedInvoker; }
    static Invoker<IDraggedReceiver>* get_draggedInvoker() { return draggedInvoker; }
    static Invoker<IDragEndedReceiver>* get_dragEndedInvoker() { return dragEndedInvoker; }
    static Invoker<IDroppedReceiver>* get_droppedInvoker() { return droppedInvoker; }
    static Invoker<IScrolledReceiver>* get_scrolledInvoker() { return scrolledInvoker; }
    static Invoker<ISelectionUpdateReceiver>* get_selectionUpdateInvoker()
    {
        return selectionUpdateInvoker;
    }
    static Invoker<ISelectedReceiver>* get_selectedInvoker() { return selectedInvoker; }
    static Invoker<IDeselectedReceiver>* get_deselectedInvoker() { return deselectedInvoker; }
    static Invoker<IMovedReceiver>* get_movedInvoker() { return movedInvoker; }
    static Invoker<ISubmittedReceiver>* get_submittedInvoker() { return submittedInvoker; }
    static Invoker<ICancelledReceiver>* get_cancelledInvoker() { return cancelledInvoker; }

    // Calls every active receiver of kind T on the target, in component
    // order, even after one consumed the record. True when there was at
    // least one (not that any succeeded); false for a null, destroyed or
    // inactive target.
    template <class T>
    static bool Send(OrvixEngine::GameObject* target, BaseEventInfo* record, Invoker<T>* invoker);
    // Sends to the root, then to each ancestor in turn, and stops at the first
    // object that had a receiver: that object, or null. Each walk has its own
    // ancestor list, so a receiver may start another walk.
    template <class T>
    static OrvixEngine::GameObject* SendUpHierarchy(OrvixEngine::GameObject* root,
                                                    BaseEventInfo* record, Invoker<T>* invoker);
    // The nearest object, from the root upward, with an active receiver of
    // kind T; null for a null root or when none has one.
    template <class T> static OrvixEngine::GameObject* FindReceiver(OrvixEngine::GameObject* root);
    template <class T> static bool HasReceiver(OrvixEngine::GameObject* gameObject);
    // Appends the object's active receivers of kind T in component order;
    // nothing for a null, destroyed or inactive object. A null list raises
    // ArgumentNullException naming "results".
    template <class T>
    static void CollectReceivers(OrvixEngine::GameObject* gameObject, ReceiverList* results);
    // Implements T and, when it is a behaviour, is active and enabled.
    template <class T> static bool IsReceiverActive(OrvixEngine::Component* component);
    // Empties the chain, then the root's transform and each parent up to the
    // top; nothing more for a null root.
    static void CollectAncestorChain(OrvixEngine::GameObject* root, TransformList* chain);
    // The record as R; a record of another type raises ArgumentException
    // naming both types, a null one NullReferenceException.
    template <class R> static R* CheckEventData(BaseEventInfo* record);

private:
    // The untyped halves of the templates above.
    static bool IsReceiverActiveOf(ScriptClass* kind, OrvixEngine::Component* component);
    static void CollectReceiversOf(ScriptClass* kind, OrvixEngine::GameObject* gameObject,
                                   ReceiverList* results);
    static bool HasReceiverOf(ScriptClass* kind, OrvixEngine::GameObject* gameObject);

#define ORVIX_UI_DECLARE_INVOKE(Kind, kind, Record)                                                \
    static void Invoke##Kind(I##Kind##Receiver* receiver, BaseEventInfo* record);
    ORVIX_UI_EVENT_KINDS(ORVIX_UI_DECLARE_INVOKE)
#undef ORVIX_UI_DECLARE_INVOKE
};
} // namespace OrvixEngine::UI
