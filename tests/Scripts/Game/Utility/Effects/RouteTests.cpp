// The route loop on a 10 x 10 square of node transforms, its drawing, the
// follower guide in both modes and the transform restorer, over the stepped
// game clock.
#include "Scripts/Game/Utility/Routes/ConeThrustField.h"
#include "Scripts/Game/Utility/Routes/RouteFollowerGuide.h"
#include "Scripts/Game/Utility/Routes/RouteLoop.h"
#include "Scripts/Game/Utility/Routes/TransformRestorer.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelvandorTests
{
namespace
{
using Kelvandor::RouteAdvanceMode;
using Kelvandor::RouteFollowerGuide;
using Kelvandor::RouteLoop;
using Kelvandor::TransformRestorer;
using OrvixEngine::GameObject;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// Checks route sampling, the guide that runs ahead of a vehicle, the delayed return of a transform
// and a cone that lacks its sphere, by setting component fields directly and reading the state
// they leave. RouteTest::Route builds a loop and fills its cache, and RouteGuideTest derives from
// that fixture to put a vehicle with a follower on such a loop. The follower makes its guide in
// its first frame, so a test receives it after one step has already run. Drawing tests read the
// recorded gizmo calls by index, so they clear the list before drawing again.
void ExpectNear(Vector3 expected, Vector3 actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Taken in order, the legs run along +x, +z, -x and -z, 10 units each, so they start at distances
// 0, 10, 20 and 30 and the loop closes at 40.
const Vector3 kCorners[] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};

class RouteTest : public EffectsTest
{
protected:
    // A route through nodes at the points, cached as at start.
    RouteLoop* Route(bool smooth, const Vector3* points = kCorners, int count = 4)
    {
        GameObject* holder = Object("Route");
        auto* route = Add<RouteLoop>(holder);
        route->smoothCurve = smooth;
        route->nodes->items = ScriptArrayNew<Transform*>(count);
        for (int i = 0; i < count; ++i)
        {
            Transform* node = Object("Node", holder)->get_transform();
            node->set_position(points[i]);
            route->nodes->items->At(i) = node;
        }
        // Must follow the placing of the nodes, because positions and lengths are answered from
        // the cache. A test that changes a node afterwards has to have the cache rebuilt, by
        // another Initialise or by the drawing.
        route->Initialise();
        return route;
    }
};

TEST_F(RouteTest, PositionsOnTheSquareWrapAndFollowTheLegsOrTheCurve)
{
    // The Catmull-Rom point halfway along the first leg, with corners 3, 0, 1 and 2 as its four
    // control points; 0.5, 0.25 and 0.125 are the powers of the fraction 0.5. It works out at (5,
    // 0, -1.25), so the curve bows 1.25 outside the square where the straight route gives (5, 0,
    // 0).
    const Vector3 smoothMid =
        0.5f *
        (2.0f * kCorners[0] + (kCorners[1] - kCorners[3]) * 0.5f +
         (2.0f * kCorners[3] - 5.0f * kCorners[0] + 4.0f * kCorners[1] - kCorners[2]) * 0.25f +
         (-1.0f * kCorners[3] + 3.0f * kCorners[0] - 3.0f * kCorners[1] + kCorners[2]) * 0.125f);
    struct Case
    {
        bool smooth;
        float distance;
        Vector3 expected;
    };
    // Distances wrap by the length of 40: 40 becomes 0, and -5 becomes 35, which is 5 along the
    // last leg from (0, 0, 10) and so (0, 0, 5). Distance 25 is 5 along the third leg, which runs
    // back along x.
    const Case cases[] = {
        {false, 0.0f, kCorners[0]}, {true, 0.0f, kCorners[0]}, {false, 40.0f, kCorners[0]},
        {true, 40.0f, kCorners[0]}, {false, 5.0f, {5, 0, 0}},  {true, 5.0f, smoothMid},
        {false, 25.0f, {5, 0, 10}}, {false, -5.0f, {0, 0, 5}}, {false, 10.0f, kCorners[1]},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.smooth << " at " << c.distance);
        RouteLoop* route = Route(c.smooth);
        ExpectNear(c.expected, route->PositionAt(c.distance));
        EXPECT_FLOAT_EQ(40.0f, route->get_TotalLength());
    }
    RouteLoop* smooth = Route(true);
    // The table tries a negative distance on the straight route only; this shows that the curve
    // wraps in the same way.
    ExpectNear(smooth->PositionAt(35.0f), smooth->PositionAt(-5.0f));
    // At a node's own distance the leg ending there is taken, at its end.
    RouteLoop* straight = Route(false);
    // Called for the indices and the fraction it leaves in the route's fields, not for the point
    // it returns.
    straight->PositionAt(20.0f);
    EXPECT_EQ(1, straight->controlIndex1);
    EXPECT_EQ(2, straight->controlIndex2);
    EXPECT_FLOAT_EQ(1.0f, straight->segmentFraction);
    // Distance 12 is 2 into the second leg, so the direction is that leg's +z and not the first
    // leg's +x.
    const Kelvandor::RouteSample sample = straight->SampleAt(12.0f);
    ExpectNear(Vector3{10, 0, 2}, sample.position);
    ExpectNear(Vector3{0, 0, 1}, sample.direction);
}

TEST_F(RouteTest, DegenerateRoutesAnswerNodeZeroOrRaise)
{
    // All nodes at one place: length 0 gives node 0 and a zero direction,
    // never not-a-number.
    const Vector3 together[] = {{3, 1, 2}, {3, 1, 2}, {3, 1, 2}};
    for (bool smooth : {false, true})
    {
        RouteLoop* route = Route(smooth, together, 3);
        const Kelvandor::RouteSample sample = route->SampleAt(7.0f);
        ExpectNear(together[0], sample.position);
        ExpectNear(Vector3{}, sample.direction);
        EXPECT_FALSE(std::isnan(sample.position.x));
    }
    // A missing last node keeps a zero point and repeats distance 0, so
    // the wrapped leg into node 0 has two equal ends: fraction 0, at the
    // world origin.
    const Vector3 offset[] = {{1, 0, 1}, {11, 0, 1}, {11, 0, 11}, {1, 0, 11}};
    RouteLoop* gap = Route(false, offset, 4);
    gap->nodes->items->At(3) = nullptr;
    // Route has already cached four live nodes, so the cache is built again to take in the gap.
    gap->Initialise();
    EXPECT_FLOAT_EQ(0.0f, gap->cachedDistances->At(2));
    // Just the two 10-unit legs between nodes 0, 1 and 2 are counted, so the closing entry is 20
    // instead of 40. The square is shifted by (1, 0, 1) so that no node stands at the origin and
    // the zero point cannot be mistaken for node 0.
    EXPECT_FLOAT_EQ(20.0f, gap->cachedDistances->At(4));
    ExpectNear(Vector3{}, gap->PositionAt(0.0f));
    EXPECT_FLOAT_EQ(0.0f, gap->segmentFraction);
    // A length set above the cache's runs past its last entry.
    RouteLoop* longer = Route(false);
    // 45 is below the set length of 50, so it is not wrapped, yet it lies beyond the last cached
    // distance of 40. With the true length it would have wrapped to 5.
    longer->set_TotalLength(50.0f);
    EXPECT_EQ("System.IndexOutOfRangeException: Index was outside the bounds of the array.",
              Raised([&] { longer->PositionAt(45.0f); }));
    // A single node is never cached.
    RouteLoop* single = Route(false, kCorners, 1);
    EXPECT_EQ(1, single->nodeCount);
    EXPECT_NE("", Raised([&] { single->PositionAt(1.0f); }));
    EXPECT_NE(std::string::npos,
              Raised([&] { single->PositionAt(1.0f); }).find("NullReferenceException"));
}

TEST_F(RouteTest, TheDrawingRefreshesTheCacheAndDrawsTheCurvePiecesAndTheClosingLine)
{
    RouteLoop* route = Route(true);
    route->gizmoSteps = 4.0f;
    // A moved node shows in the drawing: 10 more along the third leg's side.
    route->nodes->items->At(2)->set_position(Vector3{10, 0, 20});
    // No Initialise call here: the drawing itself has to read the moved node, as the new length
    // below shows.
    route->OnDrawGizmos();
    EXPECT_EQ(route, route->nodes->owner);
    // With node 2 at (10, 0, 20) the second leg grows to 20, and the third becomes the diagonal to
    // (0, 0, 10), 10 in x and 10 in z, hence the root of 200.
    EXPECT_NEAR(10.0f + 20.0f + std::sqrt(200.0f) + 10.0f, route->get_TotalLength(), 1e-4f);
    ASSERT_EQ(1, CountGizmoCalls("color"));
    EXPECT_FLOAT_EQ(0.5f, GizmoCalls()[0].color.a);
    EXPECT_FLOAT_EQ(1.0f, GizmoCalls()[0].color.g);
    // Four curve pieces, one for each gizmo step, and the line that closes the loop. Call 0 is the
    // colour, so the lines start at index 1.
    EXPECT_EQ(5, CountGizmoCalls("line"));
    ExpectNear(kCorners[0], GizmoCalls()[1].from);
    ExpectNear(kCorners[0], GizmoCalls().back().to);

    // The calls pile up across drawings, and the indices below count from this second one.
    GizmoCalls().clear();
    route->smoothCurve = false;
    route->OnDrawGizmosSelected();
    EXPECT_FLOAT_EQ(OrvixEngine::Color::get_yellow().g, GizmoCalls()[0].color.g);
    EXPECT_FLOAT_EQ(1.0f, GizmoCalls()[0].color.a);
    // A straight route draws one line for each leg whatever the step count. Call 2 is therefore
    // the second leg, ending at the moved node, and call 4 the closing leg, ending at node 0.
    ASSERT_EQ(4, CountGizmoCalls("line"));
    ExpectNear(Vector3{10, 0, 20}, GizmoCalls()[2].to);
    ExpectNear(kCorners[0], GizmoCalls()[4].to);
}

class RouteGuideTest : public RouteTest
{
protected:
    // The vehicle is placed and the fields are set before the frame runs, since that frame both
    // starts the follower and steps it once from this position. The guide is an object the
    // component makes for itself, so it is passed to Keep here.
    RouteFollowerGuide* Follower(RouteLoop* route, RouteAdvanceMode mode, Vector3 at)
    {
        GameObject* vehicle = Object("Vehicle");
        vehicle->get_transform()->set_position(at);
        auto* follower = Add<RouteFollowerGuide>(vehicle);
        follower->route = route;
        follower->advanceMode = mode;
        RunTestFrame(); // Start makes the guide, the first Update steps
        Keep(follower->guide->get_gameObject());
        return follower;
    }
};

TEST_F(RouteGuideTest, TheGuideLeadsBySpeedAndAFrameWithoutTimeKeepsTheSpeed)
{
    RouteFollowerGuide* follower = Follower(Route(false), RouteAdvanceMode::AlongCurve, {0, 0, -3});
    EXPECT_EQ("Vehicle Guide", ScriptStringToUTF8(follower->guide->get_gameObject()->get_name()));
    follower->estimatedSpeed = 20.0f;
    // With the time scale at 0 the frame has no elapsed time to work out a speed from, so the 20
    // set above has to survive and drive the guide. The scale belongs to the whole game clock and
    // is put back straight after the frame.
    OrvixEngine::Time::set_timeScale(0.0f);
    RunTestFrame();
    OrvixEngine::Time::set_timeScale(1.0f);
    EXPECT_FLOAT_EQ(20.0f, follower->estimatedSpeed);
    // 5 + 0.1 x 20 past the progress; heading from 10 + 0.2 x 20, on the second leg.
    ExpectNear(Vector3{7, 0, 0}, follower->guide->get_position());
    ExpectNear(Vector3{0, 0, 1}, follower->guide->get_forward());
    // The vehicle's offset from the start, (0, 0, -3), is square to the first leg's +x, so it has
    // no part along the route.
    EXPECT_FLOAT_EQ(0.0f, follower->routeProgress) << "behind the start: no progress";
    // The aim and heading samples still read as zero here, although the guide stands at (7, 0, 0).
    // The progress sample does hold the first leg's direction.
    ExpectNear(Vector3{}, follower->get_AimSample().position);
    ExpectNear(Vector3{}, follower->get_HeadingSample().direction);
    ExpectNear(Vector3{1, 0, 0}, follower->get_ProgressSample().direction);
}

TEST_F(RouteGuideTest, ProgressGrowsOnlyPastThePointByHalfOrAllOfTheGap)
{
    struct Case
    {
        RouteAdvanceMode mode;
        Vector3 at;
        float progress;
    };
    // These are the values after the single step run by Follower. The gap counts only when the
    // vehicle is ahead along the route: (0, 0, 5) is 5 away but square to the first leg, so its
    // progress stays 0.
    const Case cases[] = {
        {RouteAdvanceMode::AlongCurve, {0, 0, 0}, 0.0f}, // on the point
        {RouteAdvanceMode::AlongCurve, {4, 0, 0}, 2.0f}, // half the gap
        {RouteAdvanceMode::NodeToNode, {0, 0, 5}, 0.0f}, // beside it
        {RouteAdvanceMode::NodeToNode, {6, 0, 0}, 6.0f}, // all of it
    };
    for (const Case& c : cases)
    {
        RouteFollowerGuide* follower = Follower(Route(false), c.mode, c.at);
        EXPECT_FLOAT_EQ(c.progress, follower->routeProgress)
            << static_cast<int>(c.mode) << " " << c.at.x;
        // The step ends by storing where the vehicle was.
        ExpectNear(c.at, follower->previousPosition);
    }
}

TEST_F(RouteGuideTest, NodeToNodeMovesOnOncePerFrameWithinReachAndWraps)
{
    RouteLoop* route = Route(false);
    RouteFollowerGuide* follower = Follower(route, RouteAdvanceMode::NodeToNode, {20, 0, 20});
    EXPECT_EQ(0, follower->progressNode) << "out of reach";
    ExpectNear(kCorners[0], follower->guide->get_position());
    Transform* vehicle = follower->get_transform();
    const int expected[] = {1, 2, 3, 0};
    for (int k = 0; k < 4; ++k)
    {
        // Puts the vehicle 1.95 from corner k, on alternating sides in z. Once the follower has
        // moved on, the next node is about a leg away, so one frame gives one advance; after node
        // 3 the index returns to 0.
        vehicle->set_position(kCorners[k] +
                              Vector3{0, 0, 3.9f * (k % 2 == 0 ? 1.0f : -1.0f) * 0.5f});
        RunTestFrame();
        EXPECT_EQ(expected[k], follower->progressNode);
        ExpectNear(kCorners[expected[k]], follower->guide->get_position());
    }
    // A route gone: the step's error is logged and the component stays.
    LogLines log;
    // The log is opened just before this, so the count of 1 covers only the one frame run without
    // a route.
    follower->route = nullptr;
    RunTestFrame();
    EXPECT_EQ(1, log.Count("NullReferenceException"));
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(vehicle->GetComponent<RouteFollowerGuide>()));
}

