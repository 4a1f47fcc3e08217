// Bounds and ray casts of single geometries, worked out in the geometry's
// own frame.
#include "Platform/PhysX/geometry/PxGeometryQuery.h"

#include "Platform/PhysX/Internal/HeightFieldImpl.h"
#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/Internal/MeshImpl.h"
#include "Platform/PhysX/geometry/PxGeometry.h"

#include <cmath>
#include <utility>

namespace physx
{
namespace
{
// The type tag decides which class the reference is cast to. Types without a case are refused, so
// code that runs after this check has just these six kinds to deal with.
bool IsValidQueryGeometry(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        return static_cast<const PxBoxGeometry&>(geometry).isValid();
    case PxGeometryType::eSPHERE:
        return static_cast<const PxSphereGeometry&>(geometry).isValid();
    case PxGeometryType::eCAPSULE:
        return static_cast<const PxCapsuleGeometry&>(geometry).isValid();
    case PxGeometryType::eCONVEXMESH:
        return static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eTRIANGLEMESH:
        return static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
    case PxGeometryType::eHEIGHTFIELD:
        return static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
    default:
        return false;
    }
}

// Picks out the kinds whose rays go to RaycastMesh; box, sphere and capsule are solved in this
// file by IsInside and RayEntryFromOutside.
bool IsMeshGeometry(const PxGeometry& geometry)
{
    const PxGeometryType::Enum type = geometry.getType();
    return type == PxGeometryType::eCONVEXMESH || type == PxGeometryType::eTRIANGLEMESH ||
           type == PxGeometryType::eHEIGHTFIELD;
}

// A ray against a mesh or height field geometry in its own frame.
bool RaycastMesh(const PxGeometry& geometry, const PxVec3& o, const PxVec3& d, PxReal maxDist, PxHitFlags hitFlags,
                 impl::MeshRayHit& hit)
{
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        return impl::RaycastHeightField(static_cast<const PxHeightFieldGeometry&>(geometry), o, d, maxDist, hit);
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        // The ray is in the geometry's frame but not in the mesh's unscaled one, so the scale is
        // handed on with it.
        const auto& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        return static_cast<const impl::TriangleMeshImpl*>(mesh.triangleMesh)
            ->Raycast(o, d, maxDist, mesh.scale, hitFlags.isSet(PxHitFlag::eMESH_BOTH_SIDES), hit);
    }
    const auto& mesh = static_cast<const PxConvexMeshGeometry&>(geometry);
    const auto* convex = static_cast<const impl::ConvexMeshImpl*>(mesh.convexMesh);
    // A convex mesh is solid: a ray starting inside hits at distance 0 with the normal facing back
    // along the ray, the same answer raycast gives for box, sphere and capsule. Triangle meshes
    // and height fields get no such test here.
    if (convex->Contains(o, mesh.scale))
    {
        hit.distance = 0.0f;
        hit.normal = -d;
        return true;
    }
    return convex->Raycast(o, d, maxDist, mesh.scale, hit);
}

// The first entry of a ray (origin o, unit direction d) into a sphere of
// radius r at c, at t >= 0; false when it misses.
bool RaySphereEntry(const PxVec3& o, const PxVec3& d, const PxVec3& c, PxReal r, PxReal& t)
{
    // Solves t*t + 2*b*t + k = 0, where k is positive for an origin outside the sphere. From (-5,
    // 0, 0) along +X at a unit sphere in the origin, b = -5, k = 24 and the discriminant is 1, so
    // t = 5 - 1 = 4.
    const PxVec3 m = o - c;
    const PxReal b = m.dot(d);
    const PxReal k = m.magnitudeSquared() - r * r;
    // Outside and heading away: both roots would lie behind the origin.
    if (k > 0.0f && b > 0.0f)
        return false;
    const PxReal discriminant = b * b - k;
    if (discriminant < 0.0f)
        return false;
    // From inside the sphere the smaller root is negative, and the clamp turns it into an entry at
    // 0.
    t = std::fmax(0.0f, -b - std::sqrt(discriminant));
    return true;
}

