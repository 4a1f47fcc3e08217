#include "Runtime/Camera/RendererScene/RendererScene.h"

#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Runtime/Camera/RendererScene/FakeRenderer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class RendererSceneTest : public ::testing::Test
{
protected:
    // Renderers "r0".."r<n-1>" at x = index, registered in order.
    void AddRenderers(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto renderer = std::make_unique<FakeSceneRenderer>("r" + std::to_string(m_Renderers.size()), &m_Log,
                                                                static_cast<float>(m_Renderers.size()));
            renderer->SetSceneHandle(m_Scene.AddRenderer(renderer.get()));
            m_Renderers.push_back(std::move(renderer));
        }
    }
    FakeSceneRenderer& R(int index) { return *m_Renderers[static_cast<std::size_t>(index)]; }
    // What one camera's cull saw (dynamic handles).
    void SeeDynamic(std::vector<int> handles)
    {
        m_Scene.MarkVisibleNodes(nullptr, 0, handles.data(), static_cast<int>(handles.size()));
    }
    std::vector<std::string> TakeLog()
    {
        std::vector<std::string> log;
        log.swap(m_Log);
        return log;
    }
    // Renderer names in node order ("-" for an empty slot).
    std::vector<std::string> NodeNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_Scene.GetNodeCount(); ++i)
        {
            const BaseRenderer* renderer = m_Scene.GetNode(i).renderer;
            names.push_back(renderer == nullptr ? "-" : static_cast<const FakeSceneRenderer*>(renderer)->Name());
        }
        return names;
    }

    std::vector<std::string> m_Log;
    std::vector<std::unique_ptr<FakeSceneRenderer>> m_Renderers;
    RendererScene m_Scene;
};

TEST_F(RendererSceneTest, AddedNodeCarriesBoundsLayerAndCleanFlags)
{
    AddRenderers(2);
    R(1).layer = 9;
    AddRenderers(1);
    EXPECT_EQ(R(1).GetSceneHandle(), 1);
    EXPECT_EQ(m_Scene.GetNodeCount(), 3);
    EXPECT_EQ(m_Scene.GetDynamicCount(), 3);
    EXPECT_EQ(m_Scene.GetBounds(1).m_Center.x, 1.0f);
    const SceneNode& node = m_Scene.GetNode(0);
    EXPECT_EQ(node.occlusionIndex, -1);
    EXPECT_EQ(node.lodMask, 0u);
    EXPECT_EQ(node.dirty, 0);
    EXPECT_EQ(m_Scene.GetVisibility(2), 0);
}

TEST_F(RendererSceneTest, DynamicRemovalSwapsTheLastNodeInAndKeepsItsState)
{
    AddRenderers(10);
    SeeDynamic({9});
    ASSERT_EQ(TakeLog(), std::vector<std::string>{"+r9"});
    R(9).MoveTo(50.0f);
    m_Scene.MarkNodeDirty(9);

    EXPECT_EQ(m_Scene.RemoveRenderer(3), &R(3));
    EXPECT_EQ(m_Scene.GetNodeCount(), 9);
    EXPECT_EQ(m_Scene.GetNode(3).renderer, &R(9));
    EXPECT_EQ(R(9).GetSceneHandle(), 3);
    // The moved node was dirty: its new handle is queued, its bounds re-read.
    m_Scene.ApplyDirtyList();
    EXPECT_EQ(m_Scene.GetBounds(3).m_Center.x, 50.0f);

    // Seen again by a second camera this frame: no second notice. Unseen next
    // frame: the notice comes at the start of the frame after that.
    SeeDynamic({3});
    m_Scene.NotifyInvisible();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{});
    m_Scene.NotifyInvisible();
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"-r9"});
}

TEST_F(RendererSceneTest, VisibilityNoticesAcrossCamerasAndFrames)
{
    AddRenderers(3);
    struct Frame
    {
        std::vector<std::vector<int>> cameras;
        std::vector<std::string> notices; // NotifyInvisible at the next frame's start, then the culls
    };
    const Frame frames[] = {
        {{{0, 1}, {1, 2}}, {"+r0", "+r1", "+r2"}},
        {{{1}}, {}},
        {{{}}, {"-r0", "-r2"}},
        {{{0}}, {"-r1", "+r0"}},
    };
    for (const Frame& frame : frames)
    {
        m_Scene.NotifyInvisible();
        for (const std::vector<int>& seen : frame.cameras)
            SeeDynamic(seen);
        EXPECT_EQ(TakeLog(), frame.notices);
    }
    EXPECT_TRUE(R(0).IsVisibleInScene());
    EXPECT_FALSE(R(1).IsVisibleInScene());
}

