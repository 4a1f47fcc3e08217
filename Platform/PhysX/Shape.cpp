// Shapes: geometry and its collision shape, flags, filter data, materials
// and offsets. Every change reaches the owning actor's collision object.
#include "Platform/PhysX/Internal/ShapeImpl.h"

#include "Platform/PhysX/Internal/HeightFieldImpl.h"
#include "Platform/PhysX/Internal/MaterialImpl.h"
#include "Platform/PhysX/Internal/MeshImpl.h"
#include "Platform/PhysX/Internal/RigidCore.h"
#include "Platform/PhysX/Internal/SceneImpl.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

#include <cmath>

namespace physx
{
namespace impl
{
namespace
{
// The simulation library rounds box corners by a margin inside the box;
// small boxes get a small one so their faces stay where they are.
constexpr PxReal kLargestBoxMargin = 0.04f;

bool IsValidPose(const PxTransform& pose)
{
    return pose.isValid();
}
} // namespace

// Makes the simulation library's shape for a geometry. The caller owns it and frees it with
// DestroyCollisionShape. The result is null for a type not listed and when a box cannot be
// allocated, so callers must be ready for null.
btCollisionShape* ShapeImpl::CreateCollisionShape(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        btBoxShape* box = PXI_NEW(btBoxShape, btVector3(h.x, h.y, h.z));
        // A box with half extents (0.1, 0.5, 0.5) gets a margin of 0.025, a quarter of its
        // thinnest side; one with half extents of 1 would get 0.25 and is held at 0.04.
        if (box != nullptr)
            box->setMargin(std::fmin(kLargestBoxMargin, 0.25f * h.minElement()));
        return box;
    }
    case PxGeometryType::eSPHERE:
        return PXI_NEW(btSphereShape, static_cast<const PxSphereGeometry&>(geometry).radius);
    case PxGeometryType::eCAPSULE:
    {
        // Both libraries put this capsule along the x axis, but here the full distance between the
        // cap centres is expected: a half height of 0.5 becomes 1.0, and the radius comes on top
        // at both ends.
        const auto& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        return PXI_NEW(btCapsuleShapeX, capsule.radius, 2.0f * capsule.halfHeight);
    }
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH:
        return CreateMeshCollisionShape(geometry);
    case PxGeometryType::eHEIGHTFIELD:
        return CreateHeightFieldCollisionShape(static_cast<const PxHeightFieldGeometry&>(geometry));
    default:
        return nullptr;
    }
}

void ShapeImpl::DestroyCollisionShape(btCollisionShape* shape)
{
    Delete(shape);
}

// Takes one reference on the material and one on the mesh, if the geometry has one; the destructor
// gives them back. The geometry is not checked here, and the collision shape is null if it could
// not be made.
ShapeImpl::ShapeImpl(RigidCore& actor, PxU64 id, const PxGeometry& geometry, MaterialImpl& material,
                     PxShapeFlags flags, PxReal contactOffset)
    : m_Actor(actor), m_Id(id), m_Geometry(geometry), m_CollisionShape(CreateCollisionShape(geometry)),
      m_Flags(flags), m_ContactOffset(contactOffset)
{
    m_Materials.push_back(&material);
    material.AddReference();
    AddMeshReference(m_Geometry.any());
}

// The collision shape goes first, while the mesh is still referenced, so it never outlives the
// data it was built from.
ShapeImpl::~ShapeImpl()
{
    DestroyCollisionShape(m_CollisionShape);
    RemoveMeshReference(m_Geometry.any());
    for (MaterialImpl* material : m_Materials)
        material->RemoveReference();
}

// The actor decides whether a change may be made now. The setters ask after checking their
// arguments and before changing a member, so a refusal leaves the shape as it was.
bool ShapeImpl::IsChangeAllowed(const char* operation) const
{
    return m_Actor.IsChangeAllowed(operation);
}

void ShapeImpl::release()
{
    m_Actor.DetachShape(*this, true);
}

