// Shared by the event record, event system and raycaster tests: an input
// module and a raycaster whose answers the test sets, one log of what the
// event system asked the modules, and a world with a sized screen and a
// camera registry so real cameras can be added to the test's objects.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"
#include "Scripts/OrvixEngine.UI/Raycasters/RaycasterBase.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UIEventTests
{
using EntryList = System::Collections::Generic::List<OrvixEngine::UI::RaycastEntry>;

// "<what>:<module id>" for every call the event system makes on a module.
std::vector<std::string>& ModuleLog();

struct TestInputModule : OrvixEngine::UI::InputModuleBase
{
    std::int32_t m_Id;
    bool m_Supported;
    bool m_Wants;
    // The pointer number IsPointerOverEventTarget answers true for.
    std::int32_t m_OverPointer;

    void Ctor();
    void Process_Impl();
    void PollModule_Impl();
    bool WantsActivation_Impl();
    bool IsSupported_Impl();
    void Activate_Impl();
    void Deactivate_Impl();
    bool IsPointerOverEventTarget_Impl(std::int32_t pointerNumber);
};

// Appends copies of m_Hits (raycaster and index filled in) and reports the
// camera and priorities the test set.
struct TestRaycaster : OrvixEngine::UI::RaycasterBase
{
    EntryList* m_Hits;
    OrvixEngine::Camera* m_Camera;
    std::int32_t m_SortOrder;
    std::int32_t m_RenderOrder;

    void Ctor();
    void Raycast_Impl(OrvixEngine::UI::PointerEventInfo* pointer, EntryList* results);
    OrvixEngine::Camera* get_viewCamera_Impl() { return m_Camera; }
    std::int32_t get_sortOrderPriority_Impl() { return m_SortOrder; }
    std::int32_t get_renderOrderPriority_Impl() { return m_RenderOrder; }
};

// Receives Selected and Deselected: logs "selected:<object name>" or
// "deselected:<object name>" to ModuleLog with the record it got, and when
// m_SelectOnSelected is set, selects that object from inside OnSelected.
struct TestSelectable : OrvixEngine::MonoBehaviour
{
    OrvixEngine::GameObject* m_SelectOnSelected;

    void Ctor() {}
    void OnSelected(OrvixEngine::UI::BaseEventInfo* record);
    void OnDeselected(OrvixEngine::UI::BaseEventInfo* record);
};
// The record each logged selection event carried, in ModuleLog order.
std::vector<OrvixEngine::UI::BaseEventInfo*>& SelectionRecords();

// Script-created objects with the UI components on them, and cameras.
class UIEventWorldTest : public ScriptWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    template <class T> T* Add(OrvixEngine::GameObject* owner)
    {
        return ScriptCast<T>(owner->AddComponent(ScriptTypeObjectOf<T>()));
    }
    // A camera of that depth on its own object; tagged as the main camera
    // when asked.
    OrvixEngine::Camera* MakeCamera(const char* name, float depth, bool main = false);
    TestRaycaster* MakeRaycaster(const char* name, OrvixEngine::Camera* camera = nullptr);
    // An entry as a raycaster would make it before appending.
    static OrvixEngine::UI::RaycastEntry Hit(OrvixEngine::GameObject* target, float distance,
                                             std::int32_t sortingLayer = 0,
                                             std::int32_t sortingOrder = 0, std::int32_t depth = 0);

    bool m_OwnsScreen = false;
};
} // namespace UIEventTests
