/*
 * Draws the sky around the camera, either as a cube with one material pass per face or as a sphere
 * drawn whole by each suitable pass. A draw sets the device matrices first, then the sun and
 * ambient values, and then binds the passes that read them. The geometry is built around the
 * origin, and the world matrix scales it and centres it on the camera. Both vertex buffers are
 * built on first use, shared by later draws, and built again if needed after ReleaseSkyboxBuffers.
 */
#include "Runtime/Lighting/Skybox/Skybox.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxBuffer.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/ReflectionProbes/ReflectionProbeManager.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "Runtime/Lighting/Rendering/CameraRender.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kSkyboxChannels =
    (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
// The sphere's first refinement splits triangles lying within |y| <= 0.5,
// the second those within 0.25.
constexpr float kHorizonThresholds[2] = {0.5f, 0.25f};

// Geometry on the device with what a draw needs to bind it. A null buffer means not built yet,
// which the Ensure functions test.
struct SkyboxBuffer
{
    VertexBuffer* buffer = nullptr;
    std::uint32_t vertexCount = 0;
    VertexChannelLayout layout{};
};

SkyboxBuffer s_Cube;
SkyboxBuffer s_Sphere;

// The four corners TL, TR, BR, BL of each face.
constexpr float kFaceCorners[6][4][3] = {
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},
    {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
};
constexpr float kCornerUVs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
// Two triangles per face: TL, TR, BR, then TL, BR, BL.
constexpr int kFaceOrder[6] = {0, 1, 2, 0, 2, 3};

// Corners on the unit sphere. Their order is the winding, and each split below keeps it.
struct SkyTriangle
{
    Vector3f a, b, c;
};

// Pushes the midpoint back out to the sphere: (1, 0, 0) and (0, 1, 0) give (0.5, 0.5, 0), then
// about (0.707, 0.707, 0). Swapping x and y changes nothing, so neighbours get the same point on a
// shared edge.
Vector3f UnitMidpoint(const Vector3f& x, const Vector3f& y)
{
    return Normalize((x + y) * 0.5f);
}

// Replaces each triangle with four, one at each corner and one in the middle, so the count grows
// from 8 to 32, 128 and 512 in the three rounds.
void Subdivide(dynamic_array<SkyTriangle>& triangles)
{
    dynamic_array<SkyTriangle> out(kMemRenderer);
    out.reserve(triangles.size() * 4);
    for (const SkyTriangle& t : triangles)
    {
        const Vector3f ab = UnitMidpoint(t.a, t.b);
        const Vector3f bc = UnitMidpoint(t.b, t.c);
        const Vector3f ac = UnitMidpoint(t.a, t.c);
        out.push_back({t.a, ab, ac});
        out.push_back({ab, t.b, bc});
        out.push_back({bc, ac, ab});
        out.push_back({t.c, ac, bc});
    }
    triangles.swap(out);
}

// Splits triangles near the horizon: the corner opposite the edge flattest
// in y gets a small triangle, the rest of the triangle two more.
void RefineHorizon(dynamic_array<SkyTriangle>& triangles, float threshold)
{
    dynamic_array<SkyTriangle> out(kMemRenderer);
    out.reserve(triangles.size() * 3);
    for (const SkyTriangle& t : triangles)
    {
        const float maxY = std::max(std::fabs(t.a.y), std::max(std::fabs(t.b.y), std::fabs(t.c.y)));
        // One corner outside the band keeps the triangle whole: heights 0, 0.1 and 0.6 are left
        // alone at threshold 0.5.
        if (maxY > threshold)
        {
            out.push_back(t);
            continue;
        }
        // Height change along each edge. The smallest marks the edge to leave whole; the other two
        // are halved, so the split adds rows in height rather than columns along the horizon.
        const float ab = std::fabs(t.b.y - t.a.y);
        const float bc = std::fabs(t.b.y - t.c.y);
        const float ca = std::fabs(t.c.y - t.a.y);
        // The corners rotated so that p0 is the apex and the winding is kept.
        Vector3f p0 = t.b, p1 = t.c, p2 = t.a;
        // Strict tests send ties to the default above, with b as the apex: changes of 0.1, 0.3 and
        // 0.1 for ab, bc and ca leave ca whole.
        if (ab < bc && ab < ca)
        {
            p0 = t.c;
            p1 = t.a;
            p2 = t.b;
        }
        else if (bc < ab && bc < ca)
        {
            p0 = t.a;
            p1 = t.b;
            p2 = t.c;
        }
        const Vector3f m01 = UnitMidpoint(p0, p1);
        const Vector3f m02 = UnitMidpoint(p0, p2);
        out.push_back({p0, m01, m02});
        // The quad m01, p1, p2, m02 along its shorter diagonal.
        if (SqrMagnitude(p2 - m01) <= SqrMagnitude(m02 - p1))
        {
            out.push_back({m01, p1, p2});
            out.push_back({m01, p2, m02});
        }
        else
        {
            out.push_back({m01, p1, m02});
            out.push_back({p1, p2, m02});
        }
    }
    triangles.swap(out);
}

// The channel records of position, colour and a texture coordinate of the
// given dimension, as the device declares them.
VertexChannelLayout SkyboxLayout(std::uint8_t texCoordDimension)
{
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.dimension[kShaderChannelTexCoord0] = texCoordDimension;
    VertexChannelLayout layout{};
    BuildVertexChannelInfo(kSkyboxChannels, formats, layout.channels);
    return layout;
}

bool CreateSkyboxBuffer(SkyboxBuffer& target, const void* data, std::size_t bytes, std::uint32_t vertexCount,
                        std::uint8_t texCoordDimension)
{
    GfxDevice& device = GetGfxDevice();
    target.buffer = device.CreateVertexBuffer();
    if (target.buffer == nullptr)
        return false;
    device.UpdateVertexBuffer(target.buffer, kGfxBufferUsageStatic, 1, bytes, data, 0);
    target.vertexCount = vertexCount;
    target.layout = SkyboxLayout(texCoordDimension);
    return true;
}

bool EnsureCubeBuffer()
{
    if (s_Cube.buffer != nullptr)
        return true;
    std::uint8_t vertices[kSkyboxCubeVertexCount * kSkyboxCubeVertexStride];
    BuildSkyboxCubeVertices(vertices);
    return CreateSkyboxBuffer(s_Cube, vertices, sizeof(vertices), kSkyboxCubeVertexCount, 2);
}

bool EnsureSphereBuffer()
{
    if (s_Sphere.buffer != nullptr)
        return true;
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    BuildSkyboxSpherePositions(positions);
    dynamic_array<std::uint8_t> vertices(kMemTempAlloc);
    vertices.resize(positions.size() * kSkyboxSphereVertexStride);
    std::uint8_t* out = vertices.data();
    for (const Vector3f& p : positions)
    {
        // Position, colour, then the position again as the texture coordinate.
        std::memcpy(out, &p, 12);
        std::memcpy(out + 12, &kOpaqueWhite, 4);
        std::memcpy(out + 16, &p, 12);
        out += kSkyboxSphereVertexStride;
    }
    return CreateSkyboxBuffer(s_Sphere, vertices.data(), vertices.size(),
                              static_cast<std::uint32_t>(positions.size()), 3);
}

void DrawSkyboxRange(const SkyboxBuffer& geometry, std::uint32_t stride, std::uint32_t firstVertex,
                     std::uint32_t vertexCount, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    VertexDeclaration* declaration = device.GetVertexDeclaration(geometry.layout);
    const VertexStreamSource stream{geometry.buffer, stride};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangles;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
}

// Null when the material has no shader, runtime shader or active subshader; the callers then draw
// nothing.
const Glintform::SubShader* ActiveSubShader(const Orvix::Material& material)
{
    const Shader* shader = material.GetShader();
    const Glintform::ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    return runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
}

int ActiveSubShaderIndex(const Orvix::Material& material)
{
    const Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

// Builds the camera's projection for a sky at infinity: depth just short of
// the far end for every distance.
void SetInfiniteDepth(Matrix4x4f& projection, float nearPlane)
{
    // For a perspective camera, z / w at distance d becomes 0.999999 - 1.999999 * nearPlane / d:
    // about -1 at the near plane and, with nearPlane 0.01, about 0.998 at distance 10. It stays
    // below 1, so the far end cannot clip the sky.
    projection.Get(2, 2) = -0.99999899f;
    projection.Get(3, 2) = -1.0f;
    projection.Get(2, 3) = nearPlane * -1.9999990f;
}
} // namespace

// In stereo the projection is left unwritten and setProjection is false, so the caller must keep
// the device's own projection.
void CalculateSkyboxMatrices(const Camera& camera, bool stereo, Matrix4x4f& world, Matrix4x4f& projection,
                             bool& setProjection)
{
    const Vector3f position = camera.GetPosition();
    Matrix4x4f scale;
    if (stereo)
    {
        // The cube's corners and the sphere stay just inside the far plane.
        const float s = camera.GetFar() * 0.99f * 0.57735026f;
        // The factor 0.57735026 is 1 / sqrt(3), since a cube's corner lies sqrt(3) times its
        // half-size away: far 1000 gives a scale of about 571.6 and corners at 990.
        scale.SetScale(Vector3f(s, s, s));
        setProjection = false;
    }
    else
    {
        // Ten times the far distance lies past the camera's own far plane, which works only
        // because SetInfiniteDepth replaces the depth terms below.
        const float s = camera.GetFar() * 10.0f;
        scale.SetScale(Vector3f(s, s, s));
        const float nearPlane = camera.GetNear() * 0.01f;
        if (camera.GetOrthographic())
        {
            // With the depth terms added below, w becomes distance + 1 here, so an orthographic
            // camera still sees the sky in perspective.
            projection.SetIdentity();
            projection.Get(3, 3) = 1.0f;
        }
        else
        {
            camera.CalculateProjectionForNearPlane(projection, nearPlane);
        }
        SetInfiniteDepth(projection, nearPlane);
        setProjection = true;
    }
    Matrix4x4f translation;
    translation.SetTranslate(position);
    // Scale first, then move: the other order would scale the camera's position too and put the
    // sky off centre.
    MulMatrix4x4(translation, scale, world);
}

void DrawSkyboxGeometry(Orvix::Material* material, Camera& camera)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const SavedDeviceMatrices savedMatrices(device);

    Matrix4x4f world;
    Matrix4x4f projection;
    bool setProjection = false;
    CalculateSkyboxMatrices(camera, camera.RendersInStereo(), world, projection, setProjection);
    if (setProjection)
        device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    UpdateDeviceFrustumPlanes(device);

    SetupSkyboxLighting(device);

    // The parsed shaders carry no sphere-only sky flag, so every six-pass
    // shader is a cube.
    if (material->GetPassCount() == 6)
    {
        for (int face = 0; face < 6; ++face)
            DrawSkyboxFace(*material, face);
    }
    else
    {
        DrawSkyboxSphere(*material);
    }
}

