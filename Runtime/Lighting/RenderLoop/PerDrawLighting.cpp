/*
 * Writes the spherical-harmonics vectors, lightmap scale-offsets and lightmap matrix into the
 * device's built-in values. The two state classes hold the pass's batcher and flush it before
 * overwriting, because queued draws read these values only when flushed. Set a renderer's values
 * before adding its draw, and call Init before the first one.
 */
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"

#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Lighting/RenderLoop/Internal/BuiltinSlot.h"

namespace
{
// Construction only stores the names; the lookup waits for the first Get, so static initialisation
// never touches the built-in tables.
BuiltinSlot s_SHSlots[7] = {BuiltinVectorSlot("orvix_SHAr"), BuiltinVectorSlot("orvix_SHAg"),
                            BuiltinVectorSlot("orvix_SHAb"), BuiltinVectorSlot("orvix_SHBr"),
                            BuiltinVectorSlot("orvix_SHBg"), BuiltinVectorSlot("orvix_SHBb"),
                            BuiltinVectorSlot("orvix_SHC")};
BuiltinSlot s_LightmapST = BuiltinVectorSlot("orvix_LightmapST");
BuiltinSlot s_DynamicLightmapST = BuiltinVectorSlot("orvix_DynamicLightmapST");
BuiltinSlot s_LightmapMatrix = BuiltinMatrixSlot("orvix_LightmapMatrix");

void WriteVector(BuiltinShaderParamValues& values, BuiltinSlot& slot, const Vector4f& value)
{
    if (slot.Get() >= 0)
        values.SetVectorParam(slot.Get(), value);
}

bool IsLightmapped(int index)
{
    return index >= 0 && index < 0xFFFE;
}
} // namespace

void SphericalHarmonicsState::Init()
{
    m_NonBasePass.SetZero();
    m_LastUploaded.SetZero();
    // The argument aliases the member Upload assigns to, which is a harmless self-assignment.
    Upload(m_LastUploaded);
}

void SphericalHarmonicsState::Upload(const SphericalHarmonicsL2& harmonics)
{
    // There is no comparison with the last set, so every call ends the current run; callers can
    // check GetLastUploaded first.
    if (m_Batcher->HasEntries())
        m_Batcher->Flush();
    m_LastUploaded = harmonics;
    const float* c = harmonics.sh;
    BuiltinShaderParamValues& values = m_Batcher->GetBuiltinValues();
    for (int k = 0; k < 3; ++k)
    {
        // Nine coefficients per colour channel, starting at 0, 9 and 18.
        const float* channel = c + 9 * k;
        // Coefficient 6 scales 3z²-1, so its -1 part joins the constant here and its 3z² part goes
        // into the next vector. With c0 = 1 and c6 = 0.2, w is 0.8 and the z² factor 0.6, giving
        // 1.4 at z = 1.
        WriteVector(values, s_SHSlots[k], Vector4f(channel[3], channel[1], channel[2], channel[0] - channel[6]));
        WriteVector(values, s_SHSlots[3 + k], Vector4f(channel[4], channel[5], 3.0f * channel[6], channel[7]));
    }
    WriteVector(values, s_SHSlots[6], Vector4f(c[8], c[17], c[26], 1.0f));
}

bool UsesOwnLightmapScaleOffset(const BaseRenderer& renderer, bool staticallyBatched)
{
    return !staticallyBatched && (IsLightmapped(renderer.GetLightmapIndex(0)) || IsLightmapped(renderer.GetLightmapIndex(1)));
}

void LightmapScaleOffsetState::Init()
{
    // Forces the write even if an earlier Init or Apply left the flag set.
    m_DefaultsApplied = false;
    ApplyDefaults();
}

void LightmapScaleOffsetState::ApplyDefaults()
{
    // Consecutive renderers on the defaults return here without a flush, so their run stays whole.
    if (m_DefaultsApplied)
        return;
    m_Batcher->Flush();
    BuiltinShaderParamValues& values = m_Batcher->GetBuiltinValues();
    WriteVector(values, s_LightmapST, Vector4f(1, 1, 0, 0));
    WriteVector(values, s_DynamicLightmapST, Vector4f(1, 1, 0, 0));
    m_DefaultsApplied = true;
}

void LightmapScaleOffsetState::Apply(const BaseRenderer& renderer, bool staticallyBatched)
{
    if (!UsesOwnLightmapScaleOffset(renderer, staticallyBatched))
    {
        ApplyDefaults();
        return;
    }
    m_Batcher->Flush();
    BuiltinShaderParamValues& values = m_Batcher->GetBuiltinValues();
    WriteVector(values, s_LightmapST, renderer.GetLightmapScaleOffset(0));
    WriteVector(values, s_DynamicLightmapST, renderer.GetLightmapScaleOffset(1));
    // Makes the next renderer without its own scale-offsets restore the defaults.
    m_DefaultsApplied = false;
}

void ApplyLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, bool staticallyBatched)
{
    if (s_LightmapMatrix.Get() < 0)
        return;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (UsesOwnLightmapScaleOffset(renderer, staticallyBatched))
    {
        const Vector4f& scaleOffset = renderer.GetLightmapScaleOffset(0);
        // Elements 0 and 5 scale, 12 and 13 translate: (0.5, 0.25, 0.1, 0.2) maps uv (1, 1) to
        // (0.6, 0.45).
        matrix[0] = scaleOffset.x;
        matrix[5] = scaleOffset.y;
        matrix[12] = scaleOffset.z;
        matrix[13] = scaleOffset.w;
    }
    device.GetBuiltinParamValues().SetMatrixParam(s_LightmapMatrix.Get(), matrix);
}
