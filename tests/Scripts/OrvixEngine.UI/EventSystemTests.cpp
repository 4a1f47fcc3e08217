// The event system as the engine drives it: which of two event systems is
// current, the per-frame choice of the input module (and the frame in which a
// new module starts processing), the selection guard, the order of raycast
// hits across raycasters, cameras, sorting layers and distances, the raycast
// entry and the raycaster registry.
#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Scripts/OrvixEngine.UI/EventSystem/RaycasterRegistry.h"
#include "Scripts/OrvixEngine.UI/Raycasters/Physics2DRaycaster.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/OrvixEngine.UI/UIEventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::GameObject;
using OrvixEngine::UI::EventSystem;
using OrvixEngine::UI::PointerEventInfo;
using OrvixEngine::UI::RaycastEntry;
using OrvixEngine::UI::RaycasterRegistry;
using UIEventTests::ModuleLog;
using UIEventTests::TestInputModule;
using UIEventTests::TestRaycaster;

using Log = std::vector<std::string>;

// Test modules and selectables write short text entries such as "poll:1" or "selected:a" to one
// shared log, and the tests compare that log exactly. The order of the calls is therefore checked
// as well as their presence. Anything logged outside the step under test makes the comparison
// fail, so entries are taken or cleared between steps.
class EventSystemTest : public UIEventTests::UIEventWorldTest
{
protected:
    // An event system with test modules of ids 1, 2, ... on one object.
    EventSystem* MakeEventSystem(const char* name, std::vector<TestInputModule*>* modules = nullptr,
                                 int moduleCount = 0)
    {
        GameObject* owner = Make(name);
        auto* eventSystem = Add<EventSystem>(owner);
        // Ids follow the order in which the components are added: with a moduleCount of 3 the
        // modules are 1, 2 and 3, and an expected log can be read as component order. With the
        // default of 0 the event system has no module at all.
        for (int i = 0; i < moduleCount; ++i)
        {
            auto* module = Add<TestInputModule>(owner);
            module->m_Id = i + 1;
            if (modules != nullptr)
                modules->push_back(module);
        }
        // Adding components can already cause log entries, so the log is emptied here and a test's
        // first expectation starts with its own first action. Creating a second event system also
        // discards whatever the first one logged.
        ModuleLog().clear();
        return eventSystem;
    }
    static Log TakeLog()
    {
        // The entries are copied before the clear, so each expectation sees just what happened
        // since the previous call.
        Log log = ModuleLog();
        ModuleLog().clear();
        return log;
    }
};

TEST_F(EventSystemTest, TheFirstEnabledIsCurrentAndOnlyItUpdatesUntilItIsDisabled)
{
    std::vector<TestInputModule*> firstModules;
    std::vector<TestInputModule*> secondModules;
    EventSystem* first = MakeEventSystem("first", &firstModules, 1);
    EventSystem* second = MakeEventSystem("second", &secondModules, 1);
    // Both helpers number their modules from 1. Without the new id, a "poll:1" could come from
    // either event system and the log below could not show which of them ran.
    secondModules[0]->m_Id = 2;
    EXPECT_EQ(first, EventSystem::get_current());

    // Two frames are needed to see the whole cycle: the first polls and activates, the second
    // polls and processes.
    RunTestFrame();
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "activate:1", "poll:1", "process:1"}), TakeLog())
        << "the second event system neither polls nor chooses";

    // Turning the event system off also deactivates its active module at once, without waiting for
    // a frame.
    first->set_enabled(false);
    EXPECT_EQ(nullptr, EventSystem::get_current()) << "nothing takes over";
    EXPECT_EQ((Log{"deactivate:1"}), TakeLog());
    // The second event system is still enabled here, yet it logs nothing: being enabled is not
    // enough to update, it must also be current.
    RunTestFrame();
    EXPECT_TRUE(TakeLog().empty());

    // An event system claims the current place at the moment it is enabled. The second one was
    // enabled while the first held that place, so it has to be turned off and on again to claim
    // it.
    second->set_enabled(false);
    second->set_enabled(true);
    EXPECT_EQ(second, EventSystem::get_current()) << "enabled again while none is current";
    // Enabling does not displace a current event system, so the order of enabling decides and not
    // the order of creation.
    first->set_enabled(true);
    EXPECT_EQ(second, EventSystem::get_current());
}

