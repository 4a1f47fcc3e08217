// Cooking a cloth fabric from a triangle mesh: stretch constraints along the
// edges (vertical or horizontal by the gravity direction), bending
// constraints across shared edges, and tethers to the fixed particles.
#include "Platform/PhysX/Internal/ClothImpl.h"

#include "Platform/PhysX/Internal/PhysicsImpl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

namespace physx
{
namespace impl
{
namespace
{
// Edges within 45 degrees of gravity are vertical.
constexpr PxReal kVerticalCosine = 0.70710678f;

// Copies the bytes out instead of casting the pointer, because the caller's stride need not keep a
// PxVec3 aligned. The offset is widened to size_t before the multiplication, so large meshes do
// not wrap at 32 bits.
PxVec3 FabricPoint(const PxClothMeshDesc& desc, PxU32 i)
{
    PxVec3 p;
    std::memcpy(&p, static_cast<const PxU8*>(desc.points.data) + std::size_t(i) * desc.points.stride, sizeof(PxVec3));
    return p;
}

// Without an invMasses array each particle counts as free with weight 1, so the fabric gets no
// fixed particles and no tethers.
PxReal FabricInverseMass(const PxClothMeshDesc& desc, PxU32 i)
{
    if (desc.invMasses.data == nullptr)
        return 1.0f;
    PxReal w;
    std::memcpy(&w, static_cast<const PxU8*>(desc.invMasses.data) + std::size_t(i) * desc.invMasses.stride,
                sizeof(PxReal));
    return w;
}

// Reads from the flat corner list, three corners per triangle. Corner 7 is triangle 2, second
// corner: with 16-bit indices it lies at 2 * stride + 2 bytes, with 32-bit ones at 2 * stride + 4.
PxU32 FabricIndex(const PxClothMeshDesc& desc, PxU32 corner)
{
    const bool small = desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES);
    const PxU8* at = static_cast<const PxU8*>(desc.triangles.data) + std::size_t(corner / 3) * desc.triangles.stride +
                     (corner % 3) * (small ? 2 : 4);
    if (small)
    {
        PxU16 index;
        std::memcpy(&index, at, 2);
        return index;
    }
    PxU32 index;
    std::memcpy(&index, at, 4);
    return index;
}

// An undirected edge and the corner opposite it in the triangle it came from.
struct FabricEdge
{
    PxU32 low;
    PxU32 high;
    PxU32 opposite;
    // Leaves opposite out on purpose: edges from different triangles with the same two ends
    // compare equal, so sorting puts them side by side for the run scan in PxClothFabricCreate.
    bool operator<(const FabricEdge& other) const
    {
        return low != other.low ? low < other.low : high < other.high;
    }
};

struct TetherSearchEntry
{
    PxReal distance;
    PxU32 particle;
    PxU32 anchor;
    // Used through std::greater to turn std::priority_queue, which is a max-heap by default, into
    // one that yields the shortest distance first.
    bool operator>(const TetherSearchEntry& other) const { return distance > other.distance; }
};
} // namespace

ClothFabricImpl::ClothFabricImpl(PhysicsImpl& physics, PxU32 particleCount)
    : m_Physics(physics), m_ParticleCount(particleCount)
{
}

// Gives up the creator's reference. The fabric lives on while other references remain.
void ClothFabricImpl::release()
{
    if (m_ReleasedByUser)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxClothFabric::release: released twice");
        return;
    }
    m_ReleasedByUser = true;
    // Must come before RemoveReference, which may delete this object.
    m_Physics.OnFabricReleasedByUser(*this);
    RemoveReference();
}

// Drops the creator's reference without calling back into m_Physics. If the user has released the
// fabric already, that reference is gone and nothing may be subtracted again.
void ClothFabricImpl::ReleaseForPhysics()
{
    if (m_ReleasedByUser)
        return;
    m_ReleasedByUser = true;
    RemoveReference();
}

void ClothFabricImpl::RemoveReference()
{
    // The last reference destroys the object, so callers must not touch a member after this call.
    if (--m_References == 0)
        Delete(this);
}

