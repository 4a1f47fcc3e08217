/*
 * Works out the ambient light that baked probes give at a point, as second-order spherical
 * harmonics. A renderer query takes the scene's probes through an installed callback, then either
 * reads one probe directly or walks neighbouring cells until one holds the point, blending that
 * cell's probes by barycentric weights. Realtime data is added to each baked probe before the
 * blend, and gamma conversion comes last. The cell found is stored in the renderer as the next
 * walk's starting hint, so nearby queries stay short.
 */
#include "Runtime/Lighting/LightProbes/LightProbes.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kGammaColorSpace = 0;

SceneLightProbesSource s_Source;

// A count of 0 rejects every index, so empty arrays need no separate test.
bool InRange(std::int32_t index, int count)
{
    return index >= 0 && index < count;
}

void ReportCorruptProbeData()
{
    ReportLogMessageOnce("Light probe data is corrupt: an index is out of range", kLogModeError, 0);
}

// The cell's probe indices are those of probes that exist.
bool HasValidProbes(const LightProbeTetrahedron& cell, int probeCount)
{
    // A negative fourth index marks an outer cell: a hull triangle with three probes and open
    // space beyond it.
    const int vertexCount = cell.indices[3] < 0 ? 3 : 4;
    for (int i = 0; i < vertexCount; ++i)
    {
        if (!InRange(cell.indices[i], probeCount))
            return false;
    }
    return true;
}

// Barycentric weights inside a tetrahedron. The column-major 3x3 matrix maps the offset from the
// fourth probe to the first three weights, and the last is what remains to 1. At the fourth probe
// itself the offset is zero, giving (0, 0, 0, 1). A negative weight means the point lies beyond
// the face opposite that probe.
Vector4f InnerWeights(const LightProbes& probes, const LightProbeTetrahedron& cell,
                      const Vector3f& p)
{
    const float* m = cell.matrix;
    const Vector3f d = p - probes.m_Positions[cell.indices[3]];
    const float w0 = m[0] * d.x + m[3] * d.y + m[6] * d.z;
    const float w1 = m[1] * d.x + m[4] * d.y + m[7] * d.z;
    const float w2 = m[2] * d.x + m[5] * d.y + m[8] * d.z;
    return Vector4f(w0, w1, w2, 1.0f - w0 - w1 - w2);
}

// The real root of t^3 + a t^2 + b t + c by Cardano's method.
double SolveCubic(double a, double b, double c)
{
    // Substituting t = s - q0 removes the square term and leaves s^3 + 3 p0 s + 2 r0 = 0. A
    // negative discriminant means three distinct real roots.
    const double q0 = a / 3.0;
    const double p0 = b / 3.0 - q0 * q0;
    const double r0 = q0 * q0 * q0 - q0 * b / 2.0 + c / 2.0;
    const double discriminant = p0 * p0 * p0 + r0 * r0;
    if (discriminant >= 0.0)
    {
        const double u = std::cbrt(std::sqrt(discriminant) - r0);
        // u is 0 only when p0 is too: the triple root.
        return u != 0.0 ? u - q0 - p0 / u : -q0;
    }
    // With three real roots, phi / 3 stays within 0 to 60 degrees, so the cosine form yields the
    // largest. For t^3 - 7t + 6 (roots -3, 1, 2), p0 = -7/3 and r0 = 3, and the result is 2. The
    // clamp keeps rounding from pushing acos outside its domain.
    const double k = std::sqrt(-p0 * p0 * p0);
    const double phi = std::acos(std::clamp(-r0 / k, -1.0, 1.0));
    const double kRoot = std::cbrt(k);
    return (kRoot - p0 / kRoot) * std::cos(phi / 3.0) - q0;
}

// Root of a t^2 + b t + c taken with the positive square root: 1, -3, 2 gives 2. A tiny a falls
// back to the linear root -c / b; with no usable b either, or no real root, the result is 0.
double SolveQuadratic(double a, double b, double c)
{
    if (std::fabs(a) < 1e-5)
        return std::fabs(b) > 1e-5 ? -c / b : 0.0;
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0)
        return 0.0;
    return (std::sqrt(discriminant) - b) / (2.0 * a);
}

