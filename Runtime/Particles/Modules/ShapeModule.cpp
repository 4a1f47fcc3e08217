/*
 * Gives new particles their start position and direction from a chosen shape, and estimates the
 * box such particles can reach. OnLoad must run first for a mesh shape: it resolves the mesh,
 * builds the vertex and triangle caches and seeds the generator. InitParticles then draws from
 * that one generator, through SampleMesh for meshes, so adding or reordering a draw changes the
 * results of the draws that follow for the same seed. GetBounds has to be kept in step with the
 * shapes InitParticles produces.
 */
#include "Runtime/Particles/Modules/ShapeModule.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/TriangleStrip.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Particles/Modules/ParticleModuleMath.h"
#include "Runtime/Particles/ParticleSettingLimits.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/ParticleSystemState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void ShapeModule::Validate()
{
    // The bounds are the first and last enum values accepted, so a shape added after the
    // single-sided edge would be forced back until this limit moves.
    type = ClampParticleSetting(type, kParticleShapeSphere, kParticleShapeSingleSidedEdge);
    placementMode = ClampParticleSetting(placementMode, 0, 2);
    angle = ClampParticleSetting(angle, 0.0f, 90.0f);
    radius = RaiseParticleSetting(radius, 0.01f);
    length = RaiseParticleSetting(length, 0.0f);
    boxX = RaiseParticleSetting(boxX, 0.0f);
    boxY = RaiseParticleSetting(boxY, 0.0f);
    boxZ = RaiseParticleSetting(boxZ, 0.0f);
    arc = ClampParticleSetting(arc, 0.0f, 360.0f);
}

