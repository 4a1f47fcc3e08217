/*
 * Checks how a RectTransform turns anchors, pivot, size delta and anchored position into a
 * rectangle and a local position, and which events and script calls its changes cause. The scene
 * tests build objects with MakeUI, change the transform RectOf returns, then compare rectangles or
 * the recorded event strings. Building a scene can record events too, so tests that compare events
 * clear the list just before the change they look at. The sprite and script-layer tests install
 * global hooks before triggering the code that reads them. The last test covers the approximate
 * comparison alone and needs no scene.
 */
#include "Runtime/Core/Scene/Transform/RectTransform.h"

#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ScriptingObjectBridge.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "SceneTestSupport.h"

#include <vector>

namespace
{
class RectTransformTest : public SceneTest
{
protected:
    GameObject& MakeUI(const char* name, Transform* parent = nullptr)
    {
        // The class ID asks for a RectTransform in place of a plain Transform, which the layout
        // calls in these tests depend on.
        GameObject& gameObject = MakeGameObject(name, parent, true, RectTransform::kClassID);
        AddComponent<TestComponent>(gameObject);
        return gameObject;
    }
};

typedef std::vector<std::string> Strings;

void ExpectRect(const Rectf& expected, const Rectf& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f);
    EXPECT_NEAR(expected.y, actual.y, 1e-4f);
    EXPECT_NEAR(expected.width, actual.width, 1e-4f);
    EXPECT_NEAR(expected.height, actual.height, 1e-4f);
}

bool s_HasSprite = false;
bool FakeSpriteResolver(Component&, SpriteFitInfo& info)
{
    if (!s_HasSprite)
        return false;
    // 64 by 32 pixels at 32 pixels per unit make a sprite of 2 by 1 units. Its lower left corner
    // lies at (-0.5, -0.25), so the origin is a quarter of the way in on both axes.
    info.rectWidth = 64;
    info.rectHeight = 32;
    info.pixelsToUnits = 32;
    info.boundsMin = Vector2f(-0.5f, -0.25f);
    return true;
}
} // namespace

TEST_F(RectTransformTest, LayoutExamples)
{
    GameObject& parent = MakeUI("parent");
    RectTransform& root = RectOf(parent);
    ExpectRect(Rectf(-50, -50, 100, 100), root.GetRect());
    EXPECT_EQ(Vector3f(0, 0, 0), root.GetLocalPosition());

    RectTransform& stretch = RectOf(MakeUI("stretch", &root));
    stretch.SetAnchorMin(Vector2f(0, 0));
    stretch.SetAnchorMax(Vector2f(1, 1));
    stretch.SetSizeDelta(Vector2f(0, 0));
    // With anchors at opposite corners the size is the parent's size plus the size delta, here 100
    // + 0 on both axes.
    ExpectRect(Rectf(-50, -50, 100, 100), stretch.GetRect());
    EXPECT_EQ(Vector3f(0, 0, 0), stretch.GetLocalPosition());

    RectTransform& corner = RectOf(MakeUI("corner", &root));
    corner.SetAnchorMin(Vector2f(0, 0));
    corner.SetAnchorMax(Vector2f(0, 0));
    corner.SetPivot(Vector2f(0, 0));
    corner.SetAnchoredPosition(Vector2f(10, 20));
    // The parent's rectangle starts at (-50, -50), where both anchors sit. Adding the anchored
    // position gives -50 + 10 = -40 and -50 + 20 = -30.
    EXPECT_EQ(Vector3f(-40, -30, 0), corner.GetLocalPosition());
    // The rectangle is relative to the object's own pivot. With the pivot in the lower left corner
    // it starts at zero, while the parent-space version is shifted by the local position.
    ExpectRect(Rectf(0, 0, 100, 100), corner.GetRect());
    ExpectRect(Rectf(-40, -30, 100, 100), corner.GetRectInParentSpace());
}

