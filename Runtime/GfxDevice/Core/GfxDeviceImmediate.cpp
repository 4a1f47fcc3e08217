// Immediate mode: geometry emitted vertex by vertex between ImmediateBegin and
// ImmediateEnd, buffered 768 vertices at a time and drawn with one
// DrawBuffers (or one dynamic chunk) per flush; and the two built-in
// immediate shapes.
#include "Runtime/GfxDevice/Core/GfxDevice.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"

#include <cstring>

namespace
{
// 88 bytes: the layout of every vertex written.
struct ImmediateVertexData
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
// The channel offsets below rely on this size: 22 floats of 4 bytes with no padding between them.
static_assert(sizeof(ImmediateVertexData) == 88);

constexpr int kMaxImmediateVertices = 768;
constexpr std::uint32_t kImmediateStride = sizeof(ImmediateVertexData);
constexpr std::size_t kImmediateBufferBytes = kMaxImmediateVertices * sizeof(ImmediateVertexData);
// Six indices for each quad a full buffer holds: 768 / 4 * 6 = 1152.
constexpr int kQuadIndexCount = 1152;
constexpr int kImmediateChannelCount = 7;
// Offset and float count of the seven channels: vertex, normal, colour,
// texture coordinates 0 to 3.
constexpr std::uint8_t kChannelOffsets[kImmediateChannelCount] = {0, 12, 24, 40, 52, 64, 76};
// The dimensions match the gaps between the offsets: colour starts at 24 and takes 4 floats, so
// the next channel starts at 24 + 16 = 40.
constexpr std::uint8_t kChannelDimensions[kImmediateChannelCount] = {3, 3, 4, 3, 3, 3, 3};

// Everything is zero except the colour, so a vertex whose colour was not set is written as white,
// not as transparent black.
ImmediateVertexData InitialVertex()
{
    ImmediateVertexData vertex{};
    vertex.color[0] = vertex.color[1] = vertex.color[2] = vertex.color[3] = 1.0f;
    return vertex;
}
} // namespace

// Holds one batch at a time. OpenWrite obtains the memory, Append fills it and Flush draws and
// closes it; a batch larger than the buffer repeats that cycle. The buffers are plain pointers
// that this struct does not release itself.
struct GfxImmediateState
{
    // Initialising saved from current depends on current being declared before it, since members
    // are initialised in declaration order.
    explicit GfxImmediateState(GfxDevice& owner)
        : device(owner), current(InitialVertex()), saved(current)
    {
        const DeviceCaps& caps = GetDeviceCaps();
        useDynamicVBO = caps.immediateUsesDynamicVBO;
        // Normal and colour swap places here: channel 1 reads input 2 and channel 2 reads input 1,
        // while the texture coordinates take 4 to 7. With generic inputs the channels simply map
        // to 12 to 18 in order.
        static const int kInputs[kImmediateChannelCount] = {0, 2, 1, 4, 5, 6, 7};
        for (int channel = 0; channel < kImmediateChannelCount; ++channel)
            defaultChannels.Bind(channel, caps.usesGenericVertexInputs ? 12 + channel : kInputs[channel]);
    }

    bool IsOpen() const { return write != nullptr; }
    void OpenWrite();
    // Needs an open write and count below kMaxImmediateVertices; neither is checked here, so
    // callers have to ensure both.
    void Append(const ImmediateVertexData& vertex)
    {
        std::memcpy(write + count * kImmediateStride, &vertex, kImmediateStride);
        ++count;
    }
    void Flush();
    VertexDeclaration* GetDeclaration();
    IndexBuffer* GetQuadIndexBuffer();

    GfxDevice& device;
    // A copy taken in ImmediateBegin, so the caller's bindings need not outlive that call even
    // though the draw happens later.
    ChannelAssigns channels;
    ChannelAssigns defaultChannels;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* quadIndexBuffer = nullptr;
    // Next to count, this is the whole open or closed state: null means no batch is open and
    // vertices are dropped.
    std::uint8_t* write = nullptr;
    int count = 0;
    ChunkHandle chunk;
    // Attributes set by the normal, colour and texture coordinate calls stay here and go into each
    // following vertex until changed.
    ImmediateVertexData current;
    // The second-to-last vertex of a full strip buffer, kept because the mapped memory is gone
    // after the flush.
    ImmediateVertexData saved;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    bool useDynamicVBO = false;
};

