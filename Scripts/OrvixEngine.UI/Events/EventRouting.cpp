/*
 * Delivers event records to receiver components. A send collects the target's active receivers of
 * one kind into a pooled list, then casts each to its interface and calls it through the kind's
 * invoker, which checks the record type first. The upward walk repeats that send on a list of
 * ancestors taken beforehand, while the search for a receiver only collects and calls none. The
 * typed templates hand a runtime class to untyped helpers, and the table of kinds generates the
 * invokers and instantiations. The static constructor must have made the invokers and the receiver
 * pool before these are used.
 */
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Events/ArgumentTypeCheck.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <type_traits>

namespace OrvixEngine::UI
{
using System::String;
using ComponentList = System::Collections::Generic::List<OrvixEngine::Component*>;

namespace
{
// A pooled list given back however the scope ends: a receiver's exception
// is caught inside the walks, but a raise from the engine (a native object
// gone mid-walk) may still unwind through them.
template <class List, class Release> struct PooledList
{
    List* list;
    // The holder gives the list back exactly once, so it must not be copied: a second holder would
    // release the same list again.
    ~PooledList() { Release::Give(list); }
};
struct ReleaseReceivers
{
    static void Give(EventRouting::ReceiverList* list)
    {
        EventRouting::receiverListPool->Release(list);
    }
};
template <class T> struct ReleaseShared
{
    static void Give(System::Collections::Generic::List<T>* list)
    {
        SharedListPool<T>::Release(list);
    }
};

// Logs what a receiver raised; anything that is not a managed exception
// goes on up.
void LogReceiverException(const ZolvacExceptionWrapper& wrapper)
{
    System::Exception* exception = ScriptCatch<System::Exception>(wrapper);
    // A bare throw passes on the exception being handled, so this function may be called only from
    // inside a catch block.
    if (exception == nullptr)
        throw;
    Debug::LogException(exception);
}

void LogFailedConversion(ScriptClass* kind, IUIEventReceiver* receiver,
                         const ZolvacExceptionWrapper& wrapper)
{
    System::Exception* failure = ScriptCatch<System::Exception>(wrapper);
    if (failure == nullptr)
        throw;
    // Argument 0 is the kind that was wanted and argument 1 the receiver's actual class, which the
    // text names first. The cast failure is kept as the inner exception of the one logged.
    String* message =
        String::Format("EventRouting: a receiver of type {1} cannot be used as {0}.",
                       ScriptClassGetSystemType(kind),
                       ScriptClassGetSystemType(ScriptNullCheck(receiver)->GetClass()));
    Debug::LogException(ScriptNew<System::Exception>(message, failure));
}
} // namespace

void EventRouting::StaticCtor()
{
// For PointerClicked this sets pointerClickedInvoker to a delegate over InvokePointerClicked. The
// null argument is the delegate's target, since the invoke functions are static.
#define ORVIX_UI_MAKE_INVOKER(Kind, kind, Record)                                                  \
    kind##Invoker =                                                                                \
        ScriptDelegateNew<Invoker<I##Kind##Receiver>, &EventRouting::Invoke##Kind>(nullptr);
    ORVIX_UI_EVENT_KINDS(ORVIX_UI_MAKE_INVOKER)
#undef ORVIX_UI_MAKE_INVOKER
    auto* empty = ScriptLambda<ReceiverListPool::ItemCallback>([](ReceiverList* list)
                                                               { ScriptNullCheck(list)->Clear(); });
    // Only the second callback is given, so a list is emptied when it is released, not when it is
    // taken. An idle list thus keeps no components referenced, and the next user starts with an
    // empty one.
    receiverListPool = ScriptNew<ReceiverListPool>(nullptr, empty);
}

// Each invoker checks the record against its kind's record type (the plain
// records pass as they are) and calls the receiver's one operation.
namespace
{
// The choice is made at compile time. For kinds that take BaseEventInfo, a null record also passes
// through to the receiver, while for the other kinds CheckEventData raises on it.
template <class R> R* RecordFor(BaseEventInfo* record)
{
    if constexpr (std::is_same_v<R, BaseEventInfo>)
        return record;
    else
        return EventRouting::CheckEventData<R>(record);
}
} // namespace

// For Moved this defines InvokeMoved, which checks the record as AxisEventInfo and then calls
// OnMoved.
#define ORVIX_UI_DEFINE_INVOKE(Kind, kind, Record)                                                 \
    void EventRouting::Invoke##Kind(I##Kind##Receiver* receiver, BaseEventInfo* record)            \
    {                                                                                              \
        ScriptNullCheck(receiver)->On##Kind(RecordFor<Record>(record));                            \
    }
ORVIX_UI_EVENT_KINDS(ORVIX_UI_DEFINE_INVOKE)
#undef ORVIX_UI_DEFINE_INVOKE

template <class R> R* EventRouting::CheckEventData(BaseEventInfo* record)
{
    if (!ScriptIsInstanceOf(ScriptNullCheck(record), ScriptClassOf<R>()))
        Events::RaiseArgumentTypeMismatch(record, ScriptTypeObjectOf<R>());
    // The cast checks nothing at run time, so it relies on the instance test above.
    return static_cast<R*>(record);
}

bool EventRouting::IsReceiverActiveOf(ScriptClass* kind, OrvixEngine::Component* component)
{
    if (!ScriptIsInstanceOf(component, kind))
        return false;
    // Only behaviours can be switched off. Any other component that implements the kind counts as
    // active, and the object's own state is tested in CollectReceiversOf.
    if (auto* behaviour = ScriptAs<OrvixEngine::Behaviour>(component))
        return behaviour->get_isActiveAndEnabled();
    return true;
}

void EventRouting::CollectReceiversOf(ScriptClass* kind, OrvixEngine::GameObject* gameObject,
                                      ReceiverList* results)
{
    // Tested before the object, so a null list raises even when there would be nothing to collect.
    if (results == nullptr)
        ScriptRaiseArgumentNull("results");
    // The comparison also catches a destroyed object, and it must run before the active state is
    // read from it.
    if (OrvixEngine::Object::op_Equality(gameObject, nullptr) ||
        !gameObject->get_activeInHierarchy())
        return;
    PooledList<ComponentList, ReleaseShared<OrvixEngine::Component*>> components{
        SharedListPool<OrvixEngine::Component*>::Get()};
    // Fetches components of every type and filters them below, because the kind is known here only
    // as a runtime class. The scratch list keeps those that do not match out of results.
    gameObject->GetComponents<OrvixEngine::Component>(components.list);
    for (std::int32_t i = 0; i < components.list->get_Count(); ++i)
    {
        OrvixEngine::Component* component = components.list->get_Item(i);
        // The cast goes through System::Object because Component and IUIEventReceiver are
        // unrelated C++ types. It rests on the kind test just made.
        if (IsReceiverActiveOf(kind, component))
            results->Add(static_cast<IUIEventReceiver*>(static_cast<System::Object*>(component)));
    }
}

bool EventRouting::HasReceiverOf(ScriptClass* kind, OrvixEngine::GameObject* gameObject)
{
    PooledList<ReceiverList, ReleaseReceivers> receivers{receiverListPool->Get()};
    // Collects all matching receivers merely to see whether there is one, so the answer follows
    // the same rules as Send.
    CollectReceiversOf(kind, gameObject, receivers.list);
    return receivers.list->get_Count() != 0;
}

// This template and the two after it only turn T into its runtime class; the logic is in the
// untyped functions above.
template <class T> bool EventRouting::IsReceiverActive(OrvixEngine::Component* component)
{
    return IsReceiverActiveOf(ScriptClassOf<T>(), component);
}

template <class T>
void EventRouting::CollectReceivers(OrvixEngine::GameObject* gameObject, ReceiverList* results)
{
    CollectReceiversOf(ScriptClassOf<T>(), gameObject, results);
}

template <class T> bool EventRouting::HasReceiver(OrvixEngine::GameObject* gameObject)
{
    return HasReceiverOf(ScriptClassOf<T>(), gameObject);
}

template <class T>
bool EventRouting::Send(OrvixEngine::GameObject* target, BaseEventInfo* record, Invoker<T>* invoker)
{
    PooledList<ReceiverList, ReleaseReceivers> receivers{receiverListPool->Get()};
    // The receivers are fixed before the first call. One that an earlier receiver disables is
    // still called, and one added meanwhile is not.
    CollectReceiversOf(ScriptClassOf<T>(), target, receivers.list);
    for (std::int32_t i = 0; i < receivers.list->get_Count(); ++i)
    {
        IUIEventReceiver* receiver = receivers.list->get_Item(i);
        T* typed = nullptr;
        try
        {
            // The cast has its own try block so that a failure is logged with both type names and
            // skips just this receiver.
            typed = ScriptCast<T>(receiver);
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            LogFailedConversion(ScriptClassOf<T>(), receiver, wrapper);
            continue;
        }
        try
        {
            // The record check runs inside the invoker and so inside this try. With a record of
            // the wrong type and three receivers, three exceptions are logged and Send still
            // returns true. A null invoker is likewise logged once for each receiver.
            ScriptNullCheck(invoker)->Invoke(typed, record);
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            LogReceiverException(wrapper);
        }
    }
    return receivers.list->get_Count() > 0;
}

void EventRouting::CollectAncestorChain(OrvixEngine::GameObject* root, TransformList* chain)
{
    // Cleared even for a null root, so a reused list never shows an earlier chain.
    ScriptNullCheck(chain)->Clear();
    if (OrvixEngine::Object::op_Equality(root, nullptr))
        return;
    // For a button in a panel in a canvas, the chain is button, panel, canvas. The loop ends when
    // the topmost transform has no parent.
    for (OrvixEngine::Transform* transform = root->get_transform();
         OrvixEngine::Object::op_Inequality(transform, nullptr);
         transform = transform->get_parent())
        chain->Add(transform);
}

template <class T>
OrvixEngine::GameObject* EventRouting::SendUpHierarchy(OrvixEngine::GameObject* root,
                                                       BaseEventInfo* record, Invoker<T>* invoker)
{
    // Its own list for every walk: a receiver that starts another walk
    // must not change the objects this one still visits.
    PooledList<TransformList, ReleaseShared<OrvixEngine::Transform*>> chain{
        SharedListPool<OrvixEngine::Transform*>::Get()};
    // The path is fixed before anything is sent, so a receiver that moves an object to another
    // parent does not change which ancestors are visited.
    CollectAncestorChain(root, chain.list);
    for (std::int32_t i = 0; i < chain.list->get_Count(); ++i)
    {
        // A receiver may have destroyed an ancestor that is still listed.
        OrvixEngine::Transform* transform = chain.list->get_Item(i);
        // A destroyed ancestor is skipped rather than ending the walk, so those above it still get
        // their turn.
        if (OrvixEngine::Object::op_Equality(transform, nullptr))
            continue;
        OrvixEngine::GameObject* gameObject = transform->get_gameObject();
        // Send reports that receivers were present, so one that threw also stops the walk here.
        if (Send<T>(gameObject, record, invoker))
            return gameObject;
    }
    return nullptr;
}

template <class T>
OrvixEngine::GameObject* EventRouting::FindReceiver(OrvixEngine::GameObject* root)
{
    if (OrvixEngine::Object::op_Equality(root, nullptr))
        return nullptr;
    // Follows the live parent links without a list, as no receiver is called during the search and
    // none can alter the hierarchy.
    for (OrvixEngine::Transform* transform = root->get_transform();
         OrvixEngine::Object::op_Inequality(transform, nullptr);
         transform = transform->get_parent())
    {
        OrvixEngine::GameObject* gameObject = transform->get_gameObject();
        // An inactive object yields no receivers, so the search moves on to its parent.
        if (HasReceiver<T>(gameObject))
            return gameObject;
    }
    return nullptr;
}

// The routing exists for the seventeen kinds and the three record types.
#define ORVIX_UI_INSTANTIATE_ROUTING(Kind, kind, Record)                                           \
    template bool EventRouting::Send<I##Kind##Receiver>(OrvixEngine::GameObject*, BaseEventInfo*,  \
                                                        Invoker<I##Kind##Receiver>*);              \
    template OrvixEngine::GameObject* EventRouting::SendUpHierarchy<I##Kind##Receiver>(            \
        OrvixEngine::GameObject*, BaseEventInfo*, Invoker<I##Kind##Receiver>*);                    \
    template OrvixEngine::GameObject* EventRouting::FindReceiver<I##Kind##Receiver>(               \
        OrvixEngine::GameObject*);                                                                 \
    template bool EventRouting::HasReceiver<I##Kind##Receiver>(OrvixEngine::GameObject*);          \
    template void EventRouting::CollectReceivers<I##Kind##Receiver>(OrvixEngine::GameObject*,      \
                                                                    ReceiverList*);                \
    template bool EventRouting::IsReceiverActive<I##Kind##Receiver>(OrvixEngine::Component*);