TEST_F(RendererSceneTest, RemovalsDuringBecameVisibleWaitAndGoHighestFirst)
{
    AddRenderers(6);
    // r1 destroys itself and r4 from its notice; r4 must hear nothing after.
    R(1).onVisible = [this] {
        EXPECT_EQ(m_Scene.AddRenderer(&R(5)), -1);
        EXPECT_EQ(m_Scene.RemoveRenderer(1), &R(1));
        EXPECT_EQ(m_Scene.RemoveRenderer(4), &R(4));
    };
    SeeDynamic({1, 4, 5});
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"+r1", "+r5"}));
    EXPECT_EQ(m_Scene.GetNodeCount(), 6);
    EXPECT_EQ(m_Scene.GetPendingRemovalCount(), 2);

    m_Scene.ApplyDeferredRemovals();
    // 4 first (r5 moves in), then 1 (r5 again, from slot 4).
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"r0", "r5", "r2", "r3"}));
    EXPECT_EQ(R(5).GetSceneHandle(), 1);
    EXPECT_EQ(m_Scene.GetVisibility(1), kSceneVisibleThisFrame | kSceneBecameVisibleSent);
}

TEST_F(RendererSceneTest, InvalidHandleIsReportedAndChangesNothing)
{
    AddRenderers(2);
    LogTypeCapture log;
    for (SceneHandle handle : {-1, 2, 100})
        EXPECT_EQ(m_Scene.RemoveRenderer(handle), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>(3, "Invalid SceneHandle"));
    EXPECT_EQ(m_Scene.GetNodeCount(), 2);
}

TEST_F(RendererSceneTest, DirtyListIsAppliedOncePerNodeAndSkipsStaleHandles)
{
    AddRenderers(3);
    R(0).MoveTo(7.0f);
    m_Scene.MarkNodeDirty(0);
    m_Scene.MarkNodeDirty(0);
    m_Scene.MarkNodeDirty(2);
    EXPECT_EQ(m_Scene.GetDirtyCount(), 2);
    m_Scene.RemoveRenderer(2); // the last node: its handle goes stale
    const int updatesBefore = R(0).updates;
    m_Scene.ApplyDirtyList();
    EXPECT_EQ(R(0).updates, updatesBefore + 1);
    EXPECT_EQ(m_Scene.GetBounds(0).m_Center.x, 7.0f);
    EXPECT_EQ(m_Scene.GetNode(0).dirty, 0);
    EXPECT_EQ(m_Scene.GetDirtyCount(), 0);
}

// A renderer destroyed from its became-visible notice stays behind its
// pending-removal mark until the deferred removals: the dirty-bounds pass
// must not ask it (or any other queued renderer) for bounds, while a renderer
// moved in the same notice gets its new bounds.
TEST_F(RendererSceneTest, DirtyListSkipsRenderersQueuedForRemoval)
{
    AddRenderers(4);
    R(1).onVisible = [this] {
        // r1 moves, then is destroyed; it takes r3, which moved too, along.
        R(1).MoveTo(20.0f);
        m_Scene.MarkNodeDirty(1);
        R(3).MoveTo(30.0f);
        m_Scene.MarkNodeDirty(3);
        m_Scene.RemoveRenderer(1);
        m_Scene.RemoveRenderer(3);
        // Another renderer moves in the same frame.
        R(2).MoveTo(9.0f);
        m_Scene.MarkNodeDirty(2);
    };
    SeeDynamic({1});
    ASSERT_EQ(m_Scene.GetPendingRemovalCount(), 2);
    // r1's memory goes as its destruction ends; its node still names it.
    m_Renderers[1].reset();
    const int r3Updates = R(3).updates;

    m_Scene.ApplyDirtyList();
    EXPECT_EQ(m_Scene.GetBounds(2).m_Center.x, 9.0f);
    EXPECT_EQ(R(3).updates, r3Updates);
    EXPECT_EQ(m_Scene.GetDirtyCount(), 0);

    m_Scene.ApplyDeferredRemovals();
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"r0", "r2"}));
    EXPECT_EQ(m_Scene.GetBounds(1).m_Center.x, 9.0f);
}

// Between a notice that queued a removal and the deferred removals, another
// renderer may leave the scene at once (a script disables it while cameras
// render): the queued node at the end is dropped, never moved into the gap.
TEST_F(RendererSceneTest, AQueuedLastNodeIsDroppedRatherThanSwappedIntoARemovedSlot)
{
    AddRenderers(4);
    R(1).onVisible = [this] { m_Scene.RemoveRenderer(3); };
    SeeDynamic({1});
    ASSERT_EQ(m_Scene.GetPendingRemovalCount(), 1);
    m_Renderers[3].reset();

    LogTypeCapture log;
    EXPECT_EQ(m_Scene.RemoveRenderer(1), &R(1));
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"r0", "r2"}));
    EXPECT_EQ(R(2).GetSceneHandle(), 1);
    EXPECT_EQ(m_Scene.GetPendingRemovalCount(), 0);
    m_Scene.ApplyDeferredRemovals();
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"r0", "r2"}));
    EXPECT_TRUE(log.Messages().empty());
}