PxClothFabricPhaseType::Enum ClothFabricImpl::getPhaseType(PxU32 phaseIndex) const
{
    // A phase index past the end yields eINVALID here and a count of 0 in getNbConstraints,
    // without a report.
    return phaseIndex < m_Phases.size() ? m_Phases[phaseIndex].type : PxClothFabricPhaseType::eINVALID;
}

PxU32 ClothFabricImpl::getNbConstraints(PxU32 phaseIndex) const
{
    return phaseIndex < m_Phases.size() ? static_cast<PxU32>(m_Phases[phaseIndex].constraints.size()) : 0;
}
} // namespace impl

bool PxClothMeshDesc::isValid() const
{
    // A stride of 12 is one PxVec3 of three floats. Quads are refused rather than ignored, so a
    // mesh is not cooked with part of its surface left out.
    if (points.count == 0 || points.data == nullptr || points.stride < 12 || triangles.count == 0 ||
        triangles.data == nullptr || quads.count != 0)
        return false;
    if (invMasses.data != nullptr && invMasses.stride < 4)
        return false;
    const PxU32 indexBytes = flags.isSet(PxMeshFlag::e16_BIT_INDICES) ? 2 : 4;
    if (triangles.stride < 3 * indexBytes)
        return false;
    // Runs after the pointer and stride checks, since FabricIndex reads through both.
    // PxClothFabricCreate later subscripts points and neighbours with these indices unchecked and
    // relies on this loop.
    for (PxU32 corner = 0; corner < 3 * triangles.count; ++corner)
    {
        if (impl::FabricIndex(*this, corner) >= points.count)
            return false;
    }
    return true;
}
} // namespace physx

