/*
 * Checks in what order loaded objects are awoken, which group a class falls into, and when loaded
 * objects become findable by instance ID. The fixture builds TestComponent objects with a chosen
 * class ID, tag, parent flag and execution order. Its hooks let the queue learn the last two from
 * the component's own fields. Awaking an object appends a line to the static list s_Calls, and the
 * order tests compare that list with the expected one.
 */
#include "Runtime/Core/SerializedFile/AwakeQueue.h"

#include "Runtime/Core/SerializedFile/LoadedObjectHooks.h"
#include "SerializedFileTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class AwakeQueueTest : public SerializedFileTest
{
protected:
    void SetUp() override
    {
        SerializedFileTest::SetUp();
        // The list is static and outlives a test, so calls left from an earlier test would break
        // the comparisons.
        TestComponent::s_Calls.clear();
        LoadedObjectHooks hooks;
        // Both hooks cast without checking, so while they are installed the objects handed to them
        // must be TestComponents.
        hooks.transformHasParent = [](Object& object)
        { return static_cast<TestComponent&>(object).m_HasParent; };
        hooks.scriptExecutionOrder = [](Object& object)
        { return static_cast<TestComponent&>(object).m_ExecutionOrder; };
        SetLoadedObjectHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks are set for the whole process. Empty ones go back in, so that a later test's
        // objects are not cast to TestComponent.
        SetLoadedObjectHooks(LoadedObjectHooks());
        SerializedFileTest::TearDown();
    }
    TestComponent* Make(int classID, const char* tag, bool hasParent = false, int order = 0)
    {
        TestComponent* object = NewTestObject<TestComponent>();
        object->m_ClassID = classID;
        object->m_Tag = tag;
        object->m_HasParent = hasParent;
        object->m_ExecutionOrder = order;
        return object;
    }
};

TEST_F(AwakeQueueTest, LoadedSceneIsAwokenManagersAssetsComponentsRootsThenScripts)
{
    AwakeQueue queue(kMemTempAlloc);
    // Added in load order, which the queue does not keep across groups.
    queue.Add(*Make(114, "script"));
    queue.Add(*Make(4, "root transform"));
    queue.Add(*Make(4, "child transform", true));
    queue.Add(*Make(28, "texture"));
    queue.Add(*Make(104, "render settings"));
    queue.RegisterObjects();
    queue.AwakeInGroupOrder(3, false);
    // The classes fall into groups 0 (104), 1 (28), 6 (4 with a parent), 7 (4 without) and 10
    // (114), which gives this order. The trailing 3 is the mode passed above, and false leaves out
    // the "check" calls.
    EXPECT_EQ((std::vector<std::string>{"awake render settings 3", "awake texture 3",
                                        "awake child transform 3", "awake root transform 3",
                                        "awake script 3"}),
              TestComponent::s_Calls);
}

TEST_F(AwakeQueueTest, ClassesGoToTheirGroups)
{
    struct Case
    {
        int classID;
        bool hasParent;
        int group;
    };
    // Having a parent moves class 4 from group 7 to group 6, but leaves class 224 in group 3.
    const Case cases[] = {{9, false, 0},   {104, false, 0}, {28, false, 1},  {223, false, 2},
                          {224, false, 3}, {224, true, 3},  {50, false, 4},  {54, false, 4},
                          {53, false, 5},  {1, false, 6},   {33, false, 6},  {4, true, 6},
                          {4, false, 7},   {95, false, 8},  {156, false, 9}, {114, false, 10}};
    for (const Case& c : cases)
    {
        TestComponent* object = Make(c.classID, "x", c.hasParent);
        EXPECT_EQ(c.group, AwakeQueue::GroupOf(*object, c.classID)) << "class " << c.classID;
    }
}

TEST_F(AwakeQueueTest, ScriptsRunByExecutionOrderThenHigherInstanceIDFirst)
{
    AwakeQueue queue(kMemTempAlloc);
    queue.Add(*Make(114, "late", false, 10));
    queue.Add(*Make(114, "early", false, -5));
    queue.Add(*Make(114, "first of equals", false, 0));
    queue.Add(*Make(114, "second of equals", false, 0));
    // With true there are two passes: the check calls of all four scripts come before the first
    // awake. Orders -5, 0, 0, 10 decide the sequence within each pass.
    queue.AwakeInGroupOrder(0, true);
    // Instance IDs fall as objects are made: the one made later has the
    // lower ID and comes after.
    EXPECT_EQ(
        (std::vector<std::string>{"check early", "check first of equals", "check second of equals",
                                  "check late", "awake early 0", "awake first of equals 0",
                                  "awake second of equals 0", "awake late 0"}),
        TestComponent::s_Calls);
}

TEST_F(AwakeQueueTest, SortedByIDAwakesAscendingAndSkipsDestroyedObjects)
{
    AwakeQueue queue(kMemTempAlloc);
    TestComponent* older = Make(28, "older");
    TestComponent* gone = Make(28, "gone");
    TestComponent* newer = Make(28, "newer");
    queue.Add(*older);
    queue.Add(*newer);
    queue.Add(*gone);
    // The object dies while it is still queued. Awaking it afterwards would touch a dead object,
    // so its tag must not show up in the calls.
    DestroyObjectNow(gone);
    queue.AwakeAllSortedByID();
    // Run-time IDs are negative and fall: the newer object sorts first.
    EXPECT_EQ((std::vector<std::string>{"awake newer 3", "awake older 3"}), TestComponent::s_Calls);
    queue.Clear();
    EXPECT_TRUE(queue.GetGroup(1).empty());
}

TEST_F(AwakeQueueTest, RegisterObjectsEntersLoadedObjectsWithTheirClassID)
{
    // Made without NewTestObject and given its ID by hand, as a loader would: the object has an ID
    // but cannot be found by it until RegisterObjects runs.
    TestComponent* loaded = NewObjectOfClass<TestComponent>(kMemBaseObject, kCreateObjectDefault);
    loaded->m_ClassID = 28;
    loaded->SetInstanceIDForLoading(10002);
    AwakeQueue queue(kMemTempAlloc);
    queue.Add(*loaded);
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(10002));
    queue.RegisterObjects();
    EXPECT_EQ(loaded, FindObjectInInstanceIDMap(10002));
    EXPECT_EQ(28, loaded->GetCachedClassID());
    EXPECT_EQ(0, GetScriptExecutionOrder(10002)) << "not a script";
}
} // namespace
