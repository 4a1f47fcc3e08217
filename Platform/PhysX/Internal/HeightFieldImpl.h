// A height field's copied samples. Owned by its creator; the physics object
// releases what is left at its own release. Main thread.
#pragma once

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/geometry/PxHeightField.h"

namespace physx
{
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

    void ReleaseForPhysics();

private:
    PhysicsImpl& m_Physics;
    PxU32 m_Rows;
    PxU32 m_Columns;
    PxReal m_Thickness;
    Vector<PxHeightFieldSample> m_Samples;
};
} // namespace impl
} // namespace physx
