// Height fields: the description's checks, the copied samples, and the
// library's terrain shape over them. The terrain centres its grid on its own
// origin; a compound around it puts sample (0, 0) back at the geometry's
// origin. Main thread, except that steps and queries read the terrain.
#include "Platform/PhysX/Internal/HeightFieldImpl.h"

#include "Platform/PhysX/Internal/BulletConversions.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/geometry/PxGeometry.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace impl
{
namespace
{
// Owns the terrain it holds as its one child.
class HeightFieldShape final : public btCompoundShape
{
public:
    // A single child gains nothing from the compound's own bounding tree, so the tree is off and
    // room is reserved for one child.
    HeightFieldShape() : btCompoundShape(false, 1) {}
    ~HeightFieldShape() override
    {
        // The terrain is null when NewTerrain failed and CreateHeightFieldCollisionShape deletes a
        // shape that never adopted one.
        if (m_Terrain != nullptr)
        {
            // The library's compound does not delete its children, so the terrain is detached
            // first and then freed here.
            removeChildShapeByIndex(0);
            Delete(m_Terrain);
        }
    }
    HeightFieldShape(const HeightFieldShape&) = delete;
    HeightFieldShape& operator=(const HeightFieldShape&) = delete;

    // Takes ownership of the terrain. Its scaling must be set already, because addChildShape works
    // out the compound's bounds from the child's bounds at that moment.
    void Adopt(btHeightfieldTerrainShape* terrain, const btVector3& offset)
    {
        m_Terrain = terrain;
        addChildShape(btTransform(btQuaternion::getIdentity(), offset), terrain);
    }

private:
    btHeightfieldTerrainShape* m_Terrain = nullptr;
};

// The library's terrain over the field's heights at the geometry's scale,
// centred on its own origin; null without memory (reported).
btHeightfieldTerrainShape* NewTerrain(const PxHeightFieldGeometry& geometry)
{
    // The geometry must hold a height field that is not null and was built as a HeightFieldImpl;
    // neither is checked here.
    const auto& field = static_cast<const HeightFieldImpl&>(*geometry.heightField);
    // The terrain keeps the pointer to the heights rather than a copy, so the field must outlive
    // it. Rows run along x as the grid's width and columns along z, and the library reads x
    // fastest, hence the column-major array. Axis 1 makes y the up axis.
    btHeightfieldTerrainShape* terrain =
        PXI_NEW(btHeightfieldTerrainShape, static_cast<int>(field.getNbRows()),
                static_cast<int>(field.getNbColumns()), field.ColumnMajorHeights(), 1.0f,
                static_cast<btScalar>(field.MinHeight()), static_cast<btScalar>(field.MaxHeight()),
                1, PHY_SHORT, false);
    if (terrain != nullptr)
        terrain->setLocalScaling(
            btVector3(geometry.rowScale, geometry.heightScale, geometry.columnScale));
    return terrain;
}

// Keeps the closest hit of the triangles a ray crosses.
class ClosestTriangleHit final : public btTriangleRaycastCallback
{
public:
    ClosestTriangleHit(const btVector3& from, const btVector3& to)
        : btTriangleRaycastCallback(from, to)
    {
    }
    // The base class skips triangles beyond the fraction returned here, so returning the hit's own
    // fraction narrows the rest of the search to nearer triangles.
    btScalar reportHit(const btVector3& normal, btScalar fraction, int, int triangleIndex) override
    {
        if (fraction < m_HitFraction)
        {
            m_HitFraction = fraction;
            m_Normal = normal;
            m_Triangle = triangleIndex;
        }
        return fraction;
    }
    btScalar m_HitFraction = 1.0f;
    btVector3 m_Normal = btVector3(0, 1, 0);
    // Stays -1 until a hit is kept, which is how RaycastHeightField tells a miss.
    int m_Triangle = -1;
};
} // namespace

// Needs a description that passes isValid: the first sample is read without a check for an empty
// field. The samples are copied, so the caller's memory is free to go afterwards.
HeightFieldImpl::HeightFieldImpl(PhysicsImpl& physics, const PxHeightFieldDesc& desc)
    : m_Physics(physics), m_Rows(desc.nbRows), m_Columns(desc.nbColumns), m_Thickness(desc.thickness)
{
    const std::size_t count = std::size_t(m_Rows) * m_Columns;
    m_Samples.resize(count);
    const auto* base = static_cast<const PxU8*>(desc.samples.data);
    // Copied one at a time because the source stride may be wider than a sample; memcpy also copes
    // with a source that is not aligned.
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&m_Samples[i], base + i * desc.samples.stride, sizeof(PxHeightFieldSample));
    m_ColumnMajor.resize(count);
    m_MinHeight = m_MaxHeight = m_Samples[0].height;
    for (PxU32 row = 0; row < m_Rows; ++row)
        for (PxU32 column = 0; column < m_Columns; ++column)
        {
            const PxI16 height = m_Samples[std::size_t(row) * m_Columns + column].height;
            // The same height is stored a second time with rows running fastest, for the terrain.
            // In a field of 3 rows and 4 columns, sample (1, 2) sits at 1 * 4 + 2 = 6 in m_Samples
            // and at 2 * 3 + 1 = 7 here.
            m_ColumnMajor[std::size_t(column) * m_Rows + row] = height;
            m_MinHeight = std::min(m_MinHeight, height);
            m_MaxHeight = std::max(m_MaxHeight, height);
        }
}

