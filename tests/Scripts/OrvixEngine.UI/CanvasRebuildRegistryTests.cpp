// The canvas rebuild registry driven as the canvas module drives it (through
// Canvas.SendWillRenderCanvases), with recording elements, plain managed
// objects and script components, that can throw, register others or leave the
// queues from inside a stage; and the clip-provider registry it runs between
// the layout and the graphic stages.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/OrvixEngine.UI/Clipping/ClipProviderRegistry.h"
#include "Scripts/OrvixEngine.UI/Rebuild/CanvasRebuildRegistry.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace UIRebuildTests
{
using OrvixEngine::UI::RebuildStage;

// What the elements saw, as "<id>:<stage>", "<id>:L" (left the layout queue)
// and "<id>:G" (left the graphic queue).
std::vector<std::string> s_Log;
// Runs inside every Rebuild, after the entry is logged.
std::function<void(std::int32_t id, RebuildStage stage)> s_OnRebuild;

// Forms one log entry, so Record(1, "L") adds "1:L".
void Record(std::int32_t id, const std::string& what)
{
    s_Log.push_back(std::to_string(id) + ":" + what);
}

// Writes the stage as its number: 0 to 2 are the layout stages, 3 and 4 the graphic ones. The
// entry is made before the hook runs, so a stage whose hook throws is still in the log.
void RecordRebuild(std::int32_t id, RebuildStage stage)
{
    Record(id, std::to_string(static_cast<int>(stage)));
    // Calling an empty std::function throws, and most tests set no hook.
    if (s_OnRebuild)
        s_OnRebuild(id, stage);
}

// An element that is a managed object only. With no native object behind it, its own m_Destroyed
// flag is what tells the registry that it is gone.
struct PlainElement : System::Object
{
    std::int32_t m_Id;
    bool m_Destroyed;
    // May be null; CountParents then gives 0, so the element sorts with the roots.
    OrvixEngine::Transform* m_Transform;

    void Rebuild(RebuildStage stage) { RecordRebuild(m_Id, stage); }
    OrvixEngine::Transform* get_elementTransform() { return m_Transform; }
    void OnLayoutRebuilt() { Record(m_Id, "L"); }
    void OnGraphicRebuilt() { Record(m_Id, "G"); }
    bool IsElementDestroyed() { return m_Destroyed; }
};

// Logs as PlainElement does, but has a native object that can be destroyed while m_Destroyed still
// says false. The two kinds of "gone" can thus be tested apart.
struct ComponentElement : OrvixEngine::MonoBehaviour
{
    std::int32_t m_Id;
    bool m_Destroyed;
    OrvixEngine::Transform* m_Transform;

    void Ctor() {}
    void Rebuild(RebuildStage stage) { RecordRebuild(m_Id, stage); }
    OrvixEngine::Transform* get_elementTransform() { return m_Transform; }
    void OnLayoutRebuilt() { Record(m_Id, "L"); }
    void OnGraphicRebuilt() { Record(m_Id, "G"); }
    bool IsElementDestroyed() { return m_Destroyed; }
};

// Logs "c<id>" with the pass flags when the clipping pass asks it.
struct RecordingClipper : System::Object
{
    std::int32_t m_Id;

    // Adds a suffix for each pass whose flag is up: a bare "9:clip" means neither was running,
    // while "9:clip+layout" would mean the layout pass had not ended.
    void UpdateClipping()
    {
        using OrvixEngine::UI::CanvasRebuildRegistry;
        Record(m_Id, std::string("clip") + (CanvasRebuildRegistry::IsLayoutPassRunning() ? "+layout" : "") +
                         (CanvasRebuildRegistry::IsGraphicPassRunning() ? "+graphic" : ""));
    }
};

constexpr const char* kTestImage = "BehaviourTests.dll";

ORVIX_SCRIPT_CLASS(UIRebuildTests::PlainElement, kTestImage, "BehaviourTests")
{
    // Declares the interface to the script runtime. The C++ struct does not derive from it, so
    // ScriptAs relies on this registration.
    builder.Interface<OrvixEngine::UI::IRebuildElement>();
    ORVIX_FIELDS(m_Id, m_Destroyed, m_Transform);
    ORVIX_METHODS(Rebuild, get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed);
}

// Component() looks the class up by this name, so the two strings must stay the same.
ORVIX_SCRIPT_CLASS_NAMED(UIRebuildTests::ComponentElement, kTestImage, "BehaviourTests",
                         "UIRebuildComponentElement")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<OrvixEngine::UI::IRebuildElement>();
    ORVIX_FIELDS(m_Id, m_Destroyed, m_Transform);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Rebuild, get_elementTransform, OnLayoutRebuilt, OnGraphicRebuilt, IsElementDestroyed);
}

