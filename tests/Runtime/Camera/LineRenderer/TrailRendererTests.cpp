// The trail renderer's frames: recording and ageing points against the frame
// clock (a quarter second per frame), the box it grows and the box drawing
// replaces, the strip it draws from the object's current position, and
// autodestruct through the delayed-call manager.
#include "tests/Runtime/Camera/LineRenderer/StripRendererTestWorld.h"

#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Core/Objects/InstanceIDMap.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <cmath>
#include <iterator>

namespace
{
// Moves a transform, runs Frame() and looks at what the trail made of it. Frame() steps the clock
// before it works off the renderer update list, so a position set between two frames is recorded,
// if at all, under the later frame's time. The recorded points and their times are read from the
// trail itself, while the ribbon is read back through DrawnStrips after a call to Render. The
// device outlives a single test and keeps its draws, so a test that counts strips resets it just
// before drawing.
class TrailRendererTest : public StripRendererWorld
{
protected:
    // Exact comparison works because the frame times are multiples of 0.25, which a float holds
    // without rounding.
    static bool HasPointAt(const TrailRenderer& trail, float time)
    {
        for (float t : trail.GetPointTimes())
        {
            if (t == time)
                return true;
        }
        return false;
    }
    static void ExpectNear(const Vector3f& actual, const Vector3f& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f);
        EXPECT_NEAR(actual.y, expected.y, 1e-4f);
        EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    }
    // Stops at the first frame whose time is at or above the given one, and runs none if it is
    // already reached. With quarter-second frames a target such as 9.75 is hit exactly.
    void FramesUntil(double time)
    {
        while (m_Time->GetCurTime() < time)
            Frame();
    }
};

TEST_F(TrailRendererTest, AResetTrailRecordsTheObjectAtItsFirstUpdateOnly)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>(Vector3f(1, 2, 3));
    // Later tests lean on these defaults: the lifetime decides when a point made at 10.0 goes, and
    // the distance decides which steps of 0.06 are recorded.
    EXPECT_FLOAT_EQ(trail.GetTime(), 5.0f);
    EXPECT_FLOAT_EQ(trail.GetMinVertexDistance(), 0.1f);
    EXPECT_EQ(trail.GetColor(3), ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(trail.GetColor(4), ColorRGBA32(255, 255, 255, 0));
    Frame();
    ASSERT_EQ(trail.GetPoints().size(), 1u);
    EXPECT_EQ(trail.GetPoints().front(), Vector3f(1, 2, 3));
    EXPECT_EQ(trail.GetPointTimes().front(), float(m_Time->GetCurTime()));
    // The flag is down after the recording update, so the three frames below have no move to act
    // on.
    EXPECT_FALSE(trail.HasMoved());
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(trail.GetPoints().size(), 1u) << "a still object adds nothing";
    EXPECT_FALSE(trail.IsArmed());
}

TEST_F(TrailRendererTest, ASlowObjectAddsEverySecondFrameAndTheRibbonStillReachesIt)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>(Vector3f(0, 0, 5));
    Transform& transform = *trail.GetTransformPtr();
    Frame();
    for (int frame = 1; frame <= 8; ++frame)
    {
        SCOPED_TRACE(frame);
        const Vector3f position(0.06f * float(frame), 0.0f, 5.0f);
        transform.SetPosition(position);
        Frame();
        // The first frame recorded x = 0. Frame 1 stands at 0.06, less than 0.1 away, and adds
        // nothing; frame 2 stands at 0.12 and is recorded; frame 3 is again only 0.06 from the
        // last point. That gives 1 + frame / 2.
        EXPECT_EQ(trail.GetPoints().size(), std::size_t(1 + frame / 2));
        TestDevice().Reset();
        trail.Render(0, StripChannels());
        const auto strips = DrawnStrips();
        if (trail.GetPoints().size() < 2)
        {
            EXPECT_TRUE(strips.empty());
            continue;
        }
        ASSERT_EQ(strips.size(), 1u);
        ASSERT_EQ(strips[0].size(), 2 * trail.GetPoints().size());
        // The first two vertices are the ribbon's two edges at the object end, so their midpoint
        // is free of the width. The vertices are in camera space, hence the matrix on the expected
        // side.
        const Vector3f head = (strips[0][0].position + strips[0][1].position) * 0.5f;
        ExpectNear(head, m_Camera->GetWorldToCameraMatrix().MultiplyPoint3(position));
        // Object end: colour 0 and uv t = 0; oldest end: t = 1.
        EXPECT_EQ(strips[0][0].color, trail.GetColor(0));
        EXPECT_FLOAT_EQ(strips[0][0].uv.x, 0.0f);
        EXPECT_FLOAT_EQ(strips[0].back().uv.x, 1.0f);
    }
    EXPECT_TRUE(trail.IsArmed());
}

