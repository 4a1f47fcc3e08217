// The physics object: creation of scenes, actors and materials, and their
// release with it.
#include "Platform/PhysX/Internal/PhysicsImpl.h"

#include "Platform/PhysX/Internal/FoundationImpl.h"
#include "Platform/PhysX/Internal/JointImpl.h"
#include "Platform/PhysX/Internal/ClothImpl.h"
#include "Platform/PhysX/Internal/CookedMeshFormat.h"
#include "Platform/PhysX/Internal/HeightFieldImpl.h"
#include "Platform/PhysX/Internal/MaterialImpl.h"
#include "Platform/PhysX/Internal/MeshImpl.h"
#include "Platform/PhysX/Internal/RigidDynamicImpl.h"
#include "Platform/PhysX/Internal/RigidStaticImpl.h"
#include "Platform/PhysX/Internal/SceneImpl.h"
#include "Platform/PhysX/PxPhysicsVersion.h"
#include "Platform/PhysX/foundation/PxIO.h"

#include <algorithm>
#include <cstring>

namespace physx
{
namespace impl
{
namespace
{
// Creates the simulation's objects and lists them, so that the destructor can release whatever the
// user left behind. Creation checks the arguments, allocates, lets the object initialise itself
// where that can fail, and lists it last, so a failed object never enters a list. An object
// released earlier is taken off its list through the On... and Unregister... methods. This pointer
// marks the one live physics object: PxCreatePhysics refuses another while it is set.
PhysicsImpl* s_LivePhysics = nullptr;

// The first field of a descriptor that createScene refuses, or null.
const char* FindInvalidSceneDescField(const PxSceneDesc& desc);
} // namespace

// Null before the first creation and again once the destructor has finished.
PhysicsImpl* GetLivePhysics()
{
    return s_LivePhysics;
}

PhysicsImpl::PhysicsImpl(FoundationImpl& foundation, const PxTolerancesScale& scale)
    : m_Foundation(foundation), m_Scale(scale)
{
    // Paired with RemoveUser at the end of the destructor.
    m_Foundation.AddUser();
    s_LivePhysics = this;
}

// Users go before what they use: scenes and actors first, cloths before fabrics, materials last.
// The scene, actor and joint loops do not pop, so they end only because releasing an object takes
// it off its list. The later loops pop first and then release.
PhysicsImpl::~PhysicsImpl()
{
    // Scenes first: they release the actors in them.
    while (!m_Scenes.empty())
        m_Scenes.back()->ReleaseForPhysics();
    // Actors that were in no scene are what remains here.
    while (!m_Actors.empty())
    {
        RigidCore* actor = m_Actors.back();
        actor->Release();
    }
    // Joints outlive the actors because UnregisterActor walks m_Joints to tell each joint that an
    // actor is going.
    while (!m_Joints.empty())
        m_Joints.back()->release();
    while (!m_Cloths.empty())
    {
        ClothImpl* cloth = m_Cloths.back();
        // With the entry already gone, a call to UnregisterCloth during the release would find no
        // match and change nothing.
        m_Cloths.pop_back();
        cloth->ReleaseForPhysics();
    }
    while (!m_HeightFields.empty())
    {
        HeightFieldImpl* field = m_HeightFields.back();
        m_HeightFields.pop_back();
        field->ReleaseForPhysics();
    }
    while (!m_Fabrics.empty())
    {
        ClothFabricImpl* fabric = m_Fabrics.back();
        m_Fabrics.pop_back();
        fabric->ReleaseForPhysics();
    }
    while (!m_ConvexMeshes.empty())
    {
        ConvexMeshImpl* mesh = m_ConvexMeshes.back();
        m_ConvexMeshes.pop_back();
        mesh->ReleaseForPhysics();
    }
    while (!m_TriangleMeshes.empty())
    {
        TriangleMeshImpl* mesh = m_TriangleMeshes.back();
        m_TriangleMeshes.pop_back();
        mesh->ReleaseForPhysics();
    }
    // This drops only the user's reference, so a material that something else still references is
    // not deleted here.
    while (!m_Materials.empty())
    {
        MaterialImpl* material = m_Materials.back();
        m_Materials.pop_back();
        material->ReleaseForPhysics();
    }
    // Cleared after the lists are empty, so GetLivePhysics still answers while objects are being
    // released.
    s_LivePhysics = nullptr;
    m_Foundation.RemoveUser();
}

// Deletes at once, with no check for a simulating scene; the destructor releases everything still
// listed.
void PhysicsImpl::release()
{
    Delete(this);
}

PxFoundation& PhysicsImpl::getFoundation()
{
    return m_Foundation;
}

// Materials ask this before a change, since one material can be used in several scenes. False when
// there are no scenes.
bool PhysicsImpl::IsAnySceneSimulating() const
{
    for (const SceneImpl* scene : m_Scenes)
    {
        if (scene->IsLocked())
            return true;
    }
    return false;
}

PxScene* PhysicsImpl::createScene(const PxSceneDesc& sceneDesc)
{
    // A null result means the descriptor is valid; otherwise the text names the refused field for
    // the report.
    if (const char* field = FindInvalidSceneDescField(sceneDesc))
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createScene: invalid scene descriptor (%s)",
                   field);
        return nullptr;
    }
    SceneImpl* scene = PXI_NEW(SceneImpl, *this, sceneDesc);
    if (scene == nullptr)
        return nullptr;
    // The scene is not listed yet, so a failed Init needs no list entry removed.
    if (!scene->Init())
    {
        Delete(scene);
        return nullptr;
    }
    m_Scenes.push_back(scene);
    return scene;
}

