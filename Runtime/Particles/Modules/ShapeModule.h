// ShapeModule: where new particles start and in which direction they first
// move, from one of thirteen shapes. Its serialized record and its clamps;
// the sampling, the mesh cache and the bounds come with the shape emission.
#pragma once

#include "Runtime/Particles/Modules/ParticleObjectReference.h"
#include "Runtime/Particles/ParticleSystemModule.h"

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

    static const char* GetTypeString() { return "ShapeModule"; }
    // Version 2: "enabled", "type", "radius", "angle", "length", "boxX",
    // "boxY", "boxZ", "arc", "placementMode", "m_Mesh", "randomDirection",
    // alignment. A version-1 cone reads with randomDirection set.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    // type into [0, 12], placementMode into [0, 2], angle into [0, 90],
    // radius at least 0.01, length and the box sizes at least 0, arc into [0, 360].
    void Validate();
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
