/*
 * Collects changed elements in a layout queue and a graphic queue and empties both in
 * RunRebuildPass, which the constructor hooks to the canvas event. The static entry points fetch
 * the singleton and forward to instance methods, which test the pass flags and change the queues.
 * An element leaves by being unregistered, by the purge at the start of a pass or by the clearing
 * at its end, and is told so through its callback. The layout queue may grow during its own pass;
 * the graphic queue may not.
 */
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"

#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine.UI/Clipping/ClipProviderRegistry.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace OrvixEngine::UI
{
using System::String;

// One delegate is made here and reused by the sort of each pass.
void CanvasRebuildRegistry::StaticCtor()
{
    depthComparison = ScriptLambda<System::Comparison<IRebuildElement*>>(
        [](IRebuildElement* a, IRebuildElement* b) { return CompareByDepth(a, b); });
}

// Both queues are made before the subscription, since the subscribed pass uses them without a null
// test.
void CanvasRebuildRegistry::Ctor()
{
    layoutQueue = ScriptNew<ElementQueue>();
    graphicQueue = ScriptNew<ElementQueue>();
    Canvas::add_willRenderCanvases(
        ScriptDelegateNew<Canvas::WillRenderCanvases, &CanvasRebuildRegistry::RunRebuildPass>(this));
}

CanvasRebuildRegistry* CanvasRebuildRegistry::get_instance()
{
    // Creating the object subscribes a pass, so a second instance would mean a second pass per
    // event. Reaching any static entry point that calls this is enough to create it.
    if (instance.Get() == nullptr)
        instance = ScriptNew<CanvasRebuildRegistry>();
    return instance;
}

bool CanvasRebuildRegistry::RegisterForLayoutRebuild(IRebuildElement* element)
{
    return get_instance()->QueueForLayout(element);
}

bool CanvasRebuildRegistry::TryRegisterForLayoutRebuild(IRebuildElement* element)
{
    return get_instance()->QueueForLayout(element);
}

// Returns true only when the element was newly added. The layout flag is deliberately not tested,
// as RunStages copes with a growing queue.
bool CanvasRebuildRegistry::QueueForLayout(IRebuildElement* element)
{
    if (layoutQueue->Contains(element))
        return false;
    layoutQueue->Add(element);
    return true;
}

bool CanvasRebuildRegistry::RegisterForGraphicRebuild(IRebuildElement* element)
{
    return get_instance()->QueueForGraphic(element);
}

bool CanvasRebuildRegistry::TryRegisterForGraphicRebuild(IRebuildElement* element)
{
    return get_instance()->QueueForGraphic(element);
}

bool CanvasRebuildRegistry::QueueForGraphic(IRebuildElement* element)
{
    // Tested before the duplicate check, so during the graphic pass even an element that is
    // already queued gets the error and false.
    if (rebuildingGraphics)
    {
        Debug::LogError(RefusedGraphicMessage(element));
        return false;
    }
    if (graphicQueue->Contains(element))
        return false;
    graphicQueue->Add(element);
    return true;
}

// The halves are independent: during the layout pass the layout half is refused, while the graphic
// half still takes effect.
void CanvasRebuildRegistry::UnregisterForRebuild(IRebuildElement* element)
{
    CanvasRebuildRegistry* registry = get_instance();
    registry->DequeueFromLayout(element);
    registry->DequeueFromGraphic(element);
}

void CanvasRebuildRegistry::DequeueFromLayout(IRebuildElement* element)
{
    if (rebuildingLayout)
    {
        Debug::LogError(RefusedUnregisterMessage(element));
        return;
    }
    // The callback comes before the removal, so a registration the element makes from inside it is
    // removed as well.
    ScriptNullCheck(element)->OnLayoutRebuilt();
    layoutQueue->Remove(element);
}

void CanvasRebuildRegistry::DequeueFromGraphic(IRebuildElement* element)
{
    if (rebuildingGraphics)
    {
        Debug::LogError(RefusedUnregisterMessage(element));
        return;
    }
    ScriptNullCheck(element)->OnGraphicRebuilt();
    graphicQueue->Remove(element);
}

bool CanvasRebuildRegistry::IsLayoutPassRunning()
{
    return get_instance()->rebuildingLayout;
}

bool CanvasRebuildRegistry::IsGraphicPassRunning()
{
    return get_instance()->rebuildingGraphics;
}

bool CanvasRebuildRegistry::IsElementValid(IRebuildElement* element)
{
    if (element == nullptr)
        return false;
    // Tested by type: an engine object is valid while its native object lives.
    if (auto* engineObject = ScriptAs<OrvixEngine::Object>(element))
        return OrvixEngine::Object::op_Inequality(engineObject, nullptr);
    return true;
}

std::int32_t CanvasRebuildRegistry::CountParents(OrvixEngine::Transform* transform)
{
    if (OrvixEngine::Object::op_Equality(transform, nullptr))
        return 0;
    std::int32_t count = 0;
    // For a chain root, panel, button, the button counts 2, the panel 1 and the root 0.
    for (OrvixEngine::Transform* parent = transform->get_parentInternal();
         OrvixEngine::Object::op_Inequality(parent, nullptr); parent = parent->get_parentInternal())
        ++count;
    return count;
}

// Depths 1 and 3 give -2, so the first element goes first. Neither count is negative, so the
// subtraction cannot overflow. Each call walks both parent chains to the top.
std::int32_t CanvasRebuildRegistry::CompareByDepth(IRebuildElement* a, IRebuildElement* b)
{
    return CountParents(ScriptNullCheck(a)->get_elementTransform()) -
           CountParents(ScriptNullCheck(b)->get_elementTransform());
}

void CanvasRebuildRegistry::PurgeInvalidElements()
{
    PurgeQueue(layoutQueue);
    PurgeQueue(graphicQueue);
}

void CanvasRebuildRegistry::PurgeQueue(ElementQueue* queue)
{
    // From the back: a removal moves the last entry into the freed slot, and
    // that entry has been looked at already.
    for (std::int32_t i = queue->get_Count() - 1; i >= 0; --i)
    {
        IRebuildElement* element = queue->get_Item(i);
        if (element == nullptr)
            queue->RemoveAt(i);
        else if (element->IsElementDestroyed())
        {
            queue->RemoveAt(i);
            // Told after the removal, unlike in the Dequeue methods. The element was just taken
            // out, so the pointer read earlier is used and not the slot, which may now hold
            // another entry.
            TellLeft(queue, element);
        }
    }
}

void CanvasRebuildRegistry::TellLeft(ElementQueue* queue, IRebuildElement* element)
{
    // Decided by identity with layoutQueue; any other queue passed in is treated as the graphic
    // one.
    if (queue == layoutQueue)
        ScriptNullCheck(element)->OnLayoutRebuilt();
    else
        ScriptNullCheck(element)->OnGraphicRebuilt();
}

// With A and B queued and stages 0 to 2, the calls run A0, B0, A1, B1, A2, B2. Both bounds are
// included.
void CanvasRebuildRegistry::RunStages(ElementQueue* queue, RebuildStage first, RebuildStage last)
{
    for (auto stage = static_cast<std::int32_t>(first); stage <= static_cast<std::int32_t>(last);
         ++stage)
    {
        // The count is read at every step: an element registered during a
        // stage is rebuilt in the rest of it and in the later stages.
        for (std::int32_t j = 0; j < queue->get_Count(); ++j)
        {
            IRebuildElement* element = queue->get_Item(j);
            // Tested again at every stage, because an earlier Rebuild may have destroyed this
            // element since the purge. It is skipped but stays in the queue, so the indexes do not
            // shift.
            if (!IsElementValid(element))
                continue;
            try
            {
                element->Rebuild(static_cast<RebuildStage>(stage));
            }
            catch (const ZolvacExceptionWrapper& wrapper)
            {
                // A script exception is logged against the element's transform and the loop goes
                // on, so one failing element does not stop the others; it still gets its own later
                // stages. Anything else is rethrown.
                System::Exception* exception = ScriptCatch<System::Exception>(wrapper);
                if (exception == nullptr)
                    throw;
                Debug::Internal_LogException(exception, element->get_elementTransform());
            }
        }
    }
}

void CanvasRebuildRegistry::RunRebuildPass()
{
    // Must come before the sort: a removal moves the last entry into the gap and would break the
    // depth order.
    PurgeInvalidElements();

    rebuildingLayout = true;
    // Sorted once, before the stages, so elements registered during the pass are not placed by
    // depth.
    layoutQueue->Sort(depthComparison.Get());
    RunStages(layoutQueue, RebuildStage::LayoutPrepare, RebuildStage::LayoutFinish);
    // The flag stays set through the callbacks and the clearing, so an element that unregisters
    // itself from its callback cannot change the queue during this walk.
    for (std::int32_t i = 0; i < layoutQueue->get_Count(); ++i)
        TellLeft(layoutQueue, layoutQueue->get_Item(i));
    layoutQueue->Clear();
    rebuildingLayout = false;

    // Runs between the passes with both flags down, so graphics that clipping marks as changed can
    // still be queued and are rebuilt in this same pass. A layout registered from here on waits
    // for the next one.
    ClipProviderRegistry::get_instance()->CullAll();

    rebuildingGraphics = true;
    // The graphic queue is not sorted; no parent-first order holds here.
    RunStages(graphicQueue, RebuildStage::RenderPrepare, RebuildStage::RenderLate);
    for (std::int32_t i = 0; i < graphicQueue->get_Count(); ++i)
        TellLeft(graphicQueue, graphicQueue->get_Item(i));
    graphicQueue->Clear();
    rebuildingGraphics = false;
}

String* CanvasRebuildRegistry::RefusedGraphicMessage(IRebuildElement* element)
{
    return String::Concat("CanvasRebuildRegistry: ", element,
                          " asked for a graphic rebuild while the graphic pass runs; it is not "
                          "queued.");
}

String* CanvasRebuildRegistry::RefusedUnregisterMessage(IRebuildElement* element)
{
    return String::Concat("CanvasRebuildRegistry: ", element,
                          " cannot leave a rebuild queue while that queue's pass runs; it stays "
                          "queued.");
}

// Shared by the three registrations below, so they land in the same script image.
constexpr const char* kRebuildImage = "OrvixEngine.UI.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::RebuildStage, kRebuildImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(LayoutPrepare, LayoutMain, LayoutFinish, RenderPrepare, RenderLate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::IRebuildElement, kRebuildImage, "OrvixEngine.UI")
{
    ORVIX_INTERFACE_METHODS(Rebuild, get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt,
                            IsElementDestroyed);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::CanvasRebuildRegistry, kRebuildImage, "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_PRIVATE_FIELDS(rebuildingLayout, rebuildingGraphics, layoutQueue, graphicQueue);
    builder.StaticField("instance", &CanvasRebuildRegistry::instance, kScriptFieldPrivate);
    builder.StaticField("depthComparison", &CanvasRebuildRegistry::depthComparison, kScriptFieldPrivate);
    // Private to scripts, which get the object through get_instance.
    builder.Constructor<&CanvasRebuildRegistry::Ctor>(kScriptMethodPrivate);
    ORVIX_METHODS(get_instance, RegisterForLayoutRebuild, TryRegisterForLayoutRebuild, QueueForLayout,
                  RegisterForGraphicRebuild, TryRegisterForGraphicRebuild, QueueForGraphic,
                  UnregisterForRebuild, DequeueFromLayout, DequeueFromGraphic, IsLayoutPassRunning,
                  IsGraphicPassRunning, RunRebuildPass, IsElementValid, CountParents, CompareByDepth,
                  PurgeInvalidElements);
}
} // namespace OrvixEngine::UI