// Keeps the order of the remaining scenes; a scene that is not listed is ignored.
void PhysicsImpl::OnSceneReleased(SceneImpl& scene)
{
    for (auto it = m_Scenes.begin(); it != m_Scenes.end(); ++it)
    {
        if (*it == &scene)
        {
            m_Scenes.erase(it);
            return;
        }
    }
}

// Copies a window of the list and returns the number written. With 5 scenes, startIndex 4 and
// bufferSize 2, one pointer is written; a startIndex at or past the end gives 0.
PxU32 PhysicsImpl::getScenes(PxScene** userBuffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 count = 0;
    for (PxU32 i = startIndex; i < m_Scenes.size() && count < bufferSize; ++i)
        userBuffer[count++] = m_Scenes[i];
    return count;
}

void PhysicsImpl::RegisterActor(RigidCore& actor)
{
    // The size before the push is the actor's slot. UnregisterActor relies on it to remove the
    // actor without a search.
    actor.SetPhysicsIndex(static_cast<PxU32>(m_Actors.size()));
    m_Actors.push_back(&actor);
}

void PhysicsImpl::RegisterJoint(DistanceJointImpl& joint)
{
    joint.SetPhysicsIndex(static_cast<PxU32>(m_Joints.size()));
    m_Joints.push_back(&joint);
}

// Moves the last joint into the freed slot and corrects its stored index: removing index 1 from A,
// B, C, D leaves A, D, C with D at 1. The joint must be registered. When it is the last one, it is
// assigned to itself and then popped.
void PhysicsImpl::UnregisterJoint(DistanceJointImpl& joint)
{
    const PxU32 index = joint.PhysicsIndex();
    DistanceJointImpl* last = m_Joints.back();
    m_Joints[index] = last;
    last->SetPhysicsIndex(index);
    m_Joints.pop_back();
}

// Fills the slot with the last actor as UnregisterJoint does, so the order of m_Actors is not
// kept.
void PhysicsImpl::UnregisterActor(RigidCore& actor)
{
    // Every joint is told, whichever actors it connects. OnActorReleased must not register or
    // unregister joints, because that would change the list being walked.
    for (DistanceJointImpl* joint : m_Joints)
        joint->OnActorReleased(actor.Actor());
    const PxU32 index = actor.PhysicsIndex();
    RigidCore* last = m_Actors.back();
    m_Actors[index] = last;
    last->SetPhysicsIndex(index);
    m_Actors.pop_back();
}

PxRigidStatic* PhysicsImpl::createRigidStatic(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createRigidStatic: the pose is not finite or not unit");
        return nullptr;
    }
    RigidStaticImpl* actor = PXI_NEW(RigidStaticImpl, *this);
    if (actor == nullptr)
        return nullptr;
    // On failure the actor has no slot in m_Actors yet, so deleting it is enough.
    if (!actor->Core().Init(pose))
    {
        Delete(actor);
        return nullptr;
    }
    // The list holds the core rather than the actor, which lets static and dynamic actors share
    // it.
    RegisterActor(actor->Core());
    return actor;
}

