// OrvixEngine.UI.EventSystem: the script component that turns input into UI
// events. One is current at a time; on each Update it polls the input
// modules on its game object, picks the active one and lets it process. It
// owns the selection (which receives navigation) and orders every
// registered raycaster's hits into one list, front-most first. Screens ask
// get_current and IsPointerOverEventTarget before they take a touch as
// their own. Main thread; the statics are unguarded.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycastEntry.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct GameObject;
}

namespace OrvixEngine::UI
{
struct BaseEventInfo;
struct InputModuleBase;
struct PointerEventInfo;

struct EventSystem : UIComponentBase
{
    using ModuleList = System::Collections::Generic::List<InputModuleBase*>;
    using EntryList = System::Collections::Generic::List<RaycastEntry>;

    // The alive and active input modules on this game object.
    ModuleList* moduleList;
    InputModuleBase* activeModule;
    // Stored; selected by a module that activates while nothing is.
    OrvixEngine::GameObject* firstSelected;
    bool navigationEnabled;
    // Pixels a pressed pointer travels before a drag begins.
    std::int32_t dragThreshold;
    OrvixEngine::GameObject* selectedObject;
    // Set while a selection change runs.
    bool selectionGuard;
    BaseEventInfo* sharedEventInfo;

    static inline ScriptStatic<System::Comparison<RaycastEntry>*, EventSystem> raycastComparison;
    static inline ScriptStatic<EventSystem*, EventSystem> current;
    // The merge buffer of the raycast sort; grows, never shrinks.
    static inline ScriptStatic<ScriptArray<RaycastEntry>*, EventSystem> sortScratch;
    static void StaticCtor();
    void Ctor();

    static EventSystem* get_current();
    static void set_current(EventSystem* value);

    bool get_navigationEnabled() { return navigationEnabled; }
    void set_navigationEnabled(bool value) { navigationEnabled = value; }
    std::int32_t get_dragThreshold() { return dragThreshold; }
    void set_dragThreshold(std::int32_t value) { dragThreshold = value; }
    InputModuleBase* get_activeModule() { return activeModule; }
    OrvixEngine::GameObject* get_firstSelected() { return firstSelected; }
    void set_firstSelected(OrvixEngine::GameObject* value) { firstSelected = value; }
    OrvixEngine::GameObject* get_selectedObject() { return selectedObject; }
    bool get_isSelecting() { return selectionGuard; }
    // Deprecated: always null.
    OrvixEngine::GameObject* get_lastSelectedGameObject() { return nullptr; }

    // Rebuilds moduleList; each module calls it when enabled or disabled.
    void RefreshModules();

    // Refused with an error while another change runs; selecting the
    // selected object sends nothing.
    void SetSelectedObject(OrvixEngine::GameObject* selected, BaseEventInfo* eventInfo);
    void SetSelectedObject(OrvixEngine::GameObject* selected);
    // Made on first use, never reset.
    BaseEventInfo* GetSharedEventInfo();

    // Clears the list, lets every active registered raycaster append its
    // hits, then sorts them front-most first.
    void CollectRaycastEntries(PointerEventInfo* pointer, EntryList* results);
    // Negative when a comes first, positive when b does, 0 when equal.
    static std::int32_t CompareRaycastEntries(RaycastEntry a, RaycastEntry b);

    // False while no module is active.
    bool IsPointerOverEventTarget(std::int32_t pointerNumber);
    // The left mouse button's pointer.
    bool IsPointerOverEventTarget();

    void OnEnable_Impl();
    void OnDisable_Impl();
    // Only the current event system does anything.
    void Update();
    void PollModules();
    void SwitchActiveModule(InputModuleBase* module);

    System::String* ToString_Impl();

private:
    void SortRaycastEntries(EntryList* results);
};
} // namespace OrvixEngine::UI
