// OrvixEngine.UI.EventSystem: the per-frame choice of the input module, the
// selection and the raycast order.
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"

#include "Platform/ScriptRuntime/BaseLibrary/Equality.h"
#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/BaseEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycasterRegistry.h"
#include "Scripts/OrvixEngine.UI/Events/EventRouting.h"
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Sprite.h"

#include <algorithm>
#include <cmath>

namespace OrvixEngine::UI
{
namespace
{
using OrvixEngine::Object;

// Drives UI input once a frame: Update polls the modules, picks one and lets the active one
// process, while hits from the registered raycasters are gathered and sorted on request. The
// static current gates the frame's work, since an instance that isn't current returns from Update
// at once. A switch deactivates the old module before it activates the new one. Selection changes
// go through SetSelectedObject, which refuses nested calls. The sort shares one static comparison
// and one static buffer between all event systems, so it must not run inside itself.
std::int32_t CompareInts(std::int32_t a, std::int32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Clears the guard also when a send raises past the routing.
struct SelectionGuardScope
{
    bool& guard;
    ~SelectionGuardScope() { guard = false; }
};
} // namespace

void EventSystem::StaticCtor()
{
    raycastComparison = ScriptLambda<System::Comparison<RaycastEntry>>(
        [](RaycastEntry a, RaycastEntry b) { return CompareRaycastEntries(a, b); });
}

void EventSystem::Ctor()
{
    UIComponentBase::Ctor();
    moduleList = ScriptNew<ModuleList>();
    navigationEnabled = true;
    dragThreshold = 5;
}

EventSystem* EventSystem::get_current()
{
    return current;
}

void EventSystem::set_current(EventSystem* value)
{
    current = value;
}

void EventSystem::RefreshModules()
{
    GetComponents<InputModuleBase>(moduleList);
    // Runs from the end because RemoveAt shifts later items down. Dropping index 1 of 3 moves item
    // 2 to index 1, and item 2 has already been checked; a forward loop would skip it.
    for (std::int32_t i = moduleList->get_Count() - 1; i >= 0; --i)
    {
        InputModuleBase* module = moduleList->get_Item(i);
        if (!Object::op_Implicit(module) || !module->IsActiveComponent())
            moduleList->RemoveAt(i);
    }
}

void EventSystem::SetSelectedObject(OrvixEngine::GameObject* selected, BaseEventInfo* eventInfo)
{
    // A Deselected or Selected receiver that selects again lands here. The return has to come
    // before the scope below is built, or its destructor would clear the guard that belongs to the
    // outer call.
    if (selectionGuard)
    {
        OrvixEngine::Debug::LogError(System::String::Concat(
            "Cannot select ", selected, " while another selection change is running"));
        return;
    }
    selectionGuard = true;
    SelectionGuardScope scope{selectionGuard};
    if (Object::op_Equality(selected, selectedObject))
        return;
    // The field changes between the two sends, so receivers of Deselected still read the old
    // object from get_selectedObject and receivers of Selected read the new one.
    EventRouting::Send(selectedObject, eventInfo, EventRouting::get_deselectedInvoker());
    selectedObject = selected;
    EventRouting::Send(selectedObject, eventInfo, EventRouting::get_selectedInvoker());
}

void EventSystem::SetSelectedObject(OrvixEngine::GameObject* selected)
{
    SetSelectedObject(selected, GetSharedEventInfo());
}

BaseEventInfo* EventSystem::GetSharedEventInfo()
{
    if (sharedEventInfo == nullptr)
        sharedEventInfo = ScriptNew<BaseEventInfo>(this);
    return sharedEventInfo;
}

void EventSystem::CollectRaycastEntries(PointerEventInfo* pointer, EntryList* results)
{
    ScriptNullCheck(results)->Clear();
    RaycasterRegistry::RaycasterList* raycasters = RaycasterRegistry::GetAll();
    for (std::int32_t i = 0; i < raycasters->get_Count(); ++i)
    {
        RaycasterBase* raycaster = raycasters->get_Item(i);
        if (Object::op_Equality(raycaster, nullptr) || !raycaster->IsActiveComponent())
            continue;
        raycaster->Raycast(pointer, results);
    }
    SortRaycastEntries(results);
}

// A merge sort: the comparison is not a strict weak order over hits of
// several raycasters (the camera key applies only when both have a camera),
// and a merge stays within the list whatever the comparison answers. The
// buffer is a managed array, so the entries' references stay seen by the
// collector while they are out of the list.
void EventSystem::SortRaycastEntries(EntryList* results)
{
    const std::int32_t count = results->get_Count();
    if (count < 2)
        return;
    ScriptArray<RaycastEntry>* scratch = sortScratch;
    // A buffer that is too small is at least doubled, so rising counts rarely allocate: the first
    // holds 64 entries or more, and a 65th entry then makes it max(65, 128) = 128.
    if (scratch == nullptr || scratch->Length() < count)
    {
        scratch = ScriptArrayNew<RaycastEntry>(
            std::max(count, scratch != nullptr ? scratch->Length() * 2 : 64));
        sortScratch = scratch;
    }
    System::Comparison<RaycastEntry>* comparison = raycastComparison;
    // Both pointers are taken once for the whole sort, so the comparison must not add to or remove
    // from the list while it runs.
    RaycastEntry* items = results->m_Items->Data();
    RaycastEntry* buffer = scratch->Data();
    // Merges runs of width 1, 2, 4 and so on until one run covers the list. With 5 entries, width
    // 2 leaves entry 4 alone at the end: middle and high are both cut to 5, so the right run is
    // empty and the entry is just copied. Width 4 then merges entries 0 to 3 with entry 4.
    for (std::int32_t width = 1; width < count; width *= 2)
    {
        for (std::int32_t low = 0; low < count; low += 2 * width)
        {
            const std::int32_t middle = std::min(low + width, count);
            const std::int32_t high = std::min(low + 2 * width, count);
            std::int32_t left = low;
            std::int32_t right = middle;
            std::int32_t out = low;
            while (left < middle && right < high)
            {
                // Ties keep the earlier entry first.
                if (comparison->Invoke(items[right], items[left]) < 0)
                    buffer[out++] = items[right++];
                else
                    buffer[out++] = items[left++];
            }
            while (left < middle)
                buffer[out++] = items[left++];
            while (right < high)
                buffer[out++] = items[right++];
        }
        // A pass fills every buffer slot from 0 to count - 1, lone runs included, so the whole
        // range can be copied back for the next pass.
        std::copy(buffer, buffer + count, items);
    }
    // The items were moved without the list's own methods, so the version is raised by hand for
    // running enumerators to notice the change.
    ++results->m_Version;
}

// Tries one key after another and stops at the first that differs. The raycaster keys can form a
// circle. Take A with camera depth 1 and sort order 0, B with no camera and order 1, and C with
// depth 0 and order 2: A comes before C by depth, but C before B and B before A by order.
std::int32_t EventSystem::CompareRaycastEntries(RaycastEntry a, RaycastEntry b)
{
    // Hits of one raycaster skip the camera and priority keys and go straight to the layer. When
    // only one of the two hits has a raycaster, the null check raises.
    if (Object::op_Inequality(a.raycaster, b.raycaster))
    {
        RaycasterBase* first = ScriptNullCheck(a.raycaster);
        RaycasterBase* second = ScriptNullCheck(b.raycaster);
        OrvixEngine::Camera* firstCamera = first->get_viewCamera();
        OrvixEngine::Camera* secondCamera = second->get_viewCamera();
        if (Object::op_Inequality(firstCamera, nullptr) &&
            Object::op_Inequality(secondCamera, nullptr))
        {
            const float firstDepth = firstCamera->get_depth();
            const float secondDepth = secondCamera->get_depth();
            // The greater camera depth goes first: depths 0 and 1 give 1, which puts b in front.
            if (firstDepth != secondDepth)
                return firstDepth < secondDepth ? 1 : -1;
        }
        const std::int32_t firstSortOrder = first->get_sortOrderPriority();
        const std::int32_t secondSortOrder = second->get_sortOrderPriority();
        // The arguments are swapped so that the higher order goes first: orders 0 and 5 become
        // CompareInts(5, 0) = 1, so b leads. Comparing instead of subtracting can't overflow.
        if (firstSortOrder != secondSortOrder)
            return CompareInts(secondSortOrder, firstSortOrder);
        const std::int32_t firstRenderOrder = first->get_renderOrderPriority();
        const std::int32_t secondRenderOrder = second->get_renderOrderPriority();
        if (firstRenderOrder != secondRenderOrder)
            return CompareInts(secondRenderOrder, firstRenderOrder);
    }
    if (a.sortingLayer != b.sortingLayer)
    {
        // Layer ids say nothing about the drawing order; their values do.
        const std::int32_t firstLayer =
            OrvixEngine::SortingLayer::GetLayerValueFromID(a.sortingLayer);
        const std::int32_t secondLayer =
            OrvixEngine::SortingLayer::GetLayerValueFromID(b.sortingLayer);
        if (firstLayer != secondLayer)
            return CompareInts(secondLayer, firstLayer);
    }
    if (a.sortingOrder != b.sortingOrder)
        return CompareInts(b.sortingOrder, a.sortingOrder);
    if (a.depth != b.depth)
        return CompareInts(b.depth, a.depth);
    // From here the arguments keep their order, so the smaller distance, then the smaller index,
    // goes first.
    if (a.distance != b.distance)
        return ScriptEquality<float>::Compare(a.distance, b.distance);
    return ScriptEquality<float>::Compare(a.index, b.index);
}

bool EventSystem::IsPointerOverEventTarget(std::int32_t pointerNumber)
{
    if (Object::op_Equality(activeModule, nullptr))
        return false;
    return activeModule->IsPointerOverEventTarget(pointerNumber);
}

bool EventSystem::IsPointerOverEventTarget()
{
    return IsPointerOverEventTarget(-1);
}

// The first system enabled keeps the role. With A enabled before B, A is current and B's Update
// returns at once.
void EventSystem::OnEnable_Impl()
{
    UIComponentBase::OnEnable_Impl();
    if (Object::op_Equality(current, nullptr))
        current = this;
}

void EventSystem::OnDisable_Impl()
{
    // Deactivate runs while activeModule still names the module. Clearing the field afterwards
    // matters on the next enable, because Update doesn't call Activate for a module it finds
    // already active.
    if (Object::op_Inequality(activeModule, nullptr))
        activeModule->Deactivate();
    activeModule = nullptr;
    if (Object::op_Equality(current, this))
        current = nullptr;
    UIComponentBase::OnDisable_Impl();
}

void EventSystem::PollModules()
{
    // The count is read again on each turn, since a module that is enabled or disabled while
    // polled calls RefreshModules and changes this list.
    for (std::int32_t i = 0; i < moduleList->get_Count(); ++i)
    {
        InputModuleBase* module = moduleList->get_Item(i);
        if (Object::op_Inequality(module, nullptr))
            module->PollModule();
    }
}

void EventSystem::Update()
{
    if (Object::op_Inequality(current, this))
        return;
    PollModules();

    // Only the first supported module that wants activation is considered,
    // even when it already is active.
    bool changedModule = false;
    // With A active and B later in the list, both supported and wanting activation, the loop stops
    // at A and B is not asked. If none wants it, the active module stays.
    for (std::int32_t i = 0; i < moduleList->get_Count(); ++i)
    {
        InputModuleBase* module = moduleList->get_Item(i);
        if (Object::op_Equality(module, nullptr) || !module->IsSupported() ||
            !module->WantsActivation())
            continue;
        if (Object::op_Inequality(activeModule, module))
        {
            SwitchActiveModule(module);
            changedModule = true;
        }
        break;
    }

    // Falls back to the first supported module even if it doesn't want activation. The frame ends
    // without Process, whether or not one was found.
    if (Object::op_Equality(activeModule, nullptr))
    {
        for (std::int32_t i = 0; i < moduleList->get_Count(); ++i)
        {
            InputModuleBase* module = moduleList->get_Item(i);
            if (Object::op_Inequality(module, nullptr) && module->IsSupported())
            {
                SwitchActiveModule(module);
                break;
            }
        }
        return;
    }

    // A module made active this frame processes from the next one on.
    if (!changedModule)
        activeModule->Process();
}

// The field is written last, so get_activeModule still answers with the outgoing module during
// Deactivate and Activate. A null module deactivates the current one and leaves none.
void EventSystem::SwitchActiveModule(InputModuleBase* module)
{
    if (Object::op_Equality(module, activeModule))
        return;
    if (Object::op_Inequality(activeModule, nullptr))
        activeModule->Deactivate();
    if (Object::op_Inequality(module, nullptr))
        module->Activate();
    activeModule = module;
}

System::String* EventSystem::ToString_Impl()
{
    System::Object* moduleText = Object::op_Inequality(activeModule, nullptr)
                                     ? static_cast<System::Object*>(activeModule->ToString())
                                     : static_cast<System::Object*>(ORVIX_STR("No module"));
    return System::String::Concat("Selected: ", selectedObject, "\n\n\n", moduleText);
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::EventSystem;

System::Object* EventSystemMenuPath()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Event/Event System"));
}

System::Object* FirstSelectedFormerName()
{
    return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR("m_Selected"));
}

System::Object* LastSelectedDeprecation()
{
    return ScriptNew<System::ObsoleteAttribute>(
        ORVIX_STR("lastSelectedGameObject is no longer supported"));
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::EventSystem, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Parent<OrvixEngine::UI::UIComponentBase>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&EventSystemMenuPath);
    ORVIX_STATIC_CONSTRUCTOR();
    builder.StaticField("raycastComparison", &EventSystem::raycastComparison);
    builder.StaticField("current", &EventSystem::current);
    builder.StaticField("sortScratch", &EventSystem::sortScratch);
    ORVIX_PRIVATE_FIELDS(moduleList, activeModule);
    // The m_ strings differ from the member names, and saved data is tied to them. The former-name
    // attribute lets a value saved as m_Selected load into this field; renaming a string again
    // needs another such attribute.
    builder.Field("m_FirstSelected", &EventSystem::firstSelected, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>()
        .Attribute<OrvixEngine::FormerlySerializedAsAttribute>(&FirstSelectedFormerName);
    builder.Field("m_NavigationEnabled", &EventSystem::navigationEnabled, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    builder.Field("m_DragThreshold", &EventSystem::dragThreshold, kScriptFieldPrivate)
        .Attribute<OrvixEngine::SerializeField>();
    ORVIX_PRIVATE_FIELDS(selectedObject, selectionGuard, sharedEventInfo);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_current, set_current, get_navigationEnabled, set_navigationEnabled,
                  get_dragThreshold, set_dragThreshold, get_activeModule, get_firstSelected,
                  set_firstSelected, get_selectedObject, get_isSelecting);
    builder.Method<&EventSystem::get_lastSelectedGameObject>("get_lastSelectedGameObject")
        .Attribute<System::ObsoleteAttribute>(&LastSelectedDeprecation);
    ORVIX_METHODS(RefreshModules);
    // The casts pick one overload each, because a bare &EventSystem::SetSelectedObject names two
    // methods and could not be a template argument here. Scripts see both under one name.
    builder.Method<static_cast<void (EventSystem::*)(OrvixEngine::GameObject*,
                                                     OrvixEngine::UI::BaseEventInfo*)>(
        &EventSystem::SetSelectedObject)>("SetSelectedObject");
    builder.Method<static_cast<void (EventSystem::*)(OrvixEngine::GameObject*)>(
        &EventSystem::SetSelectedObject)>("SetSelectedObject");
    ORVIX_METHODS(GetSharedEventInfo, CollectRaycastEntries, CompareRaycastEntries);
    builder.Method<static_cast<bool (EventSystem::*)(std::int32_t)>(
        &EventSystem::IsPointerOverEventTarget)>("IsPointerOverEventTarget");
    builder.Method<static_cast<bool (EventSystem::*)()>(&EventSystem::IsPointerOverEventTarget)>(
        "IsPointerOverEventTarget");
    ORVIX_OVERRIDES(OnEnable, OnDisable);
    builder.Method<&EventSystem::Update>("Update", kScriptMethodFamily);
    ORVIX_METHODS(PollModules, SwitchActiveModule);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
