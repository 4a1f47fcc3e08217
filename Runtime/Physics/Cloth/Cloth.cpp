// Cloth: building the layer cloth from the renderer's mesh, its parameters,
// the per-frame skin update (constraints, target pose, collision spheres)
// and the read-back into the skinned vertices. Main thread.
#include "Runtime/Physics/Cloth/Cloth.h"

#include "Platform/PhysX/PxPhysicsAPI.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix3x3f.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Skinning/SkinningHooks.h"
#include "Runtime/Physics/Colliders/CapsuleCollider.h"
#include "Runtime/Physics/Colliders/ColliderGeometry.h"
#include "Runtime/Physics/Colliders/SphereCollider.h"
#include "Runtime/Physics/Cooking/CollisionMeshData.h"
#include "Runtime/Physics/Manager/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Marks a distance as having no limit. It is compared before scaling, because multiplying it by a
// scale above 1 would overflow to infinity.
constexpr float kUnlimited = std::numeric_limits<float>::max();
constexpr float kNormalLengthEpsilon = 0.00001f;
// Three equal weights put a virtual particle at the centre of its triangle.
constexpr float kVirtualWeight = 1.0f / 3.0f;

void ReportClothParameterError(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

// [0, 1] with the two messages of the unit range.
float ClampUnitParameter(float value)
{
    if (value < 0.0f)
    {
        ReportClothParameterError("value must be greater than or equal to 0");
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ReportClothParameterError("value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

float ClampNotNegative(float value)
{
    if (value < 0.0f)
    {
        ReportClothParameterError("value must be greater than or equal to 0");
        return 0.0f;
    }
    return value;
}

physx::PxVec3 ToPxVec(const Vector3f& v)
{
    return physx::PxVec3(v.x, v.y, v.z);
}

Vector3f FromPxVec(const physx::PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// Position and rotation without scale, which a PxTransform cannot hold; Initialize puts the scale
// into the particle positions instead.
physx::PxTransform RootPose(const Transform& root)
{
    const Vector3f p = root.GetPosition();
    const Quaternionf q = root.GetRotation();
    return physx::PxTransform(ToPxVec(p), physx::PxQuat(q.x, q.y, q.z, q.w));
}

// The stride is in bytes, so positions and normals may sit interleaved with other vertex data.
Vector3f& VertexAt(std::uint8_t* base, int stride, std::uint32_t i)
{
    return *reinterpret_cast<Vector3f*>(base + std::size_t(i) * std::size_t(stride));
}
} // namespace

Cloth::Cloth(InstanceID instanceID, Orvix::GameObject* gameObject)
    : m_InstanceID(instanceID), m_GameObject(gameObject)
{
}

Cloth::~Cloth()
{
    Release();
}

// The lookup is a hook that may not be installed; that counts as having no renderer.
SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    const SkinnedRendererLookup lookup = GetSkinnedRendererLookup();
    return lookup != nullptr && m_GameObject != nullptr ? lookup(*m_GameObject) : nullptr;
}

Transform* Cloth::RootOf(SkinnedMeshRenderer& renderer) const
{
    return renderer.GetSkinRootTransform();
}

// Returns to the state before Initialize but keeps the parameters, the coefficients and the mesh
// ID, so the cloth can be built again. Calling it twice does no harm.
void Cloth::Release()
{
    if (m_Cloth != nullptr)
    {
        // The fabric is fetched while the cloth still exists, and released after the cloth that
        // uses it.
        physx::PxClothFabric* fabric = m_Cloth->getFabric();
        m_Cloth->release();
        fabric->release();
        m_Cloth = nullptr;
    }
    if (SkinnedMeshRenderer* renderer = FindRenderer())
    {
        // Another Cloth may have taken the renderer since; its registration must stay.
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    }
    // A vertex count of 0 also makes UpdateFromSkin rebuild, since it no longer matches the mesh.
    m_ParticleCount = 0;
    m_VertexCount = 0;
}

// Builds the cloth from scratch: weld the mesh into particles, drop degenerate triangles, scale,
// cook a fabric, create the actor and apply the parameters. An early return leaves m_Cloth null,
// which the other methods check before they touch the library.
void Cloth::Initialize()
{
    Release();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ReportLogMessage("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", 0, __FILE__, __LINE__,
                         kLogModeError, m_InstanceID);
        return;
    }
    // Attached before the mesh is checked, so the renderer keeps this cloth even when the build
    // stops early, and a later UpdateFromSkin can try again.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    // The coefficients belonged to another mesh.
    if (m_Mesh != kInstanceIDNone && m_Mesh != mesh->GetInstanceID() && FindObjectInInstanceIDMap(m_Mesh) != nullptr)
        m_Coefficients.clear();
    m_Mesh = mesh->GetInstanceID();

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    if (!ExtractCollisionMeshData(*mesh, positions, m_Triangles, m_VertexMap))
    {
        ReportLogMessage("Cannot initialize Cloth: Unable to extract collision mesh", 0, __FILE__, __LINE__,
                         kLogModeError, m_InstanceID);
        return;
    }
    // Particles are welded positions, while m_VertexMap has one entry per mesh vertex naming its
    // particle. A cube with 24 vertices split at its edges would give 8 particles and 24 entries.
    m_ParticleCount = static_cast<std::uint32_t>(positions.size());
    m_VertexCount = static_cast<std::uint32_t>(m_VertexMap.size());

    // A triangle with two equal corners is replaced by the last one, which
    // is examined next.
    for (std::size_t t = 0; t + 2 < m_Triangles.size();)
    {
        const std::uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a == b || b == c || a == c)
        {
            // With 12 indices and a bad triangle at t = 3, indices 9 to 11 are copied to 3 to 5
            // and the size drops to 9, while t stays at 3. A bad last triangle is copied onto
            // itself and then cut off.
            const std::size_t last = m_Triangles.size() - 3;
            m_Triangles[t] = m_Triangles[last];
            m_Triangles[t + 1] = m_Triangles[last + 1];
            m_Triangles[t + 2] = m_Triangles[last + 2];
            m_Triangles.resize(last);
        }
        else
            t += 3;
    }
    m_ParticlePositions.assign(positions.begin(), positions.end());
    ComputeParticleNormals();

    physx::PxScene* clothScene = GetClothScene();
    physx::PxPhysics* physics = GetPxPhysics();
    if (clothScene == nullptr || physics == nullptr)
        return;
    Transform* root = RootOf(*renderer);
    const Quaternionf rootRotation = root != nullptr ? root->GetRotation() : Quaternionf(0, 0, 0, 1);
    // The fabric is cooked in the root's frame, so world gravity is turned back by the root's
    // rotation. With the root rolled half a turn about z, gravity along -y becomes +y. The cooker
    // uses it to tell vertical threads from horizontal ones.
    const Vector3f gravityDirection =
        RotateVectorByQuat(Conjugate(rootRotation), FromPxVec(clothScene->getGravity()));

    // Existing coefficients are kept. Missing ones are added without limits and surplus ones are
    // cut off, so the array can be indexed by particle from here on.
    m_Coefficients.resize(m_ParticleCount, ClothParticleCoefficient{kUnlimited, kUnlimited});
    // The particles live in the root's unscaled frame.
    if (root != nullptr)
    {
        // A full matrix rather than three factors, because scaled and rotated parents can add
        // shear.
        const Matrix3x3f scale = root->GetWorldScale();
        for (Vector3f& p : m_ParticlePositions)
            p = scale.MultiplyVector3(p);
    }
    m_HasFixedParticles = false;
    dynamic_array<physx::PxClothParticle> particles(kMemTempAlloc);
    particles.resize(m_ParticleCount);
    bool anyFree = false;
    for (std::uint32_t k = 0; k < m_ParticleCount; ++k)
    {
        // A maximum distance of 0 pins the particle: an inverse weight of 0 means infinite mass,
        // so the solver does not move it. Other particles get weight 1.
        const bool free = m_Coefficients[k].maxDistance > 0.0f;
        particles[k] = physx::PxClothParticle(ToPxVec(m_ParticlePositions[k]), free ? 1.0f : 0.0f);
        // Read by SetUseTethers, so it must be settled before ApplyParameters runs.
        m_HasFixedParticles = m_HasFixedParticles || !free;
        anyFree = anyFree || free;
    }
    // An empty mesh ends here too, which keeps particles[0] below within the array.
    if (!anyFree)
    {
        ReportLogMessage("All cloth particles are fixed so the Cloth component is not initialized", 0, __FILE__,
                         __LINE__, kLogModeLog, m_InstanceID);
        return;
    }

    physx::PxClothMeshDesc desc;
    desc.points.count = m_ParticleCount;
    desc.points.stride = sizeof(physx::PxClothParticle);
    desc.points.data = particles.data();
    // Positions and inverse weights share one array of PxClothParticle, so both use its size as
    // stride and the weights start at the first invWeight.
    desc.invMasses.count = m_ParticleCount;
    desc.invMasses.stride = sizeof(physx::PxClothParticle);
    desc.invMasses.data = &particles[0].invWeight;
    desc.triangles.count = static_cast<physx::PxU32>(m_Triangles.size() / 3);
    desc.triangles.stride = 3 * sizeof(std::uint16_t);
    desc.triangles.data = m_Triangles.data();
    // The triangles hold 16-bit indices; without this flag the cooker would read them as 32-bit.
    desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    physx::PxClothFabric* fabric = PxClothFabricCreate(*physics, desc, ToPxVec(gravityDirection), true);
    if (fabric == nullptr)
    {
        ReportLogMessage("Cannot initialize Cloth: Could not create PhysX PxClothFabric", 0, __FILE__, __LINE__,
                         kLogModeError, m_InstanceID);
        return;
    }
    // The actor starts at the identity pose; UpdateFromSkin supplies the root's pose.
    m_Cloth = physics->createCloth(physx::PxTransform(physx::PxIdentity), *fabric, particles.data(),
                                   physx::PxClothFlags());
    if (m_Cloth == nullptr)
    {
        // No cloth holds the fabric yet, and Release finds a fabric through m_Cloth alone, so it
        // would leak if it were not released here.
        fabric->release();
        return;
    }
    SetupCollisionShapes();
    m_Cloth->userData = this;
    clothScene->addActor(*m_Cloth);
    // Pointers from an earlier skin update belong to the old build. While they are null,
    // ReadBackSimulation does nothing.
    m_SkinPositions = nullptr;
    m_SkinNormals = nullptr;
    m_SkinStride = 0;
    RefreshWorldBounds();
    // Comes last, because the setters reach the library only once m_Cloth is set.
    ApplyParameters();
}

// Passes the stored values through their own setters, so they are clamped, and reported if out of
// range, again. Settings without a call to a setter here are written to the actor directly.
void Cloth::ApplyParameters()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers);
    if (m_Cloth != nullptr)
        m_Cloth->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
    SetDamping(m_Damping);
    if (m_Cloth != nullptr)
    {
        // One factor for the three axes, used for both linear and angular motion of the root.
        const physx::PxVec3 inertia(m_InertiaScale);
        m_Cloth->setLinearInertiaScale(inertia);
        m_Cloth->setAngularInertiaScale(inertia);
    }
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(physx::PxClothFlag::eSWEPT_CONTACT, m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// Like the other setters, it stores the value even without a cloth; the next Initialize then
// applies it.
void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClampUnitParameter(value);
    if (m_Cloth == nullptr)
        return;
    // The current configuration is read first so that its other fields survive the change.
    physx::PxClothStretchConfig config = m_Cloth->getStretchConfig(physx::PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_Cloth->setStretchConfig(physx::PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    if (value <= 0.0f)
    {
        ReportClothParameterError("value must be greater than 0");
        value = 0.0f;
    }
    else if (value > 1.0f)
    {
        ReportClothParameterError("value must be smaller than or equal to 1");
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_Cloth == nullptr)
        return;
    // Stretching covers the threads along gravity and those across it; bending has its own setter.
    for (physx::PxClothFabricPhaseType::Enum phase :
         {physx::PxClothFabricPhaseType::eVERTICAL, physx::PxClothFabricPhaseType::eHORIZONTAL})
    {
        physx::PxClothStretchConfig config = m_Cloth->getStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_Cloth->setStretchConfig(phase, config);
    }
}

// Tethers hold free particles near fixed ones, so without a fixed particle their stiffness is 0.
// The stored flag keeps the requested value for a later build.
void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    if (m_Cloth != nullptr)
        m_Cloth->setTetherConfig(physx::PxClothTetherConfig(m_UseTethers && m_HasFixedParticles ? 1.0f : 0.0f, 1.0f));
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClampUnitParameter(value);
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(physx::PxVec3(m_Damping));
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClampUnitParameter(value);
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClampNotNegative(value);
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    if (m_Cloth != nullptr)
        ApplyVirtualParticles();
}

void Cloth::SetSolverFrequency(std::uint32_t value)
{
    // The value is unsigned, so 0 is the one value out of range.
    if (value == 0)
    {
        ReportClothParameterError("value must be greater than or equal to 1");
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(static_cast<float>(m_SolverFrequency));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClampNotNegative(value);
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

// Needs a cloth: m_Cloth is used unchecked, and the caller tests it.
void Cloth::ApplyVirtualParticles()
{
    const physx::PxVec3 weights(kVirtualWeight, kVirtualWeight, kVirtualWeight);
    if (!m_UseVirtualParticles)
    {
        // A count of 0 removes the virtual particles set earlier.
        m_Cloth->setVirtualParticles(0, nullptr, 1, &weights);
        return;
    }
    const std::size_t triangles = m_Triangles.size() / 3;
    dynamic_array<physx::PxU32> indices(kMemTempAlloc);
    // Each virtual particle takes four numbers: three particle indices and an index into the
    // weight table, which has one entry, 0. Triangles (0,1,2) and (2,1,3) become 0,1,2,0,2,1,3,0.
    indices.resize(4 * triangles);
    for (std::size_t t = 0; t < triangles; ++t)
    {
        indices[4 * t] = m_Triangles[3 * t];
        indices[4 * t + 1] = m_Triangles[3 * t + 1];
        indices[4 * t + 2] = m_Triangles[3 * t + 2];
        indices[4 * t + 3] = 0;
    }
    m_Cloth->setVirtualParticles(static_cast<physx::PxU32>(triangles), indices.data(), 1, &weights);
}

// Rebuilds the normals from the current particle positions and triangles. Vertices welded into one
// particle share its normal, so mesh seams shade smoothly.
void Cloth::ComputeParticleNormals()
{
    m_ParticleNormals.clear();
    m_ParticleNormals.resize(m_ParticlePositions.size(), Vector3f(0.0f, 0.0f, 0.0f));
    for (std::size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const std::uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        // Area-weighted: the cross product is left at its length.
        const Vector3f n =
            Cross(m_ParticlePositions[b] - m_ParticlePositions[a], m_ParticlePositions[c] - m_ParticlePositions[a]);
        // The length of n is twice the triangle's area: legs of 1 add a vector of length 1, legs
        // of 2 one of length 4, so larger triangles weigh more.
        m_ParticleNormals[a] += n;
        m_ParticleNormals[b] += n;
        m_ParticleNormals[c] += n;
    }
    for (Vector3f& n : m_ParticleNormals)
    {
        const float length = Magnitude(n);
        // A particle without triangles, or whose triangles cancel out, gets a zero normal instead
        // of a division by nearly zero.
        n = length > kNormalLengthEpsilon ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// Lists the distinct spheres and joins them into capsules by index. The indices rely on the order
// in which UpdateCollisionSpheres emits spheres: first the unique spheres, then two for each
// capsule collider. Change both methods together.
void Cloth::SetupCollisionShapes()
{
    if (m_Cloth == nullptr)
        return;
    m_UniqueSpheres.clear();
    dynamic_array<physx::PxU32> capsules(kMemTempAlloc);
    // Finds a sphere by instance ID or appends it, so a sphere used by several pairs is sent once.
    // Pairs (A,B) and (B,C) give spheres A, B, C and capsules (0,1) and (1,2).
    auto uniqueIndex = [this](const PPtr<SphereCollider>& sphere) -> int {
        for (std::size_t i = 0; i < m_UniqueSpheres.size(); ++i)
        {
            if (m_UniqueSpheres[i].GetInstanceID() == sphere.GetInstanceID())
                return static_cast<int>(i);
        }
        m_UniqueSpheres.push_back(sphere);
        return static_cast<int>(m_UniqueSpheres.size() - 1);
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        const bool first = pair.first.Get() != nullptr;
        const bool second = pair.second.Get() != nullptr;
        const int f = first ? uniqueIndex(pair.first) : -1;
        const int s = second ? uniqueIndex(pair.second) : -1;
        // A pair with one usable sphere still collides as that sphere; a pair naming the same
        // sphere twice gets no capsule.
        if (first && second && f != s)
        {
            capsules.push_back(static_cast<physx::PxU32>(f));
            capsules.push_back(static_cast<physx::PxU32>(s));
        }
    }
    // Numbering goes on after the unique spheres: with 3 of them, two capsule colliders take the
    // index pairs (3,4) and (5,6).
    physx::PxU32 k = static_cast<physx::PxU32>(m_UniqueSpheres.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
    {
        if (capsule.Get() == nullptr)
            continue;
        capsules.push_back(k);
        capsules.push_back(k + 1);
        k += 2;
    }
    UpdateCollisionSpheres();
    // The spheres go in before the capsules, which refer to them by index.
    m_Cloth->setCollisionSpheres(m_CollisionSpheres.data(), static_cast<physx::PxU32>(m_CollisionSpheres.size()));
    for (std::size_t i = 0; i + 1 < capsules.size(); i += 2)
        m_Cloth->addCollisionCapsule(capsules[i], capsules[i + 1]);
}

// Recomputes the spheres in the root's frame, where the particles live, from the colliders'
// current world placement.
void Cloth::UpdateCollisionSpheres()
{
    m_CollisionSpheres.clear();
    SkinnedMeshRenderer* renderer = FindRenderer();
    Transform* root = renderer != nullptr ? RootOf(*renderer) : nullptr;
    Matrix4x4f toRoot;
    // Position and rotation are undone but not scale, matching the unscaled frame of the
    // particles.
    if (root != nullptr)
        toRoot.SetInverseTR(root->GetPosition(), root->GetRotation());
    else
        toRoot.SetIdentity();
    for (const PPtr<SphereCollider>& reference : m_UniqueSpheres)
    {
        SphereCollider* sphere = reference.Get();
        const Transform* transform = sphere != nullptr ? sphere->GetTransformPtr() : nullptr;
        if (transform == nullptr)
            continue;
        const Vector3f centre = toRoot.MultiplyPoint3(transform->TransformPoint(sphere->GetCenter()));
        m_CollisionSpheres.push_back(physx::PxClothCollisionSphere(
            ToPxVec(centre), ScaledSphereRadius(sphere->GetRadius(), transform->GetWorldScaleLossy())));
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference.Get();
        const Transform* transform = capsule != nullptr ? capsule->GetTransformPtr() : nullptr;
        if (transform == nullptr)
            continue;
        const ScaledCapsule size = ScaledCapsuleSize(capsule->GetRadius(), capsule->GetHeight(),
                                                     std::clamp(capsule->GetDirection(), 0, 2),
                                                     transform->GetWorldScaleLossy());
        // Applied right to left: from the capsule's shape frame to the world, then into the root's
        // frame.
        Matrix4x4f pose = toRoot;
        pose *= capsule->GetShapeWorldMatrix(*transform);
        for (float side : {0.5f, -0.5f})
        {
            // The capsule lies along the x axis of its shape frame, so a length of 1 puts the cap
            // centres at x = 0.5 and x = -0.5.
            const Vector3f centre = pose.MultiplyPoint3(Vector3f(side * size.length, 0.0f, 0.0f));
            m_CollisionSpheres.push_back(physx::PxClothCollisionSphere(ToPxVec(centre), size.radius));
        }
    }
}

// Feeds one skinned pose to the simulation. The positions must be in the root's unscaled frame,
// since they are used directly as particle positions under the root's pose. Null normals are
// allowed and leave out the separation constraints.
void Cloth::UpdateFromSkin(void* positions, void* normals, int strideBytes)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    const Mesh* mesh = renderer->GetMesh();
    // A changed mesh or vertex count makes m_VertexMap useless, so the cloth is rebuilt first.
    // With no mesh, Initialize releases the old cloth and the next check returns.
    if (mesh == nullptr || mesh->GetInstanceID() != m_Mesh || mesh->GetVertexCount() != m_VertexCount)
        Initialize();
    if (m_Cloth == nullptr || mesh == nullptr || positions == nullptr)
        return;
    Transform* root = RootOf(*renderer);
    const physx::PxTransform rootPose = root != nullptr ? RootPose(*root) : physx::PxTransform(physx::PxIdentity);
    // The target pose is reached over the next step, so the root's motion acts on the cloth as
    // inertia; a global pose would jump there.
    m_Cloth->setTargetPose(rootPose);
    auto* P = static_cast<std::uint8_t*>(positions);
    auto* N = static_cast<std::uint8_t*>(normals);

    // The player always runs the world here: only a requested teleport puts
    // the particles on the skin.
    if (m_TeleportRequested)
    {
        m_TeleportRequested = false;
        dynamic_array<physx::PxClothParticle> particles(kMemTempAlloc);
        if (physx::PxClothParticleData* data = m_Cloth->lockParticleData())
        {
            // Starting from a copy of the current particles keeps their inverse weights, so pinned
            // particles stay pinned. Only the positions are replaced.
            particles.assign(data->particles, data->particles + m_ParticleCount);
            data->unlock();
            for (std::uint32_t i = 0; i < m_VertexCount; ++i)
                particles[m_VertexMap[i]].pos = ToPxVec(VertexAt(P, strideBytes, i));
            // The same array serves as current and previous particles, which leaves no velocity
            // from before the teleport.
            m_Cloth->setParticles(particles.data(), particles.data());
            m_Cloth->setGlobalPose(rootPose);
            // Keeps the next step from interpolating between the old place and the new one.
            m_Cloth->clearInterpolation();
        }
    }

    const Vector3f lossy = root != nullptr ? root->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    // Limits are plain distances, so a non-uniform scale is reduced to its mean: (1,2,3) gives 2,
    // and a limit of 0.1 becomes 0.2.
    const float u = (lossy.x + lossy.y + lossy.z) / 3.0f;
    dynamic_array<physx::PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    constraints.resize(m_ParticleCount);
    bool anyLimited = false;
    for (std::uint32_t i = 0; i < m_VertexCount; ++i)
    {
        const std::uint16_t k = m_VertexMap[i];
        float radius = m_Coefficients[k].maxDistance;
        if (radius < kUnlimited)
        {
            radius *= u;
            anyLimited = true;
        }
        // The particle may move within this sphere around its skinned position; a radius of 0
        // keeps it on the skin.
        constraints[k] = physx::PxClothParticleMotionConstraint(ToPxVec(VertexAt(P, strideBytes, i)), radius);
    }
    // Also sent without any limit when blending, because ReadBackSimulation takes the skinned
    // positions from these constraints. When neither applies, constraints left from an earlier
    // update are removed.
    if (anyLimited || m_BlendWeight != 1.0f)
        m_Cloth->setMotionConstraints(constraints.data());
    else if (m_Cloth->getNbMotionConstraints() > 0)
        m_Cloth->setMotionConstraints(nullptr);

    bool anySeparation = false;
    if (N != nullptr)
    {
        // Caps the radius of the separation spheres at the length of the mesh's half extents;
        // without a cap an unlimited particle would get an infinite radius.
        const float g = Magnitude(mesh->GetLocalAABB().m_Extent);
        // Entries start as the motion constraints. A particle welded from
        // several vertices is moved once, by its first vertex: moving it per
        // vertex would push it that many times as deep.
        dynamic_array<std::uint8_t> moved(kMemTempAlloc);
        moved.resize(m_ParticleCount, 0);
        for (std::uint32_t i = 0; i < m_VertexCount; ++i)
        {
            const std::uint16_t k = m_VertexMap[i];
            if (moved[k] != 0)
                continue;
            moved[k] = 1;
            const ClothParticleCoefficient& c = m_Coefficients[k];
            const float e = std::min(g, 2.0f * c.maxDistance);
            const float reach = c.collisionSphereDistance + e;
            // A separation sphere keeps the particle outside it. At scale 1, with maxDistance 0.1,
            // collisionSphereDistance 0.05 and g = 1, e is 0.2 and reach 0.25: the centre lies
            // 0.25 behind the skin, so the surface lies 0.05 behind it and the particle can sink
            // no deeper there.
            constraints[k].pos -= ToPxVec(VertexAt(N, strideBytes, i)) * reach;
            constraints[k].radius = e;
            // With an unlimited collisionSphereDistance the centre is pushed extremely far along
            // the normal, and the entry alone is no reason to send the constraints.
            if (reach < kUnlimited)
            {
                constraints[k].radius *= u;
                anySeparation = true;
            }
        }
    }
    if (anySeparation)
    {
        static_assert(sizeof(physx::PxClothParticleSeparationConstraint) == sizeof(physx::PxClothParticleMotionConstraint));
        dynamic_array<physx::PxClothParticleSeparationConstraint> separation(kMemTempAlloc);
        separation.resize(m_ParticleCount);
        for (std::uint32_t k = 0; k < m_ParticleCount; ++k)
            separation[k] = physx::PxClothParticleSeparationConstraint(constraints[k].pos, constraints[k].radius);
        m_Cloth->setSeparationConstraints(separation.data());
    }
    else if (m_Cloth->getNbSeparationConstraints() > 0)
        m_Cloth->setSeparationConstraints(nullptr);

    // ReadBackSimulation writes into these same buffers, so they must stay valid until it has run.
    m_SkinPositions = P;
    m_SkinNormals = N;
    m_SkinStride = strideBytes;
    // Colliders move relative to the root between updates. The capsules are not sent again, since
    // they refer to the spheres by index.
    UpdateCollisionSpheres();
    if (!m_CollisionSpheres.empty())
        m_Cloth->setCollisionSpheres(m_CollisionSpheres.data(), static_cast<physx::PxU32>(m_CollisionSpheres.size()));
}

// Writes the simulated shape over the skinned vertices last given to UpdateFromSkin, so it belongs
// after the simulation step. Without such buffers or a cloth it leaves the skin as it is.
void Cloth::ReadBackSimulation()
{
    if (m_SkinPositions == nullptr || m_Cloth == nullptr)
        return;
    physx::PxClothParticleData* data = m_Cloth->lockParticleData();
    if (data == nullptr)
        return;
    dynamic_array<physx::PxClothParticleMotionConstraint> constraints(kMemTempAlloc);
    // Blending needs the skinned positions held in the motion constraints; without them the
    // simulated shape is used as it is.
    const bool blend = m_BlendWeight != 1.0f && m_Cloth->getNbMotionConstraints() > 0;
    if (blend)
    {
        constraints.resize(m_ParticleCount);
        m_Cloth->getMotionConstraints(constraints.data());
    }
    const float w = m_BlendWeight;
    for (std::uint32_t i = 0; i < m_VertexCount; ++i)
    {
        const std::uint16_t k = m_VertexMap[i];
        physx::PxVec3 position = data->particles[k].pos;
        // The weight runs from the skin at 0 to the simulation at 1: with w = 0.25, a simulated x
        // of 2 and a skinned x of 10 give 0.5 + 7.5 = 8.
        if (blend)
            position = position * w + constraints[k].pos * (1.0f - w);
        // The blended position is stored, so the normals below fit the shape that is drawn.
        // Vertices of one particle store the same value again.
        m_ParticlePositions[k] = FromPxVec(position);
        VertexAt(m_SkinPositions, m_SkinStride, i) = m_ParticlePositions[k];
    }
    if (m_SkinNormals != nullptr)
    {
        // Needs the finished position loop, since a normal depends on the neighbouring particles
        // too.
        ComputeParticleNormals();
        for (std::uint32_t i = 0; i < m_VertexCount; ++i)
            VertexAt(m_SkinNormals, m_SkinStride, i) = m_ParticleNormals[m_VertexMap[i]];
    }
    // The particles are read in place up to here; the lock must be given back before the cloth is
    // used further.
    data->unlock();
    RefreshWorldBounds();
}

void Cloth::RefreshWorldBounds()
{
    if (m_Cloth == nullptr)
        return;
    // A factor of 1 takes the bounds without enlarging them. The AABB is built from centre and
    // half extents, not from two corners.
    const physx::PxBounds3 bounds = m_Cloth->getWorldBounds(1.0f);
    m_WorldBounds = AABB(FromPxVec(bounds.getCenter()), FromPxVec(bounds.getExtents()));
}
