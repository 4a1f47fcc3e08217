// The layout rebuild and the layout queries: which root a change queues, the
// order and reach of the four passes, the priority rule of the reports, and
// the layout element that overrides them.
#include "Scripts/OrvixEngine.UI/Layout/LayoutQuery.h"
#include "Scripts/OrvixEngine.UI/Layout/LayoutRebuildRequest.h"
#include "Scripts/OrvixEngine.UI/Layout/LinearLayoutGroup.h"
#include "tests/Scripts/OrvixEngine.UI/LayoutTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using OrvixEngine::RectTransform;
using OrvixEngine::UI::LayoutElement;
using OrvixEngine::UI::LayoutQuery;
using OrvixEngine::UI::LayoutRebuildRequest;
using OrvixEngine::UI::RebuildStage;
using OrvixEngine::UI::VerticalLayoutGroup;
using UILayoutTests::CallLog;
using UILayoutTests::RecordingLayout;
using UILayoutTests::RecordingSelfDriver;
using Targets = std::vector<RectTransform*>;
using Log = std::vector<std::string>;

class LayoutRebuild : public UILayoutTests::LayoutWorldTest
{
};

// The tree is a chain of outer, middle and inner, each with a vertical group, and leaf and sibling
// sit under inner. A mark climbs from the changed rect for as long as the parent has an active
// group, and the last group reached becomes the queued root.
TEST_F(LayoutRebuild, MarkingQueuesTheOutermostGroupReachedThroughActiveGroupsOnce)
{
    RectTransform* lone = MakeRect("lone");
    RectTransform* outer = MakeRect("outer");
    RectTransform* middle = MakeRect("middle", outer);
    RectTransform* inner = MakeRect("inner", middle);
    RectTransform* leaf = MakeRect("leaf", inner);
    RectTransform* sibling = MakeRect("sibling", inner);
    Add<VerticalLayoutGroup>(outer);
    auto* middleGroup = Add<VerticalLayoutGroup>(middle);
    Add<VerticalLayoutGroup>(inner);
    // The pass empties the queue of whatever adding the groups put there, so the checks below see
    // the marks alone.
    RunRebuildPass();
    ASSERT_EQ(Targets{}, QueuedLayoutTargets());
    // The request pool is static and outlives a single test, so the later counts are compared with
    // this starting value and not with 0.
    const std::int32_t requestsInUse = LayoutRebuildRequest::s_Requests->get_activeCount();

    LayoutRebuildRequest::MarkForRebuild(lone);
    EXPECT_EQ(Targets{}, QueuedLayoutTargets()) << "no group above and no driver on it";

    // All three marks climb to outer. The queue keeps one request per root, so the second and
    // third are refused and returned, and the active count rises by 1, not 3.
    LayoutRebuildRequest::MarkForRebuild(leaf);
    LayoutRebuildRequest::MarkForRebuild(sibling);
    LayoutRebuildRequest::MarkForRebuild(inner);
    EXPECT_EQ(Targets{outer}, QueuedLayoutTargets()) << "one request for one root";
    EXPECT_EQ(requestsInUse + 1, LayoutRebuildRequest::s_Requests->get_activeCount())
        << "the refused requests went back to the pool";
    RunRebuildPass();
    EXPECT_EQ(requestsInUse, LayoutRebuildRequest::s_Requests->get_activeCount())
        << "done: back in the pool";

    // The extra pass clears anything the disabling queued. The walk from leaf then reaches inner
    // and stops at middle, so inner is the root even though outer still has an enabled group.
    middleGroup->set_enabled(false);
    RunRebuildPass();
    LayoutRebuildRequest::MarkForRebuild(leaf);
    EXPECT_EQ(Targets{inner}, QueuedLayoutTargets()) << "a disabled group stops the walk";
}

TEST_F(LayoutRebuild, SizesRunChildrenFirstPlacementParentsFirstAndRectsWithoutRolesEndTheDescent)
{
    // The tree is root with children a and bare, a1 under a, and hidden under bare. Only bare has
    // no layout role.
    RectTransform* root = MakeRect("root");
    RectTransform* a = MakeRect("a", root);
    RectTransform* a1 = MakeRect("a1", a);
    RectTransform* bare = MakeRect("bare", root);
    RectTransform* hidden = MakeRect("hidden", bare);
    Add<RecordingLayout>(root);
    Add<RecordingSelfDriver>(root);
    Add<RecordingLayout>(a);
    Add<RecordingLayout>(a1);
    Add<RecordingLayout>(hidden);

    // The horizontal half finishes before the vertical half starts, so heights can depend on
    // widths already applied. In each half the calc calls come children first and the apply calls
    // parents first, with root's self driver ahead of its other driver. Nothing is logged for
    // hidden, because the descent ends at bare.
    LayoutRebuildRequest::RebuildNow(root);
    EXPECT_EQ((Log{"calcH:a1", "calcH:a", "calcH:root", "selfH:root", "applyH:root", "applyH:a",
                   "applyH:a1", "calcV:a1", "calcV:a", "calcV:root", "selfV:root", "applyV:root",
                   "applyV:a", "applyV:a1"}),
              CallLog());

    CallLog().clear();
    // This request is made directly and not taken from the pool, so that each stage can be called
    // by hand.
    auto* request = ScriptNew<LayoutRebuildRequest>();
    request->Initialize(root);
    for (RebuildStage stage : {RebuildStage::LayoutPrepare, RebuildStage::LayoutFinish,
                               RebuildStage::RenderPrepare, RebuildStage::RenderLate})
        request->Rebuild(stage);
    EXPECT_EQ(Log{}, CallLog()) << "only the main layout stage lays out";
    // The hash is the target's own, so requests for the same rect hash alike. Reset drops the
    // target, after which the request counts as destroyed and hashes to 0.
    EXPECT_EQ(root->GetHashCode(), request->GetHashCode());
    EXPECT_FALSE(request->IsElementDestroyed());
    request->Reset();
    EXPECT_TRUE(request->IsElementDestroyed());
    EXPECT_EQ(0, request->GetHashCode());
}

