// Cooked convex and triangle meshes: reading the layer's cooked form back,
// their collision shapes, bounds and ray casts.
#include "Platform/PhysX/Internal/MeshImpl.h"

#include "Platform/PhysX/Internal/HeightFieldImpl.h"
#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/CookedMeshFormat.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/foundation/PxIO.h"
#include "Platform/PhysX/geometry/PxGeometry.h"
#include "Platform/PhysX/geometry/PxSimpleTriangleMesh.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace impl
{
namespace
{
// Arrays are read in pieces of this size, so a count that the bytes do not
// back never makes a large allocation.
constexpr PxU32 kReadPieceBytes = 64 * 1024;
// A hull vertex this far outside a face plane still counts as inside.
constexpr PxReal kHullContainsTolerance = 1e-5f;

// A short read counts as failure, so the readers below never go on with part of a value.
bool ReadExactly(PxInputStream& stream, void* dest, PxU32 count)
{
    return stream.read(dest, count) == count;
}

bool ReadU32(PxInputStream& stream, PxU32& value)
{
    PxU8 bytes[4];
    if (!ReadExactly(stream, bytes, 4))
        return false;
    // Put together byte by byte, lowest first, so the result does not depend on the machine's
    // order: bytes 01 02 00 00 give 513.
    value = PxU32(bytes[0]) | PxU32(bytes[1]) << 8 | PxU32(bytes[2]) << 16 | PxU32(bytes[3]) << 24;
    return true;
}

// Copies the bits as they are, so NaN and infinity come through; the Read methods test vertices
// and planes for them afterwards.
bool ReadF32(PxInputStream& stream, PxReal& value)
{
    PxU32 bits;
    if (!ReadU32(stream, bits))
        return false;
    std::memcpy(&value, &bits, 4);
    return true;
}

// count elements of elementBytes each into out (raw little-endian bytes,
// which is the machine's order here), piece by piece.
template <class T> bool ReadArray(PxInputStream& stream, PxU64 count, Vector<T>& out)
{
    static_assert(std::is_trivially_copyable_v<T>);
    out.clear();
    // count is 64 bits wide so that three indices per triangle do not wrap before the size in
    // bytes is known.
    const PxU64 totalBytes = count * sizeof(T);
    PxU64 done = 0;
    while (done < totalBytes)
    {
        // The piece is rounded down to whole elements. For 12-byte vertices it is 65532 bytes, or
        // 5461 vertices, so 10000 vertices arrive as 65532 and then 54468 bytes.
        const PxU64 piece = std::min<PxU64>(kReadPieceBytes - kReadPieceBytes % sizeof(T), totalBytes - done);
        const std::size_t first = out.size();
        out.resize(first + piece / sizeof(T));
        // On failure out keeps what was resized so far, so callers must drop the data when false
        // is returned.
        if (!ReadExactly(stream, out.data() + first, static_cast<PxU32>(piece)))
            return false;
        done += piece;
    }
    return true;
}

// Run before a mesh is accepted, because a NaN would slip through the comparisons made by bounds
// and ray tests.
bool AreFinite(const Vector<PxVec3>& points)
{
    for (const PxVec3& p : points)
    {
        if (!p.isFinite())
            return false;
    }
    return true;
}

PxBounds3 BoundsOf(const Vector<PxVec3>& points)
{
    PxBounds3 bounds;
    for (const PxVec3& p : points)
        bounds.include(PxBounds3(p, p));
    return bounds;
}

// An odd number of negative axes mirrors the mesh and reverses its winding: (-1, 1, 1) gives -1,
// while (-1, -1, 1) is only a turn and gives 1.
PxReal ScaleDeterminantSign(const PxMeshScale& scale)
{
    return scale.scale.x * scale.scale.y * scale.scale.z < 0.0f ? -1.0f : 1.0f;
}

// Ray against the scaled triangles the tree names, in double so hits agree
// with exact tests to well below a micrometre on unit-sized meshes.
class ClosestTriangleCallback final : public btTriangleCallback
{
public:
    // origin, dir and maxDistance are in the scaled frame, while the triangles arrive in mesh
    // space and are scaled in processTriangle.
    ClosestTriangleCallback(const PxVec3& origin, const PxVec3& dir, PxReal maxDistance, const PxVec3& scale,
                            PxReal windingSign, bool bothSides)
        : m_Scale(scale), m_WindingSign(windingSign), m_BothSides(bothSides), m_Best(maxDistance)
    {
        for (int i = 0; i < 3; ++i)
        {
            m_Origin[i] = origin[i];
            m_Dir[i] = dir[i];
        }
    }

    // Solves for the ray's distance t and the barycentric u and v with cross products. For the
    // triangle (0,0,0), (1,0,0), (0,1,0) and a ray from (0.25, 0.25, 1) along -z, det is 1, u and
    // v are 0.25 and t is 1.
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        double p[3][3];
        for (int k = 0; k < 3; ++k)
        {
            for (int i = 0; i < 3; ++i)
                p[k][i] = double(triangle[k][i]) * double(m_Scale[i]);
        }
        double e1[3], e2[3], pv[3], tv[3], qv[3];
        for (int i = 0; i < 3; ++i)
        {
            e1[i] = p[1][i] - p[0][i];
            e2[i] = p[2][i] - p[0][i];
            tv[i] = m_Origin[i] - p[0][i];
        }
        Cross(m_Dir, e2, pv);
        const double det = Dot(e1, pv);
        // Drops rays that run along the triangle's plane. It also drops triangles without area,
        // whose normal has zero length and could not be divided by below.
        if (std::fabs(det) < 1e-20)
            return;
        double n[3];
        Cross(e1, e2, n);
        // Mirroring turns n around, so the winding sign is applied to keep the mesh's front side
        // the front.
        const bool facesRay = Dot(n, m_Dir) * m_WindingSign < 0.0;
        if (!facesRay && !m_BothSides)
            return;
        const double inverse = 1.0 / det;
        const double u = Dot(tv, pv) * inverse;
        // u and v outside the triangle end the test early; u + v above 1 lies past the edge
        // opposite the first corner.
        if (u < 0.0 || u > 1.0)
            return;
        Cross(tv, e1, qv);
        const double v = Dot(m_Dir, qv) * inverse;
        if (v < 0.0 || u + v > 1.0)
            return;
        const double t = Dot(e2, qv) * inverse;
        // m_Best starts at maxDistance and shrinks with each hit, so triangles may come in any
        // order. A hit exactly at maxDistance counts, and of two equal distances the later
        // triangle wins.
        if (t < 0.0 || t > m_Best)
            return;
        m_Best = t;
        m_Found = true;
        const double length = std::sqrt(Dot(n, n));
        m_Hit.distance = static_cast<PxReal>(t);
        // The normal follows the winding and is not turned towards the ray, so a back-side hit
        // allowed by bothSides has a normal pointing along the ray.
        m_Hit.normal = PxVec3(static_cast<PxReal>(n[0] / length), static_cast<PxReal>(n[1] / length),
                              static_cast<PxReal>(n[2] / length)) *
                       m_WindingSign;
        m_Hit.faceIndex = static_cast<PxU32>(triangleIndex);
        m_Hit.u = static_cast<PxReal>(u);
        m_Hit.v = static_cast<PxReal>(v);
    }

    // m_Hit means something only once this is true.
    bool m_Found = false;
    MeshRayHit m_Hit;

private:
    static double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
    static void Cross(const double* a, const double* b, double* out)
    {
        out[0] = a[1] * b[2] - a[2] * b[1];
        out[1] = a[2] * b[0] - a[0] * b[2];
        out[2] = a[0] * b[1] - a[1] * b[0];
    }

    double m_Origin[3];
    double m_Dir[3];
    PxVec3 m_Scale;
    PxReal m_WindingSign;
    bool m_BothSides;
    // Kept in double, apart from the float in m_Hit, so that later comparisons do not suffer from
    // rounding.
    double m_Best;
};
} // namespace