// Reports failure only by leaving write null, which callers test through IsOpen. The topology has
// to be set beforehand, because the dynamic path passes it to BeginChunk.
void GfxImmediateState::OpenWrite()
{
    count = 0;
    if (useDynamicVBO)
    {
        DynamicVBO* vbo = device.GetDynamicVBO();
        chunk = ChunkHandle();
        if (vbo != nullptr &&
            vbo->BeginChunk(kImmediateStride, kMaxImmediateVertices, 0, topology, chunk))
            write = static_cast<std::uint8_t*>(chunk.vertexData);
        else
            write = nullptr;
        return;
    }
    // The whole 768 * 88 = 67584 bytes are requested, as the final vertex count is not known yet;
    // Flush passes the size really used.
    write = vertexBuffer != nullptr ? static_cast<std::uint8_t*>(device.BeginVertexBufferWrite(
                                          vertexBuffer, 0, kImmediateBufferBytes))
                                    : nullptr;
}

// The vertex stride never changes, only which channels are declared. A source map of binary 101
// declares channel 0 at offset 0 with 3 floats and channel 2 at offset 24 with 4; the others stay
// zeroed.
VertexDeclaration* GfxImmediateState::GetDeclaration()
{
    // The channels the bindings read, at their places in the 88-byte vertex.
    VertexChannelLayout layout{};
    const std::uint32_t sources = channels.GetSourceMap();
    for (int channel = 0; channel < kImmediateChannelCount; ++channel)
        if ((sources & (1u << channel)) != 0)
            layout.channels[channel] = {0, kChannelOffsets[channel], kVertexFormatFloat,
                                        kChannelDimensions[channel]};
    return device.GetVertexDeclaration(layout);
}

// Built on first use and kept until ReleaseImmediateBuffers. If creation fails, null is returned
// and the next call tries again.
IndexBuffer* GfxImmediateState::GetQuadIndexBuffer()
{
    if (quadIndexBuffer != nullptr)
        return quadIndexBuffer;
    quadIndexBuffer = device.CreateIndexBuffer();
    if (quadIndexBuffer == nullptr)
        return nullptr;
    std::uint16_t indices[kQuadIndexCount];
    for (int quad = 0; quad < kQuadIndexCount / 6; ++quad)
    {
        // The largest index is 191 * 4 + 3 = 767, so 16 bits suffice. Quad 1 has d = 4 and yields
        // the triangles 5, 6, 4 and 6, 7, 4, which share the diagonal 4-6.
        const auto d = static_cast<std::uint16_t>(quad * 4);
        std::uint16_t* out = indices + quad * 6;
        out[0] = d + 1;
        out[1] = d + 2;
        out[2] = d;
        out[3] = d + 2;
        out[4] = d + 3;
        out[5] = d;
    }
    device.UpdateIndexBuffer(quadIndexBuffer, kGfxBufferUsageStatic, 1, sizeof(indices), indices, 0);
    return quadIndexBuffer;
}

// Must be called with an open write. The write is ended even when the vertices make no complete
// primitive; only the draw is skipped then. Afterwards the batch is closed until OpenWrite runs
// again.
void GfxImmediateState::Flush()
{
    const int vertices = count;
    const int primitives = GetPrimitiveCount(topology, vertices);
    if (useDynamicVBO)
    {
        DynamicVBO* vbo = device.GetDynamicVBO();
        if (vbo != nullptr)
        {
            // The chunk is ended with the real vertex count before it is drawn, since its memory
            // was requested for 768 vertices.
            vbo->EndChunk(chunk, static_cast<std::uint32_t>(vertices), 0);
            if (primitives > 0)
                vbo->DrawChunk(chunk, channels, GetDeclaration(), 0, 0, 0, 0, 0);
        }
        chunk = ChunkHandle();
    }
    else
    {
        device.EndVertexBufferWrite(vertexBuffer, static_cast<std::size_t>(vertices) * kImmediateStride);
        if (primitives >= 1)
        {
            VertexStreamSource stream{vertexBuffer, kImmediateStride};
            DrawBuffersRange range;
            range.topology = topology;
            range.vertexCount = static_cast<std::uint32_t>(vertices);
            IndexBuffer* indices = nullptr;
            if (topology == kPrimitiveQuads && !GetDeviceCaps().hasNativeQuads)
            {
                // Quads become two triangles each through the shared index buffer.
                indices = GetQuadIndexBuffer();
                range.topology = kPrimitiveTriangles;
                // The integer division drops an incomplete last quad: 10 vertices give 10 / 4 * 6
                // = 12 indices, and the last two vertices are not drawn.
                range.indexCount = static_cast<std::uint32_t>(vertices / 4 * 6);
            }
            // The topology differs only if quads were converted, and those cannot be drawn without
            // indices; if the index buffer could not be created, the draw is skipped.
            if (range.topology == topology || indices != nullptr)
                device.DrawBuffers(indices, &stream, 1, &range, 1, GetDeclaration(), channels);
        }
    }
    write = nullptr;
    count = 0;
}

