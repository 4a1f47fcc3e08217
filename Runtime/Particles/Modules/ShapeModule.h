// ShapeModule: where new particles start and in which direction they first
// move, from one of thirteen shapes, and how far the new particles can
// reach. The mesh shape keeps a cache of its mesh's vertices and triangles
// (largest first), rebuilt when the mesh reports a change and dropped when
// it reports its deletion. Runs in its system's step; the mesh reactions
// run on the main thread outside it.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "Runtime/Particles/Modules/ParticleObjectReference.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystemModule.h"

#include <cstddef>
#include <cstdint>
#include <optional>

class Matrix4x4f;
class Mesh;
class Object;
class ParticleSystemParticles;
struct MinMaxBox;
struct ParticleSystemMainState;
struct ParticleSystemState;

enum ParticleShapeType : int
{
    kParticleShapeSphere = 0,
    kParticleShapeSphereShell = 1,
    kParticleShapeHemisphere = 2,
    kParticleShapeHemisphereShell = 3,
    kParticleShapeCone = 4,
    kParticleShapeBox = 5,
    kParticleShapeMesh = 6,
    kParticleShapeConeShell = 7,
    kParticleShapeConeVolume = 8,
    kParticleShapeConeVolumeShell = 9,
    kParticleShapeCircle = 10,
    kParticleShapeCircleEdge = 11,
    kParticleShapeSingleSidedEdge = 12,
};

class ShapeModule : public ParticleSystemModule
{
public:
    // Version 1 data of a cone always emitted in random directions.
    static constexpr int kVersion = 2;

    ShapeModule() : ParticleSystemModule(true) {}

    int type = kParticleShapeCone;
    float radius = 1.0f;
    // Cone opening in degrees, [0, 90].
    float angle = 25.0f;
    float length = 5.0f;
    float boxX = 1.0f;
    float boxY = 1.0f;
    float boxZ = 1.0f;
    // Circle arc in degrees, [0, 360].
    float arc = 360.0f;
    // Mesh placement: 0 vertex, 1 edge, 2 triangle.
    int placementMode = 0;
    MeshReference m_Mesh;
    bool randomDirection = false;

    // Not serialized.
    struct CachedVertex
    {
        Vector3f position;
        // Zero without normals.
        Vector3f normal;
        // White without colours.
        ColorRGBA32 color;
    };
    struct CachedTriangle
    {
        float area;
        std::uint16_t indices[3];
    };
    // The resolved m_Mesh while it exists.
    Mesh* mesh = nullptr;
    dynamic_array<CachedVertex> vertexCache;
    // Largest area first.
    dynamic_array<CachedTriangle> triangles;
    float totalArea = 0.0f;
    // Source of every shape draw; seeded like the initial module's.
    ParticleRandom random;

    static const char* GetTypeString() { return "ShapeModule"; }
    // Version 2: "enabled", "type", "radius", "angle", "length", "boxX",
    // "boxY", "boxZ", "arc", "placementMode", "m_Mesh", "randomDirection",
    // alignment. A version-1 cone reads with randomDirection set.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // type into [0, 12], placementMode into [0, 2], angle into [0, 90],
    // radius at least 0.01, length and the box sizes at least 0, arc into [0, 360].
    void Validate();

    // Shape positions and directions for particles [first, count) that the
    // initial module has just placed at the emitter: the point is scaled by
    // the emitter scale and turned by the emission matrix, the velocity
    // keeps its length along the new direction.
    void InitParticles(const ParticleSystemMainState& main, const ParticleSystemState& state,
                       ParticleSystemParticles& particles, const Matrix4x4f& emission, std::size_t first, float time);
    // Widens box by what new particles reach: the scaled shape, plus its
    // directions times the lower (a) and upper (b) start speed.
    void GetBounds(MinMaxBox& box, const Vector3f& scale, float a, float b) const;

    // After load: resolves m_Mesh, joins its users (as owner), rebuilds the
    // cache and reseeds.
    void OnLoad(Object& owner, const ParticleSystemMainState& main);
    // The vertex cache, the triangle table (list or strip of the first
    // sub-mesh) and the total area; a mesh of another kind is forgotten.
    void RebuildMeshCache();
    // The mesh was deleted: no mesh shape from here on.
    void ForgetMesh();
    // Leaves the mesh's users.
    void Unlink();
    // The initial module's seed rule.
    void ResetSeed(const ParticleSystemMainState& main);

private:
    // One mesh sample: the particle's colour times the mesh colour there.
    void SampleMesh(ColorRGBA32& particleColor, Vector3f& point, Vector3f& direction);

    std::optional<ObjectUserNode> m_MeshUser;
};

template <class TransferFunction> void ShapeModule::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kVersion);
    TransferEnabled(transfer);
    transfer.Transfer(type, "type");
    transfer.Transfer(radius, "radius");
    transfer.Transfer(angle, "angle");
    transfer.Transfer(length, "length");
    transfer.Transfer(boxX, "boxX");
    transfer.Transfer(boxY, "boxY");
    transfer.Transfer(boxZ, "boxZ");
    transfer.Transfer(arc, "arc");
    transfer.Transfer(placementMode, "placementMode");
    transfer.Transfer(m_Mesh, "m_Mesh");
    transfer.Transfer(randomDirection, "randomDirection");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(1) && type == kParticleShapeCone)
            randomDirection = true;
    }
}
