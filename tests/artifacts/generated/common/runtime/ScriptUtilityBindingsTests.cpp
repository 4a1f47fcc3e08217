// The gizmo, culling-group and layer-name bodies as the managed classes call
// them: gizmos do nothing, a culling group is freed once (by Dispose or, with
// an error, by its finaliser) and gets the engine's events through the
// managed SendEvents, layer names come from the tag manager.
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/CullingGroup/CullingGroup.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Scripts/OrvixEngine/CullingGroup.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::CullingGroupEvent;
using OrvixEngine::LayerMask;
using ManagedCullingGroup = OrvixEngine::CullingGroup;

// Looked for inside the reported message, so the report may carry more text around it.
const char kNotDisposedText[] = "Culling group was not disposed. You have to call Dispose explicitly from the main "
                                "thread. This will likely result in a crash.";

// Gives the script exception's text, or "" when the call returns normally. Only
// ZolvacExceptionWrapper is caught; any other C++ exception passes through and fails the test.
template <class F> std::string ScriptUtilityRaised(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

// Null gets a text of its own, so an expected "" also proves that a string object was returned.
std::string ScriptUtilityText(System::String* text)
{
    return text == nullptr ? "<null>" : ScriptStringToUTF8(text);
}

// A null entry becomes a null element of the managed array, which lets GetMask be tried with a
// missing name.
ScriptArray<System::String*>* LayerNames(std::initializer_list<const char*> names)
{
    auto* array = ScriptArrayNew<System::String*>(static_cast<std::int32_t>(names.size()));
    std::int32_t i = 0;
    for (const char* name : names)
        array->At(i++) = name != nullptr ? ScriptStringNew(name) : nullptr;
    return array;
}

class ScriptUtilityBindings : public ::testing::Test
{
protected:
    // Inherited by the derived fixtures, so it runs again for each of their suites; registration
    // has to bear being repeated in one process.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};

// The arguments include a negative radius, a NaN, a null icon name and an empty matrix. One lambda
// holds all the calls: the first exception would end it, and its text would appear in the failure.
TEST_F(ScriptUtilityBindings, GizmoCallsAcceptAnyArgumentsAndDoNothing)
{
    // Must exist before the calls, since doing nothing also means reporting nothing.
    ReportCapture reports;
    const OrvixEngine::Vector3 at{1.0f, 2.0f, 3.0f};
    EXPECT_EQ("", ScriptUtilityRaised([&] {
                  OrvixEngine::Gizmos::DrawLine(at, at);
                  OrvixEngine::Gizmos::DrawWireSphere(at, -1.0f);
                  OrvixEngine::Gizmos::DrawSphere(at, std::numeric_limits<float>::quiet_NaN());
                  OrvixEngine::Gizmos::DrawWireCube(at, at);
                  OrvixEngine::Gizmos::DrawCube(at, at);
                  OrvixEngine::Gizmos::DrawIcon(at, nullptr, true);
                  OrvixEngine::Gizmos::DrawIcon(at, ScriptStringNew("icon.png"), false);
                  OrvixEngine::Gizmos::set_color(OrvixEngine::Color{1.0f, 0.0f, 0.0f, 1.0f});
                  OrvixEngine::Gizmos::INTERNAL_set_matrix(OrvixEngine::Matrix4x4{});
              }));
    EXPECT_TRUE(reports.Messages().empty());
}

class CullingGroupBindings : public ScriptUtilityBindings
{
protected:
    // The engine's group list exists for one test at a time, so the sizes checked below start from
    // zero.
    void SetUp() override { CreateCullingGroupList(); }
    void TearDown() override { DestroyCullingGroupList(); }

    // A managed group holding a listed engine group.
    static ManagedCullingGroup* NewListedGroup()
    {
        auto* managed = ScriptAllocate<ManagedCullingGroup>();
        CullingGroup* native = CreateCullingGroup();
        // Puts the group in the list, whose size the tests use to see whether the native object
        // still exists.
        native->Register();
        // Hands the native group to the wrapper: from here Dispose or the finaliser frees it
        // through m_Ptr and sets the field to null.
        managed->m_Ptr = native;
        return managed;
    }
};

TEST_F(CullingGroupBindings, DisposeFreesTheGroupOnceAndClearsTheAddress)
{
    ManagedCullingGroup* group = NewListedGroup();
    // Makes sure the group really was listed; otherwise the 0 expected after Dispose would prove
    // nothing.
    ASSERT_EQ(1u, GetCullingGroupList()->size());
    group->Dispose();
    EXPECT_EQ(nullptr, group->m_Ptr);
    EXPECT_EQ(0u, GetCullingGroupList()->size()) << "the engine group was destroyed";
    // A second Dispose finds m_Ptr null and must neither free again nor raise.
    group->Dispose();
    EXPECT_EQ(nullptr, group->m_Ptr);
}

TEST_F(CullingGroupBindings, TheFinaliserFreesALeftGroupWithAnErrorAndIsQuietOtherwise)
{
    ReportCapture reports;
    ManagedCullingGroup* left = NewListedGroup();
    // Called directly, because when a collector would run the finaliser cannot be planned in a
    // test.
    left->Finalize_Impl();
    EXPECT_EQ(nullptr, left->m_Ptr);
    EXPECT_EQ(0u, GetCullingGroupList()->size());
    // Fatal on failure, since the next line reads element 0.
    ASSERT_EQ(1u, reports.Messages().size());
    EXPECT_NE(std::string::npos, reports.Messages()[0].find(kNotDisposedText));

    ManagedCullingGroup* disposed = NewListedGroup();
    disposed->Dispose();
    disposed->Finalize_Impl();
    // The capture spans both halves, so the count is still the single report from `left`; the
    // disposed group added none.
    EXPECT_EQ(1u, reports.Messages().size());
}

// At namespace scope so that lambdas without captures can fill it. It outlives a test, so each
// test that uses it clears it first.
std::vector<CullingGroupEvent> s_DeliveredEvents;

TEST_F(CullingGroupBindings, SendEventsRereadsTheCallbackBeforeEachEvent)
{
    auto* group = ScriptAllocate<ManagedCullingGroup>();
    // Each entry is index, previous state, new state, so the first event reports index 0 going
    // from 0 to 0x80.
    const CullingGroupEvent events[3] = {{0, 0, 0x80}, {1, 0x80, 0}, {2, 0, 1}};
    s_DeliveredEvents.clear();
    // Removes itself from the group on its first event.
    group->m_OnStateChanged = ScriptLambda<ManagedCullingGroup::StateChanged>([group](CullingGroupEvent event) {
        // Records before unhooking. SendEvents has to cope with the callback being cleared while
        // it is running it.
        s_DeliveredEvents.push_back(event);
        group->m_OnStateChanged = nullptr;
    });
    // Three events go in and one comes out: after the first, the callback is null and the other
    // two are dropped. Had the callback been read once before the loop, all three would arrive.
    // The array is const, so SendEvents may only read through this pointer.
    ManagedCullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(events), 3);
    ASSERT_EQ(1u, s_DeliveredEvents.size());
    EXPECT_EQ(0, s_DeliveredEvents[0].m_Index);
    EXPECT_EQ(0x80, s_DeliveredEvents[0].m_ThisState);

    // Without a callback or events nothing happens; a null group raises.
    ManagedCullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(events), 3);
    // A working callback is installed again, so that the next two calls are stopped by their
    // counts, 0 and -1, and not by a missing callback.
    group->m_OnStateChanged = ScriptLambda<ManagedCullingGroup::StateChanged>(
        [](CullingGroupEvent event) { s_DeliveredEvents.push_back(event); });
    ManagedCullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(events), 0);
    ManagedCullingGroup::SendEvents(group, const_cast<CullingGroupEvent*>(events), -1);
    // Covers the three calls above together: the one event from the start of the test is still the
    // only one.
    EXPECT_EQ(1u, s_DeliveredEvents.size());
    // The null group raises even though there are no events to send. The first 31 characters are
    // the type name, the colon and the space, so any message after them is left open.
    EXPECT_EQ("System.NullReferenceException: ",
              ScriptUtilityRaised([&] { ManagedCullingGroup::SendEvents(nullptr, nullptr, 0); })
                  .substr(0, 31));
}