// ---------------------------------------------------------------- triangles

TriangleMeshImpl::TriangleMeshImpl(PhysicsImpl& physics) : m_Physics(physics)
{
}

// The shape uses the mesh interface without owning it, so the shape goes first and the interface
// is freed separately.
TriangleMeshImpl::~TriangleMeshImpl()
{
    Delete(m_Shape);
    Delete(m_MeshInterface);
}

// Reads the header, then vertices, indices and remap table in that fixed order, checks them, and
// only then builds the library's tree over them. The other methods that use the shape or the
// arrays need a Read that returned true.
bool TriangleMeshImpl::Read(PxInputStream& stream)
{
    PxU32 version, platform, flags, vertexCount, triangleCount;
    // platform is read only to move the stream past it; its value is not tested.
    if (!ReadU32(stream, version) || !ReadU32(stream, platform) || !ReadU32(stream, flags) ||
        !ReadU32(stream, vertexCount) || !ReadU32(stream, triangleCount) ||
        !ReadF32(stream, m_ConvexEdgeThreshold))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: the cooked header is cut short");
        return false;
    }
    // Flag bits other than the index width are refused. With 16-bit indices the highest index is
    // 65535, hence at most 65536 vertices.
    if (version != kCookedMeshVersion || (flags & ~kCookedTriangle16BitIndices) != 0 || vertexCount == 0 ||
        triangleCount == 0 || ((flags & kCookedTriangle16BitIndices) != 0 && vertexCount > 65536))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createTriangleMesh: cooked header not understood (version %u, flags 0x%x, %u "
                   "vertices, %u triangles)",
                   version, flags, vertexCount, triangleCount);
        return false;
    }
    const bool indices16 = (flags & kCookedTriangle16BitIndices) != 0;
    // Only one of the two index arrays is filled. As triangleCount is not 0, an empty m_Indices16
    // later means 32-bit indices, and the other methods rely on that.
    const bool read = ReadArray(stream, vertexCount, m_Vertices) &&
                      (indices16 ? ReadArray(stream, PxU64(triangleCount) * 3, m_Indices16)
                                 : ReadArray(stream, PxU64(triangleCount) * 3, m_Indices32)) &&
                      ReadArray(stream, triangleCount, m_Remap);
    if (!read)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createTriangleMesh: the cooked bytes end before their %u vertices and %u "
                   "triangles",
                   vertexCount, triangleCount);
        return false;
    }
    if (!AreFinite(m_Vertices))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: a cooked vertex is not finite");
        return false;
    }
    for (PxU32 i = 0; i < 3 * triangleCount; ++i)
    {
        const PxU32 index = indices16 ? m_Indices16[i] : m_Indices32[i];
        // The tree and the ray tests follow indices without checking them, so a bad one has to be
        // stopped here. With 8 vertices the highest index allowed is 7.
        if (index >= vertexCount)
        {
            PXI_REPORT(eINVALID_PARAMETER,
                       "PxPhysics::createTriangleMesh: cooked index %u names no vertex (%u vertices)", index,
                       vertexCount);
            return false;
        }
    }
    m_Bounds = BoundsOf(m_Vertices);

    // The part holds pointers into m_Vertices and the index array, not copies. Those arrays must
    // not be resized or freed while the interface and the shape exist.
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(triangleCount);
    part.m_numVertices = static_cast<int>(vertexCount);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(m_Vertices.data());
    part.m_vertexStride = sizeof(PxVec3);
    part.m_vertexType = PHY_FLOAT;
    if (indices16)
    {
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Indices16.data());
        part.m_triangleIndexStride = 3 * sizeof(PxU16);
        part.m_indexType = PHY_SHORT;
    }
    else
    {
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(m_Indices32.data());
        part.m_triangleIndexStride = 3 * sizeof(PxU32);
        part.m_indexType = PHY_INTEGER;
    }
    m_MeshInterface = PXI_NEW(btTriangleIndexVertexArray);
    if (m_MeshInterface == nullptr)
        return false;
    m_MeshInterface->addIndexedMesh(part, part.m_indexType);
    // The tree is built inside this constructor, so the interface must already have its part. The
    // two flags ask for quantised boxes and for the tree to be built now.
    m_Shape = PXI_NEW(btBvhTriangleMeshShape, m_MeshInterface, true, true);
    return m_Shape != nullptr;
}