TEST_F(TrailRendererTest, APointGoesAtTheFirstUpdateAboveItsTimePlusTheLifetime)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>();
    FramesUntil(9.75);
    trail.GetTransformPtr()->SetPosition(Vector3f(1, 0, 0));
    Frame();
    ASSERT_EQ(m_Time->GetCurTime(), 10.0);
    ASSERT_TRUE(HasPointAt(trail, 10.0f));
    FramesUntil(15.0);
    EXPECT_TRUE(HasPointAt(trail, 10.0f)) << "15.0 is not above 10.0 + 5.0";
    Frame();
    EXPECT_FALSE(HasPointAt(trail, 10.0f));
    // The point from the first frame is older than the one at 10.0, so it must have gone by now
    // too.
    EXPECT_TRUE(trail.GetPoints().empty());
}

TEST_F(TrailRendererTest, AutodestructWaitsUntilTwoPointsHaveExpired)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>();
    trail.SetAutodestruct(true);
    trail.SetTime(1.0f);
    // Taken now because the object, and the trail with it, is gone by the last check.
    const InstanceID object = trail.GetGameObjectPtr()->GetInstanceID();
    // One point, never moved: it expires, but the trail was never armed.
    for (int i = 0; i < 8; ++i)
        Frame();
    // Eight frames are 2 s, twice the lifetime, so the single point has run out.
    EXPECT_TRUE(trail.GetPoints().empty());
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);

    trail.GetTransformPtr()->SetPosition(Vector3f(1, 0, 0));
    Frame();
    ASSERT_EQ(trail.GetPoints().size(), 1u);
    trail.GetTransformPtr()->SetPosition(Vector3f(2, 0, 0));
    Frame();
    ASSERT_EQ(trail.GetPoints().size(), 2u);
    EXPECT_TRUE(trail.IsArmed());
    // Both points alive up to and including their time plus the lifetime.
    Frame();
    Frame();
    Frame();
    // With the older point made at T, the newer one is from T + 0.25 and these frames end at T +
    // 1.0, which is not above T + 1.0. The next frame, T + 1.25, drops the older point but still
    // keeps the newer.
    EXPECT_EQ(m_Calls->GetQueuedCallCount(), 0u);
    // The older one expires: one point left, the object is asked to go.
    Frame();
    EXPECT_EQ(trail.GetPoints().size(), 1u);
    EXPECT_GE(m_Calls->GetQueuedCallCount(), 1u);
    // Frame() does not run delayed calls, so the object stays until the queue is worked off here.
    m_Calls->Update(kRunAfterUpdate);
    EXPECT_EQ(FindObjectInInstanceIDMap(object), nullptr);
}