TEST_F(LayoutRebuild, TheHighestPriorityThatReportsWinsWithTheLargestValueAmongEquals)
{
    struct Report
    {
        std::int32_t priority;
        float min;
        float preferred;
    };
    struct Case
    {
        const char* what;
        std::vector<Report> reports;
        float min;
        float preferred;
    };
    // In the third case the minimum is max(10, 30) = 30, and the preferred size max(20, 5) = 20 is
    // then raised to that minimum. In the fourth, priority 2 settles both sizes although priority
    // 1 reports more. In the fifth, priority 2 holds only -1, so priority 1 decides.
    const Case cases[] = {
        {"nothing reports: the default", {}, 0, 0},
        {"a -1 never wins", {{1, -1, -1}}, 0, 0},
        {"equal priorities: the larger", {{1, 10, 20}, {1, 30, 5}}, 30, 30},
        {"a higher priority wins with a smaller value", {{1, 30, 40}, {2, 10, 15}}, 10, 15},
        {"a higher priority that does not report does not win", {{2, -1, -1}, {1, 15, 25}}, 15, 25},
        {"the preferred size is never below the minimum", {{1, 50, 30}}, 50, 50},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        RectTransform* rect = MakeRect(c.what);
        for (const Report& report : c.reports)
        {
            // The reports of one case become several components on the same rect, added in the
            // order listed.
            auto* item = Add<RecordingLayout>(rect);
            item->m_Priority = report.priority;
            item->m_MinWidth = report.min;
            item->m_PreferredWidth = report.preferred;
        }
        EXPECT_EQ(c.min, LayoutQuery::MinWidth(rect));
        EXPECT_EQ(c.preferred, LayoutQuery::PreferredWidth(rect));
        EXPECT_EQ(c.preferred, LayoutQuery::PreferredSizeAlong(rect, 0));
        // Axis 0 is the width and must agree with the width query. Axis 1 is the height, which the
        // recorders leave at -1, so the default of 0 comes back.
        EXPECT_EQ(0.0f, LayoutQuery::FlexibleSizeAlong(rect, 1));
    }

    RectTransform* rect = MakeRect("disabled");
    auto* disabled = Add<RecordingLayout>(rect);
    disabled->m_MinWidth = 70;
    // The recorder and the element both have priority 1, so the larger minimum, 70 against 20,
    // wins until the recorder is disabled.
    auto* element = WidthElement(rect, 20, -1);
    OrvixEngine::UI::ILayoutItem* source = nullptr;
    EXPECT_EQ(70.0f, LayoutQuery::ResolveSize(rect, &LayoutQuery::SelectMinWidth, 0.0f, source));
    EXPECT_EQ(static_cast<System::Object*>(disabled), static_cast<System::Object*>(source));
    disabled->set_enabled(false);
    EXPECT_EQ(20.0f, LayoutQuery::ResolveSize(rect, &LayoutQuery::SelectMinWidth, 0.0f, source))
        << "a disabled item does not report";
    EXPECT_EQ(static_cast<System::Object*>(element), static_cast<System::Object*>(source));
    // Without a rect the caller's default comes back, and source is cleared and does not keep the
    // element from the call before.
    EXPECT_EQ(5.0f, LayoutQuery::ResolveSize(nullptr, &LayoutQuery::SelectMinWidth, 5.0f, source));
    EXPECT_EQ(nullptr, source);
}

TEST_F(LayoutRebuild, ALayoutElementReportsWithPriorityOneAndMarksItsRootOnChange)
{
    RectTransform* group = MakeRect("group");
    RectTransform* child = MakeRect("child", group);
    Add<VerticalLayoutGroup>(group);
    auto* element = Add<LayoutElement>(child);
    EXPECT_EQ(1, element->get_layoutPriority());
    EXPECT_EQ((std::vector<float>{-1, -1, -1, -1, -1, -1}),
              (std::vector<float>{element->get_minWidth(), element->get_preferredWidth(),
                                  element->get_flexibleWidth(), element->get_minHeight(),
                                  element->get_preferredHeight(), element->get_flexibleHeight()}));
    EXPECT_FALSE(element->get_excludeFromLayout());
    RunRebuildPass();

    // The stored value is already -1, so the setter sees no change.
    element->set_preferredHeight(-1.0f);
    EXPECT_EQ(Targets{}, QueuedLayoutTargets()) << "an unchanged value marks nothing";
    element->set_preferredHeight(30.0f);
    EXPECT_EQ(Targets{group}, QueuedLayoutTargets());
    RunRebuildPass();
    element->set_enabled(false);
    element->set_enabled(true);
    EXPECT_EQ(Targets{group}, QueuedLayoutTargets()) << "enabling marks it again";
}
} // namespace