TEST_F(EventSystemTest, AModuleChosenThisFrameProcessesFromTheNextFrame)
{
    std::vector<TestInputModule*> modules;
    EventSystem* eventSystem = MakeEventSystem("events", &modules, 2);
    // An unsupported module is still polled each frame, but the choice passes over it and falls on
    // module 2.
    modules[0]->m_Supported = false;

    RunTestFrame();
    EXPECT_EQ(modules[1], eventSystem->get_activeModule());
    EXPECT_EQ((Log{"poll:1", "poll:2", "activate:2"}), TakeLog());
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "poll:2", "process:2"}), TakeLog());

    // The first module becomes eligible: the switch takes a frame of its own.
    modules[0]->m_Supported = true;
    // In the frame of a switch the old module is deactivated before the new one is activated, and
    // neither of them processes. Input handling therefore pauses for that one frame.
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "poll:2", "deactivate:2", "activate:1"}), TakeLog());
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "poll:2", "process:1"}), TakeLog());
}

TEST_F(EventSystemTest, WithoutAWillingModuleTheFirstSupportedIsActiveAndStaysActive)
{
    std::vector<TestInputModule*> modules;
    EventSystem* eventSystem = MakeEventSystem("events", &modules, 3);
    modules[0]->m_Supported = false;
    // With no module wanting activation, the choice falls back to support alone. Module 1 is
    // unsupported, so module 2 is the first that qualifies, ahead of module 3.
    for (TestInputModule* module : modules)
        module->m_Wants = false;

    RunTestFrame();
    EXPECT_EQ(modules[1], eventSystem->get_activeModule()) << "supported, though unwilling";
    EXPECT_EQ((Log{"poll:1", "poll:2", "poll:3", "activate:2"}), TakeLog()) << "no processing yet";
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "poll:2", "poll:3", "process:2"}), TakeLog());

    // An active module that stops wanting activation keeps processing.
    modules[1]->m_Wants = true;
    // Module 2 is already active, so this frame merely lets the event system see it as willing.
    // Its entries are thrown away below, and the last expectation covers just the frame after the
    // wish is withdrawn.
    RunTestFrame();
    modules[1]->m_Wants = false;
    TakeLog();
    RunTestFrame();
    EXPECT_EQ(modules[1], eventSystem->get_activeModule());
    EXPECT_EQ((Log{"poll:1", "poll:2", "poll:3", "process:2"}), TakeLog());
}

TEST_F(EventSystemTest, RefreshModulesKeepsOnlyEnabledModulesInComponentOrder)
{
    std::vector<TestInputModule*> modules;
    EventSystem* eventSystem = MakeEventSystem("events", &modules, 3);
    // The list is filled without an explicit refresh, since adding the modules is enough. The
    // count is asserted because the indexed reads below depend on it.
    ASSERT_EQ(3, eventSystem->moduleList->get_Count());
    modules[1]->set_enabled(false);
    ASSERT_EQ(2, eventSystem->moduleList->get_Count()) << "a disabled module drops itself";
    EXPECT_EQ(modules[0], eventSystem->moduleList->get_Item(0));
    EXPECT_EQ(modules[2], eventSystem->moduleList->get_Item(1));
    // The ids in the log show that a removal leaves the remaining modules in order: 1 and 3 are
    // polled, with no gap or reordering.
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "poll:3", "activate:1"}), TakeLog());

    // A destroyed module is skipped until the next refresh drops it.
    EXPECT_FALSE(modules[2]->WasDestroyed());
    // The script object can still be asked about its state after this call, which is why
    // modules[2] is used again below. Only the engine side of the component is gone.
    OrvixEngine::Object::DestroyImmediate(modules[2]);
    EXPECT_TRUE(modules[2]->WasDestroyed());
    RunTestFrame();
    EXPECT_EQ((Log{"poll:1", "process:1"}), TakeLog());
    eventSystem->RefreshModules();
    EXPECT_EQ(1, eventSystem->moduleList->get_Count());
    // Deactivating the object empties the list although the module's own enabled flag was not
    // touched. Membership depends on the object being active as well as on the component being
    // enabled.
    eventSystem->get_gameObject()->SetActive(false);
    EXPECT_FALSE(modules[0]->IsActiveComponent()) << "enabled, on an inactive object";
    EXPECT_EQ(0, eventSystem->moduleList->get_Count());
}

