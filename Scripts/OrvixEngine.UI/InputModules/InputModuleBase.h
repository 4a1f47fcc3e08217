// OrvixEngine.UI.InputModuleBase: the base of the script components that read
// a device and turn it into typed UI events. It registers the module with the
// event system on its own game object (enable and disable), hands out the
// module's cached base and axis records, works out navigation directions and
// sends the hover events (PointerEntered, PointerExited) of a pointer. The
// event system polls every module each frame and lets the active one
// Process. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace OrvixEngine::UI
{
struct EventSystem;
struct PointerEventInfo;

struct InputModuleBase : UIComponentBase
{
    using EntryList = System::Collections::Generic::List<RaycastEntry>;

    // Reused by every raycast of this module.
    EntryList* raycastCache;
    AxisEventInfo* axisEventCache;
    // The event system of the same game object, looked up when enabled; null
    // without one, and then the module raises NullReferenceException on use.
    EventSystem* ownerEventSystem;
    BaseEventInfo* baseEventCache;

    void Ctor();

    void OnEnable_Impl();
    void OnDisable_Impl();

    ORVIX_ABSTRACT(Process, void())
    // Consumed cleared; the same record every call, so receivers must not keep it.
    ORVIX_VIRTUAL(MakeAxisEventInfo)
    AxisEventInfo* MakeAxisEventInfo_Impl(float x, float y, float deadZone);
    ORVIX_VIRTUAL(MakeBaseEventInfo) BaseEventInfo* MakeBaseEventInfo_Impl();
    ORVIX_VIRTUAL(IsPointerOverEventTarget) bool IsPointerOverEventTarget_Impl(std::int32_t)
    {
        return false;
    }
    ORVIX_VIRTUAL(WantsActivation) bool WantsActivation_Impl() { return get_isActiveAndEnabled(); }
    ORVIX_VIRTUAL(Deactivate) void Deactivate_Impl() {}
    ORVIX_VIRTUAL(Activate) void Activate_Impl() {}
    ORVIX_VIRTUAL(PollModule) void PollModule_Impl() {}
    ORVIX_VIRTUAL(IsSupported) bool IsSupported_Impl() { return true; }

    // The first entry whose target is alive; an all-zero entry (worldNormal
    // included) when none is.
    static RaycastEntry FirstValidEntry(EntryList* entries);
    // Dead zone 0.6. Inside the dead zone None; the larger axis decides, and
    // a tie goes vertical.
    static NavigationDirection NavigationDirectionOf(float x, float y);
    static NavigationDirection NavigationDirectionOf(float x, float y, float deadZone);
    // The nearest game object whose transform both are at or under; null when
    // either is null or they share none.
    static OrvixEngine::GameObject* CommonAncestor(OrvixEngine::GameObject* a,
                                                   OrvixEngine::GameObject* b);
    // Exits from the old target up to the common ancestor (innermost first),
    // then enters from the new target up to it; the record's hover chain
    // follows.
    void UpdateHover(PointerEventInfo* record, OrvixEngine::GameObject* newTarget);

protected:
    // Under engine equality a destroyed object is null too.
    static bool IsNullObject(OrvixEngine::Object* object)
    {
        return OrvixEngine::Object::op_Equality(object, nullptr);
    }
};
} // namespace OrvixEngine::UI