TEST_F(RouteGuideTest, ItsDrawingRunsOnlyWhilePlaying)
{
    RouteFollowerGuide* follower = Follower(Route(false), RouteAdvanceMode::AlongCurve, {0, 0, -3});
    GizmoCalls().clear();
    SetPlaying(false);
    follower->OnDrawGizmos();
    EXPECT_TRUE(GizmoCalls().empty());

    SetPlaying(true);
    follower->OnDrawGizmos();
    // The exact count fixes the order read below: green, the line from vehicle to guide, the
    // sphere at the progress point, yellow, and the guide's forward line.
    ASSERT_EQ(5u, GizmoCalls().size());
    EXPECT_FLOAT_EQ(OrvixEngine::Color::get_green().g, GizmoCalls()[0].color.g);
    ExpectNear(Vector3{0, 0, -3}, GizmoCalls()[1].from);
    const Vector3 guideAt = follower->guide->get_position();
    ExpectNear(guideAt, GizmoCalls()[1].to);
    EXPECT_EQ("wiresphere", GizmoCalls()[2].what);
    ExpectNear(kCorners[0], GizmoCalls()[2].from);
    EXPECT_FLOAT_EQ(1.0f, GizmoCalls()[2].radius);
    EXPECT_FLOAT_EQ(OrvixEngine::Color::get_yellow().b, GizmoCalls()[3].color.b);
    ExpectNear(guideAt, GizmoCalls()[4].from);
    ExpectNear(guideAt + follower->guide->get_forward(), GizmoCalls()[4].to);
}

