// OrvixEngine.UI.GraphicRaycaster (menu "Event/Graphic Raycaster"): the
// raycaster of a canvas. For a pointer it hit-tests the canvas's registered
// graphics, deepest first, drops graphics facing away and graphics behind
// blocking physics objects, and appends one entry per hit. Main thread; the
// static sorting list makes it non-reentrant.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Vector2.h"

#include <cstdint>

namespace OrvixEngine
{
struct Canvas;
}

namespace OrvixEngine::UI
{
struct Graphic;

struct GraphicRaycaster : RaycasterBase
{
    enum class BlockingObjects : std::int32_t
    {
        None = 0,
        TwoD = 1,
        ThreeD = 2,
        All = 3,
    };
    using GraphicList = System::Collections::Generic::List<Graphic*>;

    bool m_IgnoreReversedGraphics;
    BlockingObjects m_BlockingObjects;
    OrvixEngine::LayerMask m_BlockingMask;
    OrvixEngine::Canvas* m_CachedCanvas;
    GraphicList* m_RaycastResults;

    static inline ScriptStatic<GraphicList*, GraphicRaycaster> s_SortedGraphics;
    static inline ScriptStatic<System::Comparison<Graphic*>*, GraphicRaycaster> s_DepthComparison;
    static void StaticCtor();

    void Ctor();

    void Raycast_Impl(PointerEventInfo* eventData, EntryList* resultAppendList);
    OrvixEngine::Camera* get_viewCamera_Impl();
    std::int32_t get_sortOrderPriority_Impl();
    std::int32_t get_renderOrderPriority_Impl();

    bool get_ignoreReversedGraphics() { return m_IgnoreReversedGraphics; }
    void set_ignoreReversedGraphics(bool value) { m_IgnoreReversedGraphics = value; }
    BlockingObjects get_blockingObjects() { return m_BlockingObjects; }
    void set_blockingObjects(BlockingObjects value) { m_BlockingObjects = value; }
    OrvixEngine::Canvas* get_canvas();
    // Obsolete: "Not supported anymore". The canvas is looked up again
    // whenever it is gone; telling the raycaster does nothing.
    void ParentCanvasChanged() {}

    // Appends the canvas's graphics under the position, deepest first.
    static void RaycastCanvas(OrvixEngine::Canvas* canvas, OrvixEngine::Camera* eventCamera,
                              Vector2 pointerPosition, GraphicList* results);
};
} // namespace OrvixEngine::UI