TEST_F(CullingGroupBindings, TheEngineGroupsEventsReachTheManagedCallback)
{
    auto* managed = ScriptAllocate<ManagedCullingGroup>();
    s_DeliveredEvents.clear();
    managed->m_OnStateChanged = ScriptLambda<ManagedCullingGroup::StateChanged>(
        [](CullingGroupEvent event) { s_DeliveredEvents.push_back(event); });
    CullingGroup* native = CreateCullingGroup();
    // Links the native group to the managed one, the way its events travel; m_Ptr below is the
    // link in the other direction, which Dispose needs.
    native->SetManagedHandles(ScriptingGCHandleNew(reinterpret_cast<ScriptingObjectPtr>(managed)), 0);
    managed->m_Ptr = native;
    const Vector4f spheres[2] = {Vector4f(0, 0, 0, 1), Vector4f(5, 0, 0, 1)};
    // Two spheres give two states, so index 1 below is in range.
    native->SetBoundingSpheres(spheres, 2);
    // Writes the state by hand in place of a culling pass. Sphere 0 keeps its old state and so
    // sends nothing; sphere 1 goes from 0 to this value and yields the one event.
    native->GetStates()[1] = kCullingGroupVisibleBit | 2;
    native->SendEvents();
    ASSERT_EQ(1u, s_DeliveredEvents.size());
    EXPECT_EQ(1, s_DeliveredEvents[0].m_Index);
    EXPECT_EQ(0, s_DeliveredEvents[0].m_PrevState);
    EXPECT_EQ(kCullingGroupVisibleBit | 2, s_DeliveredEvents[0].m_ThisState);
    managed->Dispose();
    EXPECT_EQ(nullptr, managed->m_Ptr);
}