ORVIX_SCRIPT_CLASS(UIRebuildTests::RecordingClipper, kTestImage, "BehaviourTests")
{
    builder.Interface<OrvixEngine::UI::IClipProvider>();
    ORVIX_FIELDS(m_Id);
    ORVIX_METHODS(UpdateClipping);
}
} // namespace UIRebuildTests

namespace
{
using OrvixEngine::UI::CanvasRebuildRegistry;
using OrvixEngine::UI::ClipProviderRegistry;
using OrvixEngine::UI::IClipProvider;
using OrvixEngine::UI::IRebuildElement;
using OrvixEngine::UI::RebuildStage;
using UIRebuildTests::s_Log;
using Log = std::vector<std::string>;

// Holds the helpers that make elements and clippers and run one pass, and clears the state that
// outlives a test: the log, the hook and the registered clip providers.
class CanvasRebuild : public ScriptWorldTest
{
protected:
    void SetUp() override
    {
        s_Log.clear();
        UIRebuildTests::s_OnRebuild = nullptr;
        // Asks for the instance up front, so the registry exists before a test sends its first
        // pass.
        CanvasRebuildRegistry::get_instance();
    }
    void TearDown() override
    {
        // The hooks capture locals of the test body by reference, and those are gone by now, so
        // the hook must not survive into teardown or the next test.
        UIRebuildTests::s_OnRebuild = nullptr;
        // The clip-provider registry outlives the test, and a clipper left in it would log in
        // later ones. Some here were never registered or are already out, so Unregister has to
        // accept a provider it does not hold.
        for (IClipProvider* clipper : m_Clippers)
            ClipProviderRegistry::Unregister(clipper);
        ScriptWorldTest::TearDown();
    }

    // Without a transform the element counts as depth 0, which suits tests that do not care about
    // the hierarchy.
    static IRebuildElement* Plain(std::int32_t id, OrvixEngine::Transform* transform = nullptr)
    {
        auto* element = ScriptNew<UIRebuildTests::PlainElement>();
        element->m_Id = id;
        element->m_Transform = transform;
        return ScriptAs<IRebuildElement>(element);
    }
    // A script component on a new GameObject; its transform is the element's.
    UIRebuildTests::ComponentElement* Component(std::int32_t id)
    {
        OrvixEngine::GameObject* owner = Make("element");
        // The script is attached on the native side, through the wrapper's native pointer, and its
        // managed wrapper is fetched afterwards to fill in the fields.
        auto* script = AddTestScript(*static_cast<Orvix::GameObject*>(owner->m_CachedPtr),
                                     TestScriptClass("UIRebuildComponentElement"));
        EXPECT_NE(nullptr, script);
        auto* element = WrapperOf<UIRebuildTests::ComponentElement>(script);
        element->m_Id = id;
        element->m_Transform = owner->get_transform();
        return element;
    }
    IClipProvider* Clipper(std::int32_t id)
    {
        auto* clipper = ScriptNew<UIRebuildTests::RecordingClipper>();
        clipper->m_Id = id;
        // Remembered here so that TearDown can unregister it, whether or not the test registers
        // it.
        m_Clippers.push_back(ScriptAs<IClipProvider>(clipper));
        return m_Clippers.back();
    }

    // What the canvas module does once per frame.
    static Log RunPass()
    {
        // Emptied first, so the returned copy holds the entries of this pass alone and not those
        // from setting up or an earlier pass.
        s_Log.clear();
        OrvixEngine::Canvas::SendWillRenderCanvases();
        return s_Log;
    }

