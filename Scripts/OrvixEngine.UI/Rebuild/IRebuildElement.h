// OrvixEngine.UI.IRebuildElement: what the canvas rebuild registry rebuilds
// (graphics, the layout rebuilder, the text entry field, the scroll view), and
// OrvixEngine.UI.RebuildStage, the stage handed to its Rebuild: the three
// layout stages, then the two graphic stages. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
struct Transform;
}

namespace OrvixEngine::UI
{
enum class RebuildStage : std::int32_t
{
    LayoutPrepare = 0,
    LayoutMain = 1,
    LayoutFinish = 2,
    RenderPrepare = 3,
    RenderLate = 4,
};

struct IRebuildElement : System::Object
{
    // Rebuilds the part of the element that belongs to the stage.
    ORVIX_INTERFACE_METHOD(Rebuild, void(RebuildStage))
    // Orders the layout queue (parents first) and is the context of logged
    // exceptions.
    ORVIX_INTERFACE_METHOD(get_elementTransform, OrvixEngine::Transform*())
    // The element has left the layout queue (after the pass, or removed).
    ORVIX_INTERFACE_METHOD(OnLayoutRebuilt, void())
    // The element has left the graphic queue.
    ORVIX_INTERFACE_METHOD(OnGraphicRebuilt, void())
    // The component behind the element has been destroyed.
    ORVIX_INTERFACE_METHOD(IsElementDestroyed, bool())
};
} // namespace OrvixEngine::UI