TEST_F(EventSystemTest, PointerQueriesGoToTheActiveModule)
{
    std::vector<TestInputModule*> modules;
    EventSystem* eventSystem = MakeEventSystem("events", &modules, 1);
    // Set before any frame has run, so the first query is false for want of an active module and
    // not because the module denies the pointer.
    modules[0]->m_OverPointer = -1;
    EXPECT_FALSE(eventSystem->IsPointerOverEventTarget()) << "no active module yet";
    RunTestFrame();
    // The query without an argument stands for pointer id -1: it is true while the module reports
    // -1, and the query for id 3 is false at the same time.
    EXPECT_TRUE(eventSystem->IsPointerOverEventTarget()) << "the left mouse button's pointer";
    EXPECT_FALSE(eventSystem->IsPointerOverEventTarget(3));
    modules[0]->m_OverPointer = 3;
    EXPECT_TRUE(eventSystem->IsPointerOverEventTarget(3));
}

TEST_F(EventSystemTest, StoredDefaultsTheSharedRecordAndTheText)
{
    EventSystem* eventSystem = MakeEventSystem("events");
    EXPECT_EQ(5, eventSystem->get_dragThreshold());
    EXPECT_TRUE(eventSystem->get_navigationEnabled());
    EXPECT_EQ(nullptr, eventSystem->get_firstSelected());
    EXPECT_EQ(nullptr, eventSystem->get_lastSelectedGameObject());
    OrvixEngine::UI::BaseEventInfo* shared = eventSystem->GetSharedEventInfo();
    EXPECT_EQ(eventSystem, shared->owner);
    // The mark is set on the shared record to show that fetching it again does not clear it. Code
    // that sends events with this record has to reset it first if an earlier receiver may have
    // consumed it.
    shared->Consume();
    EXPECT_EQ(shared, eventSystem->GetSharedEventInfo()) << "made once";
    EXPECT_TRUE(shared->get_consumed()) << "and never reset";

    const std::string text = ScriptStringToUTF8(eventSystem->ToString());
    // Without an active module the text has exactly three line breaks, and the module part is
    // replaced by a fixed phrase.
    EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n')) << text;
    EXPECT_NE(std::string::npos, text.find("No module")) << text;
}

TEST_F(EventSystemTest, SelectingTellsTheOldAndTheNewSelectionWithTheRecord)
{
    EventSystem* eventSystem = MakeEventSystem("events");
    GameObject* a = Make("a");
    GameObject* b = Make("b");
    Add<UIEventTests::TestSelectable>(a);
    Add<UIEventTests::TestSelectable>(b);
    // A reference to the growing list, so later entries appear without fetching it again. The
    // first selection adds entry 0; the change from a to b adds entry 1 for the deselection and
    // entry 2 for the selection.
    auto& records = UIEventTests::SelectionRecords();

    eventSystem->SetSelectedObject(a);
    EXPECT_EQ((Log{"selected:a"}), TakeLog()) << "nothing was selected before";
    EXPECT_EQ(eventSystem->GetSharedEventInfo(), records.at(0)) << "the shared record";

    // A record passed by the caller replaces the shared one for both messages of the change, so
    // the two receivers see the same object.
    auto* record = ScriptNew<OrvixEngine::UI::BaseEventInfo>(eventSystem);
    eventSystem->SetSelectedObject(b, record);
    EXPECT_EQ((Log{"deselected:a", "selected:b"}), TakeLog());
    EXPECT_EQ(record, records.at(1));
    EXPECT_EQ(record, records.at(2));
    EXPECT_EQ(b, eventSystem->get_selectedObject());

    eventSystem->SetSelectedObject(b, record);
    EXPECT_TRUE(TakeLog().empty()) << "the selected object again sends nothing";
    // Selecting null is the way to clear the selection: the old object is told, and there is no
    // new one to tell.
    eventSystem->SetSelectedObject(nullptr);
    EXPECT_EQ((Log{"deselected:b"}), TakeLog());
    EXPECT_EQ(nullptr, eventSystem->get_selectedObject());
}