void HeightFieldImpl::release()
{
    if (!m_References.ReleaseByUser("PxHeightField"))
        return;
    // The physics object is told while this object still exists, since RemoveReference may delete
    // it.
    m_Physics.OnHeightFieldReleasedByUser(*this);
    RemoveReference();
}

void HeightFieldImpl::ReleaseForPhysics()
{
    if (m_References.ReleaseForPhysics())
        RemoveReference();
}

// May delete this object, so callers must not touch a member after it returns.
void HeightFieldImpl::RemoveReference()
{
    if (m_References.RemoveReference())
        Delete(this);
}

// Returns the stored sample without the geometry's heightScale. An outside position is reported
// and gives 0, which a real sample can also hold.
PxReal HeightFieldImpl::getHeight(PxU32 row, PxU32 column) const
{
    if (row >= m_Rows || column >= m_Columns)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxHeightField::getHeight: sample (%u, %u) is outside %u x %u", row, column,
                   m_Rows, m_Columns);
        return 0.0f;
    }
    return static_cast<PxReal>(m_Samples[std::size_t(row) * m_Columns + column].height);
}

PxU32 HeightFieldImpl::saveCells(void* destBuffer, PxU32 bufferSize) const
{
    // Copies whole rows in order, cut at bufferSize even in the middle of a sample. The return
    // value is the number of bytes written, so a null buffer gives 0.
    const std::size_t bytes = std::min<std::size_t>(bufferSize, m_Samples.size() * sizeof(PxHeightFieldSample));
    if (destBuffer != nullptr && bytes > 0)
        std::memcpy(destBuffer, m_Samples.data(), bytes);
    return destBuffer != nullptr ? static_cast<PxU32>(bytes) : 0;
}

PxBounds3 HeightFieldLocalBounds(const PxHeightFieldGeometry& geometry)
{
    const auto& field = static_cast<const HeightFieldImpl&>(*geometry.heightField);
    const PxVec3 a(0.0f, field.MinHeight() * geometry.heightScale, 0.0f);
    // N samples span N - 1 cells: 5 rows at a rowScale of 2 reach x = 8. A negative scale would
    // put b below a, and include still yields an ordered box.
    const PxVec3 b((field.getNbRows() - 1) * geometry.rowScale,
                   field.MaxHeight() * geometry.heightScale,
                   (field.getNbColumns() - 1) * geometry.columnScale);
    PxBounds3 bounds(a, a);
    bounds.include(PxBounds3(b, b));
    return bounds;
}

