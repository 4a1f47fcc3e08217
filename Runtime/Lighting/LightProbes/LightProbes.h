// Light probes: points of the scene that store lighting as L2 spherical
// harmonics, a tetrahedral mesh over them, and the interpolation of the
// harmonics at any position by a walk through that mesh (barycentric
// weights inside a tetrahedron, or in an outer cell beyond the hull). Also
// which renderers use probes and the table that maps real-time probe sets
// to indices. Probe data come from scenes and bundles: every probe and
// neighbour index is checked before use. Main thread (queries may run on any
// thread that owns the renderer's hint).
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Strings/Hash128.h"

#include <cstdint>

class BaseRenderer;

// One cell of the mesh. A negative fourth index makes it an outer cell over
// the hull face of the first three (-1: its hull rays are solved as a cubic,
// other negative values as a quadratic). Neighbour k lies across the face
// opposite vertex k. M and c are baked: the inverse barycentric matrix of an
// inner cell, or the coefficient rows of an outer cell's equation.
struct LightProbeTetrahedron
{
    std::int32_t indices[4] = {0, 0, 0, 0};
    std::int32_t neighbors[4] = {0, 0, 0, 0};
    float matrix[9] = {};
    float c[3] = {};
};

// The real-time global illumination's per-probe part: one record per probe
// that adds itself, times a weight, to 27 coefficients.
class LightProbesRealtimeData
{
public:
    virtual ~LightProbesRealtimeData() = default;
    virtual int GetRecordCount() const = 0;
    virtual void AddRecord(int index, float weight, SphericalHarmonicsL2& output) const = 0;
};

class LightProbes
{
public:
    LightProbes();

    // Probe positions, one hull ray per probe, baked coefficients per probe.
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_HullRays;
    dynamic_array<SphericalHarmonicsL2> m_BakedCoefficients;
    dynamic_array<LightProbeTetrahedron> m_Tetrahedra;

    int GetProbeCount() const { return static_cast<int>(m_Positions.size()); }
    int GetTetrahedronCount() const { return static_cast<int>(m_Tetrahedra.size()); }

    // Attaches the data when its record count equals the probe count, or
    // detaches when given none while there are no probes. Not owned.
    void AttachRealtimeData(const LightProbesRealtimeData* data);
    const LightProbesRealtimeData* GetRealtimeData() const { return m_RealtimeData; }
    // Detaches the data whatever the probe count, when it is the one
    // attached: its owner is about to free it.
    void DetachRealtimeData(const LightProbesRealtimeData* data);

    // The real-time probe sets, by hash; sorted here.
    void SetProbeSets(const Hash128* hashes, const std::int32_t* indices, int count);
    // The index of the set with the hash, or -1.
    int FindProbeSetIndex(const Hash128& hash) const;
    // The hashes of the table, in its sorted order.
    int GetProbeSetCount() const { return static_cast<int>(m_ProbeSets.size()); }
    const Hash128& GetProbeSetHash(int index) const { return m_ProbeSets[index].hash; }

private:
    struct ProbeSet
    {
        Hash128 hash;
        std::int32_t index;
    };
    const LightProbesRealtimeData* m_RealtimeData = nullptr;
    dynamic_array<ProbeSet> m_ProbeSets;
};

// The baked coefficients of probe index (zero beyond the baked array) plus
// its real-time part times realtimeScale when real-time data is attached and
// the index is in range.
void GetProbeCoefficients(const LightProbes& probes, int index, SphericalHarmonicsL2& output,
                          float realtimeScale);
// The same, converted to gamma space when the active colour space is gamma.
void GetProbeSH(const LightProbes& probes, int index, SphericalHarmonicsL2& output,
                float realtimeScale);

// The cell containing position, walking from hint (a start outside 0..T-1
// starts at 0), and its four weights. The walk stops when all weights are
// >= 0, when it oscillates, or after T steps. -1 (weights zero) when the mesh
// is empty or an index of the walk is out of range.
int FindTetrahedron(const LightProbes& probes, const Vector3f& position, int hint,
                    Vector4f& weights);

// The harmonics at position: zero, with hint -1 and weights zero, when there
// are no cells or probes or the data is corrupt; otherwise the weighted sum
// of the found cell's probes (gamma-converted in gamma space), with hint the
// cell found.
void InterpolateLightProbes(const LightProbes& probes, const Vector3f& position, int& hint,
                            SphericalHarmonicsL2& output, Vector4f& weights, float realtimeScale);

// Weights (w0, w1, w2) of q in the triangle p0 p1 p2 and 1/d, measured in the
// coordinate plane the triangle faces most (d: that component of its normal,
// negated for the y plane), so that points off the triangle's plane project
// onto it.
Vector4f ComputeTriangleBarycentric(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                    const Vector3f& q);

// Where the scene's probes come from: installed by the lightmap settings,
// which own them. Without a source there are no scene probes.
struct SceneLightProbesSource
{
    LightProbes* (*getLightProbes)() = nullptr;
    // The global illumination's indirect output scale.
    float (*getRealtimeScale)() = nullptr;
};
void SetSceneLightProbesSource(const SceneLightProbesSource& source);
LightProbes* GetSceneLightProbes();

// Probe usage 1 with cells, or 2 with probes, and not lightmapped (both
// lightmap indices 0xFFFE or above).
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool tetrahedraAvailable,
                             bool probesAvailable);
// Usage 2: the harmonics of probe number hint; usage 1: interpolated at the
// anchor's world position (else boundsCenter) from the renderer's hint, which
// is updated. False for other usages or without scene probes.
bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& boundsCenter,
                             SphericalHarmonicsL2& output);
// The renderer's probe harmonics when useProbes and they can be made, else a
// copy of the ambient harmonics.
void GetObjectSH(BaseRenderer& renderer, const SphericalHarmonicsL2& ambient, bool useProbes,
                 SphericalHarmonicsL2& output);
