// The test input module, the test raycaster and the camera world of the UI
// event tests.
#include "tests/Scripts/OrvixEngine.UI/UIEventTestSupport.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Scripts/OrvixEngine.UI/Events/EventReceivers.h"
#include "tests/Support/SizedScreen.h"

#include <memory>

namespace UIEventTests
{
// One list for the whole process, built on the first call. SetUp empties it, so lines logged by
// one test never reach the next. Selection events of TestSelectable go into the same list, which
// keeps their order relative to the module calls.
std::vector<std::string>& ModuleLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

namespace
{
// A module whose m_Id is 7 logs "poll:7" when polled. Ctor doesn't set m_Id, so a test that has
// several modules gives each its own id to tell their lines apart.
void Note(const char* what, std::int32_t id)
{
    ModuleLog().push_back(std::string(what) + ":" + std::to_string(id));
}
} // namespace

// The defaults describe a module that is supported and wants activation, so a test only changes
// the answer it is about.
void TestInputModule::Ctor()
{
    InputModuleBase::Ctor();
    m_Supported = true;
    m_Wants = true;
    // Until a test changes this, pointer number 1000 is the one reported as over a target.
    m_OverPointer = 1000;
}

void TestInputModule::Process_Impl()
{
    Note("process", m_Id);
}

void TestInputModule::PollModule_Impl()
{
    Note("poll", m_Id);
}

// This query, IsSupported and IsPointerOverEventTarget answer without a log line, so an expected
// log lists only process, poll, activate and deactivate.
bool TestInputModule::WantsActivation_Impl()
{
    return m_Wants;
}

bool TestInputModule::IsSupported_Impl()
{
    return m_Supported;
}

void TestInputModule::Activate_Impl()
{
    Note("activate", m_Id);
}

void TestInputModule::Deactivate_Impl()
{
    Note("deactivate", m_Id);
}

bool TestInputModule::IsPointerOverEventTarget_Impl(std::int32_t pointerNumber)
{
    return pointerNumber == m_OverPointer;
}

// Runs parallel to the selection lines of ModuleLog, not to the whole log. After "process:1" and
// "selected:A", the record of A is entry 0 here while its line is entry 1 there. The list holds
// bare pointers and doesn't own the records.
std::vector<OrvixEngine::UI::BaseEventInfo*>& SelectionRecords()
{
    static std::vector<OrvixEngine::UI::BaseEventInfo*> s_Records;
    return s_Records;
}

// The line and the record are stored before the nested selection starts, so this event stands
// ahead of whatever that selection causes.
void TestSelectable::OnSelected(OrvixEngine::UI::BaseEventInfo* record)
{
    ModuleLog().push_back("selected:" + ScriptStringToUTF8(get_gameObject()->get_name()));
    SelectionRecords().push_back(record);
    // The record is needed only for selecting again. With m_SelectOnSelected null, a null record
    // is logged and stored like any other.
    if (m_SelectOnSelected != nullptr)
        ScriptNullCheck(record)->set_selectedObject(m_SelectOnSelected);
}

void TestSelectable::OnDeselected(OrvixEngine::UI::BaseEventInfo* record)
{
    ModuleLog().push_back("deselected:" + ScriptStringToUTF8(get_gameObject()->get_name()));
    SelectionRecords().push_back(record);
}

// m_Hits starts as an empty list rather than null, so a test can add hits at once and a raycast
// without hits appends nothing.
void TestRaycaster::Ctor()
{
    RaycasterBase::Ctor();
    m_Hits = ScriptNew<EntryList>();
    m_SortOrder = kLowestPriority;
    m_RenderOrder = kLowestPriority;
}

void TestRaycaster::Raycast_Impl(OrvixEngine::UI::PointerEventInfo* /*pointer*/, EntryList* results)
{
    // Each hit is taken by value, so filling in the raycaster and index leaves m_Hits as the test
    // set it, and the same hits can be cast again.
    for (OrvixEngine::UI::RaycastEntry hit : *m_Hits)
    {
        hit.raycaster = this;
        // The index is the count before this hit is added, and it runs on across raycasters: with
        // two entries already in results, the first hit here gets 2 and the next 3.
        hit.index = static_cast<float>(results->get_Count());
        results->Add(hit);
    }
}

void UIEventWorldTest::SetUp()
{
    // A screen manager that already exists is kept, and m_OwnsScreen stays false so that TearDown
    // leaves it alone.
    if (GetScreenManager() == nullptr)
    {
        InitScreenManager(std::make_unique<SizedScreen>(800, 600));
        m_OwnsScreen = true;
    }
    CreateCameraRegistry();
    ModuleLog().clear();
    SelectionRecords().clear();
}

// The world is torn down first and the screen last, so the screen is still there while the test's
// objects go. The current event system is cleared because it is static and would otherwise carry
// over into the next test.
void UIEventWorldTest::TearDown()
{
    ScriptWorldTest::TearDown();
    OrvixEngine::UI::EventSystem::set_current(nullptr);
    if (m_OwnsScreen)
        ReleaseScreenManager();
}

OrvixEngine::Camera* UIEventWorldTest::MakeCamera(const char* name, float depth, bool main)
{
    OrvixEngine::GameObject* owner = Make(name);
    auto* camera = Add<OrvixEngine::Camera>(owner);
    camera->set_depth(depth);
    // The tag is set on the native object, which the script object reaches through m_CachedPtr.
    if (main)
        static_cast<Orvix::GameObject*>(owner->m_CachedPtr)->SetTag(5);
    return camera;
}

TestRaycaster* UIEventWorldTest::MakeRaycaster(const char* name, OrvixEngine::Camera* camera)
{
    auto* raycaster = Add<TestRaycaster>(Make(name));
    raycaster->m_Camera = camera;
    return raycaster;
}

// Raycaster and index stay at their zero values here; TestRaycaster fills them in when it appends
// its copy.
OrvixEngine::UI::RaycastEntry UIEventWorldTest::Hit(OrvixEngine::GameObject* target, float distance,
                                                    std::int32_t sortingLayer,
                                                    std::int32_t sortingOrder, std::int32_t depth)
{
    OrvixEngine::UI::RaycastEntry entry{};
    entry.target = target;
    entry.distance = distance;
    entry.sortingLayer = sortingLayer;
    entry.sortingOrder = sortingOrder;
    entry.depth = depth;
    return entry;
}

namespace
{
// Each name listed as an override has its body in the struct under the same name with _Impl added.
ORVIX_SCRIPT_CLASS_NAMED(UIEventTests::TestInputModule, "BehaviourTests.dll", "BehaviourTests",
                         "UITestInputModule")
{
    builder.Parent<OrvixEngine::UI::InputModuleBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(m_Id, m_Supported, m_Wants, m_OverPointer);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Process, PollModule, WantsActivation, IsSupported, Activate, Deactivate,
                    IsPointerOverEventTarget);
}

ORVIX_SCRIPT_CLASS_NAMED(UIEventTests::TestSelectable, "BehaviourTests.dll", "BehaviourTests",
                         "UITestSelectable")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::ISelectedReceiver>();
    builder.Interface<OrvixEngine::UI::IDeselectedReceiver>();
    ORVIX_FIELDS(m_SelectOnSelected);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnSelected, OnDeselected);
}

// The camera and priority getters are registered as overrides along with Raycast, so code that
// holds only a RaycasterBase gets the values the test set.
ORVIX_SCRIPT_CLASS_NAMED(UIEventTests::TestRaycaster, "BehaviourTests.dll", "BehaviourTests",
                         "UITestRaycaster")
{
    builder.Parent<OrvixEngine::UI::RaycasterBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(m_Hits, m_Camera, m_SortOrder, m_RenderOrder);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Raycast, get_viewCamera, get_sortOrderPriority, get_renderOrderPriority);
}
} // namespace
} // namespace UIEventTests
