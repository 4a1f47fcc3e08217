/*
 * Supplies what concrete input modules share: registration with an event system, reusable event
 * records, and the hover bookkeeping of a pointer. Enabling looks up the event system that the
 * record makers then pass to the records they create, so it has to come before them. UpdateHover
 * compares a pointer's old and new targets, uses CommonAncestor to find where their parent chains
 * meet, and sends exits and enters only below that point. The hover state lives in the pointer's
 * own record, not in the module, so one module can follow several pointers.
 */
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cmath>

namespace OrvixEngine::UI
{
void InputModuleBase::Ctor()
{
    UIComponentBase::Ctor();
    raycastCache = ScriptNew<EntryList>();
}

void InputModuleBase::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    ownerEventSystem = GetComponent<EventSystem>();
    // The lookup has to precede this call, which goes through the field just set. A game object
    // without an event system fails here.
    ScriptNullCheck(ownerEventSystem)->RefreshModules();
}

void InputModuleBase::OnDisable_Impl()
{
    // Uses the event system found on enable, and runs before the base class does its own
    // disabling.
    ScriptNullCheck(ownerEventSystem)->RefreshModules();
    UIComponentBase::OnDisable_Impl();
}

AxisEventInfo* InputModuleBase::MakeAxisEventInfo_Impl(float x, float y, float deadZone)
{
    if (axisEventCache == nullptr)
        axisEventCache = ScriptNew<AxisEventInfo>(ownerEventSystem);
    // The record is reused, so a consumed mark left by the previous event would otherwise carry
    // over to this one.
    axisEventCache->ClearConsumed();
    axisEventCache->set_moveAmount(Vector2{x, y});
    axisEventCache->set_direction(NavigationDirectionOf(x, y, deadZone));
    return axisEventCache;
}

BaseEventInfo* InputModuleBase::MakeBaseEventInfo_Impl()
{
    if (baseEventCache == nullptr)
        baseEventCache = ScriptNew<BaseEventInfo>(ownerEventSystem);
    baseEventCache->ClearConsumed();
    return baseEventCache;
}

RaycastEntry InputModuleBase::FirstValidEntry(EntryList* entries)
{
    // List order decides, so the caller has to sort the entries by priority beforehand. Entries
    // whose target was destroyed since the raycast are skipped.
    for (RaycastEntry entry : *ScriptNullCheck(entries))
    {
        if (!IsNullObject(entry.target))
            return entry;
    }
    return RaycastEntry{};
}

NavigationDirection InputModuleBase::NavigationDirectionOf(float x, float y)
{
    return NavigationDirectionOf(x, y, 0.6f);
}

NavigationDirection InputModuleBase::NavigationDirectionOf(float x, float y, float deadZone)
{
    // Squared lengths are compared, which avoids a square root. With a dead zone of 0.6, (0.4,
    // 0.4) gives 0.32 < 0.36 and so None, while (0.5, 0.4) gives 0.41 and goes on to Right. The
    // dead zone must be above zero for a centred stick to read as None.
    if (x * x + y * y < deadZone * deadZone)
        return NavigationDirection::None;
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? NavigationDirection::Right : NavigationDirection::Left;
    return y > 0.0f ? NavigationDirection::Up : NavigationDirection::Down;
}

OrvixEngine::GameObject* InputModuleBase::CommonAncestor(OrvixEngine::GameObject* a,
                                                         OrvixEngine::GameObject* b)
{
    if (IsNullObject(a) || IsNullObject(b))
        return nullptr;
    // Walks up from a and, for each step, scans the whole parent chain of b, so the first match is
    // the nearest. The objects themselves count: if a is a parent of b, the result is a.
    for (Transform* left = a->get_transform(); !IsNullObject(left);
         left = left->get_parentInternal())
    {
        for (Transform* right = b->get_transform(); !IsNullObject(right);
             right = right->get_parentInternal())
        {
            if (OrvixEngine::Object::op_Equality(left, right))
                return left->get_gameObject();
        }
    }
    return nullptr;
}