// Replaces the geometry by one of the same type. A valid sphere is refused for a box shape, just
// like an invalid box. On any refusal the old geometry and collision shape stay in use.
void ShapeImpl::setGeometry(const PxGeometry& geometry)
{
    bool valid = false;
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
        valid = static_cast<const PxBoxGeometry&>(geometry).isValid();
        break;
    case PxGeometryType::eSPHERE:
        valid = static_cast<const PxSphereGeometry&>(geometry).isValid();
        break;
    case PxGeometryType::eCAPSULE:
        valid = static_cast<const PxCapsuleGeometry&>(geometry).isValid();
        break;
    case PxGeometryType::eCONVEXMESH:
        valid = static_cast<const PxConvexMeshGeometry&>(geometry).isValid();
        break;
    case PxGeometryType::eTRIANGLEMESH:
        valid = static_cast<const PxTriangleMeshGeometry&>(geometry).isValid();
        break;
    case PxGeometryType::eHEIGHTFIELD:
        valid = static_cast<const PxHeightFieldGeometry&>(geometry).isValid();
        break;
    default:
        break;
    }
    if (!valid || geometry.getType() != m_Geometry.getType())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxShape::setGeometry: the geometry is invalid or of another type");
        return;
    }
    if (!IsChangeAllowed("setGeometry"))
        return;
    // Built before anything is given up, so a failure here leaves a working shape.
    btCollisionShape* replacement = CreateCollisionShape(geometry);
    if (replacement == nullptr)
        return;
    btCollisionShape* old = m_CollisionShape;
    // The new reference comes before the old one is dropped. If both geometries use the same mesh,
    // for instance at another scale, its count would otherwise pass through zero when this shape
    // is its last holder.
    AddMeshReference(geometry);
    RemoveMeshReference(m_Geometry.any());
    m_Geometry.storeAny(geometry);
    m_CollisionShape = replacement;
    // The actor has to rebuild with the new shape before the old one is freed, or its collision
    // object could still point to freed memory.
    m_Actor.RebuildCollision();
    DestroyCollisionShape(old);
}

// Like the other typed getters below, it returns false for another type and leaves the caller's
// geometry untouched.
bool ShapeImpl::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eBOX)
        return false;
    geometry = m_Geometry.box();
    return true;
}

bool ShapeImpl::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eSPHERE)
        return false;
    geometry = m_Geometry.sphere();
    return true;
}

bool ShapeImpl::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCAPSULE)
        return false;
    geometry = m_Geometry.capsule();
    return true;
}

bool ShapeImpl::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    geometry = m_Geometry.convexMesh();
    return true;
}

bool ShapeImpl::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    if (m_Geometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry = m_Geometry.triangleMesh();
    return true;
}

PxRigidActor* ShapeImpl::getActor() const
{
    return &m_Actor.Actor();
}

void ShapeImpl::setLocalPose(const PxTransform& pose)
{
    if (!IsValidPose(pose))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxShape::setLocalPose: the pose is not finite or not unit");
        return;
    }
    if (!IsChangeAllowed("setLocalPose"))
        return;
    // The validity check accepts a rotation slightly off unit length. Normalizing keeps that error
    // out of the poses later multiplied with this one.
    m_LocalPose = pose.getNormalized();
    m_Actor.RebuildCollision();
}

void ShapeImpl::setSimulationFilterData(const PxFilterData& data)
{
    if (!IsChangeAllowed("setSimulationFilterData"))
        return;
    m_SimulationFilterData = data;
    // Makes ConsiderObjectPair run the filter shader again for each stored pair of this shape when
    // it next meets it. The stamp moves even if the data is equal to the old.
    ++m_FilterStamp;
}

void ShapeImpl::setQueryFilterData(const PxFilterData& data)
{
    if (!IsChangeAllowed("setQueryFilterData"))
        return;
    // The filter stamp stays as it is, since the simulation shader is given the other filter data.
    m_QueryFilterData = data;
}

// Replaces the whole list or nothing: each entry is checked for null before the first reference
// changes. The shape holds one reference per entry, so a material listed twice is counted twice
// and later released twice.
void ShapeImpl::setMaterials(PxMaterial* const* materials, PxU16 materialCount)
{
    if (materials == nullptr || materialCount == 0)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxShape::setMaterials: at least one material is needed");
        return;
    }
    for (PxU16 i = 0; i < materialCount; ++i)
    {
        if (materials[i] == nullptr)
        {
            PXI_REPORT(eINVALID_PARAMETER, "PxShape::setMaterials: material %u is null", i);
            return;
        }
    }
    if (!IsChangeAllowed("setMaterials"))
        return;
    // References to the new list come before the old ones are dropped. A material held by this
    // shape alone and set again goes from 1 to 2 and back to 1, where the other order would take
    // it to 0.
    for (PxU16 i = 0; i < materialCount; ++i)
        static_cast<MaterialImpl*>(materials[i])->AddReference();
    for (MaterialImpl* material : m_Materials)
        material->RemoveReference();
    m_Materials.clear();
    for (PxU16 i = 0; i < materialCount; ++i)
        m_Materials.push_back(static_cast<MaterialImpl*>(materials[i]));
}