// The template bodies are in this source file, so other files can link only to the forms
// instantiated here. A kind added to the table gets its set from this line.
ORVIX_UI_EVENT_KINDS(ORVIX_UI_INSTANTIATE_ROUTING)
#undef ORVIX_UI_INSTANTIATE_ROUTING

template BaseEventInfo* EventRouting::CheckEventData<BaseEventInfo>(BaseEventInfo*);
template PointerEventInfo* EventRouting::CheckEventData<PointerEventInfo>(BaseEventInfo*);
template AxisEventInfo* EventRouting::CheckEventData<AxisEventInfo>(BaseEventInfo*);

constexpr const char* kRoutingImage = "OrvixEngine.UI.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::EventRouting, kRoutingImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
// The adjacent literals join, so pointerClicked is registered as "pointerClickedInvoker". The
// fields are private; scripts read them through the getters listed below.
#define ORVIX_UI_INVOKER_FIELD(Kind, kind, Record)                                                 \
    builder.StaticField(#kind "Invoker", &EventRouting::kind##Invoker, kScriptFieldPrivate);
    ORVIX_UI_EVENT_KINDS(ORVIX_UI_INVOKER_FIELD)
#undef ORVIX_UI_INVOKER_FIELD
    builder.StaticField("receiverListPool", &EventRouting::receiverListPool, kScriptFieldPrivate);
    // The getters are listed by hand, not generated from the table, so a new kind needs its own
    // entry here.
    ORVIX_METHODS(get_pointerEnteredInvoker, get_pointerExitedInvoker, get_pointerPressedInvoker,
                  get_pointerReleasedInvoker, get_pointerClickedInvoker, get_dragCandidateInvoker,
                  get_dragStartedInvoker, get_draggedInvoker, get_dragEndedInvoker,
                  get_droppedInvoker, get_scrolledInvoker, get_selectionUpdateInvoker,
                  get_selectedInvoker, get_deselectedInvoker, get_movedInvoker,
                  get_submittedInvoker, get_cancelledInvoker, CollectAncestorChain);
}
} // namespace OrvixEngine::UI
