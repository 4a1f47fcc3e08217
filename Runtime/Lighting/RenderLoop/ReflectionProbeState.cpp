/*
 * Pushes two reflection cubemaps, with their decode values, box bounds and probe positions, into a
 * draw call batcher. SetReflectionProbePair walks the pair and the name table in step and hands
 * the values to two small writers. A value goes into the batcher's built-in values when its name
 * resolves to a built-in, and into the batcher's pending properties in either case.
 * InitReflectionProbeState starts a pass off with the manager's default pair.
 */
#include "Runtime/Lighting/RenderLoop/ReflectionProbeState.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Lighting/RenderLoop/Internal/BuiltinSlot.h"

namespace
{
// The built-in names of one of the pair's two reflections.
struct ProbeSlots
{
    const char* texture;
    const char* hdr;
    const char* boxMin;
    const char* boxMax;
    const char* probePosition;
};
// Indexed in step with pair.probes: entry 0 holds the names for the first probe.
const ProbeSlots kProbeSlots[2] = {
    {"orvix_SpecCube0", "orvix_SpecCube0_HDR", "orvix_SpecCube0_BoxMin", "orvix_SpecCube0_BoxMax",
     "orvix_SpecCube0_ProbePosition"},
    {"orvix_SpecCube1", "orvix_SpecCube1_HDR", "orvix_SpecCube1_BoxMin", "orvix_SpecCube1_BoxMax",
     "orvix_SpecCube1_ProbePosition"},
};

void WriteVector(DrawCallBatcher& batcher, const char* name, const Vector4f& value)
{
    const Glintform::FastPropertyName property{GetPropertyNameID(name)};
    if (property.IsBuiltinVector())
        batcher.GetBuiltinValues().SetVectorParam(property.BuiltinIndex(), value);
    // Not an else branch: the pending copy is written for built-in names too.
    batcher.GetPendingProperties().SetVector(property.index, value);
}

void WriteCubemap(DrawCallBatcher& batcher, const char* name, TextureID texture)
{
    const Glintform::FastPropertyName property{GetPropertyNameID(name)};
    if (property.IsBuiltinTexture())
    {
        // The device's records share the property sheets' record layout.
        BuiltinTexEnv& record = batcher.GetBuiltinValues().GetWritableTexEnvParam(property.BuiltinIndex());
        reinterpret_cast<Glintform::TexEnv&>(record).SetTexture(texture, Glintform::kTexDimCube, nullptr, -1);
    }
    batcher.GetPendingProperties().SetTexture(property.index, Glintform::kTexDimCube, texture);
}
} // namespace

void SetReflectionProbePair(DrawCallBatcher& batcher, const ReflectionProbeBlendPair& pair)
{
    if (batcher.HasEntries())
        batcher.Flush();
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeBlendInfo& probe = pair.probes[i];
        const ProbeSlots& slots = kProbeSlots[i];
        // The bounds hold a centre and half sizes: centre (0, 5, 0) with extent (10, 5, 10) gives
        // the corners (-10, 0, -10) and (10, 10, 10).
        const Vector3f low = probe.bounds.m_Center - probe.bounds.m_Extent;
        const Vector3f high = probe.bounds.m_Center + probe.bounds.m_Extent;
        WriteCubemap(batcher, slots.texture, probe.textureID);
        WriteVector(batcher, slots.hdr, probe.hdrDecodeValues);
        // The first reflection's blend weight rides in its box minimum.
        WriteVector(batcher, slots.boxMin, Vector4f(low.x, low.y, low.z, i == 0 ? pair.weight : 1.0f));
        WriteVector(batcher, slots.boxMax, Vector4f(high.x, high.y, high.z, 1.0f));
        // The w component carries the probe's box projection value next to its position.
        WriteVector(batcher, slots.probePosition, Vector4f(probe.probePosition.x, probe.probePosition.y,
                                                           probe.probePosition.z, probe.boxProjection));
    }
}

void InitReflectionProbeState(ReflectionProbeState& state, DrawCallBatcher& batcher, void* ownerData)
{
    state.ownerData = ownerData;
    state.batcher = &batcher;
    // The state is filled in before this lookup, so the batcher is remembered even without a
    // manager.
    const ReflectionProbeManager* manager = GetReflectionProbeManager();
    if (manager != nullptr)
        SetReflectionProbePair(batcher, manager->GetDefaultBlendPair());
}