// Weights for a point outside the hull. The cell's triangle is pushed out along its probes' hull
// rays by the t that brings its plane through the point, and the point's barycentrics in that
// moved triangle become the weights. The fourth weight is 0, so only the first three can send the
// walk elsewhere.
Vector4f OuterWeights(const LightProbes& probes, const LightProbeTetrahedron& cell,
                      const Vector3f& p)
{
    const Vector3f& a = probes.m_Positions[cell.indices[0]];
    const Vector3f& b = probes.m_Positions[cell.indices[1]];
    const Vector3f& c = probes.m_Positions[cell.indices[2]];
    // The cross product points out of the hull. For a point behind the face, the lone -1 makes
    // NextNeighbor choose neighbour 3, which leads back across the face.
    if (Dot(p - a, Cross(c - a, b - a)) < 0.0f)
        return Vector4f(0.0f, 0.0f, 0.0f, -1.0f); // the inner side: walk on
    const float* m = cell.matrix;
    // In an outer cell the matrix and c hold polynomial coefficients that vary linearly with the
    // point, not a barycentric transform. A fourth index of -1 selects a cubic with leading
    // coefficient 1; any other negative value selects a quadratic whose leading coefficient is ca.
    const double ca = cell.c[0] + m[0] * p.x + m[3] * p.y + m[6] * p.z;
    const double cb = cell.c[1] + m[1] * p.x + m[4] * p.y + m[7] * p.z;
    const double cc = cell.c[2] + m[2] * p.x + m[5] * p.y + m[8] * p.z;
    const float t =
        static_cast<float>(cell.indices[3] == -1 ? SolveCubic(ca, cb, cc) : SolveQuadratic(ca, cb, cc));
    const Vector3f a1 = a + probes.m_HullRays[cell.indices[0]] * t;
    const Vector3f b1 = b + probes.m_HullRays[cell.indices[1]] * t;
    const Vector3f c1 = c + probes.m_HullRays[cell.indices[2]] * t;
    const Vector4f w = ComputeTriangleBarycentric(a1, b1, c1, p);
    if (!std::isfinite(w.w))
        return Vector4f(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 0.0f); // a collapsed face
    return Vector4f(w.x, w.y, w.z, 0.0f);
}

// Index of the smallest weight, which is the face the point is farthest beyond in barycentric
// terms. The comparisons are strict, so ties go to the later index: (0, 0, 0, -1) gives 3, and so
// do four equal weights.
int NextNeighbor(const Vector4f& w)
{
    if (w.x < w.y && w.x < w.z && w.x < w.w)
        return 0;
    if (w.y < w.z && w.y < w.w)
        return 1;
    if (w.z < w.w)
        return 2;
    return 3;
}
} // namespace

// Barycentrics of q in the triangle, in x, y, z, with the reciprocal of the projected doubled area
// in w. A triangle without area makes w non-finite, which callers can test. For (0,0,0), (1,0,0),
// (0,1,0) and q = (0.25, 0.25, 0) the weights are 0.5, 0.25, 0.25.
Vector4f ComputeTriangleBarycentric(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2,
                                    const Vector3f& q)
{
    const Vector3f n = Cross(p1 - p0, p2 - p0);
    const float ax = std::fabs(n.x);
    const float ay = std::fabs(n.y);
    const float az = std::fabs(n.z);
    // The two kept axes of the plane the triangle faces most.
    auto project = [](const Vector3f& p, int drop) {
        return drop == 0 ? Vector2f(p.y, p.z) : drop == 1 ? Vector2f(p.x, p.z) : Vector2f(p.x, p.y);
    };
    // Dropping the axis with the largest normal component keeps the projected area, and so the
    // divisor, as large as possible.
    int drop = 2;
    float d = n.z;
    if (ax >= ay && ax >= az)
    {
        drop = 0;
        d = n.x;
    }
    else if (ay >= az)
    {
        drop = 1;
        // Keeping (x, z) reverses the winding relative to the y normal, so the sign flips to match
        // the area function.
        d = -n.y;
    }
    const Vector2f a = project(p0, drop);
    const Vector2f b = project(p1, drop);
    const Vector2f c = project(p2, drop);
    const Vector2f r = project(q, drop);
    // Signed area of (r, s, t) in the plane, with the same orientation as d.
    auto area = [](const Vector2f& r0, const Vector2f& s0, const Vector2f& t0) {
        return (s0.x - r0.x) * (t0.y - r0.y) - (t0.x - r0.x) * (s0.y - r0.y);
    };
    const float inverse = 1.0f / d;
    const float w0 = area(r, b, c) * inverse;
    const float w1 = area(r, c, a) * inverse;
    return Vector4f(w0, w1, 1.0f - w0 - w1, inverse);
}

LightProbes::LightProbes()
    : m_Positions(kMemRenderer), m_HullRays(kMemRenderer), m_BakedCoefficients(kMemRenderer),
      m_Tetrahedra(kMemRenderer), m_ProbeSets(kMemRenderer)
{
}