// Writes as many materials as fit and returns that number: with three materials and a buffer of
// two, two are written and 2 is returned. No references are added for the caller.
PxU32 ShapeImpl::getMaterials(PxMaterial** userBuffer, PxU32 bufferSize) const
{
    PxU32 count = 0;
    for (; count < bufferSize && count < m_Materials.size(); ++count)
        userBuffer[count] = m_Materials[count];
    return count;
}

void ShapeImpl::setContactOffset(PxReal contactOffset)
{
    // Equal offsets are refused as well. This check and the one in setRestOffset together keep the
    // rest offset strictly below the contact offset, so moving both upwards means setting the
    // contact offset first.
    if (!std::isfinite(contactOffset) || contactOffset < 0.0f || contactOffset <= m_RestOffset)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxShape::setContactOffset: %g must be finite, not negative and above the rest "
                   "offset",
                   static_cast<double>(contactOffset));
        return;
    }
    if (!IsChangeAllowed("setContactOffset"))
        return;
    m_ContactOffset = contactOffset;
    m_Actor.RebuildCollision();
}

void ShapeImpl::setRestOffset(PxReal restOffset)
{
    // Unlike the contact offset, a rest offset may be negative.
    if (!std::isfinite(restOffset) || restOffset >= m_ContactOffset)
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxShape::setRestOffset: %g must be finite and below the contact offset",
                   static_cast<double>(restOffset));
        return;
    }
    if (!IsChangeAllowed("setRestOffset"))
        return;
    m_RestOffset = restOffset;
}

// Goes through setFlags on a copy, so the same checks apply. To turn a simulation shape into a
// trigger one flag at a time, eSIMULATION_SHAPE has to be cleared first, as raising eTRIGGER_SHAPE
// beside it is refused.
void ShapeImpl::setFlag(PxShapeFlag::Enum flag, bool value)
{
    PxShapeFlags flags = m_Flags;
    if (value)
        flags.raise(flag);
    else
        flags.clear(flag);
    setFlags(flags);
}

void ShapeImpl::setFlags(PxShapeFlags flags)
{
    if (flags.isSet(PxShapeFlag::eSIMULATION_SHAPE) && flags.isSet(PxShapeFlag::eTRIGGER_SHAPE))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxShape::setFlags: a shape cannot be a simulation shape and a trigger");
        return;
    }
    if (!IsChangeAllowed("setFlags"))
        return;
    const PxShapeFlags simulationBits = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    // These two bits decide whether and how the shape takes part in the simulation. A change in
    // them needs new filtering and a rebuilt collision object; a change in other flags is just
    // stored.
    const bool simulationChanged = (flags & simulationBits) != (m_Flags & simulationBits);
    m_Flags = flags;
    if (simulationChanged)
    {
        ++m_FilterStamp;
        m_Actor.RebuildCollision();
    }
}

// Radius of a sphere taken to fit inside the shape, in the shape's own units: a box with half
// extents (0.5, 0.1, 1) gives 0.1, and a mesh whose smallest extent is 0.4 gives 0.1 as well.
// Height fields, having no inside, give zero.
PxReal ShapeImpl::InnerRadius() const
{
    switch (m_Geometry.getType())
    {
    case PxGeometryType::eBOX:
        return m_Geometry.box().halfExtents.minElement();
    case PxGeometryType::eSPHERE:
        return m_Geometry.sphere().radius;
    case PxGeometryType::eCAPSULE:
        return m_Geometry.capsule().radius;
    case PxGeometryType::eCONVEXMESH:
    case PxGeometryType::eTRIANGLEMESH:
        // A fraction of the smallest extent stands in for the inscribed
        // sphere (it only sizes the continuous-detection sweep).
        return 0.25f * MeshGeometryLocalBounds(m_Geometry.any()).getExtents().minElement();
    default:
        return 0.0f;
    }
}
} // namespace impl
} // namespace physx
