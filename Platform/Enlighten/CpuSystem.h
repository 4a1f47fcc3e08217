// A system the kit solves on the CPU, the lights it is lit by, and the small
// solver: per output texel, emission + albedo x (environment average + each
// light's colour x falloff(distance) x max(0, n.l)), written as RGBA8 through
// the output's pointer and pitch and then committed.
//
// Threads: a system is solved by one thread at a time; its data blocks and
// buffers must not change or go away while it is being solved.
#pragma once

#include "Platform/Enlighten/GeoCore.h"
#include "Platform/Enlighten/GeoData.h"
#include "Platform/Enlighten/GpuTexture.h"

#include <cstddef>
#include <cstdint>

namespace Enlighten
{
enum InputLightType : std::int32_t
{
    kInputLightNone = -1, // not a light the kit can use
    kInputLightSpot = 0,  // a point light cut to its outer cone
    kInputLightPoint = 1,
    kInputLightDirectional = 2, // no falloff; direction is where the light travels
};

constexpr std::uint32_t kFalloffTableSize = 16;

// falloffTable[i] is the intensity at distance i / 15 x range; between
// entries it is linear, at and beyond the range 0. The table is shared and
// outlives the light; without one the intensity is 1 inside the range.
struct InputLight
{
    Geo::GeoGuid id;
    std::int32_t type = kInputLightDirectional;
    float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float direction[4] = {0.0f, -1.0f, 0.0f, 0.0f};
    float colour[4] = {};
    float range = 0.0f;
    // Full cone angles in radians (spot lights).
    float outerAngle = 0.0f;
    float innerAngle = 0.0f;
    const float* falloffTable = nullptr;
};
float EvaluateFalloff(const InputLight& light, float distance);
// The falloff, and 0 for a spot light's point outside its outer cone;
// toLight runs from the lit point to the light, `distance` long.
float EvaluateLightFalloff(const InputLight& light, const float toLight[3], float distance);

// Per albedo texel, RGBA floats (alpha unused); either may be null (black).
struct SystemAlbedoData
{
    const float* albedo = nullptr;
    const float* emission = nullptr;
};

enum : std::uint32_t
{
    kOutputIrradiance = 0,
    kOutputDirectionalIrradiance = 1,
    kOutputCount = 5,
};

class CpuSystem
{
public:
    // The blocks stay owned by the caller.
    CpuSystem(const RadiosityCore* core, const InputWorkspace* input,
              const ClusteredVisibility* visibility);
    virtual ~CpuSystem();
    CpuSystem(const CpuSystem&) = delete;
    CpuSystem& operator=(const CpuSystem&) = delete;

    const Geo::GeoGuid& GetId() const { return m_Id; }
    const RadiosityCore* GetRadiosityCore() const { return m_Core; }
    const InputWorkspace* GetInputWorkspace() const { return m_Input; }

    // 4 bytes per pixel, rows `pitch` bytes apart; a null pointer skips it.
    void SetOutput(std::uint32_t index, void* pointer, std::uint32_t pitch);
    // Called by the manager for the outputs its solver writes when the system
    // is allocated. The kit's own form leaves the storage to the host
    // (SetOutput); a host system may place it itself.
    virtual void AllocateOutputTexture(IGpuTextureAllocator* allocator, std::uint32_t index);
    virtual void* GetOutputPointer(std::uint32_t index) const;
    virtual std::uint32_t GetOutputPitch(std::uint32_t index) const;
    // The solver flags each output it wrote, then commits.
    virtual void SetOutputUpdated(std::uint32_t index, bool updated);
    bool IsOutputUpdated(std::uint32_t index) const;
    void ClearOutputUpdated(std::uint32_t index);
    // Publishes the flagged outputs; the kit's own form keeps the flags for
    // the host to read.
    virtual void CommitOutputs();

    void SetAlbedoData(const SystemAlbedoData& data) { m_Albedo = data; }
    const SystemAlbedoData& GetAlbedoData() const { return m_Albedo; }
    void SetEnvironmentId(const Geo::GeoGuid& id) { m_EnvironmentId = id; }
    const Geo::GeoGuid& GetEnvironmentId() const { return m_EnvironmentId; }

    // False when the core and input workspace do not fit together (a texel
    // names a point the workspace lacks): nothing is written then.
    bool IsConsistent() const;

    // Per input point the lighting of the last solve before albedo (RGBA
    // floats, alpha 1); null before the first solve. Read by the host only
    // after a flush.
    const float* GetInputLighting() const { return m_InputLighting; }
    // Kept through the kit's allocator; false when it gave null.
    bool StoreInputLighting(std::uint32_t point, const float rgb[3]);

private:
    struct Output
    {
        void* pointer = nullptr;
        std::uint32_t pitch = 0;
        bool updated = false;
    };

    Geo::GeoGuid m_Id;
    const RadiosityCore* m_Core;
    const InputWorkspace* m_Input;
    const ClusteredVisibility* m_Visibility;
    SystemAlbedoData m_Albedo;
    Geo::GeoGuid m_EnvironmentId;
    Output m_Outputs[kOutputCount];
    float* m_InputLighting = nullptr;
};

// The lighting a point receives before albedo: environment average plus the
// lights' direct terms.
void EvaluatePointLighting(const InputPoint& point, const InputLight* lights,
                           std::uint32_t lightCount, const float environmentAverage[3],
                           float outRgb[3]);

// Solves the system into its irradiance and directional outputs (both get
// the same texels) and commits them. False, writing nothing, when the system
// is inconsistent.
bool SolveSystem(CpuSystem& system, const InputLight* lights, std::uint32_t lightCount,
                 const float environmentAverage[3]);

// One channel in [0, 1] (clamped) as an 8-bit value, rounded.
std::uint8_t ToUnorm8(float value);

// Free functions the engine calls.
void GetTextureAlbedoSize(const RadiosityCore& core, std::uint32_t& outWidth,
                          std::uint32_t& outHeight);
std::uint32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace& input);
// False past the last point.
bool GetInputWorkspaceDebugPoint(const InputWorkspace& input, std::uint32_t index,
                                 InputPoint& outPoint);
// The point with the lighting the last solve gave it; false past the last
// point or before the first solve.
bool GetInputWorkspaceLitDebugPoint(const CpuSystem& system, std::uint32_t index,
                                    InputPoint& outPoint, float outRgb[3]);

// The material look-up of a texture-albedo workspace: per instance the
// albedo texels it covers (counts, then texel indices, 32-bit words). Size
// in bytes; built into caller memory of at least that size (false when it is
// smaller or null).
std::size_t CalcMaterialGuidsLookupWorkspaceSize(const TextureAlbedoWorkspace& albedo);
bool BuildMaterialGuidsLookup(const TextureAlbedoWorkspace& albedo, void* workspace,
                              std::size_t workspaceSize);
// Writes one instance's emission (RGBA floats) into every texel it covers
// of the emissive buffer (albedo size, RGBA floats). False for an instance
// outside the workspace or a look-up built for another one.
bool UpdateMaterialInAlbedoTextures(const TextureAlbedoWorkspace& albedo, const void* lookup,
                                    std::uint32_t instance, const float emission[4],
                                    float* emissiveBuffer);
} // namespace Enlighten