// Keeps the pointer without copying, so the data must stay alive until it is detached. A record
// count different from the probe count is ignored and leaves the earlier attachment in place,
// since records are looked up by probe index.
void LightProbes::AttachRealtimeData(const LightProbesRealtimeData* data)
{
    if (data != nullptr ? data->GetRecordCount() == GetProbeCount() : GetProbeCount() == 0)
        m_RealtimeData = data;
}

void LightProbes::DetachRealtimeData(const LightProbesRealtimeData* data)
{
    // Only the current attachment is cleared, so detaching older data late cannot drop its
    // replacement.
    if (m_RealtimeData == data)
        m_RealtimeData = nullptr;
}

void LightProbes::SetProbeSets(const Hash128* hashes, const std::int32_t* indices, int count)
{
    m_ProbeSets.clear();
    for (int i = 0; i < count; ++i)
        m_ProbeSets.push_back({hashes[i], indices[i]});
    // FindProbeSetIndex does a binary search, so the sets must stay sorted by hash. With duplicate
    // hashes, which index is found is unspecified.
    std::sort(m_ProbeSets.begin(), m_ProbeSets.end(),
              [](const ProbeSet& a, const ProbeSet& b) { return a.hash < b.hash; });
}

int LightProbes::FindProbeSetIndex(const Hash128& hash) const
{
    const auto found =
        std::lower_bound(m_ProbeSets.begin(), m_ProbeSets.end(), hash,
                         [](const ProbeSet& set, const Hash128& key) { return set.hash < key; });
    return found != m_ProbeSets.end() && found->hash == hash ? found->index : -1;
}

// The baked value must be written first because the realtime record goes on top of it. A probe
// without baked coefficients starts from zero and can still receive realtime light. The result is
// not gamma converted, so callers can blend before converting.
void GetProbeCoefficients(const LightProbes& probes, int index, SphericalHarmonicsL2& output,
                          float realtimeScale)
{
    if (InRange(index, static_cast<int>(probes.m_BakedCoefficients.size())))
        output = probes.m_BakedCoefficients[index];
    else
        output.SetZero();
    const LightProbesRealtimeData* realtime = probes.GetRealtimeData();
    if (realtime != nullptr && InRange(index, probes.GetProbeCount()))
        realtime->AddRecord(index, realtimeScale, output);
}

void GetProbeSH(const LightProbes& probes, int index, SphericalHarmonicsL2& output,
                float realtimeScale)
{
    GetProbeCoefficients(probes, index, output, realtimeScale);
    if (ShaderServices::GetActiveColorSpace() == kGammaColorSpace)
        ConvertSHToGammaSpace(output);
}

// Walks from the hint, or from cell 0 if the hint is invalid, towards the position. Returns the
// cell with its weights, or -1 with zero weights when there is no data or an index is corrupt.
int FindTetrahedron(const LightProbes& probes, const Vector3f& position, int hint,
                    Vector4f& weights)
{
    weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    const int cellCount = probes.GetTetrahedronCount();
    const int probeCount = probes.GetProbeCount();
    if (cellCount == 0 || probeCount == 0)
        return -1;
    // Outer cells move their corners along the hull rays: one per probe.
    const bool hasHullRays = static_cast<int>(probes.m_HullRays.size()) == probeCount;
    int current = InRange(hint, cellCount) ? hint : 0;
    int previous = -1;
    int beforePrevious = -1;
    for (int step = 0; step < cellCount; ++step)
    {
        const LightProbeTetrahedron& cell = probes.m_Tetrahedra[current];
        const bool outer = cell.indices[3] < 0;
        if (!HasValidProbes(cell, probeCount) || (outer && !hasHullRays))
        {
            ReportCorruptProbeData();
            weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            return -1;
        }
        weights = outer ? OuterWeights(probes, cell, position) : InnerWeights(probes, cell, position);
        // Besides finding the point, the walk ends when it bounces between two cells (5, 6, 5
        // stops at the second 5) or uses up its steps. Breaking before the move keeps weights and
        // cell matched, but some weights may then be negative.
        if ((weights.x >= 0.0f && weights.y >= 0.0f && weights.z >= 0.0f && weights.w >= 0.0f) ||
            current == beforePrevious || step == cellCount - 1)
            break;
        const int next = cell.neighbors[NextNeighbor(weights)];
        if (!InRange(next, cellCount))
        {
            ReportCorruptProbeData();
            weights = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
            return -1;
        }
        beforePrevious = previous;
        previous = current;
        current = next;
    }
    return current;
}

