// OrvixEngine.UI.RaycasterBase: the base of every raycaster (the physics
// ones here, the graphic raycaster of the canvas controls). It is listed in
// the RaycasterRegistry while enabled, so the event system asks it for hits,
// and it gives the raycaster-level ordering keys. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"

#include <cstdint>
#include <limits>

namespace OrvixEngine
{
struct Camera;
}

namespace OrvixEngine::UI
{
struct PointerEventInfo;

struct RaycasterBase : UIComponentBase
{
    using EntryList = System::Collections::Generic::List<RaycastEntry>;

    // The priority of a raycaster that does not set one: every such
    // raycaster ties on both priority keys.
    static constexpr std::int32_t kLowestPriority = std::numeric_limits<std::int32_t>::min();

    void Ctor() { UIComponentBase::Ctor(); }

    // Appends this raycaster's hits under the pointer to the list.
    ORVIX_ABSTRACT(Raycast, void(PointerEventInfo*, EntryList*))
    // The camera the rays go through; may be null.
    ORVIX_ABSTRACT(get_viewCamera, OrvixEngine::Camera*())
    // Deprecated: always 0.
    ORVIX_VIRTUAL(get_priority) std::int32_t get_priority_Impl() { return 0; }
    ORVIX_VIRTUAL(get_sortOrderPriority) std::int32_t get_sortOrderPriority_Impl()
    {
        return kLowestPriority;
    }
    ORVIX_VIRTUAL(get_renderOrderPriority) std::int32_t get_renderOrderPriority_Impl()
    {
        return kLowestPriority;
    }

    void OnEnable_Impl();
    void OnDisable_Impl();
    System::String* ToString_Impl();
};
} // namespace OrvixEngine::UI