// Entry distance and local normal of a ray from outside the geometry.
bool RayEntryFromOutside(const PxGeometry& geometry, const PxVec3& o, const PxVec3& d, PxReal& t,
                         PxVec3& normal)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eSPHERE:
    {
        if (!RaySphereEntry(o, d, PxVec3(0.0f), static_cast<const PxSphereGeometry&>(geometry).radius, t))
            return false;
        // The sphere is centred on the local origin, so the hit point itself points along the
        // normal.
        normal = (o + d * t).getNormalized();
        return true;
    }
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        // Clips the ray against the three pairs of faces: enter is the latest entry and exit the
        // earliest exit. For half extents of 1, from (-3, 0, 0) along +X, the X faces give 2 and
        // 4, the other axes are parallel and within, and the hit is at 2 with normal (-1, 0, 0).
        PxReal enter = -PX_MAX_F32;
        PxReal exit = PX_MAX_F32;
        int enterAxis = 0;
        for (int axis = 0; axis < 3; ++axis)
        {
            // A ray parallel to these faces never crosses them: it misses if it starts outside
            // them, and otherwise the axis puts no limit on it. Skipping it also avoids dividing
            // by zero.
            if (std::fabs(d[axis]) < 1e-12f)
            {
                if (std::fabs(o[axis]) > h[axis])
                    return false;
                continue;
            }
            PxReal t1 = (-h[axis] - o[axis]) / d[axis];
            PxReal t2 = (h[axis] - o[axis]) / d[axis];
            // For a negative direction the far face comes out first, so the pair is put in order.
            if (t1 > t2)
                std::swap(t1, t2);
            // Strict, so a ray through an edge or corner keeps the normal of the lowest axis among
            // equals.
            if (t1 > enter)
            {
                enter = t1;
                enterAxis = axis;
            }
            exit = std::fmin(exit, t2);
        }
        // enter > exit means the ray passes beside the box. A negative enter means the box is
        // behind or the origin is inside; raycast has dealt with the inside case before calling.
        if (enter > exit || exit < 0.0f || enter < 0.0f)
            return false;
        t = enter;
        normal = PxVec3(0.0f);
        // The normal faces against the ray's travel on the axis entered last.
        normal[enterAxis] = d[enterAxis] > 0.0f ? -1.0f : 1.0f;
        return true;
    }
    case PxGeometryType::eCAPSULE:
    {
        // The capsule is the union of a cylinder along X and two spheres;
        // the ray enters it where it first enters one of them.
        const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        const PxReal r = capsule.radius;
        const PxReal hh = capsule.halfHeight;
        bool hit = false;
        // The squared part of the direction across the X axis. It is near 0 for a ray along the
        // capsule, which can enter only through an end sphere, so the cylinder is skipped and the
        // division by a is avoided.
        const PxReal a = d.y * d.y + d.z * d.z;
        if (a > 1e-12f)
        {
            const PxReal b = o.y * d.y + o.z * d.z;
            const PxReal c = o.y * o.y + o.z * o.z - r * r;
            const PxReal discriminant = b * b - a * c;
            if (discriminant >= 0.0f)
            {
                // The nearer root of the infinite cylinder. For radius 1 and half height 2, from
                // (0, 5, 0) along -Y, a = 1, b = -5 and c = 24, giving 4 at x = 0, which is within
                // the cylinder.
                const PxReal candidate = (-b - std::sqrt(discriminant)) / a;
                const PxReal x = o.x + d.x * candidate;
                // Beyond the half height the infinite cylinder is not part of the capsule; the
                // spheres below decide there.
                if (candidate >= 0.0f && std::fabs(x) <= hh)
                {
                    hit = true;
                    t = candidate;
                    normal = PxVec3(0.0f, o.y + d.y * candidate, o.z + d.z * candidate).getNormalized();
                }
            }
        }
        for (PxReal side : {-1.0f, 1.0f})
        {
            const PxVec3 centre(side * hh, 0.0f, 0.0f);
            PxReal candidate;
            // A sphere replaces an earlier hit only if it is strictly nearer, so on a tie the
            // first normal found stays.
            if (RaySphereEntry(o, d, centre, r, candidate) && (!hit || candidate < t))
            {
                hit = true;
                t = candidate;
                normal = (o + d * candidate - centre).getNormalized();
            }
        }
        return hit;
    }
    default:
        return false;
    }
}