void GfxDevice::CreateImmediateState()
{
    m_Immediate = new GfxImmediateState(*this);
}

// Frees the state alone. ReleaseImmediateBuffers reads the buffer pointers from it and therefore
// has to run first.
void GfxDevice::DestroyImmediateState()
{
    delete m_Immediate;
    m_Immediate = nullptr;
}

// The state itself survives, so the buffers are created again when next needed: the vertex buffer
// in ImmediateBegin, the index buffer at the next converted quad draw.
void GfxDevice::ReleaseImmediateBuffers()
{
    if (m_Immediate == nullptr)
        return;
    if (m_Immediate->vertexBuffer != nullptr)
        DeleteVertexBuffer(m_Immediate->vertexBuffer);
    if (m_Immediate->quadIndexBuffer != nullptr)
        DeleteIndexBuffer(m_Immediate->quadIndexBuffer);
    m_Immediate->vertexBuffer = nullptr;
    m_Immediate->quadIndexBuffer = nullptr;
    m_Immediate->write = nullptr;
    m_Immediate->count = 0;
}

void GfxDevice::ResetImmediateVertex()
{
    if (m_Immediate != nullptr)
        m_Immediate->current = InitialVertex();
}

// A call while a batch is open is ignored, and the open batch keeps its topology and channels.
// Null channels select the default bindings.
void GfxDevice::ImmediateBegin(GfxPrimitiveType topology, const ChannelAssigns* channels)
{
    GfxImmediateState& state = *m_Immediate;
    if (state.IsOpen())
        return;
    if (!state.useDynamicVBO && state.vertexBuffer == nullptr)
    {
        state.vertexBuffer = CreateVertexBuffer();
        if (state.vertexBuffer != nullptr)
            UpdateVertexBuffer(state.vertexBuffer, kGfxBufferUsageDynamic, 1, kImmediateBufferBytes,
                               nullptr, 0);
    }
    state.channels = channels != nullptr ? *channels : state.defaultChannels;
    state.topology = topology;
    state.OpenWrite();
    // Attributes set before ImmediateBegin are lost here, so normals, colours and texture
    // coordinates have to be set after it.
    state.current = InitialVertex();
}

// Completes a vertex from the current attributes and the given position; this is the only
// attribute call that emits one.
void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    GfxImmediateState& state = *m_Immediate;
    if (!state.IsOpen())
        return;
    state.current.position[0] = x;
    state.current.position[1] = y;
    state.current.position[2] = z;
    state.Append(state.current);
    // A strip that fills the buffer goes on in the next one from its last
    // two vertices.
    const bool strip = state.topology == kPrimitiveTriangleStrip;
    // This catches vertex 766, counted from 0; vertex 767 is still in current at the flush. The
    // next buffer thus restarts at an even vertex, which preserves the strip's alternating
    // winding.
    if (state.count == kMaxImmediateVertices - 1 && strip)
        state.saved = state.current;
    // 768 is divisible by 2, 3 and 4, so separate lines, triangles and quads are not split between
    // two buffers.
    if (state.count < kMaxImmediateVertices)
        return;
    state.Flush();
    state.OpenWrite();
    // If reopening failed, nothing is carried over and the remaining vertices are dropped until
    // the next ImmediateBegin.
    if (strip && state.IsOpen())
    {
        state.Append(state.saved);
        state.Append(state.current);
    }
}

void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    float* normal = m_Immediate->current.normal;
    normal[0] = x;
    normal[1] = y;
    normal[2] = z;
}

void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    float* color = m_Immediate->current.color;
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    for (int unit = 0; unit < 4; ++unit)
        ImmediateTexCoord(unit, x, y, z);
}

void GfxDevice::ImmediateTexCoord(int unit, float x, float y, float z)
{
    // Units outside 0 to 3 are ignored, which keeps the write inside texCoords.
    if (unit < 0 || unit > 3)
        return;
    float* texCoord = m_Immediate->current.texCoords[unit];
    texCoord[0] = x;
    texCoord[1] = y;
    texCoord[2] = z;
}

void GfxDevice::ImmediateEnd()
{
    // Without an open batch this does nothing, so an ImmediateEnd after a failed ImmediateBegin is
    // harmless.
    if (m_Immediate->IsOpen())
        m_Immediate->Flush();
}

