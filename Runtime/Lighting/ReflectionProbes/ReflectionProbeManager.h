// ReflectionProbeManager: which reflection cubemaps a renderer samples. It
// keeps the scene's default reflection (the cubemap and intensity the render
// settings hand over) and the pair every renderer receives while no probe is
// registered. One instance, made and destroyed with the render settings'
// class. Main thread.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>

class BaseRenderer;

// One reflection a renderer samples: where it applies, the cubemap's device
// handle, how its texels decode, where the probe sits and whether its box
// projects.
struct ReflectionProbeBlendInfo
{
    AABB bounds;
    std::int32_t textureID = 0;
    Vector4f hdrDecodeValues;
    Vector3f probePosition;
    float boxProjection = 0.0f;
};

// Two reflections and the weight of the first.
struct ReflectionProbeBlendPair
{
    ReflectionProbeBlendInfo probes[2];
    float weight = 0.0f;
};

class ReflectionProbeManager
{
public:
    ReflectionProbeManager() { UpdateProbeArrays(); }

    // Stores the default cubemap (its instance ID) and intensity, then
    // rebuilds the arrays. A texture that does not resolve to a cubemap
    // gives way to the built-in black cubemap.
    void SetDefaultReflection(InstanceID texture, float intensity);
    InstanceID GetDefaultReflectionTexture() const { return m_DefaultTexture; }
    float GetDefaultReflectionIntensity() const { return m_DefaultIntensity; }

    // Refills the default pair from the default reflection.
    void UpdateProbeArrays();

    // A copy of the pair the forward and deferred passes start from.
    ReflectionProbeBlendPair GetDefaultBlendPair() const { return m_DefaultPair; }
    // The renderer's pair. No probe component registers with this manager,
    // so every renderer receives the default pair whatever its usage.
    void GetRendererBlendPair(const BaseRenderer& renderer, ReflectionProbeBlendPair& output) const;

private:
    InstanceID m_DefaultTexture = kInstanceIDNone;
    float m_DefaultIntensity = 1.0f;
    ReflectionProbeBlendPair m_DefaultPair;
};

// Every field zero (the passes' "no pair bound yet").
void ClearBlendPair(ReflectionProbeBlendPair& pair);

// The render settings' class hooks; a second create does nothing.
void CreateReflectionProbeManager();
void DestroyReflectionProbeManager();
// Null outside create and destroy.
ReflectionProbeManager* GetReflectionProbeManager();