TEST_F(TrailRendererTest, TheBoxIsPaddedByHalfTheWiderWidth)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>(Vector3f(1, 2, 8));
    trail.SetStartWidth(2.0f);
    trail.SetEndWidth(0.5f);
    // The update only grows the box, which starts as the origin.
    Frame();
    // Half of the wider width 2.0 pads by 1 on each axis: (1, 2, 8) becomes (0, 1, 7) to (2, 3,
    // 9), and the origin pulls the minimum to zero.
    EXPECT_EQ(trail.GetWorldBox(), MinMaxBox(Vector3f(0, 0, 0), Vector3f(2, 3, 9)));
    trail.GetTransformPtr()->SetPosition(Vector3f(3, 2, 8));
    Frame();
    EXPECT_EQ(trail.GetWorldBox(), MinMaxBox(Vector3f(0, 0, 0), Vector3f(4, 3, 9)));

    // Drawing replaces the grown box by the exact box of what it drew, here
    // with the object moved back without a new point.
    trail.GetTransformPtr()->SetPositionWithoutNotification(Vector3f(2, 2, 8));
    trail.Render(0, StripChannels());
    // The object's position takes the place of the newest point, so x = 3 no longer counts: the
    // strip runs from x = 1 to x = 2, padded to 0 and 3. The origin has dropped out as well.
    EXPECT_EQ(trail.GetWorldBox(), MinMaxBox(Vector3f(0, 1, 7), Vector3f(3, 3, 9)));
    AABB bounds;
    trail.GetWorldAABB(bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(1.5f, 2, 8));
    EXPECT_EQ(bounds.m_Extent, Vector3f(1.5f, 1, 1));
}

TEST_F(TrailRendererTest, LocalBoundsIgnoreTheScaleButFollowPositionAndRotation)
{
    TrailRenderer& trail = MakeRenderer<TrailRenderer>(Vector3f(4, 0, 0));
    Transform& transform = *trail.GetTransformPtr();
    // Sine and cosine of 45 degrees, half the angle, which makes a turn of 90 degrees about y.
    const Quaternionf quarterTurn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    transform.SetRotation(quarterTurn);
    transform.SetLocalScale(Vector3f(3, 3, 3));
    Frame();
    AABB world;
    trail.GetWorldAABB(world);
    // Only position and rotation go in; if the scale of 3 were applied to the local box, the
    // comparison would fail.
    const AABB expected = InverseTransformAABB(world, Vector3f(4, 0, 0), quarterTurn);
    EXPECT_EQ(trail.GetTransformInfo().localAABB.m_Center, expected.m_Center);
    EXPECT_EQ(trail.GetTransformInfo().localAABB.m_Extent, expected.m_Extent);
    const MinMaxBox& box = trail.GetWorldBox();
    EXPECT_EQ(world.m_Center, (box.m_Max + box.m_Min) * 0.5f);
    EXPECT_EQ(world.m_Extent, (box.m_Max - box.m_Min) * 0.5f);
}

TEST_F(TrailRendererTest, ALoadedTrailStartsEmptyAndWaitsForItsTransformToChange)
{
    TrailRenderer& source = MakeRenderer<TrailRenderer>();
    Frame();
    source.GetTransformPtr()->SetPosition(Vector3f(1, 0, 0));
    Frame();
    ASSERT_TRUE(source.IsArmed());
    // Read over a live trail: only the armed flag changes, and only without
    // autodestruct.
    source.SetAutodestruct(true);
    // The trail is read from its own bytes, so no setting changes and a difference afterwards
    // comes from the reading itself.
    ReadObject<BinaryReader>(source, WriteObject(source));
    EXPECT_TRUE(source.IsArmed());
    EXPECT_EQ(source.GetPoints().size(), 2u);
    source.SetAutodestruct(false);
    ReadObject<BinaryReader>(source, WriteObject(source));
    EXPECT_FALSE(source.IsArmed());

    Orvix::GameObject& gameObject = MakeGameObject("Loaded", {"Transform"});
    auto& loaded = *static_cast<TrailRenderer*>(
        Object::CreateByClassID(TrailRenderer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ReadObject<BinaryReader>(loaded, WriteObject(source));
    AttachComponent(gameObject, loaded);
    loaded.OnAfterLoad(kAfterLoadDefault);
    // The source still holds two points; they are not carried over by writing and reading.
    EXPECT_TRUE(loaded.GetPoints().empty());
    Frame();
    EXPECT_TRUE(loaded.GetPoints().empty()) << "nothing moved yet";
    gameObject.GetTransform()->SetPosition(Vector3f(0, 5, 0));
    Frame();
    ASSERT_EQ(loaded.GetPoints().size(), 1u);
    EXPECT_EQ(loaded.GetPoints().front(), Vector3f(0, 5, 0));
}
} // namespace
