// ReflectionProbe: the fields of one reflection probe that the manager reads
// (placement, shape, how and when it renders, what it renders) and the
// run-time state the manager keeps on it. Whoever owns a probe registers it
// with ReflectionProbeManager::AddProbe and removes it before it goes.
// Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/InstanceID.h"

#include <cstdint>
#include <string>

struct ReflectionProbeRenderData;

enum ReflectionProbeType : int
{
    kReflectionProbeCube = 0,
    kReflectionProbeCard = 1,
};

enum ReflectionProbeMode : int
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeTimeSlicing : int
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};

constexpr int kReflectionProbeRefreshEveryFrame = 1;

struct ReflectionProbe
{
    static constexpr int kClassID = 215;

    // Names the probe's textures.
    std::string name = "ReflectionProbe";
    // The game object the probe sits on (renderers anchored to it use it
    // alone); none for a free-standing probe.
    InstanceID gameObject = kInstanceIDNone;
    // World placement; a card spans scale x by scale y across its forward axis.
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};

    int type = kReflectionProbeCube;
    int mode = kReflectionProbeBaked;
    int refreshMode = 0;
    int timeSlicingMode = kReflectionProbeAllFacesAtOnce;
    std::int32_t resolution = 128;
    std::int32_t importance = 1;
    Vector3f boxSize{10.0f, 10.0f, 10.0f};
    Vector3f boxOffset{0.0f, 0.0f, 0.0f};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float shadowDistance = 100.0f;
    std::uint32_t cullingMask = 0xFFFFFFFFu;
    std::uint32_t clearFlags = 1;
    ColorRGBAf backgroundColor{0.192157f, 0.301961f, 0.474510f, 0.0f};
    InstanceID bakedTexture = kInstanceIDNone;
    InstanceID customTexture = kInstanceIDNone;
    float intensity = 1.0f;
    // How far past its box, in world units, the probe fades into what lies
    // below it (deferred shading).
    float blendDistance = 1.0f;
    bool hdr = true;
    bool boxProjection = false;
    bool occlusionCulling = true;

    // Run-time state, the manager's.
    int arrayIndex = -1;
    InstanceID realtimeTexture = kInstanceIDNone;
    bool realtimeTextureValid = false;
    bool renderPending = false;
    bool needsUpdate = false;
    ReflectionProbeRenderData* renderData = nullptr;
    InstanceID targetTexture = kInstanceIDNone;
    // The frame count of the last render request.
    int renderID = -1;
};