// ReleaseByUser decides whether this call counts; if not, neither the physics object nor the
// reference count hears of it. The reference is dropped last, since that may delete the mesh.
void TriangleMeshImpl::release()
{
    if (!m_References.ReleaseByUser("PxTriangleMesh"))
        return;
    m_Physics.OnMeshReleasedByUser(this);
    RemoveReference();
}

// Drops the same reference as release, but without calling back into the physics object.
void TriangleMeshImpl::ReleaseForPhysics()
{
    if (m_References.ReleaseForPhysics())
        RemoveReference();
}

void TriangleMeshImpl::RemoveReference()
{
    if (m_References.RemoveReference())
        Delete(this);
}

// The element width depends on the mesh, so a caller needs getTriangleMeshFlags to read the result
// correctly.
const void* TriangleMeshImpl::getTriangles() const
{
    return m_Indices16.empty() ? static_cast<const void*>(m_Indices32.data())
                               : static_cast<const void*>(m_Indices16.data());
}

PxTriangleMeshFlags TriangleMeshImpl::getTriangleMeshFlags() const
{
    return m_Indices16.empty() ? PxTriangleMeshFlags()
                               : PxTriangleMeshFlags(PxTriangleMeshFlag::eHAS_16BIT_TRIANGLE_INDICES);
}