TEST_F(EventSystemTest, SelectingFromInsideASelectedReceiverIsRefusedWithAnError)
{
    EventSystem* eventSystem = MakeEventSystem("events");
    GameObject* a = Make("a");
    auto* receiver = Add<UIEventTests::TestSelectable>(a);
    // When told of its selection, the receiver tries to select this other object, which makes a
    // nested call while the outer one is still running.
    receiver->m_SelectOnSelected = Make("elsewhere");
    {
        // The capture is limited to this block, so reports are collected just around the call that
        // is expected to raise the error.
        ReportCapture capture;
        eventSystem->SetSelectedObject(a);
        EXPECT_EQ(1, capture.CountContaining("elsewhere")) << "the error names the object";
    }
    EXPECT_EQ((Log{"selected:a"}), TakeLog());
    // This is the check that shows the refusal. The other object has no logging receiver, so the
    // log would look the same even if the nested selection had gone through.
    EXPECT_EQ(a, eventSystem->get_selectedObject());
    EXPECT_FALSE(eventSystem->get_isSelecting()) << "the guard is cleared afterwards";
}

// Comparing hits ------------------------------------------------------------

TEST_F(EventSystemTest, CameraDepthLeadsAcrossRaycastersOnlyWhenBothHaveACamera)
{
    GameObject* target = Make("target");
    TestRaycaster* front = MakeRaycaster("front", MakeCamera("front camera", 1.0f));
    TestRaycaster* back = MakeRaycaster("back", MakeCamera("back camera", 0.0f));
    RaycastEntry far = Hit(target, 9.0f);
    far.raycaster = front;
    // After the target, the arguments are distance, sorting layer, sorting order and depth. This
    // hit has distance 1, layer 3 and order 4 against 9, 0 and 0 for the other, so it would lead
    // if the cameras did not decide first.
    RaycastEntry near = Hit(target, 1.0f, 3, 4);
    near.raycaster = back;
    // A negative result means that the first argument sorts in front. Camera depth 1 against 0
    // puts the distant hit first.
    EXPECT_LT(EventSystem::CompareRaycastEntries(far, near), 0)
        << "the deeper camera wins over distance, sorting layer and order";
    EXPECT_GT(EventSystem::CompareRaycastEntries(near, far), 0);

    // Without one camera, the priorities and then the hits decide.
    front->m_Camera = nullptr;
    EXPECT_GT(EventSystem::CompareRaycastEntries(far, near), 0) << "sorting order 4 leads";
    // Sort priority belongs to the raycaster and is compared before the values of the hits, so 1
    // outweighs the other hit's sorting order of 4.
    front->m_SortOrder = 1;
    EXPECT_LT(EventSystem::CompareRaycastEntries(far, near), 0) << "a higher sort priority";
    front->m_SortOrder = back->m_SortOrder;
    back->m_RenderOrder = 2;
    EXPECT_GT(EventSystem::CompareRaycastEntries(far, near), 0) << "a higher render priority";
}