// Follows createRigidStatic and also sets a sleep threshold from the tolerances scale: a speed of
// 10 gives 5e-5 * 10 * 10 = 0.005. This happens after Init has succeeded and before the actor is
// listed.
PxRigidDynamic* PhysicsImpl::createRigidDynamic(const PxTransform& pose)
{
    if (!pose.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createRigidDynamic: the pose is not finite or not unit");
        return nullptr;
    }
    RigidDynamicImpl* actor = PXI_NEW(RigidDynamicImpl, *this);
    if (actor == nullptr)
        return nullptr;
    if (!actor->Core().Init(pose))
    {
        Delete(actor);
        return nullptr;
    }
    // The sleep threshold scales with the square of the typical speed.
    actor->setSleepThreshold(5e-5f * m_Scale.speed * m_Scale.speed);
    RegisterActor(actor->Core());
    return actor;
}

PxMaterial* PhysicsImpl::createMaterial(PxReal staticFriction, PxReal dynamicFriction,
                                        PxReal restitution)
{
    // The same test guards the material's values here as its setters apply one by one later.
    if (!MaterialImpl::AreValidValues(staticFriction, dynamicFriction, restitution))
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createMaterial: frictions must be finite and not negative, "
                   "restitution within [0, 1]");
        return nullptr;
    }
    MaterialImpl* material =
        PXI_NEW(MaterialImpl, *this, staticFriction, dynamicFriction, restitution);
    // A failed allocation is returned as null and never listed.
    if (material != nullptr)
        m_Materials.push_back(material);
    return material;
}

// Works as getScenes does; materials the user has released are no longer in the list.
PxU32 PhysicsImpl::getMaterials(PxMaterial** userBuffer, PxU32 bufferSize, PxU32 startIndex) const
{
    PxU32 count = 0;
    for (PxU32 i = startIndex; i < m_Materials.size() && count < bufferSize; ++i)
        userBuffer[count++] = m_Materials[i];
    return count;
}

namespace
{
// Reads the magic and tells whether it is the expected one.
bool ReadMagic(PxInputStream& stream, const char (&expected)[4], const char* operation)
{
    // Zeroed so that the comparisons below read defined bytes even after a short read.
    char magic[4] = {};
    // The magic is four bytes without a terminator, hence memcmp. Reading it moves the stream on,
    // so the mesh's own Read starts right after it.
    if (stream.read(magic, 4) != 4 || std::memcmp(magic, expected, 4) != 0)
    {
        const bool convexExpected = std::memcmp(expected, kCookedConvexMagic, 4) == 0;
        // Compares with the magic of the other kind to tell a mix-up of convex and triangle data
        // from bytes that are neither.
        const char* other =
            std::memcmp(magic, convexExpected ? kCookedTriangleMagic : kCookedConvexMagic, 4) == 0
                ? "cooked as the other mesh kind"
                : "not in this layer's cooked form";
        PXI_REPORT(eINVALID_PARAMETER, "%s: the bytes are %s", operation, other);
        return false;
    }
    return true;
}
} // namespace

PxConvexMesh* PhysicsImpl::createConvexMesh(PxInputStream& stream)
{
    if (!ReadMagic(stream, kCookedConvexMagic, "PxPhysics::createConvexMesh"))
        return nullptr;
    ConvexMeshImpl* mesh = PXI_NEW(ConvexMeshImpl, *this);
    if (mesh == nullptr)
        return nullptr;
    // Data that cannot be read costs only the new object; the list is untouched.
    if (!mesh->Read(stream))
    {
        Delete(mesh);
        return nullptr;
    }
    m_ConvexMeshes.push_back(mesh);
    return mesh;
}

// Same steps as createConvexMesh, with the triangle magic and list.
PxTriangleMesh* PhysicsImpl::createTriangleMesh(PxInputStream& stream)
{
    if (!ReadMagic(stream, kCookedTriangleMagic, "PxPhysics::createTriangleMesh"))
        return nullptr;
    TriangleMeshImpl* mesh = PXI_NEW(TriangleMeshImpl, *this);
    if (mesh == nullptr)
        return nullptr;
    if (!mesh->Read(stream))
    {
        Delete(mesh);
        return nullptr;
    }
    m_TriangleMeshes.push_back(mesh);
    return mesh;
}

PxCloth* PhysicsImpl::createCloth(const PxTransform& globalPose, PxClothFabric& fabric,
                                  const PxClothParticle* particles, PxClothFlags flags)
{
    if (!globalPose.isValid() || particles == nullptr)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxPhysics::createCloth: an invalid pose or no particles");
        return nullptr;
    }
    // The cast is not checked at run time, so the fabric must be a ClothFabricImpl.
    ClothImpl* cloth = PXI_NEW(ClothImpl, *this, static_cast<ClothFabricImpl&>(fabric), globalPose, particles, flags);
    if (cloth != nullptr)
        m_Cloths.push_back(cloth);
    return cloth;
}