// Points on the surface count as inside, so a ray starting exactly there hits at distance 0. Mesh
// kinds fall to the default, as raycast handles them separately.
bool IsInside(const PxGeometry& geometry, const PxVec3& o)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = static_cast<const PxSphereGeometry&>(geometry).radius;
        return o.magnitudeSquared() <= r * r;
    }
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        return std::fabs(o.x) <= h.x && std::fabs(o.y) <= h.y && std::fabs(o.z) <= h.z;
    }
    case PxGeometryType::eCAPSULE:
    {
        const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        // The nearest point of the capsule's segment: with half height 2, an origin at x = 5 is
        // measured from x = 2, one at x = 1 from x = 1.
        const PxReal x = std::fmax(-capsule.halfHeight, std::fmin(capsule.halfHeight, o.x));
        return (o - PxVec3(x, 0.0f, 0.0f)).magnitudeSquared() <= capsule.radius * capsule.radius;
    }
    default:
        return false;
    }
}
} // namespace

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose,
                                          float inflation)
{
    // Written as !(inflation > 0) so that NaN is refused too; the second comparison refuses
    // infinity. The result is then the empty box, which a caller can recognise with isEmpty.
    if (!IsValidQueryGeometry(geometry) || !pose.isValid() || !(inflation > 0.0f) ||
        inflation > PX_MAX_F32)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxGeometryQuery::getWorldBounds: invalid geometry, pose or inflation");
        return PxBounds3();
    }
    PxVec3 extents;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        // Each rotated half axis adds its absolute share to every world axis. Half extents (2, 1,
        // 1) turned 45 degrees about Z reach 2 * 0.7071 + 1 * 0.7071, about 2.12, along world X.
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        extents = pose.q.rotate(PxVec3(1, 0, 0)).abs() * h.x +
                  pose.q.rotate(PxVec3(0, 1, 0)).abs() * h.y +
                  pose.q.rotate(PxVec3(0, 0, 1)).abs() * h.z;
        break;
    }
    case PxGeometryType::eSPHERE:
        extents = PxVec3(static_cast<const PxSphereGeometry&>(geometry).radius);
        break;
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH:
    case PxGeometryType::eHEIGHTFIELD:
    {
        // Mesh bounds need not be centred on the geometry's origin, so their centre is carried
        // through the pose and this case returns by itself. Turning the local box instead of the
        // vertices can give a larger box than the mesh needs.
        const PxBounds3 local =
            geometry.getType() == PxGeometryType::eHEIGHTFIELD
                ? impl::HeightFieldLocalBounds(static_cast<const PxHeightFieldGeometry&>(geometry))
                : impl::MeshGeometryLocalBounds(geometry);
        const PxVec3 h = local.getExtents();
        extents = pose.q.rotate(PxVec3(1, 0, 0)).abs() * h.x + pose.q.rotate(PxVec3(0, 1, 0)).abs() * h.y +
                  pose.q.rotate(PxVec3(0, 0, 1)).abs() * h.z;
        return PxBounds3::centerExtents(pose.transform(local.getCenter()), extents * inflation);
    }
    default:
    {
        // The capsule is the one kind left after the validity check. Its segment lies along local
        // X and the radius adds equally on all axes: half height 2 and radius 1, turned a quarter
        // about Z, give extents (1, 3, 1).
        const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        extents = pose.q.rotate(PxVec3(1, 0, 0)).abs() * capsule.halfHeight + PxVec3(capsule.radius);
        break;
    }
    }
    // Inflation multiplies the extents about the centre: 1.01 makes the box 1 percent larger, and
    // 1 leaves it exact.
    return PxBounds3::centerExtents(pose.p, extents * inflation);
}

// Writes at most one hit, the first along the ray, into rayHits[0], whatever maxHits allows. A
// return of 0 means either a miss or refused input; the latter is also reported.
PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir,
                               const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist,
                               PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits, bool)
{
    // The negated test on maxDist refuses NaN as well as negative values, while an infinite
    // distance passes.
    if (!origin.isFinite() || !unitDir.isFinite() ||
        std::fabs(unitDir.magnitude() - 1.0f) > 1e-3f || !(maxDist >= 0.0f) ||
        !IsValidQueryGeometry(geometry) || !pose.isValid() || (maxHits > 0 && rayHits == nullptr))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxGeometryQuery::raycast: invalid ray, distance, geometry, pose or hit buffer");
        return 0;
    }
    // Comes after the validation, so bad input is reported even when no hits are asked for.
    if (maxHits == 0)
        return 0;
    // The pose only rotates and moves, so lengths are unchanged and a local distance can be used
    // directly along the world ray.
    const PxVec3 localOrigin = pose.transformInv(origin);
    const PxVec3 localDirection = pose.rotateInv(unitDir);
    // Narrows the caller's request to these four flags; the hit's fields are written whether or
    // not they were asked for.
    const PxHitFlags filled =
        hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV);
    if (IsMeshGeometry(geometry))
    {
        impl::MeshRayHit meshHit;
        // The distance limit is tested here again, whatever the mesh routine did with maxDist.
        if (!RaycastMesh(geometry, localOrigin, localDirection, maxDist, hitFlags, meshHit) ||
            meshHit.distance > maxDist)
            return 0;
        PxRaycastHit& hit = rayHits[0];
        hit = PxRaycastHit();
        hit.position = origin + unitDir * meshHit.distance;
        hit.normal = pose.rotate(meshHit.normal);
        hit.distance = meshHit.distance;
        hit.faceIndex = meshHit.faceIndex;
        hit.u = meshHit.u;
        hit.v = meshHit.v;
        hit.flags = filled;
        return 1;
    }
    // These starting values are the answer for an origin inside the geometry: distance 0 and a
    // normal facing back along the ray.
    PxReal distance = 0.0f;
    PxVec3 normal = -unitDir;
    if (!IsInside(geometry, localOrigin))
    {
        PxVec3 localNormal;
        if (!RayEntryFromOutside(geometry, localOrigin, localDirection, distance, localNormal))
            return 0;
        normal = pose.rotate(localNormal);
    }
    // RayEntryFromOutside knows no limit, so it is applied here: an entry at 4 with maxDist 3 is a
    // miss, one at exactly maxDist is a hit.
    if (distance > maxDist)
        return 0;
    PxRaycastHit& hit = rayHits[0];
    // Clears whatever the host's buffer held, so the fields not set below have their default
    // values.
    hit = PxRaycastHit();
    hit.position = origin + unitDir * distance;
    hit.normal = normal;
    hit.distance = distance;
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE |
                            PxHitFlag::eUV);
    return 1;
}
} // namespace physx