// index is not checked and must be below the triangle count. Triangle 2 takes entries 6, 7 and 8.
void TriangleMeshImpl::Triangle(PxU32 index, PxU32& a, PxU32& b, PxU32& c) const
{
    if (m_Indices16.empty())
    {
        a = m_Indices32[3 * index];
        b = m_Indices32[3 * index + 1];
        c = m_Indices32[3 * index + 2];
        return;
    }
    a = m_Indices16[3 * index];
    b = m_Indices16[3 * index + 1];
    c = m_Indices16[3 * index + 2];
}

bool TriangleMeshImpl::Raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal maxDistance,
                               const PxMeshScale& scale, bool bothSides, MeshRayHit& hit) const
{
    // The tree works in mesh space: the ray's ends are unscaled, and the
    // segment is cut where it leaves the scaled bounds.
    const PxVec3 centre = m_Bounds.getCenter().multiply(scale.scale);
    // The magnitude squares each part, so a negative scale still gives a proper radius around the
    // scaled box.
    const PxReal radius = m_Bounds.getExtents().multiply(scale.scale).magnitude();
    // An origin 10 from the centre with a radius of 2 needs no more than 12.001, even when
    // maxDistance is 1000. This keeps the segment given to the tree short and its floats precise.
    const PxReal reach = std::min(maxDistance, (origin - centre).magnitude() + radius + 1e-3f);
    // Needs a scale without a zero axis.
    const PxVec3 inverse(1.0f / scale.scale.x, 1.0f / scale.scale.y, 1.0f / scale.scale.z);
    const PxVec3 from = origin.multiply(inverse);
    const PxVec3 to = (origin + unitDir * reach).multiply(inverse);
    // The callback gets the ray in the scaled frame, so its t is a true distance there. The
    // unscaled segment only helps the tree to choose candidate triangles, and its changed length
    // does not matter.
    ClosestTriangleCallback callback(origin, unitDir, maxDistance, scale.scale, ScaleDeterminantSign(scale),
                                     bothSides);
    m_Shape->performRaycast(&callback, ToBullet(from), ToBullet(to));
    if (!callback.m_Found)
        return false;
    hit = callback.m_Hit;
    return true;
}

// ---------------------------------------------------------------- convex

ConvexMeshImpl::ConvexMeshImpl(PhysicsImpl& physics) : m_Physics(physics)
{
}

ConvexMeshImpl::~ConvexMeshImpl() = default;