PxHeightField* PhysicsImpl::createHeightField(const PxHeightFieldDesc& desc)
{
    // The only check of the description; the constructor call below has no failure path besides a
    // null allocation.
    if (!desc.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER,
                   "PxPhysics::createHeightField: invalid description (%u x %u samples, stride %u)", desc.nbRows,
                   desc.nbColumns, desc.samples.stride);
        return nullptr;
    }
    HeightFieldImpl* field = PXI_NEW(HeightFieldImpl, *this, desc);
    if (field != nullptr)
        m_HeightFields.push_back(field);
    return field;
}

// Only takes the field off the list and deletes nothing. Without this the destructor would release
// the field a second time. An unlisted field leaves the list as it is.
void PhysicsImpl::OnHeightFieldReleasedByUser(HeightFieldImpl& field)
{
    m_HeightFields.erase(std::remove(m_HeightFields.begin(), m_HeightFields.end(), &field), m_HeightFields.end());
}

void PhysicsImpl::UnregisterCloth(ClothImpl& cloth)
{
    m_Cloths.erase(std::remove(m_Cloths.begin(), m_Cloths.end(), &cloth), m_Cloths.end());
}

void PhysicsImpl::OnFabricReleasedByUser(ClothFabricImpl& fabric)
{
    m_Fabrics.erase(std::remove(m_Fabrics.begin(), m_Fabrics.end(), &fabric), m_Fabrics.end());
}

// The mesh's pointer type picks the overload and with it the list.
void PhysicsImpl::OnMeshReleasedByUser(ConvexMeshImpl* mesh)
{
    m_ConvexMeshes.erase(std::remove(m_ConvexMeshes.begin(), m_ConvexMeshes.end(), mesh), m_ConvexMeshes.end());
}

void PhysicsImpl::OnMeshReleasedByUser(TriangleMeshImpl* mesh)
{
    m_TriangleMeshes.erase(std::remove(m_TriangleMeshes.begin(), m_TriangleMeshes.end(), mesh),
                           m_TriangleMeshes.end());
}

// MaterialImpl::release calls this while the material still exists; ReleaseForPhysics does not, as
// its caller has popped the entry.
void PhysicsImpl::OnMaterialReleasedByUser(MaterialImpl& material)
{
    for (auto it = m_Materials.begin(); it != m_Materials.end(); ++it)
    {
        if (*it == &material)
        {
            m_Materials.erase(it);
            // The erase invalidates the iterator, so the loop must not go on.
            return;
        }
    }
}

namespace
{
bool IsFiniteAtLeast(PxReal value, PxReal lowest)
{
    // NaN fails both comparisons and infinity fails the upper one, so only finite values pass.
    return value >= lowest && value <= PX_MAX_F32;
}

bool IsPruningStructure(PxPruningStructure::Enum structure)
{
    return structure == PxPruningStructure::eDYNAMIC_AABB_TREE ||
           structure == PxPruningStructure::eSTATIC_AABB_TREE;
}

// Checks in a fixed order and stops at the first refused field, so one report names one problem.
// createScene and PxSceneDesc::isValid both use it and cannot disagree. The returned texts are
// literals and need no freeing.
const char* FindInvalidSceneDescField(const PxSceneDesc& desc)
{
    if (desc.filterShader == nullptr)
        return "filterShader is null";
    if (desc.cpuDispatcher == nullptr)
        return "cpuDispatcher is null";
    if (!desc.gravity.isFinite())
        return "gravity";
    // Pointer and size go together: a pointer with size 0 and a null pointer with size 16 are both
    // refused, while null with 0 means no data.
    if ((desc.filterShaderData == nullptr) != (desc.filterShaderDataSize == 0))
        return "filterShaderData and filterShaderDataSize";
    if (!IsFiniteAtLeast(desc.bounceThresholdVelocity, 0.0f))
        return "bounceThresholdVelocity";
    if (!IsFiniteAtLeast(desc.meshContactMargin, 0.0f))
        return "meshContactMargin";
    if (!IsFiniteAtLeast(desc.contactCorrelationDistance, 0.0f))
        return "contactCorrelationDistance";
    if (!IsFiniteAtLeast(desc.frictionOffsetThreshold, 0.0f))
        return "frictionOffsetThreshold";
    // Zero is refused here, unlike in the fields above. The negated comparison also catches NaN,
    // which would slip past a plain "<= 0" test.
    if (!(desc.wakeCounterResetValue > 0.0f) || desc.wakeCounterResetValue > PX_MAX_F32)
        return "wakeCounterResetValue";
    // A range test, so it depends on ePATCH being the first friction type and eTWO_DIRECTIONAL the
    // last.
    if (desc.frictionType < PxFrictionType::ePATCH || desc.frictionType > PxFrictionType::eTWO_DIRECTIONAL)
        return "frictionType";
    if (desc.broadPhaseType != PxBroadPhaseType::eSAP && desc.broadPhaseType != PxBroadPhaseType::eMBP)
        return "broadPhaseType";
    // The static and dynamic structures accept the same two values, so either tree may serve
    // either role.
    if (!IsPruningStructure(desc.staticStructure) || !IsPruningStructure(desc.dynamicStructure))
        return "staticStructure or dynamicStructure";
    if (desc.solverBatchSize == 0)
        return "solverBatchSize";
    if (desc.ccdMaxPasses == 0)
        return "ccdMaxPasses";
    // Equal counts pass; the defaults are 0 and 65536.
    if (desc.nbContactDataBlocks > desc.maxNbContactDataBlocks)
        return "nbContactDataBlocks";
    return nullptr;
}
} // namespace
} // namespace impl

