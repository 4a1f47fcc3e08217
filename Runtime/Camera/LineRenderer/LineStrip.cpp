/*
 * Turns a list of points into a ribbon facing the current camera and draws it. The build step
 * reserves dynamic vertex memory, takes each point into view space, moves two vertices apart
 * across the segment and colours them from a table or a two-colour mix. The draw step uses the
 * chunk and camera matrix kept from that build, so it may run only after a build that returned
 * true. In between, the caller can use the box of the unwidened points.
 */
#include "Runtime/Camera/LineRenderer/LineStrip.h"

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"

#include <cmath>
#include <cstring>

namespace
{
// The colour key spans 18 bits: 2 for the table entry, 8 for the fraction
// towards the next one and 8 below it.
constexpr double kStripColorKeyRange = 262143.0;

// A packed colour's channels as 0..1 floats, worked out once per strip.
struct StripColorChannels
{
    float r, g, b, a;
    explicit StripColorChannels(const ColorRGBA32& c)
        : r(float(c.r) / 255.0f), g(float(c.g) / 255.0f), b(float(c.b) / 255.0f), a(float(c.a) / 255.0f)
    {
    }
};

ColorRGBA32 MixStripColors(const StripColorChannels& start, const StripColorChannels& end, float t)
{
    const float s = 1.0f - t;
    auto channel = [&](float a, float b) { return std::uint8_t(QuantizeUnitFloat(s * a + t * b, 255)); };
    return ColorRGBA32(channel(start.r, end.r), channel(start.g, end.g), channel(start.b, end.b),
                       channel(start.a, end.a));
}
} // namespace

// The key must stay within 18 bits because the entry after the index is read too: the largest,
// 262143, gives index 3 and reads entries 3 and 4. Its fraction is 255, so even t = 1 stops at
// 255/256 of the way to the last colour. At t = 0.5 the key is 131071, which gives index 1 and
// fraction 255.
ColorRGBA32 LookupStripColorTable(const ColorRGBA32* table, std::uint32_t key)
{
    const std::uint32_t index = key >> 16;
    const std::uint32_t f = (key >> 8) & 0xFFu;
    const std::uint32_t a = table[index].GetWord();
    const std::uint32_t b = table[index + 1].GetWord();
    // Red and blue in one word, green and alpha in another: each lane keeps
    // 16 bits, so a negative difference borrows only from bits the mask drops.
    const std::uint32_t aRB = a & 0x00FF00FFu;
    const std::uint32_t bRB = b & 0x00FF00FFu;
    const std::uint32_t aGA = (a & 0xFF00FF00u) >> 8;
    const std::uint32_t bGA = (b & 0xFF00FF00u) >> 8;
    // A channel going from 255 to 0 at fraction 128 comes out as 127, because the shifted
    // difference rounds down to -128.
    const std::uint32_t rb = (aRB + (((bRB - aRB) * f) >> 8)) & 0x00FF00FFu;
    const std::uint32_t ga = ((aGA + (((bGA - aGA) * f) >> 8)) & 0x00FF00FFu) << 8;
    return ColorRGBA32::FromWord(rb | ga);
}

