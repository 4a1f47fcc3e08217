// The camera-facing strip shared by the line and trail renderers: points are
// taken into the drawing camera's view space and widened sideways in the view
// plane, two vertices per point, drawn as one triangle strip from the
// device's per-frame dynamic vertex buffer. Main thread (the thread that
// renders).
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"

#include <cstdint>

class ChannelAssigns;
class Renderer;
struct MinMaxBox;

// One strip vertex, 24 bytes: channel mask 0x0D (position, colour, uv0) in
// the vertex formats' default interleaved layout.
struct StripVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(StripVertex) == 24, "the strip's vertex declaration assumes 24 bytes");

constexpr std::uint32_t kStripChannelMask = 0x0D;
// The trail's colour table: object end first, oldest point last.
constexpr int kStripColorTableSize = 5;

// Widths and colours of a strip, plus the builder's working fields, which
// every draw overwrites (so drawing is not reentrant per renderer).
struct LineParameters
{
    LineParameters() { cameraMatrix.SetIdentity(); }

    // Working: where BuildLineStrip writes 2 x count vertices.
    StripVertex* outVertices = nullptr;
    // Working: extended by every input point as given.
    MinMaxBox* outBox = nullptr;
    // Working: five colours (trail); null takes the two colours below.
    const ColorRGBA32* colorTable = nullptr;
    ColorRGBA32 m_StartColor;
    ColorRGBA32 m_EndColor;
    // Working: the drawing camera's world-to-camera matrix.
    Matrix4x4f cameraMatrix;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
};

// Writes 2 x count vertices to params.outVertices and extends *params.outBox.
// Callers pass at least two points.
void BuildLineStrip(const LineParameters& params, const Vector3f* points, int count);

// The five-colour lookup at key (t x 262143): entry key >> 16 mixed towards
// the next one by ((key >> 8) & 0xFF) / 256, two channels at a time.
ColorRGBA32 LookupStripColorTable(const ColorRGBA32* table, std::uint32_t key);

// A copy of a renderer's points, 16-byte aligned: on the stack while
// count x 12 + 15 bytes fit in 1999 (165 points), else from the heap with the
// temporary label.
class StripPointBuffer
{
public:
    static constexpr int kStackPoints = (1999 - 15) / int(sizeof(Vector3f));

    explicit StripPointBuffer(int count);
    StripPointBuffer(const StripPointBuffer&) = delete;
    StripPointBuffer& operator=(const StripPointBuffer&) = delete;

    Vector3f* data() { return m_Points; }
    bool IsOnHeap() const { return !m_Heap.empty(); }

private:
    alignas(16) Vector3f m_Stack[kStackPoints];
    dynamic_array<Vector3f> m_Heap;
    Vector3f* m_Points = m_Stack;
};

// The two halves of drawing a strip for the current camera, with what a
// caller does with the box in between.
class StripDraw
{
public:
    // Takes a chunk of 2 x count vertices, points the parameters' output at
    // it and at box, copies the current camera's world-to-camera matrix in,
    // builds the strip and ends the chunk. False (nothing to draw) without a
    // current camera or chunk space.
    bool Build(LineParameters& params, const Vector3f* points, int count, MinMaxBox& box);
    // Camera-to-world as the device's world matrix (the strip is in view
    // space), the renderer's property block, then the chunk's draw.
    void Draw(const Renderer& renderer, const ChannelAssigns& channels);

private:
    DynamicVBO* m_VBO = nullptr;
    ChunkHandle m_Chunk;
    Matrix4x4f m_CameraToWorld;
};
