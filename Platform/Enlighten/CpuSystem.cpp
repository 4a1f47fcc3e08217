/*
 * Lights a system on the CPU and keeps a look-up from material instances to albedo texels.
 * SolveSystem first has IsConsistent prove the point indices, then stores the lighting of each
 * input point, shades each output texel from the point it names, and last flags and commits the
 * outputs. Output memory, pitch, flags and commit are reached through virtual calls, so a derived
 * system can place the texels elsewhere. The look-up is separate from the solve:
 * BuildMaterialGuidsLookup must fill it before UpdateMaterialInAlbedoTextures can write emission
 * through it.
 */
#include "Platform/Enlighten/CpuSystem.h"

#include <cmath>
#include <cstring>

namespace Enlighten
{
float EvaluateFalloff(const InputLight& light, float distance)
{
    if (light.type == kInputLightDirectional)
        return 1.0f;
    // Both tests are negated so that a NaN range or distance also ends here as unlit and does not
    // reach the table index below.
    if (!(light.range > 0.0f) || !(distance < light.range))
        return 0.0f;
    if (light.falloffTable == nullptr)
        return 1.0f;
    const float* table = light.falloffTable;
    // Maps the distance onto the 15 steps between the 16 entries. With range 8 and distance 3,
    // scaled is 5.625, so the result lies 0.625 of the way from table[5] to table[6].
    const float scaled = (distance < 0.0f ? 0.0f : distance) / light.range * 15.0f;
    const int index = int(scaled);
    // Entry 15 has no successor; interpolating from it would read table[16], past the end.
    if (index >= 15)
        return table[15];
    const float fraction = scaled - float(index);
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

float EvaluateLightFalloff(const InputLight& light, const float toLight[3], float distance)
{
    // The distance test avoids a division by zero: a point exactly at the light has no angle to
    // the axis and goes straight to the distance falloff.
    if (light.type == kInputLightSpot && distance > 0.0f)
    {
        // Outside the outer cone around the light's direction: unlit.
        const float along = -(toLight[0] * light.direction[0] + toLight[1] * light.direction[1] +
                              toLight[2] * light.direction[2]) /
                            distance;
        // outerAngle is the full cone, hence the half. At 90 degrees the limit is cos 45, about
        // 0.707, and a point 60 degrees off the axis has along = 0.5 and stays dark. This holds
        // only for a direction of unit length.
        if (along < std::cos(light.outerAngle * 0.5f))
            return 0.0f;
    }
    return EvaluateFalloff(light, distance);
}

CpuSystem::CpuSystem(const RadiosityCore* core, const InputWorkspace* input,
                     const ClusteredVisibility* visibility)
    : m_Id(core != nullptr ? core->systemId : Geo::GeoGuid{}), m_Core(core), m_Input(input),
      m_Visibility(visibility)
{
}

CpuSystem::~CpuSystem()
{
    Geo::GeoFree(m_InputLighting);
}

bool CpuSystem::StoreInputLighting(std::uint32_t point, const float rgb[3])
{
    if (m_Input == nullptr || point >= m_Input->pointCount)
        return false;
    // Allocated on the first store and reused by later solves, so the workspace's point count must
    // stay the same for the life of the system.
    if (m_InputLighting == nullptr)
    {
        m_InputLighting = static_cast<float*>(
            Geo::GeoAlloc(std::size_t(m_Input->pointCount) * 4 * sizeof(float)));
        if (m_InputLighting == nullptr)
            return false;
        // Points not stored yet read as black. Alpha is set only here, since the store below
        // touches three channels.
        for (std::uint32_t i = 0; i < m_Input->pointCount * 4; ++i)
            m_InputLighting[i] = (i % 4) == 3 ? 1.0f : 0.0f;
    }
    for (int c = 0; c < 3; ++c)
        m_InputLighting[std::size_t(point) * 4 + c] = rgb[c];
    return true;
}

void CpuSystem::SetOutput(std::uint32_t index, void* pointer, std::uint32_t pitch)
{
    // New storage starts unflagged, even when the old one was flagged as updated. An index out of
    // range is ignored.
    if (index < kOutputCount)
        m_Outputs[index] = Output{pointer, pitch, false};
}

void* CpuSystem::GetOutputPointer(std::uint32_t index) const
{
    return index < kOutputCount ? m_Outputs[index].pointer : nullptr;
}

std::uint32_t CpuSystem::GetOutputPitch(std::uint32_t index) const
{
    return index < kOutputCount ? m_Outputs[index].pitch : 0;
}

bool CpuSystem::IsOutputUpdated(std::uint32_t index) const
{
    return index < kOutputCount && m_Outputs[index].updated;
}

void CpuSystem::ClearOutputUpdated(std::uint32_t index)
{
    if (index < kOutputCount)
        m_Outputs[index].updated = false;
}

void CpuSystem::AllocateOutputTexture(IGpuTextureAllocator*, std::uint32_t) {}

void CpuSystem::SetOutputUpdated(std::uint32_t index, bool updated)
{
    if (index < kOutputCount)
        m_Outputs[index].updated = updated;
}

void CpuSystem::CommitOutputs() {}

bool CpuSystem::IsConsistent() const
{
    if (m_Core == nullptr || m_Input == nullptr || m_Core->texelPoints == nullptr)
        return false;
    if (m_Visibility != nullptr && m_Visibility->pointCount != m_Input->pointCount)
        return false;
    // The product is taken in 64 bits so that two large 32-bit sides cannot wrap and cut the check
    // short.
    const std::uint64_t texels = std::uint64_t(m_Core->outputWidth) * m_Core->outputHeight;
    for (std::uint64_t i = 0; i < texels; ++i)
        if (m_Core->texelPoints[i] != kNoInputPoint &&
            m_Core->texelPoints[i] >= m_Input->pointCount)
            return false;
    return true;
}

void EvaluatePointLighting(const InputPoint& point, const InputLight* lights,
                           std::uint32_t lightCount, const float environmentAverage[3],
                           float outRgb[3])
{
    for (int c = 0; c < 3; ++c)
        outRgb[c] = environmentAverage[c];
    for (std::uint32_t i = 0; i < lightCount; ++i)
    {
        const InputLight& light = lights[i];
        float toLight[3];
        float distance = 0.0f;
        // A directional light has no position, so distance stays 0; EvaluateFalloff returns 1 for
        // this type before it looks at the distance.
        if (light.type == kInputLightDirectional)
        {
            for (int c = 0; c < 3; ++c)
                toLight[c] = -light.direction[c];
        }
        else
        {
            for (int c = 0; c < 3; ++c)
                toLight[c] = light.position[c] - point.position[c];
            distance = std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] +
                                 toLight[2] * toLight[2]);
        }
        const float length = light.type == kInputLightDirectional
                                 ? std::sqrt(toLight[0] * toLight[0] + toLight[1] * toLight[1] +
                                             toLight[2] * toLight[2])
                                 : distance;
        // Without a length there is nothing to divide by: a point exactly at the light, or a
        // directional light with a zero direction, adds nothing.
        if (!(length > 0.0f))
            continue;
        // Dividing by length gives the cosine for a unit normal: normal (0, 1, 0) and toLight (0,
        // 3, 4) have length 5 and nDotL 0.6. A light behind the surface gives a negative value,
        // which the clamp below turns into 0 so that it cannot take light away.
        const float nDotL = (point.normal[0] * toLight[0] + point.normal[1] * toLight[1] +
                             point.normal[2] * toLight[2]) /
                            length;
        const float term =
            EvaluateLightFalloff(light, toLight, distance) * (nDotL > 0.0f ? nDotL : 0.0f);
        for (int c = 0; c < 3; ++c)
            outRgb[c] += light.colour[c] * term;
    }
}