TEST_F(EventSystemTest, HitsOfOneRaycasterSortByLayerValueOrderDepthDistanceThenIndex)
{
    // The tag manager is global and shared with other tests, so it is remembered here and put back
    // at the end.
    GameManager* savedTags = GetGlobalManagerByIndex(kManagerTagManager);
    auto* tags = Keep(static_cast<TagManager*>(Object::CreateByClassID(
        TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault)));
    tags->Reset();
    // Id 3 is drawn in front of id 9, though its id is smaller, and id 2
    // behind the default layer.
    tags->SetSortingLayers({{"Behind", 2}, {"Default", 0}, {"Middle", 9}, {"Front", 3}});
    SetGlobalManager(kManagerTagManager, tags);

    TestRaycaster* raycaster = MakeRaycaster("raycaster");
    GameObject* target = Make("target");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        RaycastEntry first;
        RaycastEntry second;
    };
    // In the first four rows the expected winner is the more distant hit, 5 against 1, so distance
    // alone would give the opposite answer. In the first row the ids 3 and 9 would also mislead:
    // Front stands two places above Default and Middle one, so the layer value decides and not the
    // id.
    const Case cases[] = {
        {"layer value 2 before 1", Hit(target, 5, 3), Hit(target, 1, 9)},
        {"default layer before a layer behind it", Hit(target, 5, 0), Hit(target, 1, 2)},
        {"greater sorting order", Hit(target, 5, 0, 2), Hit(target, 1, 0, 1)},
        {"greater depth", Hit(target, 5, 0, 0, 3), Hit(target, 1, 0, 0, 2)},
        {"nearer", Hit(target, 1), Hit(target, 2)},
        {"not-a-number distance first", Hit(target, nan), Hit(target, 0.5f)},
    };
    // Each case is copied because the table is const. Giving both hits the same raycaster rules
    // out cameras and priorities, which leaves the values of the hits to decide.
    for (Case c : cases)
    {
        c.first.raycaster = raycaster;
        c.second.raycaster = raycaster;
        EXPECT_LT(EventSystem::CompareRaycastEntries(c.first, c.second), 0) << c.what;
        // The swapped call must give the opposite sign, or a sort could not rely on the
        // comparison. This matters most for the not-a-number row, where both < and > are false and
        // an ordinary comparison would find the two distances equal.
        EXPECT_GT(EventSystem::CompareRaycastEntries(c.second, c.first), 0) << c.what;
    }
    // Two hits that agree in everything fall back to their index, 0 before 1. Only an entry
    // compared with its equal gives zero, so hits with different indices have a definite order.
    RaycastEntry a = Hit(target, 1);
    RaycastEntry b = a;
    a.raycaster = b.raycaster = raycaster;
    b.index = 1;
    EXPECT_LT(EventSystem::CompareRaycastEntries(a, b), 0) << "the earlier index";
    EXPECT_EQ(0, EventSystem::CompareRaycastEntries(a, a));
    // The EXPECT checks above do not leave the test, so this line is reached even when they fail.
    // An ASSERT added between the swap and this line could skip it and leave the test's layers in
    // place for later tests.
    SetGlobalManager(kManagerTagManager, savedTags);
}

TEST_F(EventSystemTest, CollectAsksEveryActiveRaycasterAndSortsFrontMostFirst)
{
    EventSystem* eventSystem = MakeEventSystem("events");
    TestRaycaster* near = MakeRaycaster("near");
    TestRaycaster* far = MakeRaycaster("far");
    TestRaycaster* off = MakeRaycaster("off");
    GameObject* target = Make("target");
    // These hits are added farthest first, so the result cannot come out right merely by keeping
    // the order in which they were collected.
    far->m_Hits->Add(Hit(target, 8.0f));
    far->m_Hits->Add(Hit(target, 6.0f));
    near->m_Hits->Add(Hit(target, 2.0f));
    off->m_Hits->Add(Hit(target, 0.0f));
    off->set_enabled(false);

    auto* results = ScriptNew<UIEventTests::EntryList>();
    // A leftover from an earlier use of the list. At distance -1 it would show up in the results
    // if collecting appended to the list without emptying it.
    results->Add(Hit(target, -1.0f));
    eventSystem->CollectRaycastEntries(ScriptNew<PointerEventInfo>(eventSystem), results);
    ASSERT_EQ(3, results->get_Count()) << "cleared first; the disabled raycaster is not asked";
    EXPECT_EQ(2.0f, results->get_Item(0).distance);
    EXPECT_EQ(6.0f, results->get_Item(1).distance);
    EXPECT_EQ(8.0f, results->get_Item(2).distance);
    // The prepared hits carry no raycaster, so this also shows that the field is filled in while
    // collecting.
    EXPECT_EQ(near, results->get_Item(0).raycaster);
}

