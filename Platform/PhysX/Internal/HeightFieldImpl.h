// A height field's copied samples and the simulation library's terrain
// built over them for shapes. Counted by its creator and by every shape
// that uses it. Main thread; the stepping thread reads it during a step.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/Internal/MeshImpl.h"
#include "Platform/PhysX/foundation/PxBounds3.h"
#include "Platform/PhysX/geometry/PxHeightField.h"

class btCollisionShape;

namespace physx
{
class PxHeightFieldGeometry;

namespace impl
{
class PhysicsImpl;

class HeightFieldImpl final : public PxHeightField
{
public:
    HeightFieldImpl(PhysicsImpl& physics, const PxHeightFieldDesc& desc);

    void release() override;
    PxU32 getNbRows() const override { return m_Rows; }
    PxU32 getNbColumns() const override { return m_Columns; }
    PxHeightFieldFormat::Enum getFormat() const override { return PxHeightFieldFormat::eS16_TM; }
    PxReal getThickness() const override { return m_Thickness; }
    PxReal getHeight(PxU32 row, PxU32 column) const override;
    PxU32 saveCells(void* destBuffer, PxU32 bufferSize) const override;

    void AddReference() { m_References.AddReference(); }
    void RemoveReference();
    void ReleaseForPhysics();
    // The heights column by column (the library's grid runs along X
    // first), for the terrain shapes.
    const PxI16* ColumnMajorHeights() const { return m_ColumnMajor.data(); }
    PxI16 MinHeight() const { return m_MinHeight; }
    PxI16 MaxHeight() const { return m_MaxHeight; }

private:
    PhysicsImpl& m_Physics;
    MeshReferences m_References;
    PxU32 m_Rows;
    PxU32 m_Columns;
    PxReal m_Thickness;
    Vector<PxHeightFieldSample> m_Samples;
    Vector<PxI16> m_ColumnMajor;
    PxI16 m_MinHeight = 0;
    PxI16 m_MaxHeight = 0;
};

// The geometry's bounds in its own frame: sample (0, 0) at the origin, rows
// along X, columns along Z, heights along Y.
PxBounds3 HeightFieldLocalBounds(const PxHeightFieldGeometry& geometry);
// The library's terrain for the geometry, placed in the geometry's frame;
// null without memory (reported).
btCollisionShape* CreateHeightFieldCollisionShape(const PxHeightFieldGeometry& geometry);
// The closest hit of a ray (geometry frame, unit direction) on the surface
// within maxDistance; the normal faces the ray.
bool RaycastHeightField(const PxHeightFieldGeometry& geometry, const PxVec3& origin,
                        const PxVec3& unitDir, PxReal maxDistance, MeshRayHit& hit);
} // namespace impl
} // namespace physx