namespace
{
constexpr float kShapeTwoPi = 6.2831855f;
constexpr float kShapePi = 3.1415927f;

// An angle draw: (1 - u) turns.
inline float ShapeAngle(ParticleRandom& random)
{
    return (1.0f - random.GetFloat()) * kShapeTwoPi;
}

// A point of the unit disc, denser towards the rim as the cone wants it.
inline Vector3f ShapeDiscPoint(ParticleRandom& random)
{
    const float phi = ShapeAngle(random);
    // The square root spreads points evenly over the area: a value of 0.25 gives q = 0.5, so a
    // quarter of the draws fall within half the radius, which holds a quarter of the disc.
    const float q = std::sqrt(1.0f - random.GetFloat());
    return Vector3f(std::cos(phi) * q, std::sin(phi) * q, 0.0f);
}

inline Vector3f ShapeRimPoint(ParticleRandom& random)
{
    const float phi = ShapeAngle(random);
    const Vector3f n(std::cos(phi), std::sin(phi), 0.0f);
    const float length = Magnitude(n);
    return length > 1e-5f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// A point on the unit sphere (z from the first draw, the angle from the second).
inline Vector3f ShapeSpherePoint(ParticleRandom& random)
{
    // An evenly drawn z covers the sphere's surface evenly, because bands of equal height have
    // equal area. A draw of 0.25 gives z = 0.5 and a ring radius r of about 0.866.
    const float z = 1.0f - 2.0f * random.GetFloat();
    const float phi = ShapeAngle(random);
    const float r = std::sqrt(1.0f - z * z);
    return Vector3f(r * std::cos(phi), r * std::sin(phi), z);
}

inline Vector3f ShapeNormalizeOrZero(const Vector3f& v)
{
    // Vectors no longer than 1e-5 become zero, which avoids dividing by a vanishing length.
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

inline Vector3f ReadShapeVector(const VertexChannelPointer& channel, std::uint32_t index)
{
    Vector3f v;
    // Copied as bytes, so the vertex data needs no particular alignment. The caller must have
    // checked that the pointer is not null and that the index is below the vertex count.
    std::memcpy(&v, static_cast<const std::uint8_t*>(channel.pointer) + std::size_t(index) * channel.stride,
                sizeof(v));
    return v;
}
} // namespace

// Handles the particles from first to the end of the store. Each must already have its base
// position and its speed: the shape offset is added to the position, while the velocity keeps its
// length and gets a new direction. A particle skipped by continue stays as it was.
void ShapeModule::InitParticles(const ParticleSystemMainState&, const ParticleSystemState& state,
                                ParticleSystemParticles& particles, const Matrix4x4f& emission, std::size_t first,
                                float)
{
    // Degrees to radians: an angle of 30 gives about 0.5236, so s = 0.5 and c is about 0.866.
    const float alpha = angle / 360.0f * 2.0f * kShapePi;
    const float s = std::sin(alpha);
    const float c = std::cos(alpha);
    const float R = radius;
    const std::size_t count = particles.GetCount();
    // Both caches must hold something, even when only vertices are sampled: SampleMesh takes a
    // remainder by the vertex count and reads at least triangle 0 in its other modes.
    const bool meshUsable = mesh != nullptr && !vertexCache.empty() && !triangles.empty();
    for (std::size_t i = first; i < count; ++i)
    {
        Vector3f point(0.0f, 0.0f, 0.0f);
        Vector3f direction(0.0f, 0.0f, 1.0f);
        bool generalRandomDirection = randomDirection;
        switch (type)
        {
        case kParticleShapeSphere:
        case kParticleShapeHemisphere:
        {
            const Vector3f unit = ShapeSpherePoint(random);
            // The cube root spreads points evenly through the volume: a draw of 0.125 gives k =
            // 0.5, and the ball of half the radius holds an eighth of the volume.
            const float k = std::pow(random.GetFloat(), 0.33333334f);
            point = unit * (R * k);
            break;
        }
        case kParticleShapeSphereShell:
        case kParticleShapeHemisphereShell:
            point = ShapeSpherePoint(random) * R;
            break;
        case kParticleShapeCone:
        case kParticleShapeConeShell:
        {
            const Vector3f d = type == kParticleShapeCone ? ShapeDiscPoint(random) : ShapeRimPoint(random);
            point = Vector3f(R * d.x, R * d.y, 0.0f);
            // The tilt grows from the axis to the rim. At 30 degrees a rim point gets (0.5, 0,
            // 0.866), the full angle, while a point halfway out gets (0.25, 0, 0.866), about 16
            // degrees. The length is evened out by the normalisation below.
            direction = Vector3f(s * d.x, s * d.y, c);
            // A cone's random direction stays inside the cone.
            if (randomDirection)
            {
                const Vector3f d2 = ShapeDiscPoint(random);
                direction = Vector3f(s * d2.x, s * d2.y, c);
            }
            // Keeps the whole-sphere draw below from replacing the direction just chosen.
            generalRandomDirection = false;
            break;
        }
        case kParticleShapeBox:
            point.x = boxX * 0.5f * (1.0f - 2.0f * random.GetFloat());
            point.y = boxY * 0.5f * (1.0f - 2.0f * random.GetFloat());
            point.z = boxZ * 0.5f * (1.0f - 2.0f * random.GetFloat());
            break;
        case kParticleShapeConeVolume:
        case kParticleShapeConeVolumeShell:
        {
            const Vector3f d = type == kParticleShapeConeVolume ? ShapeDiscPoint(random) : ShapeRimPoint(random);
            direction = Vector3f(s * d.x, s * d.y, c);
            // The distance is measured along the slanted direction, not along z, so the far end of
            // the volume is slightly domed rather than flat.
            const float h = length * random.GetFloat();
            point = Vector3f(R * d.x, R * d.y, 0.0f);
            const float along = Magnitude(direction);
            if (along > 1e-5f)
                point += direction * (h / along);
            break;
        }
        case kParticleShapeCircle:
        case kParticleShapeCircleEdge:
        {
            // An arc of 90 limits phi to a quarter turn, starting at the x axis.
            const float phi = arc / 360.0f * 2.0f * kShapePi * (1.0f - random.GetFloat());
            float r = R;
            if (type == kParticleShapeCircle)
            {
                const float u = random.GetFloat();
                // A linear mix from the rim to almost the centre: with R = 2 and u = 0.25 the
                // radius is about 1.5. Without a square root, points lie denser towards the
                // centre, unlike those of the cone's disc.
                r = 1e-5f * u + R * (1.0f - u);
            }
            point = Vector3f(r * std::cos(phi), r * std::sin(phi), 0.0f);
            break;
        }
        case kParticleShapeSingleSidedEdge:
            point = Vector3f(R * (1.0f - 2.0f * random.GetFloat()), 0.0f, 0.0f);
            direction = Vector3f(0.0f, 1.0f, 0.0f);
            break;
        case kParticleShapeMesh:
            if (!meshUsable)
                continue;
            SampleMesh(particles.color[i], point, direction);
            break;
        default:
            // Only unvalidated data holds another type: no shape.
            continue;
        }
        // Relies on the enum order: the sphere and hemisphere types, shells included, must stay at
        // or below kParticleShapeHemisphereShell. These shapes emit outwards, away from their
        // centre.
        if (type <= kParticleShapeHemisphereShell || type == kParticleShapeCircle || type == kParticleShapeCircleEdge)
            direction = point;
        if (type == kParticleShapeHemisphere || type == kParticleShapeHemisphereShell)
        {
            // Mirrors the lower half upwards, so z = -0.3 becomes 0.3. The direction was copied
            // before the mirroring and has to be taken again.
            point.z = std::fabs(point.z);
            direction = point;
        }

        if (generalRandomDirection)
            direction = ShapeSpherePoint(random);
        // A direction that is too short becomes zero here, as with a mesh that has no normals, and
        // the particle then loses its speed.
        direction = ShapeNormalizeOrZero(direction);
        // Scaled only after the direction is settled, so the emitter's scale stretches the
        // placement without bending the directions.
        point = Scale(point, state.emitterScale);
        const Vector3f rotatedPoint = emission.MultiplyVector3(point);
        particles.position[i] += rotatedPoint;
        // The old velocity is read for its length before it is overwritten.
        particles.velocity[i] = emission.MultiplyVector3(direction * Magnitude(particles.velocity[i]));
        if (particles.usesAxisOfRotation)
        {
            // This is the z axis crossed with the direction. Its squared length falls to 0.01 when
            // the direction is within about 6 degrees of the z axis; the offset from the centre is
            // tried next, and the y axis is the last resort.
            Vector3f axis(-direction.y, direction.x, 0.0f);
            if (SqrMagnitude(axis) <= 0.01f)
                axis = Vector3f(-rotatedPoint.y, rotatedPoint.x, 0.0f);
            particles.axisOfRotation[i] =
                SqrMagnitude(axis) <= 0.01f ? Vector3f(0.0f, 1.0f, 0.0f) : axis / Magnitude(axis);
        }
    }
}

// Placement mode 0 picks a cached vertex, 1 a point on a triangle edge and 2 a point inside a
// triangle. The caller must make sure both caches are filled, and it normalises the returned
// direction.
void ShapeModule::SampleMesh(ColorRGBA32& particleColor, Vector3f& point, Vector3f& direction)
{
    std::uint32_t meshColor;
    if (placementMode == 0)
    {
        const CachedVertex& v = vertexCache[random.Get() % vertexCache.size()];
        point = v.position;
        direction = v.normal;
        meshColor = v.color.GetWord();
    }
    else
    {
        // Picks a triangle with a chance proportional to its area. With areas 3 and 1, f = 3.5
        // passes the first sum of 3 and stops at 4, the second triangle. If rounding leaves the
        // sum just short of f, chosen stays 0, the largest triangle.
        const float f = (1.0f - random.GetFloat()) * totalArea;
        std::size_t chosen = 0;
        float sum = 0.0f;
        for (std::size_t t = 0; t < triangles.size(); ++t)
        {
            sum += triangles[t].area;
            if (f <= sum)
            {
                chosen = t;
                break;
            }
        }
        float a = random.GetFloat();
        float b = random.GetFloat();
        // Folded back into the triangle.
        if (a + b > 1.0f)
        {
            // Weights 0.8 and 0.6 become 0.2 and 0.4, leaving w = 0.4. The mirroring keeps the
            // density even, where clamping would crowd points on an edge.
            a = 1.0f - a;
            b = 1.0f - b;
        }
        float w = 1.0f - a - b;
        if (placementMode == 1)
        {
            // Onto the first-third edge or the second-third edge; never the
            // first-second one.
            if (random.Get() & 1u)
            {
                // Splits b between the other two so that the weights still sum to 1: (0.2, 0.4,
                // 0.4) becomes (0.4, 0, 0.6). b must be cleared last.
                a += b * 0.5f;
                w += b * 0.5f;
                b = 0.0f;
            }
            else
            {
                b += a * 0.5f;
                w += a * 0.5f;
                a = 0.0f;
            }
        }
        const CachedTriangle& triangle = triangles[chosen];
        const CachedVertex& v0 = vertexCache[triangle.indices[0]];
        const CachedVertex& v1 = vertexCache[triangle.indices[1]];
        const CachedVertex& v2 = vertexCache[triangle.indices[2]];
        point = v0.position * a + v1.position * b + v2.position * w;
        direction = v0.normal * a + v1.normal * b + v2.normal * w;
        // Each channel as 0..1, weighted, then back to 8 bits.
        const auto channel = [&](std::uint8_t x0, std::uint8_t x1, std::uint8_t x2) {
            return (float(x0) / 255.0f) * a + (float(x1) / 255.0f) * b + (float(x2) / 255.0f) * w;
        };
        const ColorRGBAf mixed(channel(v0.color.r, v1.color.r, v2.color.r), channel(v0.color.g, v1.color.g, v2.color.g),
                               channel(v0.color.b, v1.color.b, v2.color.b), channel(v0.color.a, v1.color.a, v2.color.a));
        meshColor = ConvertColorToRGBA32(mixed).GetWord();
    }
    // A white mesh colour leaves the particle's colour unchanged, since a channel times 256 / 256
    // is itself; meshes without colours are cached as white for this.
    particleColor = ColorRGBA32::FromWord(MultiplyPackedColors(particleColor.GetWord(), meshColor));
}

// Only ever widens the box, so the caller must have set it to a valid start. The start extent
// comes first, then the range of directions, and widen combines them on each axis.
void ShapeModule::GetBounds(MinMaxBox& box, const Vector3f& scale, float a, float b) const
{
    const float R = radius;
    const float alpha = angle / 360.0f * 2.0f * kShapePi;
    const float s = std::sin(alpha);
    const float c = std::cos(alpha);
    Vector3f pmin(-R, -R, -R), pmax(R, R, R);
    switch (type)
    {
    case kParticleShapeHemisphere:
    case kParticleShapeHemisphereShell:
        pmin.z = 0.0f;
        break;
    case kParticleShapeCone:
    case kParticleShapeConeShell:
        pmin.z = pmax.z = 0.0f;
        break;
    case kParticleShapeBox:
        pmax = Vector3f(boxX, boxY, boxZ) * 0.5f;
        pmin = -pmax;
        break;
    case kParticleShapeMesh:
        if (mesh != nullptr)
        {
            const AABB& bounds = mesh->GetLocalAABB();
            pmin = bounds.GetMin();
            pmax = bounds.GetMax();
        }
        else
        {
            pmin = pmax = Vector3f(0.0f, 0.0f, 0.0f);
        }
        break;
    case kParticleShapeConeVolume:
    case kParticleShapeConeVolumeShell:
    {
        // The widest ring is the base radius plus the sideways reach: R = 1, length 2 and 30
        // degrees give h = 2 and a top at about 1.73.
        const float h = R + length * s;
        pmin = Vector3f(-h, -h, 0.0f);
        pmax = Vector3f(h, h, length * c);
        break;
    }
    case kParticleShapeCircle:
    case kParticleShapeCircleEdge:
        // Flat shapes get a small thickness so that the box does not collapse on that axis.
        pmin.z = -0.1f;
        pmax.z = 0.1f;
        break;
    case kParticleShapeSingleSidedEdge:
        pmin = Vector3f(-R, -0.1f, -0.1f);
        pmax = Vector3f(R, 0.1f, 0.1f);
        break;
    default:
        break;
    }
    pmin = Scale(pmin, scale);
    pmax = Scale(pmax, scale);

    Vector3f dmin(-1.0f, -1.0f, -1.0f), dmax(1.0f, 1.0f, 1.0f);
    const bool cone = type == kParticleShapeCone || type == kParticleShapeConeShell;
    if (randomDirection)
    {
        if (cone)
        {
            // z reaches 1 and not just c, because directions near the axis are straighter than
            // those at the rim.
            dmin = Vector3f(-s, -s, 0.0f);
            dmax = Vector3f(s, s, 1.0f);
        }
        else
        {
            // Directions may point anywhere, so the sign adds nothing. With b = -2 and d0 = -1, p0
            // + b * d0 would move inwards to p0 + 2; the absolute value gives p0 - 2.
            a = std::fabs(a);
            b = std::fabs(b);
        }
    }
    else if (type == kParticleShapeHemisphere || type == kParticleShapeHemisphereShell)
    {
        dmin.z = 0.0f;
    }
    else if (cone || type == kParticleShapeConeVolume || type == kParticleShapeConeVolumeShell)
    {
        dmin = Vector3f(-s, -s, 0.0f);
        dmax = Vector3f(s, s, 1.0f);
    }
    else if (type == kParticleShapeBox)
    {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 0.0f, 1.0f);
    }
    else if (type == kParticleShapeSingleSidedEdge)
    {
        dmin = Vector3f(0.0f, 0.0f, 0.0f);
        dmax = Vector3f(0.0f, 1.0f, 0.0f);
    }
    else if (type > kParticleShapeSingleSidedEdge)
    {
        const float inf = std::numeric_limits<float>::infinity();
        dmin = Vector3f(inf, inf, inf);
        dmax = Vector3f(-inf, -inf, -inf);
    }
    const auto widen = [a, b](float& low, float& high, float p0, float p1, float d0, float d1) {
        // A start range of -1 to 1, directions from -1 to 1 and b = 2 give -3 to 3. The products
        // with a are taken from the origin, and both appear on both sides because a may be
        // negative: a = -2 with directions 0 to 1 lowers the minimum to -2.
        low = std::min({low, p0, p0 + b * d0, a * d0, a * d1});
        high = std::max({high, p1, p1 + b * d1, a * d0, a * d1});
    };
    widen(box.m_Min.x, box.m_Max.x, pmin.x, pmax.x, dmin.x, dmax.x);
    widen(box.m_Min.y, box.m_Max.y, pmin.y, pmax.y, dmin.y, dmax.y);
    widen(box.m_Min.z, box.m_Max.z, pmin.z, pmax.z, dmin.z, dmax.z);
}

void ShapeModule::OnLoad(Object& owner, const ParticleSystemMainState& main)
{
    Object* object = DereferencePPtr(m_Mesh.instanceID);
    // The class is checked before the cast; an unresolved reference or an object of another class
    // counts as no mesh.
    mesh = object != nullptr && object->GetClassID() == Mesh::kClassID ? static_cast<Mesh*>(object) : nullptr;
    if (!m_MeshUser)
        m_MeshUser.emplace(&owner);
    // Leaves the former mesh's user list before joining the new one, also when there is no new
    // mesh.
    m_MeshUser->Detach();
    if (mesh != nullptr)
        m_MeshUser->Attach(mesh->GetUsers());
    RebuildMeshCache();
    ResetSeed(main);
}

// Copies what SampleMesh needs from the mesh's first sub-mesh. The caches are emptied first, so
// each early return leaves them empty and InitParticles skips mesh particles.
void ShapeModule::RebuildMeshCache()
{
    vertexCache.clear();
    triangles.clear();
    totalArea = 0.0f;
    if (mesh == nullptr)
        return;
    const std::uint16_t* indices = mesh->GetSubMeshCount() > 0 ? mesh->GetSubMeshIndexData(0) : nullptr;
    const VertexChannelPointer positions = mesh->GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 3);
    if (indices == nullptr || positions.pointer == nullptr)
    {
        ForgetMesh();
        return;
    }
    const SubMesh& subMesh = mesh->GetSubMesh(0);
    // Declared at function scope because indices may point into it until the triangle loop ends.
    dynamic_array<std::uint16_t> fromStrip(kMemTempAlloc);
    std::size_t indexCount = subMesh.indexCount;
    if (subMesh.topology == kPrimitiveTriangleStrip)
    {
        AppendStripAsTriangles(indices, indexCount, fromStrip);
        indices = fromStrip.data();
        indexCount = fromStrip.size();
    }
    else if (subMesh.topology != kPrimitiveTriangles)
    {
        ForgetMesh();
        return;
    }