namespace
{
// Corners of the cube's six faces as signs of x, y and z.
constexpr signed char kCubeCorners[24][3] = {
    {1, -1, -1},  {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1},   // z-
    {-1, -1, 1},  {1, -1, 1},   {1, 1, 1},   {-1, 1, 1},   // z+
    {-1, 1, -1},  {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},   // x-
    {1, -1, -1},  {1, 1, -1},   {1, 1, 1},   {1, -1, 1},   // x+
    {-1, -1, -1}, {1, -1, -1},  {1, -1, 1},  {-1, -1, 1},  // y-
    {1, 1, -1},   {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},    // y+
};

// The dodecahedron's 20 corners on the unit sphere, z up, in four rings of
// five: at azimuths 0, 72, ... degrees for the upper two rings and 36, 108,
// ... for the lower two. The three-decimal values are the shape's own.
constexpr float kDodecahedronCorners[20][3] = {
    {0.607f, 0.0f, 0.795f},     {0.188f, 0.577f, 0.795f},   {-0.491f, 0.357f, 0.795f},
    {-0.491f, -0.357f, 0.795f}, {0.188f, -0.577f, 0.795f},  // ring A
    {0.982f, 0.0f, 0.188f},     {0.304f, 0.934f, 0.188f},   {-0.795f, 0.577f, 0.188f},
    {-0.795f, -0.577f, 0.188f}, {0.304f, -0.934f, 0.188f},  // ring B
    {0.795f, 0.577f, -0.188f},  {-0.304f, 0.934f, -0.188f}, {-0.982f, 0.0f, -0.188f},
    {-0.304f, -0.934f, -0.188f}, {0.795f, -0.577f, -0.188f}, // ring C
    {0.491f, 0.357f, -0.795f},  {-0.188f, 0.577f, -0.795f}, {-0.607f, 0.0f, -0.795f},
    {-0.188f, -0.577f, -0.795f}, {0.491f, -0.357f, -0.795f}, // ring D
};
constexpr float kDodecahedronRadius = 1.258408f;

// Corner i of ring r (0 A to 3 D), i taken modulo 5.
constexpr int Ring(int ring, int i)
{
    // The modulo closes the ring: Ring(1, 5) is 5, the same corner as Ring(1, 0).
    return ring * 5 + (i % 5);
}

// The twelve faces, counter-clockwise seen from outside.
void MakeDodecahedronFaces(int faces[12][5])
{
    for (int i = 0; i < 5; ++i)
    {
        faces[0][i] = Ring(0, i);
        // Ring D is walked backwards because this face is seen from below, where increasing
        // azimuth runs clockwise.
        faces[1][i] = Ring(3, 4 - i);
    }
    for (int i = 0; i < 5; ++i)
    {
        // Upper faces fill slots 2 to 6 and lower ones 7 to 11. For i = 4 the upper face is 9, 14,
        // 5, 0, 4, wrapping round to the start of rings A and B.
        const int upper[5] = {Ring(1, i), Ring(2, i), Ring(1, i + 1), Ring(0, i + 1), Ring(0, i)};
        const int lower[5] = {Ring(3, i), Ring(3, i + 1), Ring(2, i + 1), Ring(1, i + 1), Ring(2, i)};
        std::memcpy(faces[2 + i], upper, sizeof(upper));
        std::memcpy(faces[7 + i], lower, sizeof(lower));
    }
}
} // namespace

// The shape is centred on x, y, z. For the cube, scale is half the edge: x = 10 and scale = 2 put
// its corners at 8 and 12.
void GfxDevice::ImmediateShape(float x, float y, float z, float scale, int shape)
{
    if (shape == 0)
    {
        ImmediateBegin(kPrimitiveQuads, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const signed char* corner : kCubeCorners)
            ImmediateVertex(x + corner[0] * scale, y + corner[1] * scale, z + corner[2] * scale);
        ImmediateEnd();
        return;
    }
    if (shape == 1)
    {
        // The corner table lies on the unit sphere, so this product is the distance from centre to
        // corner.
        const float radius = kDodecahedronRadius * scale;
        int faces[12][5];
        MakeDodecahedronFaces(faces);
        // Twelve faces of three triangles make 108 vertices, well within one buffer.
        ImmediateBegin(kPrimitiveTriangles, nullptr);
        ImmediateNormal(0.0f, 0.0f, 0.0f);
        for (const int* face : faces)
        {
            // A fan of three triangles from the face's first corner.
            for (int t = 1; t <= 3; ++t)
                for (const int corner : {face[0], face[t], face[t + 1]})
                {
                    const float* unit = kDodecahedronCorners[corner];
                    ImmediateVertex(x + unit[0] * radius, y + unit[1] * radius, z + unit[2] * radius);
                }
        }
        ImmediateEnd();
        return;
    }
    ReportLogMessage("Unknown ImmediateShape", 0, __FILE__, __LINE__, kLogModeError, 0);
}