class LayerNameBindings : public ScriptUtilityBindings
{
protected:
    void SetUp() override
    {
        m_Tags = static_cast<TagManager*>(
            Object::CreateByClassID(TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(nullptr, m_Tags);
        // Comes before the stored names are registered, so that they are laid over a freshly reset
        // manager.
        m_Tags->Reset();
        // One slot for each bit of a 32-bit mask. The slots left empty do not wipe built-in names:
        // layers 0 and 4 still read "Default" and "Water" in the tests.
        std::vector<std::string> layers(32);
        layers[8] = "Ground";
        layers[31] = "Last";
        m_Tags->RegisterStoredLayers(layers);
        SetGlobalManager(kManagerTagManager, m_Tags);
    }
    void TearDown() override
    {
        // The global slot is emptied before the object goes, so that it does not point at a
        // destroyed manager.
        SetGlobalManager(kManagerTagManager, nullptr);
        DestroyObjectNow(m_Tags);
    }

    TagManager* m_Tags = nullptr;
};

TEST_F(LayerNameBindings, NamesAndIndicesComeFromTheTagManager)
{
    struct Case
    {
        std::int32_t layer;
        const char* name;
        // Whether the lookup must also report an index out of bounds. Layer 3 is in range but
        // unnamed and gives "" quietly; 32 and -1 give "" with one report.
        bool reported;
    };
    for (const Case& c : {Case{0, "Default", false}, Case{4, "Water", false}, Case{8, "Ground", false},
                          Case{3, "", false}, Case{32, "", true}, Case{-1, "", true}})
    {
        // A new capture for each case, so that reports from earlier cases are not counted again.
        ReportCapture reports;
        EXPECT_EQ(c.name, ScriptUtilityText(LayerMask::LayerToName(c.layer))) << c.layer;
        EXPECT_EQ(c.reported ? 1 : 0, reports.CountContaining("Layer index out of bounds")) << c.layer;
    }
    struct NameCase
    {
        const char* name;
        std::int32_t layer;
    };
    // The empty name (and a null one) is the lowest unnamed user layer, as
    // the tag manager maps stored names.
    for (const NameCase& c : {NameCase{"Ground", 8}, NameCase{"ground", -1}, NameCase{"GROUND", -1},
                              NameCase{"Nowhere", -1}, NameCase{"", 9}})
        EXPECT_EQ(c.layer, LayerMask::NameToLayer(ScriptStringNew(c.name))) << c.name;
    // Null is treated like "". Layer 3 is unnamed too but is no user layer, and 8 is "Ground",
    // which leaves 9. The lookups above also show that case matters: "ground" gives -1.
    EXPECT_EQ(9, LayerMask::NameToLayer(nullptr));
}

TEST_F(LayerNameBindings, GetMaskSetsTheBitsOfNamedLayers)
{
    EXPECT_EQ(1, LayerMask::GetMask(LayerNames({"Default"})));
    EXPECT_EQ(0, LayerMask::GetMask(LayerNames({"Nowhere"})));
    // Water is bit 4 and Default bit 0, so 0x10 | 0x01 = 0x11. The unknown name adds no bit, and
    // the second "Water" changes nothing because bits are combined with or, not added.
    EXPECT_EQ(0x11, LayerMask::GetMask(LayerNames({"Water", "Default", "Nowhere", "Water"})));
    // A null element takes the same path as a null name: layer 9, so 1 << 9 = 0x200.
    EXPECT_EQ(0x200, LayerMask::GetMask(LayerNames({nullptr}))) << "the unnamed layer 9";
    // Layer 31 is the sign bit, so the mask is the smallest 32-bit integer and not a positive
    // number.
    EXPECT_EQ(std::numeric_limits<std::int32_t>::min(), LayerMask::GetMask(LayerNames({"Last"})));
    // An empty array is a valid mask of 0, while the null array below raises. The 29 characters
    // compared there are the type name alone.
    EXPECT_EQ(0, LayerMask::GetMask(LayerNames({})));
    EXPECT_EQ("System.NullReferenceException",
              ScriptUtilityRaised([] { LayerMask::GetMask(nullptr); }).substr(0, 29));
}
} // namespace