// Writes the device values and global shader state that the passes use, so it has to run before
// SetPass. With no sun the direction is (0, 0, -1) and the colour black; a cube-map or probe
// render keeps the sun's direction but not its colour.
void SetupSkyboxLighting(GfxDevice& device)
{
    Vector4f direction(0.0f, 0.0f, -1.0f, 0.0f);
    ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
    const RenderSettings* settings = GetRenderSettings();
    if (const Light* sun = settings != nullptr ? settings->GetSun() : nullptr)
    {
        // The light shines along its +z; the sky wants the way towards it.
        const Vector3f towards = -sun->GetWorldDirection();
        // w is 0 because this is a direction, not a position: a sun shining along (0, -1, 0) gives
        // (0, 1, 0, 0).
        direction = Vector4f(towards.x, towards.y, towards.z, 0.0f);
        // No sun in cube-map or reflection-probe renders.
        if (GetCubemapRenderDepth() == 0 && GetReflectionProbeRenderCount() == 0)
            color = sun->GetFinalColor();
    }
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    SetBuiltinVectorByName(values, "_WorldSpaceLightPos0", direction);
    SetBuiltinVectorByName(values, "_LightColor0", Vector4f(color.r, color.g, color.b, color.a));

    GlobalShaderState& global = GetGlobalShaderState();
    SetNoLightKeywords(global);
    DrawCallBatcher batcher;
    SphericalHarmonicsState ambient(batcher);
    ambient.Init();
}