void InputModuleBase::UpdateHover(PointerEventInfo* record, OrvixEngine::GameObject* newTarget)
{
    auto* chain = ScriptNullCheck(record)->get_hoverChain();
    // Without a live target on both sides there are no two parent chains to compare, so everything
    // recorded as hovered gets its exit. The stored chain makes this possible even when the old
    // target was destroyed.
    if (IsNullObject(newTarget) || IsNullObject(record->get_hoverTarget()))
    {
        for (std::int32_t i = 0; i < ScriptNullCheck(chain)->get_Count(); ++i)
            EventRouting::Send(chain->get_Item(i), record,
                               EventRouting::get_pointerExitedInvoker());
        chain->Clear();
        if (IsNullObject(newTarget))
        {
            record->set_hoverTarget(newTarget);
            return;
        }
    }
    OrvixEngine::GameObject* oldTarget = record->get_hoverTarget();
    // A pointer resting on the same live target sends nothing.
    if (OrvixEngine::Object::op_Equality(oldTarget, newTarget) &&
        OrvixEngine::Object::op_Implicit(newTarget))
        return;

    OrvixEngine::GameObject* ancestor = CommonAncestor(oldTarget, newTarget);
    if (!IsNullObject(oldTarget))
    {
        // Take Root > Panel > A and B, with the chain A, Panel, Root. Moving from A to B, the
        // common ancestor is Panel: only A gets an exit, then only B an enter, and the chain
        // becomes Panel, Root, B. With no common ancestor, both walks run up to their roots.
        for (Transform* t = oldTarget->get_transform(); !IsNullObject(t);
             t = t->get_parentInternal())
        {
            if (!IsNullObject(ancestor) &&
                OrvixEngine::Object::op_Equality(ancestor->get_transform(), t))
                break;
            OrvixEngine::GameObject* left = t->get_gameObject();
            EventRouting::Send(left, record, EventRouting::get_pointerExitedInvoker());
            ScriptNullCheck(chain)->Remove(left);
        }
    }
    // Set between the two walks, so exit handlers still read the old target from the record and
    // enter handlers read the new one.
    record->set_hoverTarget(newTarget);
    // Tested again because the exit handlers have run since the first test and may have destroyed
    // the new target.
    if (!IsNullObject(newTarget))
    {
        for (Transform* t = newTarget->get_transform(); !IsNullObject(t);
             t = t->get_parentInternal())
        {
            OrvixEngine::GameObject* entered = t->get_gameObject();
            // When the new target is itself the ancestor, as in moving from A to Panel, the walk
            // stops at once: Panel was never left, so it is not entered again.
            if (OrvixEngine::Object::op_Equality(entered, ancestor))
                break;
            EventRouting::Send(entered, record, EventRouting::get_pointerEnteredInvoker());
            ScriptNullCheck(chain)->Add(entered);
        }
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::InputModuleBase, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_PRIVATE_FIELDS(raycastCache, axisEventCache, ownerEventSystem, baseEventCache);
    // Registered with family access, so scripts reach this constructor only from derived modules.
    builder.Constructor<&InputModuleBase::Ctor>(kScriptMethodFamily);
    ORVIX_OVERRIDES(OnEnable, OnDisable);
    ORVIX_ABSTRACTS(Process);
    ORVIX_VIRTUALS(MakeAxisEventInfo, MakeBaseEventInfo, IsPointerOverEventTarget, WantsActivation,
                   Deactivate, Activate, PollModule, IsSupported);
    ORVIX_METHODS(FirstValidEntry, CommonAncestor, UpdateHover);
    builder.Method<static_cast<NavigationDirection (*)(float, float)>(
        &InputModuleBase::NavigationDirectionOf)>("NavigationDirectionOf");
    builder.Method<static_cast<NavigationDirection (*)(float, float, float)>(
        &InputModuleBase::NavigationDirectionOf)>("NavigationDirectionOf");
}
} // namespace
} // namespace OrvixEngine::UI