TEST_F(RectTransformTest, MovingTheLocalPositionRewritesTheAnchoredPosition)
{
    RectTransform& root = RectOf(MakeUI("root"));
    RectTransform& child = RectOf(MakeUI("child", &root));
    child.SetLocalPosition(Vector3f(5, 0, 0));
    // The anchors are still at the parent's centre, which is also its origin, so the anchored and
    // local positions have the same x and y.
    EXPECT_EQ(Vector2f(5, 0), child.GetAnchoredPosition());
    EXPECT_EQ(Vector3f(5, 0, 0), child.GetLocalPosition());

    // The layout's own move (0x41) leaves the anchored position as set.
    child.SetAnchoredPosition(Vector2f(7, 3));
    EXPECT_EQ(Vector3f(7, 3, 0), child.GetLocalPosition());
    EXPECT_EQ(Vector2f(7, 3), child.GetAnchoredPosition());
}

TEST_F(RectTransformTest, SizeChangesReachStretchedChildrenFirst)
{
    GameObject& parent = MakeUI("P");
    RectTransform& rect = RectOf(parent);
    RectTransform& stretch = RectOf(MakeUI("S", &rect));
    stretch.SetAnchorMin(Vector2f(0, 0));
    stretch.SetAnchorMax(Vector2f(1, 1));
    // K keeps its default anchors, so its size does not depend on the parent's, and the expected
    // list has no entry for it.
    MakeUI("K", &rect);
    Events().clear();

    rect.SetSizeDelta(Vector2f(200, 100));
    // The order is part of the check: the stretched child hears of the new size before the parent
    // whose size was set.
    EXPECT_EQ(Strings({"OnRectTransformDimensionsChange:S", "OnRectTransformDimensionsChange:P"}),
              EventsStartingWith("OnRectTransformDimensionsChange:"));

    Events().clear();
    // 200.00001f rounds to the next float above 200, so the two values really differ and an exact
    // comparison would send events again.
    rect.SetSizeDelta(Vector2f(200.00001f, 100));
    EXPECT_TRUE(Events().empty()) << "approximately equal values are ignored";
}

TEST_F(RectTransformTest, RemovalIsAnnouncedOnlyWhenTheComponentIsDestroyed)
{
    RectTransform& root = RectOf(MakeUI("root"));
    MakeUI("child", &root);
    for (int mode : {0, 2})
    {
        Events().clear();
        root.Deactivate(mode);
        EXPECT_TRUE(EventsStartingWith("OnRectTransformRemoved:").empty()) << mode;
    }
    Events().clear();
    root.Deactivate(1);
    // Here the parent comes before the child, the reverse of the order for size changes.
    EXPECT_EQ(Strings({"OnRectTransformRemoved:root", "OnRectTransformRemoved:child"}),
              EventsStartingWith("OnRectTransformRemoved:"));
}

TEST_F(RectTransformTest, ReparentingKeepsWorldPositionAndSize)
{
    RectTransform& parent = RectOf(MakeUI("parent"));
    parent.SetSizeDelta(Vector2f(200, 200));
    parent.SetAnchoredPosition(Vector2f(30, 40));
    parent.SetLocalScale(Vector3f(2, 2, 1));
    RectTransform& child = RectOf(MakeUI("child"));
    child.SetAnchoredPosition(Vector2f(5, 5));
    EXPECT_EQ(Vector3f(5, 5, 0), child.GetPosition());

    ASSERT_TRUE(child.SetParent(&parent));
    EXPECT_NEAR(5.0f, child.GetPosition().x, 1e-4f);
    EXPECT_NEAR(5.0f, child.GetPosition().y, 1e-4f);
    EXPECT_NEAR(100.0f, child.GetRect().width, 1e-4f);
    // The parent's origin is at x = 30 and its scale is 2, so staying at world x = 5 takes a local
    // x of (5 - 30) / 2 = -12.5.
    EXPECT_NEAR(-12.5f, child.GetLocalPosition().x, 1e-4f);
}

