// Cooking of triangle meshes (the triangles as given, winding flipped on
// request) and convex hulls (bullet's exact hull computer, reduced to the
// vertex limit by keeping the points extreme along spread directions).
#include "Platform/PhysX/Internal/MeshCooking.h"

#include "Platform/PhysX/Internal/CookedMeshFormat.h"
#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/foundation/PxIO.h"
#include "Platform/PhysX/foundation/PxVec3.h"

#include <LinearMath/btConvexHullComputer.h>

#include <cmath>
#include <cstring>

namespace physx
{
namespace impl
{
namespace
{
// Collects output in memory before a single stream write. Multi-byte values go out low byte first,
// whatever the host's byte order.
class CookedWriter
{
public:
    void Bytes(const void* data, std::size_t count)
    {
        const auto* bytes = static_cast<const PxU8*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
    }
    void U16(PxU16 value)
    {
        // Shifting rather than copying memory fixes the order: 0x0102 becomes the bytes 02, 01.
        const PxU8 bytes[2] = {PxU8(value), PxU8(value >> 8)};
        Bytes(bytes, 2);
    }
    void U32(PxU32 value)
    {
        const PxU8 bytes[4] = {PxU8(value), PxU8(value >> 8), PxU8(value >> 16), PxU8(value >> 24)};
        Bytes(bytes, 4);
    }
    void F32(PxReal value)
    {
        // Takes the float's bit pattern through memcpy, which avoids aliasing trouble, and lets
        // U32 set the byte order.
        PxU32 bits;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    void Vec3(const PxVec3& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    // The parameter type accepts exactly four characters, so a string literal with its terminator
    // would need to be three long. The header is 12 bytes: magic, version, platform.
    void Header(const char (&magic)[4], PxPlatform::Enum platform)
    {
        Bytes(magic, 4);
        U32(kCookedMeshVersion);
        U32(static_cast<PxU32>(platform));
    }
    bool WriteTo(PxOutputStream& stream, const char* operation) const
    {
        // A short write counts as failure, but the bytes the stream did take stay there.
        if (stream.write(m_Bytes.data(), static_cast<PxU32>(m_Bytes.size())) != m_Bytes.size())
        {
            PXI_REPORT(eINVALID_OPERATION, "%s: the output stream took fewer bytes than cooked", operation);
            return false;
        }
        return true;
    }

private:
    Vector<PxU8> m_Bytes;
};

// Copied bytewise because the stride may leave points unaligned.
PxVec3 PointAt(const PxBoundedData& points, PxU32 i)
{
    PxVec3 p;
    std::memcpy(&p, static_cast<const PxU8*>(points.data) + std::size_t(i) * points.stride, sizeof(PxVec3));
    return p;
}

// Takes a flat corner number: i / 3 picks the triangle row by stride, i % 3 the index within it.
// 16-bit indices are widened, so callers handle one type.
PxU32 IndexAt(const PxBoundedData& triangles, bool indices16, PxU32 i)
{
    const PxU8* at = static_cast<const PxU8*>(triangles.data) + std::size_t(i / 3) * triangles.stride +
                     (i % 3) * (indices16 ? 2 : 4);
    if (indices16)
    {
        PxU16 small;
        std::memcpy(&small, at, 2);
        return small;
    }
    PxU32 index;
    std::memcpy(&index, at, 4);
    return index;
}

// The hull of points[subset] as an exact hull; false when it spans no
// volume.
bool ComputeHull(const Vector<PxVec3>& points, btConvexHullComputer& hull)
{
    // The points must not be empty, as the first one's address is taken. The two zeros turn off
    // bullet's shrinking, so the hull keeps the input positions.
    hull.compute(&points[0].x, sizeof(PxVec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    // A tetrahedron, with 4 faces, is the smallest solid. The second test ensures each hull vertex
    // can be traced to an input point, which the callers' index mapping needs.
    return hull.faces.size() >= 4 && hull.original_vertex_index.size() == hull.vertices.size();
}

// The distinct points that are extreme along count directions spread
// evenly over the sphere (a Fibonacci lattice).
void SupportPoints(const Vector<PxVec3>& points, PxU32 count, Vector<PxU32>& out)
{
    out.clear();
    Vector<bool> taken(points.size(), false);
    // The golden angle, about 2.4 radians. Turning by it at each step keeps successive directions
    // from lining up in columns.
    const double golden = 3.14159265358979 * (3.0 - std::sqrt(5.0));
    for (PxU32 k = 0; k < count; ++k)
    {
        // Heights are the midpoints of count equal slices: for count 4 they are 0.75, 0.25, -0.25
        // and -0.75. They never reach the poles, so the square root below stays real.
        const double z = 1.0 - 2.0 * (k + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z);
        const PxVec3 dir(static_cast<PxReal>(r * std::cos(golden * k)), static_cast<PxReal>(r * std::sin(golden * k)),
                         static_cast<PxReal>(z));
        PxU32 best = 0;
        PxReal bestDot = -PX_MAX_F32;
        for (PxU32 i = 0; i < points.size(); ++i)
        {
            const PxReal d = points[i].dot(dir);
            // On a tie the lowest index wins, which makes the choice repeatable for the same
            // input.
            if (d > bestDot)
            {
                bestDot = d;
                best = i;
            }
        }
        // Neighbouring directions often share an extreme point, so out can hold far fewer than
        // count entries, but never more.
        if (!taken[best])
        {
            taken[best] = true;
            out.push_back(best);
        }
    }
}
} // namespace

bool CookTriangleMesh(const PxTriangleMeshDesc& desc, PxPlatform::Enum platform, PxOutputStream& stream)
{
    if (!desc.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: invalid triangle mesh description");
        return false;
    }
    const bool indices16 = desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES);
    const bool flip = desc.flags.isSet(PxMeshFlag::eFLIPNORMALS);
    // Checked before anything is written, so a bad point leaves the stream untouched.
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        if (!PointAt(desc.points, i).isFinite())
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: point %u is not finite", i);
            return false;
        }
    }
    CookedWriter writer;
    writer.Header(kCookedTriangleMagic, platform);
    // Records the index width, which follows the input's flag and tells a reader how wide the
    // indices after the points are.
    writer.U32(indices16 ? kCookedTriangle16BitIndices : 0);
    writer.U32(desc.points.count);
    writer.U32(desc.triangles.count);
    writer.F32(desc.convexEdgeThreshold);
    for (PxU32 i = 0; i < desc.points.count; ++i)
        writer.Vec3(PointAt(desc.points, i));
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        // Flipping exchanges the second and third corner.
        const PxU32 a = IndexAt(desc.triangles, indices16, 3 * t);
        // With the flip, a triangle (0, 1, 2) is written as (0, 2, 1), which reverses its winding
        // and so its normal.
        const PxU32 b = IndexAt(desc.triangles, indices16, 3 * t + (flip ? 2 : 1));
        const PxU32 c = IndexAt(desc.triangles, indices16, 3 * t + (flip ? 1 : 2));
        for (PxU32 index : {a, b, c})
        {
            if (indices16)
                writer.U16(static_cast<PxU16>(index));
            else
                writer.U32(index);
        }
    }
    // One entry per triangle, holding its own number, since the loop above keeps the input order.
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
        writer.U32(t);
    return writer.WriteTo(stream, "PxCooking::cookTriangleMesh");
}

bool CookConvexMesh(const PxConvexMeshDesc& desc, PxPlatform::Enum platform, PxOutputStream& stream,
                    PxConvexMeshCookingResult::Enum* condition)
{
    // Set first so that the early returns below report a failure without each having to store it.
    if (condition != nullptr)
        *condition = PxConvexMeshCookingResult::eFAILURE;
    if (!desc.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxCooking::cookConvexMesh: invalid description (eCOMPUTE_CONVEX, 4 or more points and a "
                   "vertex limit in [4, 256] are needed)");
        return false;
    }
    Vector<PxVec3> points(desc.points.count);
    for (PxU32 i = 0; i < desc.points.count; ++i)
    {
        points[i] = PointAt(desc.points, i);
        if (!points[i].isFinite())
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxCooking::cookConvexMesh: point %u is not finite", i);
            return false;
        }
    }
    btConvexHullComputer hull;
    // Catches points that are coplanar, collinear or coincident, and gives them a condition of
    // their own.
    if (!ComputeHull(points, hull))
    {
        if (condition != nullptr)
            *condition = PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED;
        PXI_REPORT(eINVALID_PARAMETER, "PxCooking::cookConvexMesh: the points span no volume");
        return false;
    }
    // Input index of each hull vertex.
    Vector<PxU32> chosen(static_cast<std::size_t>(hull.vertices.size()));
    // Hull faces speak in hull vertex numbers; chosen turns such a number into an input index.
    // Interior input points do not appear in it.
    for (int i = 0; i < hull.vertices.size(); ++i)
        chosen[std::size_t(i)] = static_cast<PxU32>(hull.original_vertex_index[i]);
    if (chosen.size() > desc.vertexLimit)
    {
        // The most directions whose extreme points stay within the limit:
        // more directions never lose a point (the lattice differs, so this
        // is searched, not assumed).
        Vector<PxVec3> hullPoints(chosen.size());
        for (std::size_t i = 0; i < chosen.size(); ++i)
            hullPoints[i] = points[chosen[i]];
        Vector<PxU32> support;
        // Half the limit is a start that must fit, since n directions give at most n points; the
        // search therefore cannot end with best empty. For a limit of 4 the range is 2 to 256 and
        // the first try is 129.
        PxU32 low = desc.vertexLimit / 2;
        PxU32 high = desc.vertexLimit * 64;
        Vector<PxU32> best;
        while (low <= high)
        {
            const PxU32 middle = (low + high) / 2;
            SupportPoints(hullPoints, middle, support);
            if (support.size() <= desc.vertexLimit)
            {
                // Each later success uses more directions than this one, because low moves past
                // middle, so the last fit is the one to keep.
                best = support;
                low = middle + 1;
            }
            else
                high = middle - 1;
        }
        Vector<PxVec3> reduced(best.size());
        Vector<PxU32> reducedInput(best.size());
        for (std::size_t i = 0; i < best.size(); ++i)
        {
            // The entries of best index hullPoints, not the input. The input index is saved beside
            // each point because chosen is overwritten below.
            reduced[i] = hullPoints[best[i]];
            reducedInput[i] = chosen[best[i]];
        }
        // Few points can be flat even when the full hull was not. The condition then stays
        // eFAILURE.
        if (!ComputeHull(reduced, hull))
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxCooking::cookConvexMesh: the reduced hull spans no volume");
            return false;
        }
        // The second hull numbers its vertices anew and may drop some, so the map is resized and
        // rebuilt through reducedInput. Faces below would otherwise pick wrong points.
        chosen.resize(static_cast<std::size_t>(hull.vertices.size()));
        for (int i = 0; i < hull.vertices.size(); ++i)
            chosen[std::size_t(i)] = reducedInput[std::size_t(hull.original_vertex_index[i])];
    }