// Reads the header, vertices, polygons and indices in stream order. Polygons come before the
// indices they refer to, so their ranges are checked against the header's indexCount.
bool ConvexMeshImpl::Read(PxInputStream& stream)
{
    PxU32 version, platform, vertexCount, polygonCount, indexCount;
    if (!ReadU32(stream, version) || !ReadU32(stream, platform) || !ReadU32(stream, vertexCount) ||
        !ReadU32(stream, polygonCount) || !ReadU32(stream, indexCount))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: the cooked header is cut short");
        return false;
    }
    // A hull of V vertices has at most 2V - 4 faces and 6V - 12 face corners.
    if (version != kCookedMeshVersion || vertexCount < 4 || vertexCount > kMaxConvexVertices || polygonCount < 4 ||
        polygonCount > 2 * vertexCount || indexCount > 6 * vertexCount)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createConvexMesh: cooked header not understood (version %u, %u vertices, %u "
                   "polygons, %u indices)",
                   version, vertexCount, polygonCount, indexCount);
        return false;
    }
    if (!ReadArray(stream, vertexCount, m_Vertices))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: the cooked bytes end before the vertices");
        return false;
    }
    m_Polygons.resize(polygonCount);
    for (PxHullPolygon& polygon : m_Polygons)
    {
        PxU8 bytes[4];
        if (!ReadF32(stream, polygon.mPlane[0]) || !ReadF32(stream, polygon.mPlane[1]) ||
            !ReadF32(stream, polygon.mPlane[2]) || !ReadF32(stream, polygon.mPlane[3]) ||
            !ReadExactly(stream, bytes, 4))
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: the cooked bytes end before the polygons");
            return false;
        }
        // Both fields are 16-bit, low byte first, after the four plane floats: bytes 04 00 08 00
        // mean 4 vertices starting at index 8.
        polygon.mNbVerts = static_cast<PxU16>(bytes[0] | bytes[1] << 8);
        polygon.mIndexBase = static_cast<PxU16>(bytes[2] | bytes[3] << 8);
        // The sum is taken in 32 bits so that it cannot wrap past the check. A face needs at least
        // three corners.
        if (PxU32(polygon.mIndexBase) + polygon.mNbVerts > indexCount || polygon.mNbVerts < 3 ||
            !PxVec3(polygon.mPlane[0], polygon.mPlane[1], polygon.mPlane[2]).isFinite() ||
            !std::isfinite(polygon.mPlane[3]))
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: a cooked polygon does not add up");
            return false;
        }
    }
    if (!ReadArray(stream, indexCount, m_Indices))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: the cooked bytes end before the indices");
        return false;
    }
    for (PxU8 index : m_Indices)
    {
        // Hull indices are single bytes, and each must name one of the vertices read above.
        if (index >= vertexCount)
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: cooked index %u names no vertex",
                       unsigned(index));
            return false;
        }
    }
    if (!AreFinite(m_Vertices))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createConvexMesh: a cooked vertex is not finite");
        return false;
    }
    m_Bounds = BoundsOf(m_Vertices);
    return true;
}

// Works like the triangle mesh's release: the physics object hears of it before the reference
// goes, because the mesh may be deleted with it.
void ConvexMeshImpl::release()
{
    if (!m_References.ReleaseByUser("PxConvexMesh"))
        return;
    m_Physics.OnMeshReleasedByUser(this);
    RemoveReference();
}

void ConvexMeshImpl::ReleaseForPhysics()
{
    if (m_References.ReleaseForPhysics())
        RemoveReference();
}

void ConvexMeshImpl::RemoveReference()
{
    if (m_References.RemoveReference())
        Delete(this);
}

// An index past the last polygon returns false and leaves data untouched.
bool ConvexMeshImpl::getPolygonData(PxU32 index, PxHullPolygon& data) const
{
    if (index >= m_Polygons.size())
        return false;
    data = m_Polygons[index];
    return true;
}

namespace
{
// A face plane in the scaled frame: normal S^-1 n, renormalised with d.
void ScaledPlane(const PxHullPolygon& polygon, const PxVec3& scale, PxVec3& normal, PxReal& d)
{
    // A scaled point p lies on the face when n . (p / scale) + d = 0, so the scale divides the
    // normal. Plane (1, 0, 0, -1) at scale 2 gives (0.5, 0, 0), and dividing normal and d by the
    // length 0.5 gives (1, 0, 0) with d = -2, the face at x = 2.
    normal = PxVec3(polygon.mPlane[0] / scale.x, polygon.mPlane[1] / scale.y, polygon.mPlane[2] / scale.z);
    const PxReal length = normal.magnitude();
    normal = normal / length;
    d = polygon.mPlane[3] / length;
}
} // namespace

