/*
 * Checks the order in which behaviours are called and that the managers survive changes made
 * during a pass. Scripts register when their GameObject becomes active and they are enabled; one
 * Update call on a manager then runs them bucket by bucket, lowest execution order first. The
 * tests read the result from the shared event log, reduced to the update calls of a single pass.
 */
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"

#include "SceneTestSupport.h"

#include <vector>

namespace
{
class BehaviourManagerTest : public SceneTest
{
protected:
    // The GameObject stays inactive until the order is set, because activation registers the
    // script under the order it has then.
    TestScript& MakeScript(const char* name, int order)
    {
        GameObject& gameObject = MakeGameObject(name, nullptr, false);
        TestScript& script = AddComponent<TestScript>(gameObject);
        script.executionOrder = order;
        gameObject.SetActive(true);
        return script;
    }
    // The update calls of one pass (other events left out).
    std::vector<std::string> Pass(BaseBehaviourManager* manager)
    {
        // Clearing first limits the result to this pass. The rfind calls with position 0 test for
        // a prefix.
        Events().clear();
        manager->Update();
        std::vector<std::string> calls;
        for (const std::string& event : Events())
        {
            if (event.rfind("update:", 0) == 0 || event.rfind("fixed:", 0) == 0 ||
                event.rfind("late:", 0) == 0)
                calls.push_back(event);
        }
        return calls;
    }
};

typedef std::vector<std::string> Strings;
} // namespace

TEST_F(BehaviourManagerTest, BucketsRunInExecutionOrderAndNewcomersWaitForTheNextPass)
{
    MakeScript("b", 5);
    MakeScript("a", -3);
    MakeScript("c", 5);
    MakeScript("z", 0);
    // Orders 5, -3, 5, 0 give a, z, then b and c, which share a bucket and keep their order of
    // registration.
    EXPECT_EQ(Strings({"update:a", "update:z", "update:b", "update:c"}),
              Pass(GetBehaviourManager()));
    EXPECT_EQ(Strings({"fixed:a", "fixed:z", "fixed:b", "fixed:c"}),
              Pass(GetFixedBehaviourManager()));
    EXPECT_EQ(Strings({"late:a", "late:z", "late:b", "late:c"}), Pass(GetLateBehaviourManager()));
    EXPECT_EQ(Strings({"update:a", "update:z", "update:b", "update:c"}), Pass(GetUpdateManager()));

    // Already-active ones run before newly integrated ones of the same bucket.
    MakeScript("d", 5);
    EXPECT_EQ(Strings({"update:a", "update:z", "update:b", "update:c", "update:d"}),
              Pass(GetBehaviourManager()));
}

TEST_F(BehaviourManagerTest, UpdatesMayChangeTheManagersDuringThePass)
{
    TestScript& first = MakeScript("first", 0);
    TestScript& disabledLater = MakeScript("disabledLater", 0);
    TestScript& selfDestroying = MakeScript("selfDestroying", 0);
    TestScript& last = MakeScript("last", 0);
    GameObject& spawnedObject = MakeGameObject("spawned", nullptr, false);
    TestScript& spawned = AddComponent<TestScript>(spawnedObject);
    spawned.executionOrder = -10;

    // In the first pass this removes a script whose turn has not come, so it is skipped, and adds
    // one that has to wait for the next pass. There it runs first because of its order -10.
    first.onUpdate = [&](TestBehaviour&)
    {
        disabledLater.SetEnabled(false);
        spawnedObject.SetActive(true);
    };
    selfDestroying.onUpdate = [](TestBehaviour& self) { DestroyObjectNow(&self); };

    EXPECT_EQ(Strings({"update:first", "update:selfDestroying", "update:last"}),
              Pass(GetBehaviourManager()));
    first.onUpdate = nullptr;
    EXPECT_EQ(Strings({"update:spawned", "update:first", "update:last"}),
              Pass(GetBehaviourManager()));

    // Enabling twice adds once; removing one that already ran this pass is fine.
    disabledLater.SetEnabled(true);
    disabledLater.SetEnabled(true);
    last.onUpdate = [&first](TestBehaviour&) { first.SetEnabled(false); };
    // "first" has already run when "last" disables it, so it is missing only from the following
    // pass. "disabledLater" was registered anew and now stands at the end of its bucket, once
    // despite two enable calls.
    EXPECT_EQ(Strings({"update:spawned", "update:first", "update:last", "update:disabledLater"}),
              Pass(GetBehaviourManager()));
    EXPECT_EQ(Strings({"update:spawned", "update:last", "update:disabledLater"}),
              Pass(GetBehaviourManager()));
}

TEST_F(BehaviourManagerTest, EnablingOnAnInactiveGameObjectOnlyStoresTheFlag)
{
    GameObject& gameObject = MakeGameObject("g", nullptr, false);
    TestScript& script = AddComponent<TestScript>(gameObject);
    script.SetEnabled(false);
    script.SetEnabled(true);
    EXPECT_TRUE(script.GetEnabled());
    EXPECT_FALSE(script.IsAddedToManager());
    EXPECT_TRUE(Pass(GetBehaviourManager()).empty());
}

TEST_F(BehaviourManagerTest, DestroyedManagersReleaseTheirBehaviours)
{
    TestScript& script = MakeScript("s", 0);
    DestroyBehaviourManagers();
    // The behaviour's nodes point at nothing now: removing it is safe.
    script.SetEnabled(false);
    // The new managers start without the script; enabling it again is what registers it.
    CreateBehaviourManagers();
    script.SetEnabled(true);
    EXPECT_EQ(Strings({"update:s"}), Pass(GetBehaviourManager()));
}