physx::PxClothFabric* PxClothFabricCreate(physx::PxPhysics& physics, const physx::PxClothMeshDesc& desc,
                                          const physx::PxVec3& gravityDir, bool useGeodesicTether)
{
    using namespace physx;
    using namespace physx::impl;
    // A zero gravity direction is accepted here; it gets a default further down.
    if (!desc.isValid() || !gravityDir.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxClothFabricCreate: invalid cloth mesh description");
        return nullptr;
    }
    const PxU32 count = desc.points.count;
    ClothFabricImpl* fabric = PXI_NEW(ClothFabricImpl, static_cast<PhysicsImpl&>(physics), count);
    if (fabric == nullptr)
        return nullptr;
    Vector<PxVec3> points(count);
    for (PxU32 i = 0; i < count; ++i)
        points[i] = FabricPoint(desc, i);

    Vector<FabricEdge> edges;
    for (PxU32 t = 0; t < desc.triangles.count; ++t)
    {
        const PxU32 corner[3] = {FabricIndex(desc, 3 * t), FabricIndex(desc, 3 * t + 1), FabricIndex(desc, 3 * t + 2)};
        for (PxU32 k = 0; k < 3; ++k)
        {
            const PxU32 a = corner[k];
            const PxU32 b = corner[(k + 1) % 3];
            // A triangle that repeats a corner gives no edge from that corner to itself. For (5,
            // 5, 7) the 5-5 edge is dropped, while 5-7 is stored twice, both times with opposite
            // corner 5.
            if (a != b)
                edges.push_back({std::min(a, b), std::max(a, b), corner[(k + 2) % 3]});
        }
    }
    // The scan below needs equal edges next to each other. Which of them comes first does not
    // matter, as a bending pair is symmetric.
    std::sort(edges.begin(), edges.end());

    // Normalized, so the dot product below divided by the edge length is a cosine. Zero gravity
    // falls back to negative Y.
    const PxVec3 down = gravityDir.magnitudeSquared() > 0.0f ? gravityDir.getNormalized() : PxVec3(0, -1, 0);
    ClothPhase vertical{PxClothFabricPhaseType::eVERTICAL, {}};
    ClothPhase horizontal{PxClothFabricPhaseType::eHORIZONTAL, {}};
    ClothPhase bending{PxClothFabricPhaseType::eBENDING, {}};
    Vector<Vector<std::pair<PxU32, PxReal>>> neighbours(count);
    // Each pass consumes one run of equal edges, so a shared edge gives one stretch constraint
    // however many triangles use it.
    for (std::size_t i = 0; i < edges.size();)
    {
        std::size_t end = i + 1;
        while (end < edges.size() && edges[end].low == edges[i].low && edges[end].high == edges[i].high)
            ++end;
        const PxU32 a = edges[i].low;
        const PxU32 b = edges[i].high;
        const PxVec3 along = points[b] - points[a];
        const PxReal length = along.magnitude();
        // The absolute value makes the edge's direction along its line irrelevant. With gravity
        // along -Y, an edge (3, 4, 0) gives 4 / 5 = 0.8 and is vertical; (4, 3, 0) gives 0.6 and
        // is horizontal. A zero-length edge skips the division and counts as horizontal.
        const bool isVertical = length > 0.0f && std::fabs(along.dot(down)) / length > kVerticalCosine;
        (isVertical ? vertical : horizontal).constraints.push_back({a, b, length});
        neighbours[a].push_back({b, length});
        neighbours[b].push_back({a, length});
        // Two triangles on one edge: their far corners keep their distance.
        if (end - i == 2 && edges[i].opposite != edges[i + 1].opposite)
        {
            const PxU32 c = edges[i].opposite;
            const PxU32 d = edges[i + 1].opposite;
            bending.constraints.push_back({c, d, (points[d] - points[c]).magnitude()});
        }
        i = end;
    }
    // The order fixes the phase indices: 0 vertical, 1 horizontal, 2 bending. A phase is added
    // even when it has no constraints, so these indices hold for any mesh.
    fabric->m_Phases.push_back(std::move(vertical));
    fabric->m_Phases.push_back(std::move(horizontal));
    fabric->m_Phases.push_back(std::move(bending));

    // Tethers: the nearest fixed particle, by path along the edges or by a
    // straight line.
    Vector<PxU32> fixed;
    for (PxU32 i = 0; i < count; ++i)
    {
        if (FabricInverseMass(desc, i) == 0.0f)
            fixed.push_back(i);
    }
    if (!fixed.empty())
    {
        Vector<ClothTether>& tethers = fabric->m_Tethers;
        // One tether per particle, indexed by particle. PX_MAX_F32 marks those not reached yet and
        // loses to any shorter distance.
        tethers.assign(count, ClothTether{0, PX_MAX_F32});
        if (useGeodesicTether)
        {
            // Dijkstra's search started from all fixed particles at once, so each particle is
            // settled by the anchor with the shortest path. This relies on edge lengths not being
            // negative, which magnitudes satisfy.
            std::priority_queue<TetherSearchEntry, Vector<TetherSearchEntry>, std::greater<TetherSearchEntry>> open;
            for (PxU32 anchor : fixed)
                open.push({0.0f, anchor, anchor});
            while (!open.empty())
            {
                const TetherSearchEntry entry = open.top();
                open.pop();
                // A particle may be queued several times. If it was pushed at 5 and then at 3, the
                // 3 is popped first and settles it, and the 5 is dropped here.
                if (entry.distance >= tethers[entry.particle].restLength)
                    continue;
                tethers[entry.particle] = {entry.anchor, entry.distance};
                for (const auto& [next, length] : neighbours[entry.particle])
                {
                    if (entry.distance + length < tethers[next].restLength)
                        open.push({entry.distance + length, next, entry.anchor});
                }
            }
        }
        else
        {
            for (PxU32 i = 0; i < count; ++i)
            {
                for (PxU32 anchor : fixed)
                {
                    const PxReal distance = (points[i] - points[anchor]).magnitude();
                    // The strict comparison keeps the earlier anchor on a tie. A fixed particle
                    // finds a distance of 0, normally to itself.
                    if (distance < tethers[i].restLength)
                        tethers[i] = {anchor, distance};
                }
            }
        }
        // Particles no path reaches are not tethered.
        for (PxU32 i = 0; i < count; ++i)
        {
            // The entry stays in place, tied to the particle itself at length 0, so the array
            // index still equals the particle index.
            if (tethers[i].restLength == PX_MAX_F32)
                tethers[i] = {i, 0.0f};
        }
    }
    // Comes last, so the physics object gets a fabric whose phases and tethers are complete.
    static_cast<PhysicsImpl&>(physics).RegisterFabric(*fabric);
    return fabric;
}
