// Height fields: the description's checks and the copied samples.
#include "Platform/PhysX/Internal/HeightFieldImpl.h"

#include "Platform/PhysX/Internal/PhysicsImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace physx
{
namespace impl
{
HeightFieldImpl::HeightFieldImpl(PhysicsImpl& physics, const PxHeightFieldDesc& desc)
    : m_Physics(physics), m_Rows(desc.nbRows), m_Columns(desc.nbColumns), m_Thickness(desc.thickness)
{
    const std::size_t count = std::size_t(m_Rows) * m_Columns;
    m_Samples.resize(count);
    const auto* base = static_cast<const PxU8*>(desc.samples.data);
    for (std::size_t i = 0; i < count; ++i)
        std::memcpy(&m_Samples[i], base + i * desc.samples.stride, sizeof(PxHeightFieldSample));
}

void HeightFieldImpl::release()
{
    m_Physics.OnHeightFieldReleasedByUser(*this);
    Delete(this);
}

void HeightFieldImpl::ReleaseForPhysics()
{
    Delete(this);
}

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
    const std::size_t bytes = std::min<std::size_t>(bufferSize, m_Samples.size() * sizeof(PxHeightFieldSample));
    if (destBuffer != nullptr && bytes > 0)
        std::memcpy(destBuffer, m_Samples.data(), bytes);
    return destBuffer != nullptr ? static_cast<PxU32>(bytes) : 0;
}
} // namespace impl

bool PxHeightFieldDesc::isValid() const
{
    // At most 2^31 samples: counts beyond that come from bad data.
    return nbRows >= 2 && nbColumns >= 2 && std::uint64_t(nbRows) * nbColumns <= (1ull << 31) &&
           format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
           samples.stride >= sizeof(PxHeightFieldSample) && std::isfinite(thickness) &&
           std::isfinite(convexEdgeThreshold) && convexEdgeThreshold >= 0.0f;
}
} // namespace physx
