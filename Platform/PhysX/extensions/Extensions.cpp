// Start and end of the extensions, and the rigid-body helpers.
#include "Platform/PhysX/extensions/PxExtensionsAPI.h"
#include "Platform/PhysX/extensions/PxDefaultSimulationFilterShader.h"
#include "Platform/PhysX/extensions/PxRigidBodyExt.h"

#include "Platform/PhysX/Internal/LayerMemory.h"
#include "Platform/PhysX/Internal/PhysicsImpl.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/ShapeImpl.h"

#include <LinearMath/btMatrix3x3.h>

#include <cmath>

namespace physx
{
namespace
{
constexpr PxReal kPi = 3.14159265358979323846f;

// Volume and inertia per unit density of a geometry about its own centre,
// in its own frame (principal axes).
void VolumeAndUnitInertia(const PxGeometryHolder& geometry, PxReal& volume, PxVec3& inertia)
{
    // The inertia is written for density 1, so a caller multiplies both results by its density to
    // get mass and moments.
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = geometry.box().halfExtents;
        volume = 8.0f * h.x * h.y * h.z;
        // Each moment is volume / 3 times the squares of the two other half extents. Half extents
        // (1, 2, 3) give volume 48 and inertia (208, 160, 80).
        inertia = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) *
                  (volume / 3.0f);
        break;
    }
    case PxGeometryType::eSPHERE:
    {
        const PxReal r = geometry.sphere().radius;
        volume = 4.0f / 3.0f * kPi * r * r * r;
        inertia = PxVec3(0.4f * volume * r * r);
        break;
    }
    case PxGeometryType::eCAPSULE:
    {
        // A cylinder of length 2h along X and two half spheres of radius r.
        const PxReal r = geometry.capsule().radius;
        const PxReal h = geometry.capsule().halfHeight;
        const PxReal cylinder = kPi * r * r * 2.0f * h;
        const PxReal spheres = 4.0f / 3.0f * kPi * r * r * r;
        volume = cylinder + spheres;
        const PxReal axial = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
        // The half spheres' term already includes the shift of their centroids, which lie 3r/8
        // beyond the cylinder's ends; that is where 0.75 * h * r comes from. With h = 0 the
        // capsule reduces to the sphere's 0.4 * r * r.
        const PxReal across = cylinder * (r * r * 0.25f + h * h / 3.0f) +
                              spheres * (0.4f * r * r + h * h + 0.75f * h * r);
        inertia = PxVec3(axial, across, across);
        break;
    }
    default:
        // Any other geometry counts as having no volume, so it adds neither mass nor inertia and
        // does not shift the centre.
        volume = 0.0f;
        inertia = PxVec3(0.0f);
        break;
    }
}

// Null for any other actor type, which both callers turn into an invalid-parameter report. The
// cast goes through PxRigidDynamic, the interface that the type check vouches for.
impl::RigidDynamicImpl* DynamicOf(PxRigidBody& body)
{
    if (body.getType() != PxActorType::eRIGID_DYNAMIC)
        return nullptr;
    return static_cast<impl::RigidDynamicImpl*>(static_cast<PxRigidDynamic*>(&body));
}
} // namespace