// The face number picks both the pass and the block of six vertices, so face 2 uses pass 2 and
// starts at vertex 12. A failed check leaves out this face alone.
void DrawSkyboxFace(Orvix::Material& material, int face)
{
    if (face < 0 || face >= 6 || !EnsureCubeBuffer())
        return;
    const Glintform::SubShader* subShader = ActiveSubShader(material);
    if (subShader == nullptr || face >= subShader->GetPassCount() || !IsPassEnabledByQuality(face, material))
        return;
    const ChannelAssigns* channels = material.SetPass(face, GetGlobalShaderState(), ActiveSubShaderIndex(material));
    if (channels == nullptr)
        return;
    DrawSkyboxRange(s_Cube, kSkyboxCubeVertexStride, 6u * static_cast<std::uint32_t>(face), 6, *channels);
}

void DrawSkyboxSphere(Orvix::Material& material)
{
    if (!EnsureSphereBuffer())
        return;
    const Glintform::SubShader* subShader = ActiveSubShader(material);
    if (subShader == nullptr)
        return;
    const int subShaderIndex = ActiveSubShaderIndex(material);
    // The whole sphere is drawn again for each accepted pass; a rejected pass does not end the
    // loop.
    for (int pass = 0; pass < subShader->GetPassCount(); ++pass)
    {
        const int lightMode = subShader->GetPass(pass)->GetLightMode();
        if (lightMode != kLightModeAlways && lightMode != kLightModeVertex && lightMode != kLightModeForwardBase)
            continue;
        if (!IsPassEnabledByQuality(pass, material))
            continue;
        const ChannelAssigns* channels = material.SetPass(pass, GetGlobalShaderState(), subShaderIndex);
        if (channels == nullptr)
            continue;
        DrawSkyboxRange(s_Sphere, kSkyboxSphereVertexStride, 0, s_Sphere.vertexCount, *channels);
    }
}

