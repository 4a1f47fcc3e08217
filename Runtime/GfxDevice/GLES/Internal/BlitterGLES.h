// A tiny fixed program that copies a texture into the current target with
// one triangle covering the viewport. Variant 0 forces alpha to one (the
// shell's copy to the screen), variant 1 copies texels as they are (grabs).
// Used by the thread that owns the device; no locks.
#pragma once

#include "Runtime/GfxDevice/GLES/Internal/GLIncludes.h"

#include <cstdint>
#include <string>

class GfxDeviceGLES;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceBlendState;
struct DeviceRasterState;

// The program texts and the triangle, fixed byte for byte.
extern const char kBlitterVertexText[];
extern const char kBlitterFragmentFormat[];
// x, y, u, v per vertex; the triangle's part outside the viewport is clipped.
extern const float kBlitterVertices[12];
extern const std::uint16_t kBlitterIndices[3];
// The fragment text of a variant (0 or 1).
std::string GetBlitterFragmentText(int variant);

class BlitterGLES
{
public:
    // Builds the blitter once; answers whether it has a program. A program
    // that does not compile or link is reported with its diagnostics, and
    // the blitter stays without one (later calls answer false at once).
    bool Init(GfxDeviceGLES& device, int variant);
    // Deletes the program and both buffers; the states belong to the device.
    void Release();

    // Each answers false, drawing nothing, without a program or without a
    // GL texture for the ID.
    bool Blit(GfxDeviceGLES& device, std::int32_t textureID);
    bool BlitWithUV(GfxDeviceGLES& device, std::int32_t textureID, const float uvOffsetAndScale[4]);
    // Copies a source rectangle of a texture of the given size into a
    // destination rectangle; viewport and scissor are restored afterwards.
    bool BlitRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, std::int32_t textureID,
                  int sourceX, int sourceY, int sourceWidth, int sourceHeight, int destinationX,
                  int destinationY, int destinationWidth, int destinationHeight);

    GLuint program = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLint texLocation = -1;
    GLint uvOffsetAndScaleLocation = -1;
    const DeviceDepthState* depthState = nullptr;
    const DeviceStencilState* stencilState = nullptr;
    const DeviceBlendState* blendState = nullptr;
    const DeviceRasterState* rasterState = nullptr;

private:
    bool m_BuildFailed = false;
};