void BuildLineStrip(const LineParameters& params, const Vector3f* points, int count)
{
    const Matrix4x4f& view = params.cameraMatrix;
    StripVertex* out = params.outVertices;
    MinMaxBox& box = *params.outBox;
    // The divisor for t below, and the reason for needing two points: a single one would give 0 /
    // 0.
    const float lastIndex = float(count - 1);
    const StripColorChannels startColor(params.m_StartColor);
    const StripColorChannels endColor(params.m_EndColor);

    // Each point is transformed once: what is next in one pass becomes p in the following one.
    Vector3f next = view.MultiplyPoint3(points[0]);
    Vector3f d(0.0f, 0.0f, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f p = next;
        // The last point keeps the last segment's direction.
        if (i < count - 1)
        {
            next = view.MultiplyPoint3(points[i + 1]);
            d = p - next;
        }
        // x and y of p x d: perpendicular to the segment and to the view ray
        // to the point; the depth part is dropped so the strip stays in the
        // view plane.
        float sx = p.y * d.z - p.z * d.y;
        float sy = p.z * d.x - p.x * d.z;
        const float length = std::sqrt(sx * sx + sy * sy);
        // Zero when two neighbouring points coincide or the segment runs along the view ray. Both
        // vertices then land on the point itself and the ribbon pinches there; dividing would put
        // NaN into the positions.
        if (length == 0.0f)
        {
            sx = 0.0f;
            sy = 0.0f;
        }
        else
        {
            sx /= length;
            sy /= length;
        }
        // Progress goes by point index, not by distance, so unevenly spaced points stretch the
        // colours. With five points t is 0, 0.25, 0.5, 0.75 and 1; widths 1 to 0 give a half width
        // of 0.375 at the second.
        const float t = float(i) / lastIndex;
        const float halfWidth = ((1.0f - t) * params.startWidth + t * params.endWidth) * 0.5f;
        const float ox = halfWidth * sx;
        const float oy = halfWidth * sy;

        ColorRGBA32 color;
        if (params.colorTable != nullptr)
            color = LookupStripColorTable(params.colorTable, std::uint32_t(double(t) * kStripColorKeyRange));
        else
            color = MixStripColors(startColor, endColor, t);

        // Vertices go out in pairs in point order, which is what lets one triangle strip join each
        // pair to the next.
        StripVertex& left = out[2 * i];
        left.position = Vector3f(p.x - ox, p.y - oy, p.z);
        left.color = color;
        left.uv = Vector2f(t, 1.0f);
        StripVertex& right = out[2 * i + 1];
        right.position = Vector3f(p.x + ox, p.y + oy, p.z);
        right.color = color;
        right.uv = Vector2f(t, 0.0f);

        box.Encapsulate(points[i]);
    }
    box.Encapsulate(points[count - 1]);
}

// m_Points already refers to the stack array through its member initialiser, so only a larger
// count redirects it, after the resize that settles the heap address.
StripPointBuffer::StripPointBuffer(int count) : m_Heap(kMemTempAlloc)
{
    if (count > kStackPoints)
    {
        m_Heap.resize(std::size_t(count));
        m_Points = m_Heap.data();
    }
}

bool StripDraw::Build(LineParameters& params, const Vector3f* points, int count, MinMaxBox& box)
{
    CameraRegistry* cameras = GetCameraRegistryPtr();
    const Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    m_VBO = camera != nullptr ? GetGfxDevice().GetDynamicVBO() : nullptr;
    if (m_VBO == nullptr)
        return false;
    const std::uint32_t vertexCount = 2u * std::uint32_t(count);
    m_Chunk = ChunkHandle();
    if (!m_VBO->BeginChunk(sizeof(StripVertex), vertexCount, 0, kPrimitiveTriangleStrip, m_Chunk))
        return false;
    params.outVertices = static_cast<StripVertex*>(m_Chunk.vertexData);
    params.outBox = &box;
    // Both matrices come from the same camera: the vertices are built in its view space, and Draw
    // uses the second matrix to carry them back to the world.
    params.cameraMatrix = camera->GetWorldToCameraMatrix();
    m_CameraToWorld = camera->GetCameraToWorldMatrix();
    BuildLineStrip(params, points, count);
    m_VBO->EndChunk(m_Chunk, vertexCount, 0);
    return true;
}

void StripDraw::Draw(const Renderer& renderer, const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    device.SetWorldMatrix(m_CameraToWorld);
    if (ShaderPropertyBlock* properties = renderer.GetCustomPropertyBlock())
        device.ApplyShaderPropertyBlock(*properties);
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kStripChannelMask);
    // Only channels present in both the shader's source map and the strip's format are declared.
    // Without a format the draw call receives a null declaration.
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap() & format->GetAvailableChannels())
                          : nullptr;
    m_VBO->DrawChunk(m_Chunk, channels, declaration, 0, 0, 0, 0, 0);
}
