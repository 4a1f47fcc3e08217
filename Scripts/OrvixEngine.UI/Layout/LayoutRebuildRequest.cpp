// The layout rebuild: root search, the request pool and the four passes.
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListScope.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutInterfaces.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Component.h"

namespace OrvixEngine::UI
{
namespace
{
// Lays out the subtree of the outermost container above a changed rect, either queued or at once.
// MarkForRebuild climbs to that root, MarkRootForRebuild wraps it in a pooled request and offers
// it to the registry, and Rebuild later walks the subtree four times. Two recursive walks serve
// all four passes; the interface call to make is handed in as one of the small functions that open
// the namespace. A request taken from s_Requests goes back by one of three ways: straight after
// RebuildNow, on refusal by the registry, or in OnLayoutRebuilt.
void CalculateHorizontalOf(OrvixEngine::Component* component)
{
    ScriptAs<ILayoutItem>(component)->CalculateHorizontalInput();
}
void CalculateVerticalOf(OrvixEngine::Component* component)
{
    ScriptAs<ILayoutItem>(component)->CalculateVerticalInput();
}
void ApplyHorizontalOf(OrvixEngine::Component* component)
{
    ScriptAs<ILayoutDriver>(component)->ApplyHorizontalLayout();
}
void ApplyVerticalOf(OrvixEngine::Component* component)
{
    ScriptAs<ILayoutDriver>(component)->ApplyVerticalLayout();
}

OrvixEngine::RectTransform* RectChild(OrvixEngine::RectTransform* rect, std::int32_t index)
{
    return ScriptAs<OrvixEngine::RectTransform>(rect->GetChild(index));
}
} // namespace

void LayoutRebuildRequest::StaticCtor()
{
    // Only the second callback is given. It clears the target and hash, so a pooled request does
    // not hold on to the last rect it served.
    auto* reset = ScriptLambda<RequestPool::ItemCallback>([](LayoutRebuildRequest* request)
                                                          { ScriptNullCheck(request)->Reset(); });
    s_Requests = ScriptNew<RequestPool>(static_cast<RequestPool::ItemCallback*>(nullptr), reset);
    s_ReapplyHandler = ScriptLambda<OrvixEngine::RectTransform::ReapplyDrivenProperties>(
        [](OrvixEngine::RectTransform* driven) { OnReapplyDrivenProperties(driven); });
    OrvixEngine::RectTransform::add_reapplyDrivenProperties(s_ReapplyHandler);
}

void LayoutRebuildRequest::OnReapplyDrivenProperties(OrvixEngine::RectTransform* driven)
{
    MarkForRebuild(driven);
}

void LayoutRebuildRequest::Initialize(OrvixEngine::RectTransform* controller)
{
    target = controller;
    // The hash is copied once, so equality and hashing never have to touch the target again while
    // the request is queued. A null controller gets 0, the same value Reset leaves.
    cachedHash = controller != nullptr ? controller->GetHashCode() : 0;
}

void LayoutRebuildRequest::Reset()
{
    target = nullptr;
    cachedHash = 0;
}

void LayoutRebuildRequest::Rebuild(RebuildStage executing)
{
    if (executing != RebuildStage::LayoutMain)
        return;
    // The order matters: widths are applied before vertical inputs are calculated, so an item
    // whose height depends on its width reads the width it has just been given.
    PerformLayoutCalculation(target, &CalculateHorizontalOf);
    PerformLayoutControl(target, &ApplyHorizontalOf);
    PerformLayoutCalculation(target, &CalculateVerticalOf);
    PerformLayoutControl(target, &ApplyVerticalOf);
}

OrvixEngine::Transform* LayoutRebuildRequest::get_elementTransform()
{
    return target;
}

void LayoutRebuildRequest::OnLayoutRebuilt()
{
    // Releasing resets the hash that Equals and GetHashCode work with, so a collection keyed on
    // this request must have let go of it before this call.
    s_Requests->Release(this);
}

bool LayoutRebuildRequest::IsElementDestroyed()
{
    return OrvixEngine::Object::op_Equality(target, nullptr);
}

void LayoutRebuildRequest::RebuildNow(OrvixEngine::RectTransform* layoutRoot)
{
    // This request never reaches the registry, so it is released here and not through
    // OnLayoutRebuilt. A request already queued for the same root stays queued.
    LayoutRebuildRequest* request = s_Requests->Get();
    request->Initialize(layoutRoot);
    request->Rebuild(RebuildStage::LayoutMain);
    s_Requests->Release(request);
}

void LayoutRebuildRequest::MarkForRebuild(OrvixEngine::RectTransform* rect)
{
    if (OrvixEngine::Object::op_Equality(rect, nullptr))
        return;
    OrvixEngine::RectTransform* root = rect;
    // The climb stops at the first parent without an active container, even if another container
    // sits higher up. With A (container) > B (none) > C (container) > D, marking D yields C. A
    // missing parent also ends it, because IsValidContainer returns false for null.
    for (;;)
    {
        auto* parent = ScriptAs<OrvixEngine::RectTransform>(root->get_parent());
        if (!IsValidContainer(parent))
            break;
        root = parent;
    }
    if (root == rect && !HasDriver(rect))
        return;
    MarkRootForRebuild(root);
}

void LayoutRebuildRequest::MarkRootForRebuild(OrvixEngine::RectTransform* controller)
{
    if (OrvixEngine::Object::op_Equality(controller, nullptr))
        return;
    LayoutRebuildRequest* request = s_Requests->Get();
    request->Initialize(controller);
    // On refusal nobody else holds the request, so it goes straight back. An accepted one must
    // stay out of the pool until OnLayoutRebuilt.
    if (!CanvasRebuildRegistry::TryRegisterForLayoutRebuild(ScriptAs<IRebuildElement>(request)))
        s_Requests->Release(request);
}

bool LayoutRebuildRequest::HasActiveComponentOf(OrvixEngine::RectTransform* rect,
                                                System::Type* type)
{
    if (OrvixEngine::Object::op_Equality(rect, nullptr))
        return false;
    SharedListScope<OrvixEngine::Component*> components;
    rect->GetComponentsForListInternal(type, components.list);
    DropInactive(components.list);
    return components.list->get_Count() > 0;
}

bool LayoutRebuildRequest::IsValidContainer(OrvixEngine::RectTransform* parent)
{
    return HasActiveComponentOf(parent, ScriptTypeObjectOf<ILayoutContainer>());
}

bool LayoutRebuildRequest::HasDriver(OrvixEngine::RectTransform* layoutRoot)
{
    return HasActiveComponentOf(layoutRoot, ScriptTypeObjectOf<ILayoutDriver>());
}

void LayoutRebuildRequest::DropInactive(ComponentList* components)
{
    // Walks backward because RemoveAt shifts later entries down. Going forward over two inactive
    // entries, removing index 0 would move the second to 0 while the loop went on to 1.
    for (std::int32_t i = ScriptNullCheck(components)->get_Count() - 1; i >= 0; --i)
    {
        auto* behaviour = ScriptAs<OrvixEngine::Behaviour>(components->get_Item(i));
        // A component that is not a Behaviour fails the cast and stays in the list, as it has no
        // enabled state to test.
        if (behaviour != nullptr && !behaviour->get_isActiveAndEnabled())
            components->RemoveAt(i);
    }
}

void LayoutRebuildRequest::PerformLayoutCalculation(OrvixEngine::RectTransform* rect,
                                                    PassAction action)
{
    if (OrvixEngine::Object::op_Equality(rect, nullptr))
        return;
    // The list is still needed after the recursion returns, so each level keeps its own scope open
    // while its children are visited.
    SharedListScope<OrvixEngine::Component*> items;
    rect->GetComponents<ILayoutItem>(items.list);
    DropInactive(items.list);
    if (items.list->get_Count() == 0)
        return;
    // Children go first because a group adds up its totals from its children's sizes, which must
    // be current by then.
    const std::int32_t childCount = rect->get_childCount();
    for (std::int32_t i = 0; i < childCount; ++i)
        PerformLayoutCalculation(RectChild(rect, i), action);
    for (std::int32_t i = 0; i < items.list->get_Count(); ++i)
        action(items.list->get_Item(i));
}

void LayoutRebuildRequest::PerformLayoutControl(OrvixEngine::RectTransform* rect, PassAction action)
{
    if (OrvixEngine::Object::op_Equality(rect, nullptr))
        return;
    SharedListScope<OrvixEngine::Component*> drivers;
    rect->GetComponents<ILayoutDriver>(drivers.list);
    DropInactive(drivers.list);
    if (drivers.list->get_Count() == 0)
        return;
    // Self drivers change the size of this very rect, so they run before the drivers that divide
    // that size among the children. A fitter that sets a width of 200 lets a row on the same
    // object share out 200.
    for (std::int32_t i = 0; i < drivers.list->get_Count(); ++i)
    {
        if (ScriptAs<ISelfLayoutDriver>(drivers.list->get_Item(i)) != nullptr)
            action(drivers.list->get_Item(i));
    }
    for (std::int32_t i = 0; i < drivers.list->get_Count(); ++i)
    {
        if (ScriptAs<ISelfLayoutDriver>(drivers.list->get_Item(i)) == nullptr)
            action(drivers.list->get_Item(i));
    }
    // Children come last, once this rect's drivers have settled the sizes the children's own
    // drivers work from.
    const std::int32_t childCount = rect->get_childCount();
    for (std::int32_t i = 0; i < childCount; ++i)
        PerformLayoutControl(RectChild(rect, i), action);
}

bool LayoutRebuildRequest::Equals_Impl(System::Object* other)
{
    // Null or an object of another type fails the cast and compares unequal. For two requests only
    // the hashes count, not the target pointers.
    auto* request = ScriptAs<LayoutRebuildRequest>(other);
    return request != nullptr && request->GetHashCode() == cachedHash;
}

System::String* LayoutRebuildRequest::ToString_Impl()
{
    return System::String::Concat("(Layout Rebuild Request for) ", target);
}
} // namespace OrvixEngine::UI

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::UI::LayoutRebuildRequest, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    // The struct itself derives only from System::Object; this registration is what the cast to
    // IRebuildElement in MarkRootForRebuild relies on.
    builder.Interface<OrvixEngine::UI::IRebuildElement>();
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_Requests", &ORVIX_SELF::s_Requests, kScriptFieldPrivate);
    builder.StaticField("s_ReapplyHandler", &ORVIX_SELF::s_ReapplyHandler, kScriptFieldPrivate);
    ORVIX_PRIVATE_FIELDS(target, cachedHash);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Initialize, Reset, Rebuild, get_elementTransform, OnLayoutRebuilt,
                  OnGraphicRebuilt, IsElementDestroyed, RebuildNow, MarkForRebuild,
                  MarkRootForRebuild, IsValidContainer, HasDriver, DropInactive);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
}
} // namespace