// Occlusion data whose object i names the renderer at rendererOf[i] (an index
// into the test's renderers, -1 for none).
class FakeOcclusionSource : public RendererSceneOcclusionSource
{
public:
    FakeOcclusionSource(std::vector<int> rendererOf, std::vector<std::unique_ptr<FakeSceneRenderer>>* renderers)
        : m_RendererOf(std::move(rendererOf)), m_Renderers(renderers)
    {
    }
    const void* GetOcclusionData() override { return hasData ? this : nullptr; }
    int GetStaticObjectCount(const void*) override { return static_cast<int>(m_RendererOf.size()); }
    SceneHandle GetObjectRendererHandle(const void*, int objectIndex) override
    {
        const int renderer = m_RendererOf[static_cast<std::size_t>(objectIndex)];
        return renderer < 0 ? -1 : (*m_Renderers)[static_cast<std::size_t>(renderer)]->GetSceneHandle();
    }
    void* CreateGateStateBuffer(const void*) override
    {
        ++buffers;
        return &buffers;
    }
    void DestroyGateStateBuffer(void*) override { --buffers; }

    bool hasData = true;
    int buffers = 0;

private:
    std::vector<int> m_RendererOf;
    std::vector<std::unique_ptr<FakeSceneRenderer>>* m_Renderers;
};

TEST_F(RendererSceneTest, RebuildPlacesStaticNodesAtTheirOcclusionObjects)
{
    AddRenderers(5);
    // Five objects, two without a renderer; r3 stays dynamic.
    FakeOcclusionSource source({4, -1, 0, -1, 1}, &m_Renderers);
    m_Scene.SetOcclusionSource(&source);
    m_Scene.InvalidateOcclusionArrangement();
    m_Scene.RebuildIfNeeded();

    EXPECT_EQ(m_Scene.GetStaticCount(), 5);
    EXPECT_EQ(m_Scene.GetDynamicCount(), 2);
    const std::vector<std::string> names = NodeNames();
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
              (std::vector<std::string>{"r4", "-", "r0", "-", "r1"}));
    for (int i = 0; i < m_Scene.GetNodeCount(); ++i)
    {
        if (const BaseRenderer* renderer = m_Scene.GetNode(i).renderer)
        {
            EXPECT_EQ(renderer->GetSceneHandle(), i);
        }
        EXPECT_EQ(m_Scene.GetNode(i).occlusionIndex, i < 5 ? i : -1);
    }
    EXPECT_EQ(source.buffers, 1);

    // A static removal empties the slot in place.
    m_Scene.RemoveRenderer(2);
    EXPECT_EQ(m_Scene.GetNodeCount(), 7);
    EXPECT_EQ(m_Scene.GetNode(2).renderer, nullptr);

    // Unloading the data drops the empty slots and every occlusion index.
    source.hasData = false;
    m_Scene.InvalidateOcclusionArrangement();
    EXPECT_EQ(source.buffers, 0);
    m_Scene.RebuildIfNeeded();
    EXPECT_EQ(m_Scene.GetStaticCount(), 0);
    EXPECT_EQ(m_Scene.GetNodeCount(), 4);
    for (int i = 0; i < m_Scene.GetNodeCount(); ++i)
    {
        ASSERT_NE(m_Scene.GetNode(i).renderer, nullptr);
        EXPECT_EQ(m_Scene.GetNode(i).renderer->GetSceneHandle(), i);
    }
}

// Two objects sharing a user ID name the same renderer: the later one used
// to leave its index without a node, and the permutation then swapped past
// the end of the arrays.
TEST_F(RendererSceneTest, RebuildGivesAnObjectWhoseRendererIsTakenAnEmptyNode)
{
    AddRenderers(2);
    FakeOcclusionSource source({1, 1, 0}, &m_Renderers);
    m_Scene.SetOcclusionSource(&source);
    m_Scene.Rebuild();
    EXPECT_EQ(m_Scene.GetStaticCount(), 3);
    EXPECT_EQ(NodeNames(), (std::vector<std::string>{"r1", "-", "r0"}));
    EXPECT_EQ(R(1).GetSceneHandle(), 0);
    EXPECT_EQ(R(0).GetSceneHandle(), 2);
    m_Scene.SetOcclusionSource(nullptr);
    m_Scene.ResetOcclusionArrangement();
}
} // namespace