class RestorerTest : public EffectsTest
{
};

TEST_F(RestorerTest, AfterTheDelayAddedChildrenStayInTheWorldAndThePoseReturns)
{
    GameObject* crate = Object("Crate");
    crate->get_transform()->set_position(Vector3{1, 2, 3});
    GameObject* lid = Object("Lid", crate);
    // Added after the crate is placed and the lid attached, since that pose and that child are
    // what the restore treats as original. The flame joins later and so counts as added.
    auto* restorer = Add<TransformRestorer>(crate);
    EXPECT_EQ(nullptr, restorer->body);

    GameObject* flame = Object("Flame");
    flame->get_transform()->set_position(Vector3{4, 0, 0});
    flame->get_transform()->set_parent(crate->get_transform());
    crate->get_transform()->set_position(Vector3{8, 0, 0});
    crate->get_transform()->set_rotation(
        OrvixEngine::Quaternion::AngleAxis(90.0f, Vector3{0, 1, 0}));
    // Read after the crate has moved and turned, because the flame is carried along as its child.
    // Detaching it must keep this world position.
    const Vector3 flameAt = flame->get_transform()->get_position();

    restorer->RestoreAfter(1.0f);
    // 0.9 s falls short of the 1 s delay and the next 0.2 s passes it, so the two checks stand on
    // either side of the restore.
    RunSeconds(0.9);
    ExpectNear(Vector3{8, 0, 0}, crate->get_transform()->get_position());
    RunSeconds(0.2);
    ExpectNear(Vector3{1, 2, 3}, crate->get_transform()->get_position());
    ExpectNear(Vector3{0, 0, 1}, crate->get_transform()->get_forward());
    EXPECT_EQ(nullptr, flame->get_transform()->get_parent());
    ExpectNear(flameAt, flame->get_transform()->get_position());
    EXPECT_EQ(crate->get_transform(), lid->get_transform()->get_parent());
}