// The defaults alone are not valid: filterShader and cpuDispatcher stay null until the caller sets
// them. Gravity starts at zero. Lengths and speeds follow the scale: length 1 and speed 10 give a
// mesh contact margin of 0.01, a correlation distance of 0.025 and a bounce threshold of 2.
PxSceneDesc::PxSceneDesc(const PxTolerancesScale& scale)
    : gravity(0.0f), simulationEventCallback(nullptr), contactModifyCallback(nullptr),
      ccdContactModifyCallback(nullptr), filterShaderData(nullptr), filterShaderDataSize(0),
      filterShader(nullptr), filterCallback(nullptr), broadPhaseType(PxBroadPhaseType::eSAP),
      broadPhaseCallback(nullptr), meshContactMargin(0.01f * scale.length),
      frictionType(PxFrictionType::ePATCH), contactCorrelationDistance(0.025f * scale.length),
      bounceThresholdVelocity(0.2f * scale.speed), frictionOffsetThreshold(0.04f * scale.length),
      cpuDispatcher(nullptr), gpuDispatcher(nullptr), spuDispatcher(nullptr),
      staticStructure(PxPruningStructure::eSTATIC_AABB_TREE),
      dynamicStructure(PxPruningStructure::eDYNAMIC_AABB_TREE), dynamicTreeRebuildRateHint(100),
      userData(nullptr), solverBatchSize(128), nbContactDataBlocks(0), maxNbContactDataBlocks(1 << 16),
      contactReportStreamBufferSize(8192), ccdMaxPasses(1), wakeCounterResetValue(0.4f)
{
}

bool PxSceneDesc::isValid() const
{
    return impl::FindInvalidSceneDescField(*this) == nullptr;
}
} // namespace physx

// Refuses with a report and null at the first failed check. The two unnamed parameters have no
// effect.
physx::PxPhysics* PxCreatePhysics(physx::PxU32 version, physx::PxFoundation& foundation,
                                  const physx::PxTolerancesScale& scale, bool, physx::PxProfileZoneManager*)
{
    using namespace physx;
    // Only an exact match is accepted; a newer or older version is refused alike.
    if (version != PX_PHYSICS_VERSION)
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCreatePhysics: the version asked for is not available");
        return nullptr;
    }
    // Compares addresses, so a foundation other than the live one is refused. Passing this also
    // means the live pointer is not null, which the dereference at the end needs.
    if (&foundation != impl::GetLiveFoundation())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCreatePhysics: the foundation is not the live one");
        return nullptr;
    }
    if (!scale.isValid())
    {
        PXI_REPORT(eINVALID_PARAMETER, "PxCreatePhysics: the tolerances scale is invalid");
        return nullptr;
    }
    // Once the existing object has been released, a new one can be created.
    if (impl::GetLivePhysics() != nullptr)
    {
        PXI_REPORT(eINVALID_OPERATION, "PxCreatePhysics: a physics object exists already");
        return nullptr;
    }
    // The constructor sets the live pointer, so a further call is refused from here on.
    return PXI_NEW(impl::PhysicsImpl, *impl::GetLiveFoundation(), scale);
}