TEST_F(EventSystemTest, SortingHitsWhoseRaycasterKeysContradictKeepsEveryHit)
{
    // Depth puts a before c, sort priority c before b and b before a: no
    // order satisfies all three, and the sort must still keep each hit once.
    EventSystem* eventSystem = MakeEventSystem("events");
    // Just a and c have cameras, so depth decides between those two and sort priority decides
    // every pair that includes b. That gives a before c, c before b and b before a. An algorithm
    // that requires a consistent order, as std::sort does, has undefined behaviour on such a
    // comparison.
    TestRaycaster* a = MakeRaycaster("a", MakeCamera("camera a", 1.0f));
    TestRaycaster* b = MakeRaycaster("b");
    TestRaycaster* c = MakeRaycaster("c", MakeCamera("camera c", 0.0f));
    a->m_SortOrder = 0;
    b->m_SortOrder = 5;
    c->m_SortOrder = 10;
    GameObject* target = Make("target");
    // The raycasters get 14, 13 and 13 hits. Distances take just 13 different values, for example
    // 7 for i = 1 and 1 for i = 2, so there are many ties besides the contradiction.
    for (int i = 0; i < 40; ++i)
    {
        TestRaycaster* owner = i % 3 == 0 ? a : (i % 3 == 1 ? b : c);
        owner->m_Hits->Add(Hit(target, static_cast<float>((i * 7) % 13)));
    }
    auto* results = ScriptNew<UIEventTests::EntryList>();
    eventSystem->CollectRaycastEntries(ScriptNew<PointerEventInfo>(eventSystem), results);
    ASSERT_EQ(40, results->get_Count());
    // Each collected hit has its own index, running from 0 to 39 across all three raycasters,
    // which makes the index usable as an identity. Whole numbers this small are exact in a float,
    // so comparing them for equality is sound.
    std::vector<float> indices;
    for (const RaycastEntry& entry : *results)
        indices.push_back(entry.index);
    // Once sorted, a lost or doubled hit shows as a mismatch: 0, 1, 1, 3 fails at position 2. The
    // final order of the hits is left unchecked, since no order would be right.
    std::sort(indices.begin(), indices.end());
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(static_cast<float>(i), indices[i]) << "every hit exactly once";
}

// Entries and the registry ----------------------------------------------------

TEST_F(EventSystemTest, AClearedEntryPointsUpAndIsNotValid)
{
    TestRaycaster* raycaster = MakeRaycaster("raycaster", MakeCamera("camera", 0.0f));
    RaycastEntry entry = Hit(Make("target"), 3.0f, 1, 2, 3);
    // A target alone does not make an entry valid, and the text of an invalid entry is empty even
    // though its other values are set.
    EXPECT_FALSE(entry.IsValid()) << "no raycaster";
    EXPECT_TRUE(System::String::Equals(ORVIX_STR(""), entry.ToString_Impl()));
    entry.raycaster = raycaster;
    ASSERT_TRUE(entry.IsValid());
    // Thirteen labelled values in order; the raycaster's value is its own
    // text, which spans lines.
    const std::string text = ScriptStringToUTF8(entry.ToString_Impl());
    // Each search starts just past the previous match, so a label that appears too early in the
    // text is not found and the test fails. This checks the order as well as the presence of the
    // labels.
    std::size_t at = 0;
    for (const char* label :
         {"Target: target", "\nRaycaster: ", "\nCamera: ", "\nDistance: 3", "\nIndex: 0",
          "\nDepth: 3", "\nWorld normal: ", "\nWorld position: ", "\nScreen position: ",
          "\nSort order priority: ", "\nRender order priority: ", "\nSorting layer: 1",
          "\nSorting order: 2"})
    {
        const std::size_t found = text.find(label, at);
        ASSERT_NE(std::string::npos, found) << label << " after " << at << " in " << text;
        at = found + 1;
    }

    // Clearing resets the values in place. The normal becomes (0, 1, 0) and not a zero vector, so
    // code must not take a zero normal as the sign of an empty entry.
    entry.Clear();
    EXPECT_FALSE(entry.IsValid());
    EXPECT_EQ(nullptr, entry.target);
    EXPECT_EQ(0.0f, entry.distance);
    EXPECT_EQ(0, entry.sortingOrder);
    EXPECT_EQ(0.0f, entry.worldNormal.x);
    EXPECT_EQ(1.0f, entry.worldNormal.y);
    EXPECT_EQ(0.0f, entry.worldNormal.z);
}

TEST_F(EventSystemTest, TheRegistryListsEachEnabledRaycasterOnceInEnableOrder)
{
    TestRaycaster* first = MakeRaycaster("first");
    TestRaycaster* second = MakeRaycaster("second");
    // The pointer is fetched once and stays good, because the registry hands out its live list and
    // not a copy. The counts below change through it as raycasters come and go, and a caller that
    // edits the list would edit the registry.
    RaycasterRegistry::RaycasterList* all = RaycasterRegistry::GetAll();
    EXPECT_EQ(all, RaycasterRegistry::GetAll()) << "the list itself";
    ASSERT_EQ(2, all->get_Count());
    RaycasterRegistry::Add(first);
    EXPECT_EQ(2, all->get_Count()) << "enabled twice, listed once";

    // Disabling takes the raycaster out at once and moves the later ones up, so second goes from
    // index 1 to index 0. Code that walks the list by index must allow for that.
    first->set_enabled(false);
    ASSERT_EQ(1, all->get_Count());
    EXPECT_EQ(second, all->get_Item(0));
    RaycasterRegistry::Remove(first);
    EXPECT_EQ(1, all->get_Count()) << "removing an unlisted raycaster does nothing";
    first->set_enabled(true);
    EXPECT_EQ(first, all->get_Item(1)) << "appended when enabled again";
}
// What tools and stored data see -----------------------------------------