// A point is inside when no face plane has it more than the tolerance on its outer side. The
// tolerance applies after scaling, so it does not grow with the mesh.
bool ConvexMeshImpl::Contains(const PxVec3& point, const PxMeshScale& scale) const
{
    for (const PxHullPolygon& polygon : m_Polygons)
    {
        PxVec3 normal;
        PxReal d;
        ScaledPlane(polygon, scale.scale, normal, d);
        if (normal.dot(point) + d > kHullContainsTolerance)
            return false;
    }
    return true;
}

// Narrows the stretch of the ray that is inside all the planes. For a box from -1 to 1 and a ray
// from (-5, 0, 0) along +x, the face at x = -1 sets enter to 4 and the face at x = 1 gives an exit
// of 6, so the hit is at 4 with normal (-1, 0, 0).
bool ConvexMeshImpl::Raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal maxDistance,
                             const PxMeshScale& scale, MeshRayHit& hit) const
{
    // Starts far below zero so that a ray beginning inside the hull ends with a negative enter,
    // which the test after the loop recognises.
    PxReal enter = -PX_MAX_F32;
    PxReal exit = maxDistance;
    PxVec3 enterNormal(0.0f);
    for (const PxHullPolygon& polygon : m_Polygons)
    {
        PxVec3 normal;
        PxReal d;
        ScaledPlane(polygon, scale.scale, normal, d);
        const PxReal distance = normal.dot(origin) + d;
        const PxReal speed = normal.dot(unitDir);
        // A ray parallel to the face never crosses it: it misses if it runs outside and is not
        // limited by this face otherwise.
        if (std::fabs(speed) < 1e-12f)
        {
            if (distance > 0.0f)
                return false;
            continue;
        }
        const PxReal t = -distance / speed;
        // A negative speed means the ray is going in through this plane, and the latest such
        // crossing is the entry. Planes it leaves through compete for the earliest exit.
        if (speed < 0.0f)
        {
            if (t > enter)
            {
                enter = t;
                enterNormal = normal;
            }
        }
        else if (t < exit)
            exit = t;
        // enter only grows and exit only shrinks, so once they cross no later plane can restore a
        // hit. As exit starts at maxDistance, this also refuses hulls beyond reach.
        if (enter > exit)
            return false;
    }
    // An origin inside the hull, or a hull behind the ray, gives no hit. An origin exactly on an
    // entry face still hits at distance 0.
    if (enter < 0.0f)
        return false;
    hit.distance = enter;
    hit.normal = enterNormal;
    // Every convex hit carries this same value, so callers cannot learn the struck polygon from
    // it.
    hit.faceIndex = 0xFFFFFFFFu;
    return true;
}

// ---------------------------------------------------------------- geometry

btCollisionShape* CreateMeshCollisionShape(const PxGeometry& geometry)
{
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        const auto& meshGeometry = static_cast<const PxTriangleMeshGeometry&>(geometry);
        auto* mesh = static_cast<TriangleMeshImpl*>(meshGeometry.triangleMesh);
        // A thin wrapper adds the scale, and the tree itself is shared by all geometries of this
        // mesh. The mesh must therefore outlive the returned shape.
        return PXI_NEW(btScaledBvhTriangleMeshShape, mesh->CollisionShape(), ToBullet(meshGeometry.scale.scale));
    }
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
    {
        const auto& meshGeometry = static_cast<const PxConvexMeshGeometry&>(geometry);
        const PxConvexMesh& mesh = *meshGeometry.convexMesh;
        btConvexHullShape* hull = PXI_NEW(btConvexHullShape);
        if (hull == nullptr)
            return nullptr;
        // The hull stores scaled copies of the points, so unlike the triangle shape it does not
        // refer to the mesh afterwards. false puts off the bounds update, which would otherwise
        // run for each point; recalcLocalAabb does it once at the end.
        for (PxU32 i = 0; i < mesh.getNbVertices(); ++i)
            hull->addPoint(ToBullet(mesh.getVertices()[i].multiply(meshGeometry.scale.scale)), false);
        hull->recalcLocalAabb();
        // The library grows hulls by their margin; keep it thin.
        hull->setMargin(0.001f);
        return hull;
    }
    // Other geometry types get null, the same answer as running out of memory.
    return nullptr;
}

