// OrvixEngine.UI.CanvasRebuildRegistry: where changed UI elements queue
// themselves for rebuilding. Once per frame, right before the native canvases
// batch (the canvas module raises Canvas.willRenderCanvases), the pass runs
// every queued layout rebuild in three stages, the clipping pass, then every
// queued graphic rebuild in two stages. Stages run stage-major: every element
// gets stage 0 before any gets stage 1. A singleton made on first use, which
// subscribes its pass for the life of the process. Main thread only; the two
// pass flags are the only guard against changing a queue while it is walked.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine.UI/Collections/ListSet.h"
#include "Scripts/OrvixEngine.UI/Rebuild/IRebuildElement.h"

#include <cstdint>

namespace OrvixEngine::UI
{
struct CanvasRebuildRegistry : System::Object
{
    using ElementQueue = ListSet<IRebuildElement*>;

    bool rebuildingLayout;
    bool rebuildingGraphics;
    ElementQueue* layoutQueue;
    ElementQueue* graphicQueue;

    static inline ScriptStatic<CanvasRebuildRegistry*, CanvasRebuildRegistry> instance;
    static inline ScriptStatic<System::Comparison<IRebuildElement*>*, CanvasRebuildRegistry>
        depthComparison;

    static void StaticCtor();
    void Ctor();
    static CanvasRebuildRegistry* get_instance();

    // Layout registrations are accepted during the layout pass and extend it.
    static bool RegisterForLayoutRebuild(IRebuildElement* element);
    static bool TryRegisterForLayoutRebuild(IRebuildElement* element);
    bool QueueForLayout(IRebuildElement* element);
    // Refused (with an error) while the graphic pass runs.
    static bool RegisterForGraphicRebuild(IRebuildElement* element);
    static bool TryRegisterForGraphicRebuild(IRebuildElement* element);
    bool QueueForGraphic(IRebuildElement* element);
    // Each half is refused (with an error) while its own pass runs; the
    // element is told it left a queue even when it was not queued.
    static void UnregisterForRebuild(IRebuildElement* element);
    void DequeueFromLayout(IRebuildElement* element);
    void DequeueFromGraphic(IRebuildElement* element);
    static bool IsLayoutPassRunning();
    static bool IsGraphicPassRunning();

    // The per-frame pass, subscribed to Canvas.willRenderCanvases.
    void RunRebuildPass();

    // Not null, and when an engine object, its native object still exists.
    static bool IsElementValid(IRebuildElement* element);
    // The number of ancestors; 0 for a root and for a destroyed transform.
    static std::int32_t CountParents(OrvixEngine::Transform* transform);
    // Shallower elements first.
    static std::int32_t CompareByDepth(IRebuildElement* a, IRebuildElement* b);
    // Null entries are dropped; destroyed ones are dropped and told.
    void PurgeInvalidElements();

private:
    void PurgeQueue(ElementQueue* queue);
    // OnLayoutRebuilt or OnGraphicRebuilt, by the queue the element left.
    void TellLeft(ElementQueue* queue, IRebuildElement* element);
    void RunStages(ElementQueue* queue, RebuildStage first, RebuildStage last);
    static System::String* RefusedGraphicMessage(IRebuildElement* element);
    static System::String* RefusedUnregisterMessage(IRebuildElement* element);
};
} // namespace OrvixEngine::UI