// Works in two passes, because the density is known only once all volumes are summed: the first
// collects the pieces, the second adds up their tensors. Nothing is set on the body until the
// checks have passed.
bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass,
                                             const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    impl::RigidDynamicImpl* dynamic = DynamicOf(body);
    if (dynamic == nullptr || !std::isfinite(mass) || mass <= 0.0f ||
        (massLocalPose != nullptr && !massLocalPose->isFinite()))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxRigidBodyExt::setMassAndUpdateInertia: the mass must be positive and finite");
        return false;
    }
    if (!dynamic->Core().IsChangeAllowed("PxRigidBodyExt::setMassAndUpdateInertia"))
        return false;

    // One counted shape: its pose in the actor frame, and its volume and unit-density inertia in
    // its own frame.
    struct Piece
    {
        PxTransform pose;
        PxReal volume;
        PxVec3 inertia;
    };
    impl::Vector<Piece> pieces;
    PxReal totalVolume = 0.0f;
    PxVec3 weightedCentre(0.0f);
    for (const impl::ShapeImpl* shape : dynamic->Core().Shapes())
    {
        if (!includeNonSimShapes && !shape->getFlags().isSet(PxShapeFlag::eSIMULATION_SHAPE))
            continue;
        Piece piece;
        piece.pose = shape->getLocalPose();
        VolumeAndUnitInertia(shape->getGeometry(), piece.volume, piece.inertia);
        totalVolume += piece.volume;
        // Overlapping shapes each count in full, so shared space weighs twice.
        weightedCentre += piece.pose.p * piece.volume;
        pieces.push_back(piece);
    }
    // Written as a negation so that a NaN volume also lands here, before the division by
    // totalVolume below.
    if (!(totalVolume > 0.0f))
    {
        dynamic->setMass(mass);
        dynamic->setMassSpaceInertiaTensor(PxVec3(1.0f));
        dynamic->setCMassLocalPose(PxTransform(massLocalPose != nullptr ? *massLocalPose : PxVec3(0.0f)));
        return true;
    }

    // Makes the piece masses add up to mass. With mass 10 and volumes 1 and 4 the density is 2 and
    // the pieces weigh 2 and 8; centres at x = 0 and x = 5 then put the body's centre at x = 4.
    const PxReal density = mass / totalVolume;
    const PxVec3 centre = massLocalPose != nullptr ? *massLocalPose : weightedCentre / totalVolume;
    // The inertia tensor about the centre of mass in the actor frame: each
    // piece's own tensor turned into the actor frame, plus the parallel-axis
    // term of its offset.
    btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Piece& piece : pieces)
    {
        const PxReal pieceMass = density * piece.volume;
        const btMatrix3x3 rotation(btQuaternion(piece.pose.q.x, piece.pose.q.y, piece.pose.q.z, piece.pose.q.w));
        // Scaled by density and not by pieceMass, because piece.inertia already contains the
        // volume.
        const btVector3 own = btVector3(piece.inertia.x, piece.inertia.y, piece.inertia.z) * density;
        // scaled() multiplies the columns, so this is R * diag(own) * R^T.
        tensor += rotation.scaled(own) * rotation.transpose();
        const PxVec3 d = piece.pose.p - centre;
        const PxReal d2 = d.magnitudeSquared();
        // pieceMass * (d2 * identity - d * d^T). A piece of mass 2 offset by (0, 3, 0) adds 18
        // about X and Z and nothing about Y.
        tensor += btMatrix3x3(d2 - d.x * d.x, -d.x * d.y, -d.x * d.z, -d.y * d.x, d2 - d.y * d.y,
                              -d.y * d.z, -d.z * d.x, -d.z * d.y, d2 - d.z * d.z) *
                  pieceMass;
    }
    // Principal axes: tensor = axes * diagonal * axes^T.
    btMatrix3x3 axes = btMatrix3x3::getIdentity();
    // The tensor is symmetric, so the upper three entries are enough. When they are exactly zero,
    // axes stays the identity and the moments keep their X, Y, Z order.
    const bool diagonal = tensor[0][1] == 0.0f && tensor[0][2] == 0.0f && tensor[1][2] == 0.0f;
    // Works in place: afterwards tensor holds the principal moments on its diagonal and axes the
    // rotation to them.
    if (!diagonal)
        tensor.diagonalize(axes, 1e-9f, 32);
    btQuaternion axesRotation;
    axes.getRotation(axesRotation);
    dynamic->setMass(mass);
    dynamic->setMassSpaceInertiaTensor(PxVec3(tensor[0][0], tensor[1][1], tensor[2][2]));
    // The rotation belongs with the inertia set just above: those moments hold only about these
    // axes, so the two must change together.
    dynamic->setCMassLocalPose(PxTransform(
        centre, PxQuat(axesRotation.x(), axesRotation.y(), axesRotation.z(), axesRotation.w()).getNormalized()));
    return true;
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                   PxForceMode::Enum mode, bool wakeup)
{
    impl::RigidDynamicImpl* dynamic = DynamicOf(body);
    if (dynamic == nullptr || !pos.isFinite())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxRigidBodyExt::addForceAtPos: invalid body or position");
        return;
    }
    if (!dynamic->Core().IsChangeAllowed("PxRigidBodyExt::addForceAtPos"))
        return;
    // The arm runs from the centre of mass, not the actor's origin. An arm of (2, 0, 0) with force
    // (0, 10, 0) gives torque (0, 0, 20); for an impulse the same product is an angular impulse.
    const PxVec3 torque = (pos - dynamic->WorldCenterOfMass()).cross(force);
    dynamic->AddForceAndTorque(force, torque, mode, wakeup, "PxRigidBodyExt::addForceAtPos");
}
} // namespace physx

bool PxInitExtensions(physx::PxPhysics& physics)
{
    if (&physics != physx::impl::GetLivePhysics())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxInitExtensions: the physics object is not the live one");
        return false;
    }
    return true;
}

void PxCloseExtensions()
{
}

namespace physx
{
PxFilterFlags PxDefaultSimulationFilterShader(PxFilterObjectAttributes attributes0, PxFilterData,
                                              PxFilterObjectAttributes attributes1, PxFilterData,
                                              PxPairFlags& pairFlags, const void*, PxU32)
{
    // The attributes are combined, so one trigger in the pair is enough. Such a pair gets no
    // eSOLVE_CONTACT and its shapes pass through each other.
    if (((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST |
                    PxPairFlag::eDETECT_DISCRETE_CONTACT;
    else
        pairFlags = PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT;
    return PxFilterFlag::eDEFAULT;
}
} // namespace physx