// The hint is both input and output, and becomes -1 on failure, with the output left at zero.
void InterpolateLightProbes(const LightProbes& probes, const Vector3f& position, int& hint,
                            SphericalHarmonicsL2& output, Vector4f& weights, float realtimeScale)
{
    output.SetZero();
    hint = FindTetrahedron(probes, position, hint, weights);
    if (hint < 0)
        return;
    const LightProbeTetrahedron& cell = probes.m_Tetrahedra[hint];
    const float vertexWeights[4] = {weights.x, weights.y, weights.z, weights.w};
    const int vertexCount = cell.indices[3] < 0 ? 3 : 4;
    SphericalHarmonicsL2 coefficients;
    for (int i = 0; i < vertexCount; ++i)
    {
        GetProbeCoefficients(probes, cell.indices[i], coefficients, realtimeScale);
        output.AddWeighted(coefficients, vertexWeights[i]);
    }
    // Converted once after the weighted sum, because the conversion must act on the blended light
    // and not on each probe.
    if (ShaderServices::GetActiveColorSpace() == kGammaColorSpace)
        ConvertSHToGammaSpace(output);
}

void SetSceneLightProbesSource(const SceneLightProbesSource& source)
{
    s_Source = source;
}

LightProbes* GetSceneLightProbes()
{
    return s_Source.getLightProbes != nullptr ? s_Source.getLightProbes() : nullptr;
}

namespace
{
float GetRealtimeScale()
{
    return s_Source.getRealtimeScale != nullptr ? s_Source.getRealtimeScale() : 1.0f;
}

// Both lightmap slots must be free of a real index: 0 in either one makes the renderer
// lightmapped, while -1 and 0xFFFE do not.
bool IsNotLightmapped(const BaseRenderer& renderer)
{
    // 0xFFFF reads as -1; 0xFFFE marks an object lit by probes only.
    for (int which : {0, 1})
    {
        const int index = renderer.GetLightmapIndex(which);
        if (index != -1 && index < 0xFFFE)
            return false;
    }
    return true;
}
} // namespace

// Usage 1 interpolates and needs tetrahedra; usage 2 reads a single probe and needs only the
// probes.
bool RendererUsesLightProbes(const BaseRenderer& renderer, bool tetrahedraAvailable,
                             bool probesAvailable)
{
    const int usage = renderer.GetLightProbeUsage();
    const bool available = (usage == 1 && tetrahedraAvailable) || (usage == 2 && probesAvailable);
    return available && IsNotLightmapped(renderer);
}

bool GetRendererLightProbeSH(BaseRenderer& renderer, const Vector3f& boundsCenter,
                             SphericalHarmonicsL2& output)
{
    const LightProbes* probes = GetSceneLightProbes();
    if (probes == nullptr)
        return false;
    const int usage = renderer.GetLightProbeUsage();
    if (usage == 2)
    {
        // Under usage 2 the hint is itself the probe index; under usage 1 it is a cell index.
        GetProbeSH(*probes, renderer.GetLightProbeHint(), output, GetRealtimeScale());
        return true;
    }
    if (usage != 1)
        return false;
    Vector3f position = boundsCenter;
    const InstanceID anchorID = renderer.GetProbeAnchor();
    // A probe anchor that resolves to a transform replaces the bounds centre, so renderers sharing
    // an anchor sample the same point.
    const Object* anchor = anchorID != kInstanceIDNone ? FindObjectInInstanceIDMap(anchorID) : nullptr;
    if (anchor != nullptr && anchor->IsDerivedFrom(Transform::kClassID))
        position = static_cast<const Transform*>(anchor)->GetPosition();
    int hint = renderer.GetLightProbeHint();
    Vector4f weights;
    InterpolateLightProbes(*probes, position, hint, output, weights, GetRealtimeScale());
    // A failed search stores -1, which makes the next one start at cell 0. The result is still
    // true, with zero light, so GetObjectSH does not use ambient then.
    renderer.SetLightProbeHint(hint);
    return true;
}

// Ambient is the fallback when probes are not wanted, the scene has none or the renderer's usage
// is neither 1 nor 2. It is copied as given, with no colour space conversion here.
void GetObjectSH(BaseRenderer& renderer, const SphericalHarmonicsL2& ambient, bool useProbes,
                 SphericalHarmonicsL2& output)
{
    if (useProbes)
    {
        AABB bounds;
        renderer.GetWorldAABB(bounds);
        if (GetRendererLightProbeSH(renderer, bounds.m_Center, output))
            return;
    }
    output = ambient;
}