TEST_F(RestorerTest, TwoRestoresRunIndependently)
{
    GameObject* crate = Object("Crate");
    auto* restorer = Add<TransformRestorer>(crate);
    // The remembered pose is the origin, where the crate stood when the restorer was added. The
    // restores fall due at 1 s and 2 s; moving the crate again at 1.1 s shows that the second
    // still runs after the first has finished.
    restorer->RestoreAfter(1.0f);
    restorer->RestoreAfter(2.0f);
    crate->get_transform()->set_position(Vector3{5, 0, 0});
    RunSeconds(1.1);
    ExpectNear(Vector3{}, crate->get_transform()->get_position());
    crate->get_transform()->set_position(Vector3{6, 0, 0});
    RunSeconds(1.0);
    ExpectNear(Vector3{}, crate->get_transform()->get_position());
}
class ConeThrustTest : public EffectsTest
{
};

TEST_F(ConeThrustTest, AConeWithoutItsSphereRaisesEachStepAndStays)
{
    GameObject* nozzle = Object("Nozzle");
    auto* cone = Add<Kelvandor::ConeThrustField>(nozzle);
    EXPECT_EQ(nullptr, cone->triggerSphere);
    LogLines log;
    RunSeconds(0.1, 0.02);
    // 0.1 s in steps of 0.02 s is about five steps; asking for four leaves room for rounding at
    // the ends. The null overlaps below show that the error comes before that array is made.
    EXPECT_GE(log.Count("NullReferenceException"), 4);
    EXPECT_EQ(nullptr, cone->overlaps);
    EXPECT_TRUE(
        OrvixEngine::Object::op_Implicit(nozzle->GetComponent<Kelvandor::ConeThrustField>()));
}
} // namespace
} // namespace KelvandorTests
