// OrvixEngine.UI.GraphicRaycaster: the viewport test, physics blocking, the
// per-canvas hit test and registration.
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRaycaster.h"

#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine.UI/Graphics/GraphicRegistry.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Collider2D.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/Physics2D.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <limits>

namespace OrvixEngine::UI
{
using OrvixEngine::Object;

// Answers a pointer event with the graphics of one canvas that lie under it. Raycast_Impl finds
// canvas and camera, rejects positions outside the viewport, measures how far blocking physics
// objects let the pointer reach, then has RaycastCanvas collect hits and filters them by facing
// and distance. RaycastCanvas gathers and sorts in the static s_SortedGraphics, which is shared by
// all raycasters and must be empty between calls, while m_RaycastResults belongs to one raycaster.
// The last part registers class, fields and methods with the script runtime.
void GraphicRaycaster::StaticCtor()
{
    s_SortedGraphics = ScriptNew<GraphicList>();
}

// The mask of -1 has every bit set, so no layer is excluded from blocking. It matters only once
// m_BlockingObjects is something other than None.
void GraphicRaycaster::Ctor()
{
    m_IgnoreReversedGraphics = true;
    m_BlockingMask = OrvixEngine::LayerMask::FromInt32(-1);
    m_RaycastResults = ScriptNew<GraphicList>();
    RaycasterBase::Ctor();
}

// Caches the canvas but tests it on each call, so the lookup is repeated for as long as none is
// found. The result can therefore be null, and callers have to handle that.
OrvixEngine::Canvas* GraphicRaycaster::get_canvas()
{
    if (Object::op_Equality(m_CachedCanvas, nullptr))
        m_CachedCanvas = GetComponent<OrvixEngine::Canvas>();
    return m_CachedCanvas;
}

// Sorting order counts only for overlay canvases; the other render modes answer kLowestPriority. A
// canvas is required here, unlike in Raycast_Impl, which returns quietly without one.
std::int32_t GraphicRaycaster::get_sortOrderPriority_Impl()
{
    OrvixEngine::Canvas* current = ScriptNullCheck(get_canvas());
    if (current->get_renderMode() == RenderMode::ScreenSpaceOverlay)
        return current->get_sortingOrder();
    return kLowestPriority;
}

std::int32_t GraphicRaycaster::get_renderOrderPriority_Impl()
{
    OrvixEngine::Canvas* current = ScriptNullCheck(get_canvas());
    if (current->get_renderMode() == RenderMode::ScreenSpaceOverlay)
        return current->get_renderOrder();
    return kLowestPriority;
}

// Null means that screen coordinates are used directly: in overlay mode, and in camera mode with
// no camera assigned. In the remaining case a missing world camera is replaced by the main camera.
OrvixEngine::Camera* GraphicRaycaster::get_viewCamera_Impl()
{
    OrvixEngine::Canvas* current = ScriptNullCheck(get_canvas());
    const RenderMode mode = current->get_renderMode();
    if (mode == RenderMode::ScreenSpaceOverlay)
        return nullptr;
    OrvixEngine::Camera* world = current->get_worldCamera();
    if (mode == RenderMode::ScreenSpaceCamera && Object::op_Equality(world, nullptr))
        return nullptr;
    return Object::op_Inequality(world, nullptr) ? world : OrvixEngine::Camera::get_main();
}

// Tests run from flags to rectangle to the virtual Raycast, so an overriding Raycast is asked only
// about graphics whose rectangle contains the point. Hits are appended to results, which is not
// cleared here.
void GraphicRaycaster::RaycastCanvas(OrvixEngine::Canvas* canvas, OrvixEngine::Camera* eventCamera,
                                     Vector2 pointerPosition, GraphicList* results)
{
    // This is the registry's own list, not a copy, so nothing called in the loop may register or
    // unregister graphics of this canvas.
    GraphicList* graphics = GraphicRegistry::GetGraphicsFor(canvas);
    GraphicList* sorted = s_SortedGraphics;
    for (std::int32_t i = 0; i < graphics->get_Count(); ++i)
    {
        Graphic* graphic = graphics->get_Item(i);
        if (graphic->get_depth() == -1 || !graphic->get_raycastTarget())
            continue;
        if (!RectTransformUtility::RectangleContainsScreenPoint(graphic->get_rectTransform(),
                                                                pointerPosition, eventCamera))
            continue;
        if (graphic->Raycast(pointerPosition, eventCamera))
            sorted->Add(graphic);
    }
    // Made on first use and kept; the lambda captures nothing, so one comparison serves all
    // canvases.
    if (s_DepthComparison == nullptr)
        s_DepthComparison = ScriptLambda<System::Comparison<Graphic*>>(
            [](Graphic* a, Graphic* b)
            {
                const std::int32_t da = a->get_depth();
                const std::int32_t db = b->get_depth();
                // Larger depth sorts first: depths 3, 7, 5 become 7, 5, 3. Comparing instead of
                // subtracting cannot overflow.
                return db < da ? -1 : (db > da ? 1 : 0);
            });
    System::Comparison<Graphic*>* byDepth = s_DepthComparison;
    sorted->Sort(byDepth);
    // The hits must be copied out before the shared list is cleared for the next call.
    ScriptNullCheck(results)->AddRange(sorted);
    sorted->Clear();
}

// Appends to resultAppendList and leaves earlier entries alone, so one list can collect from
// several raycasters.
void GraphicRaycaster::Raycast_Impl(PointerEventInfo* eventData, EntryList* resultAppendList)
{
    OrvixEngine::Canvas* current = get_canvas();
    if (Object::op_Equality(current, nullptr))
        return;
    OrvixEngine::Camera* camera = get_viewCamera();
    const bool hasCamera = Object::op_Inequality(camera, nullptr);
    const Vector2 position = ScriptNullCheck(eventData)->get_position();

    Vector2 viewport{};
    // Without a camera the viewport is the whole screen: x 960 on a screen 1920 wide gives 0.5.
    if (!hasCamera)
        viewport = Vector2{position.x / static_cast<float>(OrvixEngine::Screen::get_width()),
                           position.y / static_cast<float>(OrvixEngine::Screen::get_height())};
    else
    {
        const Vector3 point = camera->ScreenToViewportPoint(Vector3{position.x, position.y, 0.0f});
        viewport = Vector2{point.x, point.y};
    }
    // The edges count as inside: exactly 0 and exactly 1 pass.
    if (viewport.x < 0.0f || viewport.x > 1.0f || viewport.y < 0.0f || viewport.y > 1.0f)
        return;

    // Stays at the maximum when nothing blocks, so the distance test below then lets finite
    // distances through.
    float hitDistance = std::numeric_limits<float>::max();
    OrvixEngine::Ray ray{};
    if (hasCamera)
        ray = camera->ScreenPointToRay(Vector3{position.x, position.y, 0.0f});

    const bool overlay = current->get_renderMode() == RenderMode::ScreenSpaceOverlay;
    if (!overlay && m_BlockingObjects != BlockingObjects::None)
    {
        // The physics queries reach as far as the camera sees past its near plane: planes at 1 and
        // 501 give 500. Without a camera the reach is 100.
        const float limit =
            hasCamera ? camera->get_farClipPlane() - camera->get_nearClipPlane() : 100.0f;
        if (m_BlockingObjects == BlockingObjects::ThreeD ||
            m_BlockingObjects == BlockingObjects::All)
        {
            OrvixEngine::RaycastHit hit{};
            if (OrvixEngine::Physics::Raycast(ray, hit, limit, m_BlockingMask.m_Mask))
                hitDistance = hit.get_distance();
        }
        if (m_BlockingObjects == BlockingObjects::TwoD || m_BlockingObjects == BlockingObjects::All)
        {
            // The 2D query uses just the x and y parts of the ray. Its fraction is scaled back by
            // the query length: 0.25 with a limit of 100 gives 25.
            const Vector3 origin = ray.get_origin();
            const Vector3 direction = ray.get_direction();
            OrvixEngine::RaycastHit2D hit = OrvixEngine::Physics2D::Raycast(
                Vector2{origin.x, origin.y}, Vector2{direction.x, direction.y}, limit,
                m_BlockingMask.m_Mask);
            // Replaces the 3D distance even when it is larger.
            if (Object::op_Inequality(hit.get_collider(), nullptr))
                hitDistance = hit.get_fraction() * limit;
        }
    }

    // RaycastCanvas appends, so hits of the previous event have to go first.
    m_RaycastResults->Clear();
    RaycastCanvas(current, camera, position, m_RaycastResults);
    for (std::int32_t i = 0; i < m_RaycastResults->get_Count(); ++i)
    {
        Graphic* graphic = m_RaycastResults->get_Item(i);
        OrvixEngine::GameObject* target = graphic->get_gameObject();
        OrvixEngine::Transform* transform = graphic->get_transform();
        // Compares the graphic's forward axis with the viewing direction, which is +z without a
        // camera. Turned by 60 degrees the dot product is 0.5 and the graphic stays; at 180
        // degrees it is -1 and the graphic goes. Edge-on, at 0, it goes too.
        if (m_IgnoreReversedGraphics)
        {
            const Vector3 forward{0.0f, 0.0f, 1.0f};
            const Vector3 facing = transform->get_rotation() * forward;
            const Vector3 viewing =
                hasCamera ? camera->get_transform()->get_rotation() * forward : forward;
            if (Vector3::Dot(viewing, facing) <= 0.0f)
                continue;
        }
        // Stays 0 for overlay canvases and without a camera.
        float distance = 0.0f;
        if (hasCamera && !overlay)
        {
            // Intersects the pointer ray with the plane of the graphic. With the ray starting at z
            // 0 along +z and an unrotated graphic at z 10, the result is 10. A negative value
            // means the plane lies behind the ray's origin.
            const Vector3 f = transform->get_forward();
            distance = Vector3::Dot(f, transform->get_position() - ray.get_origin()) /
                       Vector3::Dot(f, ray.get_direction());
            if (distance < 0.0f)
                continue;
        }
        // A tie goes to the blocker: a graphic at 5 is dropped when the blocker is at 5.
        if (distance >= hitDistance)
            continue;
        RaycastEntry entry{};
        entry.target = target;
        entry.raycaster = this;
        entry.distance = distance;
        // The count before the append, so entries already in the list, whoever added them, shift
        // the index.
        entry.index = static_cast<float>(ScriptNullCheck(resultAppendList)->get_Count());
        entry.depth = graphic->get_depth();
        entry.sortingLayer = current->get_sortingLayerID();
        entry.sortingOrder = current->get_sortingOrder();
        entry.screenPosition = position;
        resultAppendList->Add(entry);
    }
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::GraphicRaycaster;

System::Object* RaycasterMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Event/Graphic Raycaster"));
}
System::Object* RequiresCanvas()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::Canvas>());
}
// Ties the older serialized name to m_IgnoreReversedGraphics, so values saved under it still load.
System::Object* IgnoreReversedFormerName()
{
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(
        ORVIX_STR("ignoreReversedGraphics"));
}
System::Object* BlockingObjectsFormerName()
{
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("blockingObjects"));
}
System::Object* NotSupportedAnymore()
{
    return ScriptNew<System::ObsoleteAttribute>(ORVIX_STR("Not supported anymore"));
}

