// Value types shared by every graphics device and its callers: renderer
// numbers, render-state descriptors, draw ranges and rectangles. Plain data,
// no behaviour beyond the primitive count rule.
#pragma once

#include <cstdint>

// Renderer numbers stored in the device.
enum GfxDeviceRenderer : std::int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

// Types 8, 11 and 17 form the GL family: bit (type - 8) of 0x209.
inline bool IsGfxRendererGLFamily(int renderer)
{
    return renderer >= 8 && renderer <= 17 && ((0x209u >> (renderer - 8)) & 1u) != 0;
}

enum GfxPrimitiveType : std::int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

enum GfxClearFlags : int
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Cull modes of GfxRasterState.
enum : int
{
    kCullOff = 0,
    kCullFront = 1,
    kCullBack = 2,
};

// Compare function 8 is "always"; 0 disables the compare.
enum : std::uint8_t
{
    kFuncDisabled = 0,
    kFuncAlways = 8,
};

// 12 bytes; equal descriptors give the same device state object.
struct GfxBlendState
{
    // Bit 3 red, 2 green, 1 blue, 0 alpha.
    std::uint32_t renderTargetWriteMask = 15;
    std::uint8_t srcBlend = 1;
    std::uint8_t dstBlend = 0;
    std::uint8_t srcBlendAlpha = 1;
    std::uint8_t dstBlendAlpha = 0;
    std::uint8_t blendOp = 0;
    std::uint8_t blendOpAlpha = 0;
    std::uint8_t alphaToMask = 0;
    std::uint8_t padding = 0;
};
static_assert(sizeof(GfxBlendState) == 12);

// Passed by value as one 16-bit word.
struct GfxDepthState
{
    std::uint8_t depthWrite = 1;
    std::uint8_t depthFunc = 4;
};
static_assert(sizeof(GfxDepthState) == 2);

struct GfxStencilState
{
    std::uint8_t stencilEnable = 0;
    std::uint8_t readMask = 255;
    std::uint8_t writeMask = 255;
    std::uint8_t padding = 0;
    std::uint8_t stencilFuncFront = kFuncAlways;
    std::uint8_t stencilPassOpFront = 0;
    std::uint8_t stencilFailOpFront = 0;
    std::uint8_t stencilZFailOpFront = 0;
    std::uint8_t stencilFuncBack = kFuncAlways;
    std::uint8_t stencilPassOpBack = 0;
    std::uint8_t stencilFailOpBack = 0;
    std::uint8_t stencilZFailOpBack = 0;
};
static_assert(sizeof(GfxStencilState) == 12);

struct GfxRasterState
{
    std::int32_t cullMode = kCullBack;
    std::int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};
static_assert(sizeof(GfxRasterState) == 12);

// Immutable state objects a device creates once per distinct descriptor and
// owns for its whole life; back ends derive and add their translation.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// 28 bytes. firstIndexByte is a byte offset into the index buffer.
struct DrawBuffersRange
{
    std::int32_t topology = kPrimitiveTriangles;
    std::uint32_t firstIndexByte = 0;
    std::uint32_t indexCount = 0;
    std::int32_t baseVertex = 0;
    std::uint32_t firstVertex = 0;
    std::uint32_t vertexCount = 0;
    std::uint32_t instanceCount = 1;
};
static_assert(sizeof(DrawBuffersRange) == 28);

// Primitive count of n elements of a topology: triangles n/3, strip n-2, quads
// n/4, lines n/2, line strip n-1, points n, anything else 0.
inline int GetPrimitiveCount(int topology, int elementCount)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return elementCount / 3;
    case kPrimitiveTriangleStrip: return elementCount - 2;
    case kPrimitiveQuads: return elementCount / 4;
    case kPrimitiveLines: return elementCount / 2;
    case kPrimitiveLineStrip: return elementCount - 1;
    case kPrimitivePoints: return elementCount;
    default: return 0;
    }
}

// x, y, width, height in pixels.
struct GfxRectInt
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const GfxRectInt&) const = default;
};

// Flags that go with a world matrix; bit 2: an odd number of negative scales.
typedef std::uint32_t TransformType;
enum : std::uint32_t
{
    kOddNegativeScaleTransform = 1u << 2,
};

// Stage index of a GPU program.
typedef std::int32_t ShaderType;
enum : std::int32_t
{
    kShaderVertex = 1,
    kShaderFragment = 2,
    kShaderGeometry = 3,
    kShaderHull = 4,
    kShaderDomain = 5,
    kShaderTypeCount = 6,
};