void ReleaseSkyboxBuffers()
{
    GfxDevice* device = GetGfxDevicePtr();
    // Both records are emptied even when the device is already gone, so no old pointer is left and
    // the next draw builds its buffer again.
    for (SkyboxBuffer* geometry : {&s_Cube, &s_Sphere})
    {
        if (device != nullptr && geometry->buffer != nullptr)
            device->DeleteVertexBuffer(geometry->buffer);
        *geometry = SkyboxBuffer{};
    }
}

// Writes 24 bytes per vertex (12 position, 4 colour, 8 texture coordinate), six vertices per face
// in face order, which DrawSkyboxFace counts on for its first vertex.
void BuildSkyboxCubeVertices(std::uint8_t out[kSkyboxCubeVertexCount * kSkyboxCubeVertexStride])
{
    std::uint8_t* vertex = out;
    for (int face = 0; face < 6; ++face)
    {
        for (int corner : kFaceOrder)
        {
            std::memcpy(vertex, kFaceCorners[face][corner], 12);
            std::memcpy(vertex + 12, &kOpaqueWhite, 4);
            std::memcpy(vertex + 16, kCornerUVs[corner], 8);
            vertex += kSkyboxCubeVertexStride;
        }
    }
}

// Starts from an octahedron whose eight triangles wind the same way seen from the centre, and
// refines it most near the horizon. The result is a plain triangle list with three positions per
// triangle, replacing what out held.
void BuildSkyboxSpherePositions(dynamic_array<Vector3f>& out)
{
    const Vector3f top(0, 1, 0), bottom(0, -1, 0);
    const Vector3f px(1, 0, 0), nx(-1, 0, 0), pz(0, 0, 1), nz(0, 0, -1);
    dynamic_array<SkyTriangle> triangles(kMemRenderer);
    for (const SkyTriangle& t : {SkyTriangle{top, nz, px}, SkyTriangle{top, px, pz}, SkyTriangle{top, pz, nx},
                                 SkyTriangle{top, nx, nz}, SkyTriangle{bottom, px, nz}, SkyTriangle{bottom, pz, px},
                                 SkyTriangle{bottom, nx, pz}, SkyTriangle{bottom, nz, nx}})
        triangles.push_back(t);
    for (int round = 0; round < 3; ++round)
        Subdivide(triangles);
    // The wide band goes first, so triangles close to y = 0 are split in both passes and the mesh
    // is finest there.
    for (float threshold : kHorizonThresholds)
        RefineHorizon(triangles, threshold);
    out.clear_dealloc();
    out.reserve(triangles.size() * 3);
    for (const SkyTriangle& t : triangles)
    {
        out.push_back(t.a);
        out.push_back(t.b);
        out.push_back(t.c);
    }
}

// A null record or an empty slot gives null, which DrawSkyboxGeometry takes as no sky to draw.
Orvix::Material* GetSkyboxComponentMaterial(const SkyboxComponentRecord* skybox)
{
    return skybox != nullptr ? skybox->customSkybox.Get() : nullptr;
}