    std::vector<IClipProvider*> m_Clippers;
};

TEST_F(CanvasRebuild, ADoubleLayoutRegistrationIsRebuiltOncePerStage)
{
    IRebuildElement* a = Plain(1);
    EXPECT_TRUE(CanvasRebuildRegistry::RegisterForLayoutRebuild(a));
    // The second registration reports false and adds nothing, so the log below has one entry per
    // stage rather than two.
    EXPECT_FALSE(CanvasRebuildRegistry::RegisterForLayoutRebuild(a));
    EXPECT_FALSE(CanvasRebuildRegistry::TryRegisterForLayoutRebuild(a));
    EXPECT_EQ((Log{"1:0", "1:1", "1:2", "1:L"}), RunPass());
    EXPECT_EQ(Log{}, RunPass()) << "the queues are empty after a pass";
}

TEST_F(CanvasRebuild, StagesRunStageMajorLayoutThenGraphic)
{
    IRebuildElement* a = Plain(1);
    IRebuildElement* b = Plain(2);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(a);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(a);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(b);
    EXPECT_FALSE(CanvasRebuildRegistry::TryRegisterForGraphicRebuild(a));
    // Every element finishes a stage before the next stage starts: 1 and 2 both see 0, then 1,
    // then 2. Element 1 joined the graphic queue first, yet its stages 3 and 4 come last, after
    // both have left the layout queue.
    EXPECT_EQ((Log{"1:0", "2:0", "1:1", "2:1", "1:2", "2:2", "1:L", "2:L", "1:3", "1:4", "1:G"}),
              RunPass());
}

TEST_F(CanvasRebuild, AnElementRegisteredInALayoutStageJoinsTheRestOfThePass)
{
    IRebuildElement* a = Plain(1);
    IRebuildElement* late = Plain(2);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(a);
    // Fires for element 1 in a single stage, so the late element is registered just once, while
    // the registry is walking its layout queue.
    UIRebuildTests::s_OnRebuild = [&](std::int32_t id, RebuildStage stage)
    {
        if (id == 1 && stage == RebuildStage::LayoutMain)
        {
            EXPECT_TRUE(CanvasRebuildRegistry::RegisterForLayoutRebuild(late));
        }
    };
    // Element 2 arrives during stage 1, so it has no "2:0", but it is reached in that same stage
    // and goes on through stage 2.
    EXPECT_EQ((Log{"1:0", "1:1", "2:1", "1:2", "2:2", "1:L", "2:L"}), RunPass());
}

TEST_F(CanvasRebuild, DestroyedElementsArePurgedAndInvalidOnesSkippedButTold)
{
    // Destroyed by its own account: dropped before any stage, told once.
    IRebuildElement* gone = Plain(1);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(gone);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(gone);
    // PlainElement does not derive from the interface in C++, so the cast goes through
    // System::Object, which both share.
    static_cast<UIRebuildTests::PlainElement*>(static_cast<System::Object*>(gone))->m_Destroyed = true;
    // A component whose native object is gone while it still says it is
    // not destroyed: kept, never rebuilt, told at the end of each pass.
    UIRebuildTests::ComponentElement* stale = Component(2);
    auto* staleElement = ScriptAs<IRebuildElement>(stale);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(staleElement);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(staleElement);
    // Below the stale one's depth, so the sorted order is fixed.
    IRebuildElement* live = Plain(3, Make("live", Make("parent")->get_transform())->get_transform());
    CanvasRebuildRegistry::RegisterForLayoutRebuild(live);
    // Destroys the native object only. The managed wrapper stays reachable and still answers
    // calls, which is why it can be told "L" and "G" later.
    DestroyObjectChecked(static_cast<Object*>(stale->m_CachedPtr));
    ASSERT_FALSE(OrvixEngine::Object::op_Implicit(stale));

    // Element 1 is purged from both queues at the start, giving "1:L" and "1:G". Element 3 alone
    // runs the layout stages. Element 2 has no stage entry but hears the end of each pass.
    EXPECT_EQ((Log{"1:L", "1:G", "3:0", "3:1", "3:2", "2:L", "3:L", "2:G"}), RunPass());
    EXPECT_FALSE(CanvasRebuildRegistry::IsElementValid(staleElement));
    EXPECT_TRUE(CanvasRebuildRegistry::IsElementValid(live));
    EXPECT_FALSE(CanvasRebuildRegistry::IsElementValid(nullptr));
}

TEST_F(CanvasRebuild, LayoutElementsRebuildParentsFirst)
{
    OrvixEngine::GameObject* root = Make("root");
    OrvixEngine::GameObject* child = Make("child", root->get_transform());
    OrvixEngine::GameObject* grandchild = Make("grandchild", child->get_transform());
    EXPECT_EQ(0, CanvasRebuildRegistry::CountParents(root->get_transform()));
    EXPECT_EQ(2, CanvasRebuildRegistry::CountParents(grandchild->get_transform()));
    EXPECT_EQ(0, CanvasRebuildRegistry::CountParents(nullptr));

    // Registered deepest first: in plain queue order the ids would come out as 2, 0, 1, so the 0,
    // 1, 2 below can only come from sorting by depth.
    CanvasRebuildRegistry::RegisterForLayoutRebuild(Plain(2, grandchild->get_transform()));
    CanvasRebuildRegistry::RegisterForLayoutRebuild(Plain(0, root->get_transform()));
    CanvasRebuildRegistry::RegisterForLayoutRebuild(Plain(1, child->get_transform()));
    const Log log = RunPass();
    // Three elements times three layout stages make nine entries; the notices that follow are left
    // out of the comparison.
    EXPECT_EQ((Log{"0:0", "1:0", "2:0", "0:1", "1:1", "2:1", "0:2", "1:2", "2:2"}),
              Log(log.begin(), log.begin() + 9));
}

// An exception in one element must not stop the others. Element 2 still gets the same stage, and
// the thrower is called again for the next one.
TEST_F(CanvasRebuild, AThrowingElementIsReportedWithItsTransformAndStillRebuilt)
{
    // A component, because the report is expected to carry the instance ID of the element's
    // transform.
    UIRebuildTests::ComponentElement* thrower = Component(1);
    IRebuildElement* other = Plain(2);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(ScriptAs<IRebuildElement>(thrower));
    CanvasRebuildRegistry::RegisterForGraphicRebuild(other);
    UIRebuildTests::s_OnRebuild = [](std::int32_t id, RebuildStage stage)
    {
        if (id == 1 && stage == RebuildStage::RenderPrepare)
            ScriptRaise<System::InvalidOperationException>("mesh broke");
    };
    // In place before the pass starts, so that the report raised inside it is caught.
    ReportCapture reports;
    EXPECT_EQ((Log{"1:3", "2:3", "1:4", "2:4", "1:G", "2:G"}), RunPass());
    ASSERT_EQ(1u, reports.Messages().size());
    EXPECT_NE(std::string::npos, reports.Messages()[0].find("mesh broke"));
    EXPECT_EQ(thrower->m_Transform->GetInstanceID(), reports.InstanceIDs()[0]);
    // The exception is caught per element, so the code that lowers the flag is still reached.
    EXPECT_FALSE(CanvasRebuildRegistry::IsGraphicPassRunning()) << "the pass ended normally";
}

TEST_F(CanvasRebuild, UnregisteringInALayoutStageIsRefusedForTheLayoutQueueOnly)
{
    IRebuildElement* a = Plain(1);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(a);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(a);
    UIRebuildTests::s_OnRebuild = [&](std::int32_t id, RebuildStage stage)
    {
        if (id == 1 && stage == RebuildStage::LayoutPrepare)
            CanvasRebuildRegistry::UnregisterForRebuild(a);
    };
    ReportCapture reports;
    // The graphic queue lets go at once, hence "1:G" straight after "1:0" and no stage 3 or 4. The
    // layout queue refuses while it is being walked, so stages 1 and 2 still run and "1:L" comes
    // at the usual end.
    EXPECT_EQ((Log{"1:0", "1:G", "1:1", "1:2", "1:L"}), RunPass());
    // The one report is for the refused layout removal.
    EXPECT_EQ(1u, reports.Messages().size());
}

TEST_F(CanvasRebuild, AGraphicRegistrationDuringTheGraphicPassIsRefused)
{
    IRebuildElement* a = Plain(1);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(a);
    // Starts as true, so the false expected below has to come from the registry's answer inside
    // the pass.
    bool accepted = true;
    UIRebuildTests::s_OnRebuild = [&](std::int32_t id, RebuildStage stage)
    {
        if (id == 1 && stage == RebuildStage::RenderPrepare)
            accepted = CanvasRebuildRegistry::RegisterForGraphicRebuild(a);
    };
    ReportCapture reports;
    // The refusal leaves the running pass as it was: both graphic stages and a single notice. A
    // layout registration made during a layout stage, by contrast, is accepted.
    EXPECT_EQ((Log{"1:3", "1:4", "1:G"}), RunPass());
    EXPECT_FALSE(accepted);
    EXPECT_EQ(1u, reports.Messages().size());
    EXPECT_EQ(Log{}, RunPass()) << "not queued for the next frame either";
}

TEST_F(CanvasRebuild, UnregisteringBetweenPassesTellsTheElementAndDropsIt)
{
    IRebuildElement* a = Plain(1);
    IRebuildElement* never = Plain(2);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(a);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(a);
    s_Log.clear();
    CanvasRebuildRegistry::UnregisterForRebuild(a);
    // This element was never in a queue, yet it is told for both, so a notice is no proof that the
    // element had been waiting.
    CanvasRebuildRegistry::UnregisterForRebuild(never);
    EXPECT_EQ((Log{"1:L", "1:G", "2:L", "2:G"}), s_Log) << "told even when it was not queued";
    EXPECT_EQ(Log{}, RunPass());
}

TEST_F(CanvasRebuild, FlagsMarkEachPassAndTheClippingPassRunsBetweenThem)
{
    IRebuildElement* a = Plain(1);
    CanvasRebuildRegistry::RegisterForLayoutRebuild(a);
    CanvasRebuildRegistry::RegisterForGraphicRebuild(a);
    ClipProviderRegistry::Register(Clipper(9));
    std::vector<std::string> flags;
    UIRebuildTests::s_OnRebuild = [&](std::int32_t, RebuildStage stage)
    {
        // Notes the flags as seen from inside a stage, so "0L" means stage 0 with only the layout
        // flag up.
        flags.push_back(std::to_string(static_cast<int>(stage)) +
                        (CanvasRebuildRegistry::IsLayoutPassRunning() ? "L" : "") +
                        (CanvasRebuildRegistry::IsGraphicPassRunning() ? "G" : ""));
    };
    // "9:clip" has no suffix and stands between "1:L" and "1:3": the layout flag is already down
    // and the graphic flag not yet up when clipping runs.
    EXPECT_EQ((Log{"1:0", "1:1", "1:2", "1:L", "9:clip", "1:3", "1:4", "1:G"}), RunPass());
    EXPECT_EQ((std::vector<std::string>{"0L", "1L", "2L", "3G", "4G"}), flags);
    EXPECT_FALSE(CanvasRebuildRegistry::IsLayoutPassRunning());
    EXPECT_FALSE(CanvasRebuildRegistry::IsGraphicPassRunning());

    // An empty pass only culls.
    EXPECT_EQ(Log{"9:clip"}, RunPass());
}

TEST_F(CanvasRebuild, ClipProvidersAreASetCulledInSetOrder)
{
    IClipProvider* first = Clipper(1);
    IClipProvider* second = Clipper(2);
    IClipProvider* third = Clipper(3);
    ClipProviderRegistry::Register(first);
    ClipProviderRegistry::Register(second);
    ClipProviderRegistry::Register(third);
    // A repeat and a null are both ignored: the cull below calls three providers, once each, in
    // the order they were added.
    ClipProviderRegistry::Register(first);
    ClipProviderRegistry::Register(nullptr);
    s_Log.clear();
    ClipProviderRegistry::get_instance()->CullAll();
    EXPECT_EQ((Log{"1:clip", "2:clip", "3:clip"}), s_Log);

    // The last one takes the removed one's place.
    ClipProviderRegistry::Unregister(second);
    // Removing null must leave the set as it is; providers 1 and 3 are still culled afterwards.
    ClipProviderRegistry::Unregister(nullptr);
    s_Log.clear();
    ClipProviderRegistry::get_instance()->CullAll();
    EXPECT_EQ((Log{"1:clip", "3:clip"}), s_Log);
}
} // namespace