    // The mean of the vertices lies inside a convex solid, which makes it a reference point for
    // turning face planes outward.
    PxVec3 centre(0.0f);
    for (PxU32 input : chosen)
        centre += points[input];
    centre = centre / static_cast<PxReal>(chosen.size());

    // Polygon records are built apart from the main writer because the header counts and the
    // vertices precede them, and the index total is known only after the faces are walked.
    CookedWriter polygons;
    Vector<PxU8> indices;
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = start;
        const std::size_t base = indices.size();
        do
        {
            // Fits a byte because the vertex count is held to vertexLimit, at most 256, so the
            // highest number is 255.
            indices.push_back(static_cast<PxU8>(edge->getTargetVertex()));
            // Follows the closed ring of edges around one face; the do loop is needed because the
            // starting edge is also the end mark.
            edge = edge->getNextEdgeOfFace();
        } while (edge != start);
        // Newell's normal of the polygon, then the plane through its centre.
        PxVec3 normal(0.0f);
        PxVec3 faceCentre(0.0f);
        const std::size_t corners = indices.size() - base;
        for (std::size_t k = 0; k < corners; ++k)
        {
            const PxVec3& a = points[chosen[indices[base + k]]];
            const PxVec3& b = points[chosen[indices[base + (k + 1) % corners]]];
            // Summing over all edges tolerates collinear corners, where a cross product of two
            // edges could vanish. For the unit square (0,0), (1,0), (1,1), (0,1) at z = 0 the z
            // terms are 0, 0, 2, 0: a normal along +Z, twice the area long.
            normal += PxVec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
            faceCentre += a;
        }
        faceCentre = faceCentre / static_cast<PxReal>(corners);
        normal = normal.getNormalized();
        // The plane is normal.dot(x) + d = 0, with negative values on the inner side.
        PxReal d = -normal.dot(faceCentre);
        // A positive value puts the hull's centre in front of the face. For normal +Z, d = 0 and a
        // centre at z = 0.5 the result is 0.5, so the normal becomes -Z. Both parts change sign to
        // keep the same plane; the corner order is left as it was.
        if (normal.dot(centre) + d > 0.0f)
        {
            normal = -normal;
            d = -d;
        }
        polygons.F32(normal.x);
        polygons.F32(normal.y);
        polygons.F32(normal.z);
        polygons.F32(d);
        polygons.U16(static_cast<PxU16>(corners));
        // Where this face's corners start in the shared index array; the count before it tells how
        // many follow.
        polygons.U16(static_cast<PxU16>(base));
    }

    CookedWriter writer;
    writer.Header(kCookedConvexMagic, platform);
    // The three counts come ahead of the data they size: vertices, then polygon records, then byte
    // indices.
    writer.U32(static_cast<PxU32>(chosen.size()));
    writer.U32(static_cast<PxU32>(hull.faces.size()));
    writer.U32(static_cast<PxU32>(indices.size()));
    for (PxU32 input : chosen)
        writer.Vec3(points[input]);
    // The writes run in file order and stop at the first failure, so a false result can leave a
    // partial mesh in the stream.
    if (!writer.WriteTo(stream, "PxCooking::cookConvexMesh") ||
        !polygons.WriteTo(stream, "PxCooking::cookConvexMesh"))
        return false;
    if (stream.write(indices.data(), static_cast<PxU32>(indices.size())) != indices.size())
    {
        PXI_REPORT(eINVALID_OPERATION, "PxCooking::cookConvexMesh: the output stream took fewer bytes than cooked");
        return false;
    }
    // Set after the last write succeeded, replacing the eFAILURE stored at the start.
    if (condition != nullptr)
        *condition = PxConvexMeshCookingResult::eSUCCESS;
    return true;
}
} // namespace impl

bool PxConvexMeshDesc::isValid() const
{
    // Four points are the fewest that can enclose a volume, and 12 bytes are one PxVec3. Whether
    // the points really span a volume is left to CookConvexMesh.
    return points.count >= 4 && points.data != nullptr && points.stride >= 12 &&
           flags.isSet(PxConvexFlag::eCOMPUTE_CONVEX) && vertexLimit >= 4 && vertexLimit <= impl::kMaxConvexVertices;
}
} // namespace physx