btCollisionShape* CreateHeightFieldCollisionShape(const PxHeightFieldGeometry& geometry)
{
    HeightFieldShape* shape = PXI_NEW(HeightFieldShape);
    if (shape == nullptr)
        return nullptr;
    btHeightfieldTerrainShape* terrain = NewTerrain(geometry);
    if (terrain == nullptr)
    {
        // The shape has adopted nothing yet, so its destructor has no terrain to remove.
        Delete(shape);
        return nullptr;
    }
    // The terrain's own origin is the centre of its grid and height range.
    const PxBounds3 bounds = HeightFieldLocalBounds(geometry);
    shape->Adopt(terrain, ToBullet(bounds.getCenter()));
    return shape;
}

// Clips the ray to the field's box, builds a temporary terrain, tests the triangles near the
// clipped piece and turns the closest fraction back into a distance along the whole ray. hit is
// written only when true is returned.
bool RaycastHeightField(const PxHeightFieldGeometry& geometry, const PxVec3& origin,
                        const PxVec3& unitDir, PxReal maxDistance, MeshRayHit& hit)
{
    const PxBounds3 bounds = HeightFieldLocalBounds(geometry);
    // Clip the ray to the field's box, so huge reaches stay precise.
    PxReal enter = 0.0f;
    PxReal leave = maxDistance;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The padding gives a flat field, whose box has no height, a little thickness to clip
        // against.
        const PxReal low = bounds.minimum[axis] - 1e-3f;
        const PxReal high = bounds.maximum[axis] + 1e-3f;
        // A ray parallel to this pair of faces cannot be divided by its direction; it misses if it
        // starts outside them and is not limited by them otherwise.
        if (std::fabs(unitDir[axis]) < 1e-12f)
        {
            if (origin[axis] < low || origin[axis] > high)
                return false;
            continue;
        }
        // With x from 0 to 10, an origin at x = -5 and direction +x, t0 is 4.999 and t1 is 15.001.
        // A ray pointing the other way meets the faces in reverse, hence the swap.
        PxReal t0 = (low - origin[axis]) / unitDir[axis];
        PxReal t1 = (high - origin[axis]) / unitDir[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
    }
    // This also catches a box behind the origin: leave turns negative while enter never drops
    // below 0.
    if (enter > leave)
        return false;
    // The triangles come in the terrain's centred frame.
    const PxVec3 centre = bounds.getCenter();
    const btVector3 from = ToBullet(origin + unitDir * enter - centre);
    const btVector3 to = ToBullet(origin + unitDir * leave - centre);
    btHeightfieldTerrainShape* terrain = NewTerrain(geometry);
    if (terrain == nullptr)
        return false;
    ClosestTriangleHit callback(from, to);
    btVector3 low = from;
    low.setMin(to);
    btVector3 high = from;
    high.setMax(to);
    // The box around the clipped segment limits which grid cells are visited.
    terrain->processAllTriangles(&callback, low, high);
    // Freed before the result is examined, so a hit and a miss both release it.
    Delete(terrain);
    if (callback.m_Triangle < 0)
        return false;
    // The fraction covers only the clipped piece: enter 2, leave 10 and fraction 0.25 give 2 +
    // 0.25 * 8 = 4.
    hit.distance = enter + callback.m_HitFraction * (leave - enter);
    PxVec3 normal = ToPx(callback.m_Normal);
    normal.normalize();
    // The normal is turned against the ray, whichever side of the surface was struck.
    hit.normal = normal.dot(unitDir) > 0.0f ? -normal : normal;
    hit.faceIndex = static_cast<PxU32>(callback.m_Triangle);
    return true;
}
} // namespace impl

// Two rows and two columns make the smallest grid with a cell. The product is taken in 64 bits,
// since 65536 x 65536 would wrap to 0 in 32 bits and pass.
bool PxHeightFieldDesc::isValid() const
{
    // At most 2^31 samples: counts beyond that come from bad data.
    return nbRows >= 2 && nbColumns >= 2 && std::uint64_t(nbRows) * nbColumns <= (1ull << 31) &&
           format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness) &&
           std::isfinite(convexEdgeThreshold) && convexEdgeThreshold >= 0.0f;
}
} // namespace physx
