// Per-draw lighting values the forward and vertex-lit passes keep on the
// device: the spherical-harmonics vectors, the lightmap scale-offsets and the
// lightmap matrix. Each flushes the pass's batcher before it changes a value
// queued draws still need. Main thread.
#pragma once

#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"

class BaseRenderer;
class DrawCallBatcher;
class GfxDevice;

class SphericalHarmonicsState
{
public:
    explicit SphericalHarmonicsState(DrawCallBatcher& batcher) : m_Batcher(&batcher) {}

    // Zeroes both sets and uploads the zero set.
    void Init();
    // Writes "orvix_SHAr" .. "orvix_SHC" from the 27 coefficients.
    void Upload(const SphericalHarmonicsL2& harmonics);
    // What passes other than the forward base pass use: all zero.
    const SphericalHarmonicsL2& GetNonBasePassSet() const { return m_NonBasePass; }
    const SphericalHarmonicsL2& GetLastUploaded() const { return m_LastUploaded; }

private:
    SphericalHarmonicsL2 m_NonBasePass;
    SphericalHarmonicsL2 m_LastUploaded;
    DrawCallBatcher* m_Batcher;
};

class LightmapScaleOffsetState
{
public:
    explicit LightmapScaleOffsetState(DrawCallBatcher& batcher) : m_Batcher(&batcher) {}

    // Writes the defaults (1, 1, 0, 0).
    void Init();
    // "orvix_LightmapST" and "orvix_DynamicLightmapST" for the renderer; the
    // defaults are written only when the previous renderer had others.
    void Apply(const BaseRenderer& renderer, bool staticallyBatched);

private:
    void ApplyDefaults();

    bool m_DefaultsApplied = false;
    DrawCallBatcher* m_Batcher;
};

// "orvix_LightmapMatrix": identity, or the static scale-offset as scale and
// translation of a lightmapped renderer that is not statically batched.
void ApplyLightmapMatrix(const BaseRenderer& renderer, GfxDevice& device, bool staticallyBatched);

// Whether the renderer's own scale-offsets apply: not statically batched
// and a static or dynamic lightmap index below 0xFFFE.
bool UsesOwnLightmapScaleOffset(const BaseRenderer& renderer, bool staticallyBatched);