    const std::uint32_t vertexCount = mesh->GetVertexCount();
    const VertexChannelPointer normals = mesh->GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
    const VertexChannelPointer colors = mesh->GetChannelPointer(kShaderChannelColor, kVertexFormatColor, 4);
    // Holds every vertex of the mesh, used by the first sub-mesh or not, so that the mesh's own
    // indices fit the cache.
    vertexCache.resize(vertexCount);
    for (std::uint32_t v = 0; v < vertexCount; ++v)
    {
        CachedVertex& cached = vertexCache[v];
        cached.position = ReadShapeVector(positions, v);
        cached.normal = normals.pointer != nullptr ? ReadShapeVector(normals, v) : Vector3f(0.0f, 0.0f, 0.0f);
        cached.color = ColorRGBA32(255, 255, 255, 255);
        if (colors.pointer != nullptr)
            std::memcpy(&cached.color, static_cast<const std::uint8_t*>(colors.pointer) + std::size_t(v) * colors.stride,
                        sizeof(ColorRGBA32));
    }

    // Leftover indices that make no full triangle are dropped: seven indices give two triangles.
    for (std::size_t k = 0; k + 2 < indexCount; k += 3)
    {
        const std::uint16_t i0 = indices[k], i1 = indices[k + 1], i2 = indices[k + 2];
        // Indices past the vertices (damaged data) would read outside the cache.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        const Vector3f& A = vertexCache[i0].position;
        // Half the length of the cross product: legs of 3 and 4 at a right angle give 12 / 2 = 6.
        const float area = Magnitude(Cross(vertexCache[i1].position - A, vertexCache[i2].position - A)) * 0.5f;
        triangles.push_back(CachedTriangle{area, {i0, i1, i2}});
        totalArea += area;
    }
    // Largest first, so the area walk in SampleMesh usually ends early. The stable sort keeps
    // equal areas in index order, so a seed picks the same triangles each time.
    std::stable_sort(triangles.begin(), triangles.end(),
                     [](const CachedTriangle& x, const CachedTriangle& y) { return x.area > y.area; });
}

// Drops only the pointer, which also makes GetBounds treat the mesh shape as a single point. The
// registration with the mesh's user list stays until Unlink or the next OnLoad.
void ShapeModule::ForgetMesh()
{
    mesh = nullptr;
}

// Does nothing when OnLoad has not yet created the user. The mesh pointer and the caches are left
// as they are.
void ShapeModule::Unlink()
{
    if (m_MeshUser)
        m_MeshUser->Detach();
}

void ShapeModule::ResetSeed(const ParticleSystemMainState& main)
{
    // A set seed restarts the same sequence on each call; zero asks for an automatic one.
    random.SetSeed(main.randomSeed != 0 ? main.randomSeed : NextAutomaticSeed());
}