std::uint8_t ToUnorm8(float value)
{
    // The negated test sends NaN to 0 as well. Values of 1 and above leave before the cast, whose
    // result is undefined for a number too large for 8 bits; 0.5 becomes 127.5 + 0.5 = 128.
    if (!(value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return std::uint8_t(value * 255.0f + 0.5f);
}

bool SolveSystem(CpuSystem& system, const InputLight* lights, std::uint32_t lightCount,
                 const float environmentAverage[3])
{
    if (!system.IsConsistent())
        return false;
    const RadiosityCore& core = *system.GetRadiosityCore();
    const InputWorkspace& input = *system.GetInputWorkspace();
    const SystemAlbedoData& albedo = system.GetAlbedoData();
    const std::uint32_t outputs[] = {kOutputIrradiance, kOutputDirectionalIrradiance};
    for (std::uint32_t i = 0; i < input.pointCount; ++i)
    {
        float pointLight[3];
        EvaluatePointLighting(input.points[i], lights, lightCount, environmentAverage, pointLight);
        system.StoreInputLighting(i, pointLight);
    }
    for (std::uint32_t y = 0; y < core.outputHeight; ++y)
        for (std::uint32_t x = 0; x < core.outputWidth; ++x)
        {
            // A texel without a point is still written, as zeros with alpha 0; covered texels get
            // alpha 255.
            std::uint8_t texel[4] = {0, 0, 0, 0};
            const std::uint32_t pointIndex =
                core.texelPoints[std::size_t(y) * core.outputWidth + x];
            if (pointIndex != kNoInputPoint)
            {
                const InputPoint& point = input.points[pointIndex];
                float light[3];
                EvaluatePointLighting(point, lights, lightCount, environmentAverage, light);
                // The albedo texel under the point's uv.
                const std::uint32_t ax = std::uint32_t(point.uv[0] * float(core.albedoWidth));
                const std::uint32_t ay = std::uint32_t(point.uv[1] * float(core.albedoHeight));
                // A uv of exactly 1 lands one past the edge, so the indices are clamped: with
                // albedoWidth 64, u = 1 gives 64 and becomes 63.
                const std::size_t albedoTexel =
                    (std::size_t(ay < core.albedoHeight ? ay : core.albedoHeight - 1) *
                         core.albedoWidth +
                     (ax < core.albedoWidth ? ax : core.albedoWidth - 1)) *
                    4;
                for (int c = 0; c < 3; ++c)
                {
                    const float a =
                        albedo.albedo != nullptr ? albedo.albedo[albedoTexel + c] : 0.0f;
                    const float e =
                        albedo.emission != nullptr ? albedo.emission[albedoTexel + c] : 0.0f;
                    texel[c] = ToUnorm8(e + a * light[c]);
                }
                texel[3] = 255;
            }
            for (std::uint32_t output : outputs)
            {
                auto* row = static_cast<std::uint8_t*>(system.GetOutputPointer(output));
                if (row != nullptr)
                    std::memcpy(row + std::size_t(y) * system.GetOutputPitch(output) +
                                    std::size_t(x) * 4,
                                texel, 4);
            }
        }
    // Flags are raised only after the last texel is written, and the commit follows the flags, so
    // that a derived CommitOutputs finds complete data.
    for (std::uint32_t output : outputs)
    {
        if (system.GetOutputPointer(output) != nullptr)
            system.SetOutputUpdated(output, true);
    }
    system.CommitOutputs();
    return true;
}

void GetTextureAlbedoSize(const RadiosityCore& core, std::uint32_t& outWidth,
                          std::uint32_t& outHeight)
{
    outWidth = core.albedoWidth;
    outHeight = core.albedoHeight;
}

std::uint32_t GetNumberOfPointsInInputWorkspace(const InputWorkspace& input)
{
    return input.pointCount;
}

bool GetInputWorkspaceDebugPoint(const InputWorkspace& input, std::uint32_t index,
                                 InputPoint& outPoint)
{
    if (index >= input.pointCount)
        return false;
    outPoint = input.points[index];
    return true;
}

bool GetInputWorkspaceLitDebugPoint(const CpuSystem& system, std::uint32_t index,
                                    InputPoint& outPoint, float outRgb[3])
{
    const float* lighting = system.GetInputLighting();
    // The point look-up also bounds the index for the lighting read below, since that buffer holds
    // one entry per workspace point. outRgb is left alone on failure.
    if (lighting == nullptr || system.GetInputWorkspace() == nullptr ||
        !GetInputWorkspaceDebugPoint(*system.GetInputWorkspace(), index, outPoint))
        return false;
    for (int c = 0; c < 3; ++c)
        outRgb[c] = lighting[std::size_t(index) * 4 + c];
    return true;
}

// Look-up layout: instance count, texel count, instanceCount + 1 starts, texels.
std::size_t CalcMaterialGuidsLookupWorkspaceSize(const TextureAlbedoWorkspace& albedo)
{
    return (std::size_t(2) + albedo.instanceCount + 1 + std::size_t(albedo.width) * albedo.height) *
           sizeof(std::uint32_t);
}

// Sorts texel indices by instance through counting. With two instances and texels naming 1, 0, 1
// and none, the starts become 0, 1, 3 and the list 1, 0, 2: instance 0 owns list[0], instance 1
// owns list[1] and list[2]. The workspace must be aligned for 32-bit words.
bool BuildMaterialGuidsLookup(const TextureAlbedoWorkspace& albedo, void* workspace,
                              std::size_t workspaceSize)
{
    if (workspace == nullptr || workspaceSize < CalcMaterialGuidsLookupWorkspaceSize(albedo))
        return false;
    auto* words = static_cast<std::uint32_t*>(workspace);
    const std::uint32_t texels = albedo.width * albedo.height;
    words[0] = albedo.instanceCount;
    words[1] = texels;
    std::uint32_t* starts = words + 2;
    std::uint32_t* list = starts + albedo.instanceCount + 1;
    std::memset(starts, 0, (std::size_t(albedo.instanceCount) + 1) * sizeof(std::uint32_t));
    // Each count goes one slot up so that the running sum below turns counts into starts. Texels
    // naming no valid instance are skipped here and in the fill alike; the two tests must agree.
    for (std::uint32_t i = 0; i < texels; ++i)
        if (albedo.texelInstances[i] < albedo.instanceCount)
            ++starts[albedo.texelInstances[i] + 1];
    for (std::uint32_t i = 0; i < albedo.instanceCount; ++i)
        starts[i + 1] += starts[i];
    // Fill by instance, advancing each start, then shift the starts back.
    for (std::uint32_t i = 0; i < texels; ++i)
        if (albedo.texelInstances[i] < albedo.instanceCount)
            list[starts[albedo.texelInstances[i]]++] = i;
    // Filling left each start at the end of its own range (1, 3, 3 in the example). Running
    // downwards copies a value before it is overwritten.
    for (std::uint32_t i = albedo.instanceCount; i > 0; --i)
        starts[i] = starts[i - 1];
    starts[0] = 0;
    return true;
}

bool UpdateMaterialInAlbedoTextures(const TextureAlbedoWorkspace& albedo, const void* lookup,
                                    std::uint32_t instance, const float emission[4],
                                    float* emissiveBuffer)
{
    const auto* words = static_cast<const std::uint32_t*>(lookup);
    if (words == nullptr || emissiveBuffer == nullptr || words[0] != albedo.instanceCount ||
        words[1] != albedo.width * albedo.height || instance >= albedo.instanceCount)
        return false;
    const std::uint32_t* starts = words + 2;
    const std::uint32_t* list = starts + albedo.instanceCount + 1;
    // An instance that covers no texel has two equal starts: nothing is written and the call still
    // succeeds.
    for (std::uint32_t i = starts[instance]; i < starts[instance + 1]; ++i)
        std::memcpy(emissiveBuffer + std::size_t(list[i]) * 4, emission, 4 * sizeof(float));
    return true;
}
} // namespace Enlighten