TEST_F(RectTransformTest, ResetFitsTheSizeToASprite)
{
    SetSpriteFitInfoResolver(&FakeSpriteResolver);
    GameObject& gameObject = MakeUI("sprite");
    AddComponent<TestSpriteRenderer>(gameObject);
    RectTransform& rect = RectOf(gameObject);

    s_HasSprite = false;
    rect.ResetAndNotify();
    // A resolver that returns false gives a size of one unit, not the 100 by 100 the other tests
    // start from.
    EXPECT_EQ(Vector2f(1, 1), rect.GetSizeDelta());

    s_HasSprite = true;
    rect.ResetAndNotify();
    EXPECT_EQ(Vector2f(2, 1), rect.GetSizeDelta());
    // The pivot is the distance from the lower left corner to the origin, divided by the size: 0.5
    // / 2 and 0.25 / 1 both give 0.25.
    EXPECT_EQ(Vector2f(0.25f, 0.25f), rect.GetPivot());

    SetSpriteFitInfoResolver(nullptr);
    rect.ResetAndNotify();
    // Without a resolver the size from the last fit stays and a message is logged, which tells
    // this case from a resolver that finds no sprite.
    EXPECT_EQ(Vector2f(2, 1), rect.GetSizeDelta());
    EXPECT_EQ(1, m_Log.CountContaining("sprites are not available"));
}

TEST_F(RectTransformTest, DrivenPropertiesAreReappliedThroughTheScriptLayer)
{
    class ObjectBridge : public IScriptingObjectBridge
    {
    public:
        std::uint32_t NewStrongGCHandle(ScriptingObjectPtr) override { return 1; }
        void FreeGCHandle(std::uint32_t) override {}
        void ClearNativeObjectPointer(ScriptingObjectPtr) override {}
        ScriptingClassPtr LookupScriptingClass(const char* assembly, const char* ns,
                                               const char* name) override
        {
            // A class lookup starts the string afresh and a method lookup appends to it, so the
            // final text shows both, in the order they were made.
            lookedUp = std::string(assembly) + "|" + ns + "|" + name;
            // The handle only has to be non-null and recognisable; this bridge never dereferences
            // it.
            return reinterpret_cast<ScriptingClassPtr>(std::uintptr_t(16));
        }
        ScriptingMethodPtr LookupScriptingMethod(ScriptingClassPtr, const char* method,
                                                 int count) override
        {
            lookedUp += std::string("|") + method + "|" + std::to_string(count);
            return reinterpret_cast<ScriptingMethodPtr>(std::uintptr_t(32));
        }
        void InvokeStaticMethod(ScriptingMethodPtr) override {}
        std::string lookedUp;
    } objectBridge;
    SetScriptingObjectBridge(&objectBridge);

    RectTransform& rect = RectOf(MakeUI("ui"));
    EXPECT_EQ(0, m_ScriptingBridge.invocations) << "no script manager yet";

    // A TagManager fills the script manager's slot. The call under test is skipped while that slot
    // is empty, as the zero count above shows.
    GameManager& scriptManager = *static_cast<GameManager*>(Object::CreateByClassID(
        TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    SetGlobalManager(kManagerMonoManager, &scriptManager);
    rect.Deactivate(0);
    EXPECT_EQ(1, m_ScriptingBridge.invocations);
    EXPECT_EQ(std::vector<InstanceID>({rect.GetInstanceID()}), m_ScriptingBridge.wrapped);
    EXPECT_EQ("OrvixEngine.dll|OrvixEngine|RectTransform|SendReapplyDrivenProperties|1",
              objectBridge.lookedUp);
    // The slot is global, so it is emptied again to keep the manager from being seen by later
    // tests.
    SetGlobalManager(kManagerMonoManager, nullptr);
}

TEST(RectTransformMath, ApproximateEqualityScalesWithMagnitude)
{
    struct Case
    {
        Vector2f a;
        Vector2f b;
        bool equal;
    };
    // Near zero the tolerance lies between 7e-5 and 9e-5. At 1000 a difference of about 5e-4 still
    // counts as equal, which a fixed tolerance of that size would reject. The last pair differs in
    // y alone, so both components must be compared.
    const Case cases[] = {
        {{0, 0}, {7e-5f, 0}, true},         {{0, 0}, {9e-5f, 0}, false},
        {{1000, 0}, {1000.0005f, 0}, true}, {{1000, 0}, {1000.002f, 0}, false},
        {{1, 1}, {1, 1.1f}, false},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(entry.equal, Vector2ApproximatelyEqual(entry.a, entry.b))
            << entry.a.x << "," << entry.a.y << " vs " << entry.b.x << "," << entry.b.y;
}