template <class A> A* OnlyAttribute(ScriptArray<System::Object*>* attributes)
{
    A* found = nullptr;
    // A null array counts as having no attributes, and the result is then null. If several
    // attributes of the wanted type were present, the last one would be returned.
    for (std::int32_t i = 0; attributes != nullptr && i < attributes->Length(); ++i)
    {
        if (auto* attribute = ScriptAs<A>(attributes->At(i)))
            found = attribute;
    }
    return found;
}

TEST(UIEventAttributes, MenuPathsFormerNamesAndDeprecationTexts)
{
    using OrvixEngine::UI::Physics2DRaycaster;
    using OrvixEngine::UI::PhysicsRaycaster;
    const struct
    {
        System::Type* type;
        const char* path;
    } menus[] = {{ScriptTypeObjectOf<EventSystem>(), "Event/Event System"},
                 {ScriptTypeObjectOf<PhysicsRaycaster>(), "Event/Physics Raycaster"},
                 {ScriptTypeObjectOf<Physics2DRaycaster>(), "Event/Physics 2D Raycaster"}};
    for (const auto& menu : menus)
    {
        // The argument false limits the search to attributes declared on the class itself, so a
        // menu path inherited from a base class would not satisfy the check.
        auto* attribute = OnlyAttribute<OrvixEngine::ComponentMenuAttribute>(
            menu.type->GetCustomAttributes(false));
        // The attribute is read on the next line, so a missing one has to end the test here. The
        // path in the message tells which row failed.
        ASSERT_NE(nullptr, attribute) << menu.path;
        EXPECT_EQ(menu.path, ScriptStringToUTF8(attribute->m_MenuPath));
    }

    // Reflection looks for public members by default. A non-public instance field is found only
    // when both of these flags are given.
    const auto stored =
        System::Reflection::BindingFlags::Instance | System::Reflection::BindingFlags::NonPublic;
    auto* firstSelected =
        ScriptTypeObjectOf<EventSystem>()->GetField(Str("m_FirstSelected"), stored);
    ASSERT_NE(nullptr, firstSelected);
    auto* former = OnlyAttribute<OrvixEngine::FormerlySerializedAsAttribute>(
        firstSelected->GetCustomAttributes(false));
    ASSERT_NE(nullptr, former);
    EXPECT_EQ("m_Selected", ScriptStringToUTF8(former->m_OldName));

    const struct
    {
        System::Type* type;
        const char* member;
        const char* text;
    } deprecated[] = {
        {ScriptTypeObjectOf<EventSystem>(), "get_lastSelectedGameObject",
         "lastSelectedGameObject is no longer supported"},
        {ScriptTypeObjectOf<PhysicsRaycaster>(), "get_priority",
         "Please use sortOrderPriority and renderOrderPriority"},
        {ScriptTypeObjectOf<PointerEventInfo>(), "get_worldPosition",
         "Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition"},
        {ScriptTypeObjectOf<PointerEventInfo>(), "get_worldNormal",
         "Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal"},
    };
    for (const auto& row : deprecated)
    {
        // The attribute is looked up on the getter method, hence the get_ prefix in the table. A
        // mark placed on the property alone would not be found this way.
        System::Reflection::MethodInfo* method = row.type->GetMethod(Str(row.member));
        ASSERT_NE(nullptr, method) << row.member;
        auto* obsolete =
            OnlyAttribute<System::ObsoleteAttribute>(method->GetCustomAttributes(true));
        ASSERT_NE(nullptr, obsolete) << row.member;
        EXPECT_EQ(row.text, ScriptStringToUTF8(obsolete->get_Message())) << row.member;
    }
}
} // namespace