ORVIX_SCRIPT_CLASS_NAMED(GraphicRaycaster::BlockingObjects, "OrvixEngine.UI.dll", "OrvixEngine.UI",
                         "GraphicRaycaster/BlockingObjects")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(None, TwoD, ThreeD, All);
}

// The field names are strings that saved data and script lookups depend on, so renaming a C++
// member must leave them unchanged.
ORVIX_SCRIPT_CLASS(GraphicRaycaster, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::RaycasterBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&RaycasterMenuPath);
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCanvas);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("s_SortedGraphics", &ORVIX_SELF::s_SortedGraphics, kScriptFieldPrivate);
    builder.StaticField("s_DepthComparison", &ORVIX_SELF::s_DepthComparison, kScriptFieldPrivate);
    builder
        .Field("m_IgnoreReversedGraphics", &ORVIX_SELF::m_IgnoreReversedGraphics,
               kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&IgnoreReversedFormerName);
    builder.Field("m_BlockingObjects", &ORVIX_SELF::m_BlockingObjects, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&BlockingObjectsFormerName);
    builder.Field("m_BlockingMask", &ORVIX_SELF::m_BlockingMask, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_PRIVATE_FIELDS(m_CachedCanvas, m_RaycastResults);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Raycast, get_viewCamera, get_sortOrderPriority, get_renderOrderPriority);
    ORVIX_METHODS(get_ignoreReversedGraphics, set_ignoreReversedGraphics, get_blockingObjects,
                  set_blockingObjects, get_canvas, RaycastCanvas);
    // Registered apart from the other methods because it carries an attribute.
    builder.Method<&GraphicRaycaster::ParentCanvasChanged>("ParentCanvasChanged")
        .Attribute<System::ObsoleteAttribute>(&NotSupportedAnymore);
}
} // namespace