// Goes through every vertex, so the cost grows with the mesh. Scaling each point before it is
// included keeps the box ordered under negative scales.
PxBounds3 MeshGeometryLocalBounds(const PxGeometry& geometry)
{
    const PxVec3* vertices = nullptr;
    PxU32 count = 0;
    PxVec3 scale(1.0f);
    if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        const auto& meshGeometry = static_cast<const PxTriangleMeshGeometry&>(geometry);
        vertices = meshGeometry.triangleMesh->getVertices();
        count = meshGeometry.triangleMesh->getNbVertices();
        scale = meshGeometry.scale.scale;
    }
    else if (geometry.getType() == PxGeometryType::eCONVEXMESH)
    {
        const auto& meshGeometry = static_cast<const PxConvexMeshGeometry&>(geometry);
        vertices = meshGeometry.convexMesh->getVertices();
        count = meshGeometry.convexMesh->getNbVertices();
        scale = meshGeometry.scale.scale;
    }
    PxBounds3 bounds;
    // Geometry that is not a triangle or convex mesh leaves count at 0, so its null vertices
    // pointer is never read.
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxVec3 p = vertices[i].multiply(scale);
        bounds.include(PxBounds3(p, p));
    }
    return bounds;
}

// The type is tested before each downcast, and geometry without shared data is left alone. Each
// call needs a matching RemoveMeshReference, or the mesh is never deleted.
void AddMeshReference(const PxGeometry& geometry)
{
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        static_cast<HeightFieldImpl*>(static_cast<const PxHeightFieldGeometry&>(geometry).heightField)->AddReference();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        static_cast<TriangleMeshImpl*>(static_cast<const PxTriangleMeshGeometry&>(geometry).triangleMesh)
            ->AddReference();
    else if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        static_cast<ConvexMeshImpl*>(static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh)->AddReference();
}

// Dropping the last reference deletes the mesh, after which the pointer inside geometry must not
// be followed.
void RemoveMeshReference(const PxGeometry& geometry)
{
    if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        static_cast<HeightFieldImpl*>(static_cast<const PxHeightFieldGeometry&>(geometry).heightField)
            ->RemoveReference();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        static_cast<TriangleMeshImpl*>(static_cast<const PxTriangleMeshGeometry&>(geometry).triangleMesh)
            ->RemoveReference();
    else if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        static_cast<ConvexMeshImpl*>(static_cast<const PxConvexMeshGeometry&>(geometry).convexMesh)
            ->RemoveReference();
}
} // namespace impl

bool PxSimpleTriangleMesh::isValid() const
{
    // A point is three floats, so its stride must be at least 12 bytes. Empty point or triangle
    // lists are refused.
    if (points.count == 0 || points.data == nullptr || points.stride < 12 || triangles.count == 0 ||
        triangles.data == nullptr)
        return false;
    const PxU32 indexBytes = flags.isSet(PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
    // A triangle's three indices lie side by side, taking 6 bytes when they are 16-bit and 12 when
    // they are 32-bit; a wider stride is allowed.
    if (triangles.stride < 3 * indexBytes)
        return false;
    const auto* base = static_cast<const PxU8*>(triangles.data);
    for (PxU32 t = 0; t < triangles.count; ++t)
    {
        for (PxU32 k = 0; k < 3; ++k)
        {
            // With 16-bit indices and a stride of 8, corner 1 of triangle 2 is at byte 2 * 8 + 1 *
            // 2 = 18. The offset is computed as size_t so that large meshes do not wrap, and
            // memcpy allows any alignment.
            const PxU8* at = base + std::size_t(t) * triangles.stride + k * indexBytes;
            PxU32 index;
            if (indexBytes == 2)
            {
                PxU16 small;
                std::memcpy(&small, at, 2);
                index = small;
            }
            else
                std::memcpy(&index, at, 4);
            // An index equal to the point count is already outside, and a single bad one makes the
            // whole mesh invalid.
            if (index >= points.count)
                return false;
        }
    }
    return true;
}
} // namespace physx
