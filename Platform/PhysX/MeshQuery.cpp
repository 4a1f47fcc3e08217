// Sweeps and overlaps against convex hull, triangle mesh and height field
// shapes: the library's convex cast for sweeps, its distance algorithm
// (with penetration depth) for overlaps, per triangle near the query on
// concave shapes. Every object lives on the caller's stack, so queries
// from several threads do not meet.
#include "Platform/PhysX/Internal/MeshQuery.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>

namespace physx
{
namespace impl
{
namespace
{
// The library rounds a box's edges by its margin; keep it thin.
constexpr btScalar kQueryBoxMargin = 1e-3f;

// The library's convex shape of a query volume.
class QueryConvex
{
public:
    explicit QueryConvex(const QueryVolume& volume)
        : m_Sphere(volume.radius),
          m_Capsule(std::max(volume.radius, 1e-6f), 2.0f * volume.halfHeight),
          m_Box(ToBullet(volume.halfExtents))
    {
        m_Box.setMargin(std::min(kQueryBoxMargin, 0.25f * volume.halfExtents.minElement()));
        switch (volume.type)
        {
        case PxGeometryType::eCAPSULE:
            m_Shape = &m_Capsule;
            break;
        case PxGeometryType::eBOX:
            m_Shape = &m_Box;
            break;
        default:
            m_Shape = &m_Sphere;
            break;
        }
    }
    QueryConvex(const QueryConvex&) = delete;
    QueryConvex& operator=(const QueryConvex&) = delete;

    btConvexShape& Shape() const { return *m_Shape; }

private:
    btSphereShape m_Sphere;
    btCapsuleShapeX m_Capsule;
    btBoxShape m_Box;
    btConvexShape* m_Shape = nullptr;
};

// Signed distance between two convex shapes, negative by the penetration
// depth when they cut into each other.
btScalar ConvexSeparation(const btConvexShape& a, const btTransform& poseA, const btConvexShape& b,
                          const btTransform& poseB)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(&a, &b, &simplex, &penetration);
    btDiscreteCollisionDetectorInterface::ClosestPointInput input;
    input.m_transformA = poseA;
    input.m_transformB = poseB;
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    return output.m_hasResult ? output.m_distance : btScalar(BT_LARGE_FLOAT);
}

// Looks for one triangle of a concave shape the query touches; the query's
// pose is in the shape's frame.
class TouchedTriangle final : public btTriangleCallback
{
public:
    TouchedTriangle(const btConvexShape& query, const btTransform& queryPose)
        : m_Query(query), m_QueryPose(queryPose)
    {
    }
    void processTriangle(btVector3* corners, int, int) override
    {
        if (m_Found)
            return;
        btTriangleShape triangle(corners[0], corners[1], corners[2]);
        triangle.setMargin(0.0f);
        m_Found =
            ConvexSeparation(m_Query, m_QueryPose, triangle, btTransform::getIdentity()) <= 0.0f;
    }
    bool Found() const { return m_Found; }

private:
    const btConvexShape& m_Query;
    const btTransform& m_QueryPose;
    bool m_Found = false;
};

bool Touches(const btConvexShape& query, const btTransform& queryPose,
             const btCollisionShape& target, const btTransform& targetPose)
{
    if (target.isConvex())
        return ConvexSeparation(query, queryPose, static_cast<const btConvexShape&>(target),
                                targetPose) <= 0.0f;
    if (target.isCompound())
    {
        // A height field's terrain sits in a compound that places it.
        const auto& compound = static_cast<const btCompoundShape&>(target);
        for (int i = 0; i < compound.getNumChildShapes(); ++i)
            if (Touches(query, queryPose, *compound.getChildShape(i),
                        targetPose * compound.getChildTransform(i)))
                return true;
        return false;
    }
    if (!target.isConcave())
        return false;
    // Triangles come in the shape's own frame.
    const btTransform local = targetPose.inverseTimes(queryPose);
    btVector3 minimum, maximum;
    query.getAabb(local, minimum, maximum);
    TouchedTriangle callback(query, local);
    static_cast<const btConcaveShape&>(target).processAllTriangles(&callback, minimum, maximum);
    return callback.Found();
}
} // namespace

bool IsMeshQueryTarget(const ShapeImpl& shape)
{
    const PxGeometryType::Enum type = shape.getGeometryType();
    return type == PxGeometryType::eCONVEXMESH || type == PxGeometryType::eTRIANGLEMESH ||
           type == PxGeometryType::eHEIGHTFIELD;
}

bool OverlapsMeshShape(const QueryVolume& volume, const ShapeImpl& shape,
                       const PxTransform& shapePose)
{
    if (shape.CollisionShape() == nullptr)
        return false;
    const QueryConvex query(volume);
    return Touches(query.Shape(), ToBullet(volume.pose), *shape.CollisionShape(),
                   ToBullet(shapePose));
}

bool SweepAgainstMeshShape(const QueryVolume& volume, const PxVec3& unitDir, PxReal distance,
                           const ShapeImpl& shape, const PxTransform& shapePose, PxSweepHit& hit)
{
    btCollisionShape* target = shape.CollisionShape();
    if (target == nullptr)
        return false;
    const QueryConvex query(volume);
    const btTransform from = ToBullet(volume.pose);
    const btTransform targetPose = ToBullet(shapePose);
    if (Touches(query.Shape(), from, *target, targetPose))
    {
        hit.distance = 0.0f;
        hit.normal = -unitDir;
        hit.position = volume.pose.p;
        return true;
    }
    // Cast no farther than past the far side of the shape's box: the cast's
    // precision goes with its length, and the query's reach may be huge.
    btVector3 targetMin, targetMax, queryMin, queryMax;
    target->getAabb(targetPose, targetMin, targetMax);
    query.Shape().getAabb(from, queryMin, queryMax);
    const PxReal span = ToPx((targetMax - targetMin) + (queryMax - queryMin)).magnitude();
    const PxReal reach = std::min(
        distance, ToPx(0.5f * (targetMin + targetMax) - from.getOrigin()).magnitude() + span);
    if (!(reach > 0.0f))
        return false;
    btTransform to = from;
    to.setOrigin(from.getOrigin() + ToBullet(unitDir * reach));
    btCollisionObject object;
    object.setCollisionShape(target);
    object.setWorldTransform(targetPose);
    btCollisionWorld::ClosestConvexResultCallback result(from.getOrigin(), to.getOrigin());
    btCollisionWorld::objectQuerySingle(&query.Shape(), from, to, &object, target, targetPose,
                                        result, 0.0f);
    if (!result.hasHit())
        return false;
    hit.distance = result.m_closestHitFraction * reach;
    PxVec3 normal = ToPx(result.m_hitNormalWorld);
    if (normal.magnitudeSquared() > 0.0f)
        normal.normalize();
    // The normal faces the query, back along its motion.
    hit.normal = normal.dot(unitDir) > 0.0f ? -normal : normal;
    hit.position = ToPx(result.m_hitPointWorld);
    return true;
}
} // namespace impl
} // namespace physx
