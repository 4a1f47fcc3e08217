// The GLES device's dynamic vertex buffer on a headless Mesa context: a
// quads chunk is written, expanded to triangles, drawn and read back, over
// two frames (the second frame's chunk takes the next buffer); drawn
// directly and through the threaded client, whose chunk the worker fills.
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "tests/Support/MesaClientDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr int kDynamicTargetSize = 32;

// Sixteen bytes: three floats, then the colour at offset 12. The channel layout in the test
// repeats these offsets, so the two must change together.
struct HalfVertex
{
    float position[3];
    std::uint8_t color[4];
};

// Two quads covering the left and the right half of the target.
void WriteHalves(HalfVertex* out, const std::uint8_t left[4], const std::uint8_t right[4])
{
    const float xs[2][2] = {{-1.0f, 0.0f}, {0.0f, 1.0f}};
    for (int q = 0; q < 2; ++q)
    {
        // The corners run around the outline from bottom left to top left. A zigzag order would
        // make the two triangles of a quad overlap and leave part of it uncovered.
        const float corners[4][2] = {{xs[q][0], -1.0f}, {xs[q][1], -1.0f}, {xs[q][1], 1.0f}, {xs[q][0], 1.0f}};
        for (int c = 0; c < 4; ++c)
        {
            HalfVertex& v = out[4 * q + c];
            v.position[0] = corners[c][0];
            v.position[1] = corners[c][1];
            v.position[2] = 0.0f;
            std::memcpy(v.color, q == 0 ? left : right, 4);
        }
    }
}
} // namespace

// Parameter: drawing through the threaded client.
class DynamicVBOGLES : public ::testing::TestWithParam<bool>
{
};

TEST_P(DynamicVBOGLES, AQuadsChunkLightsBothHalvesOverTwoFrames)
{
    MesaClientDevice mesa;
    GfxDevice* device = mesa.Create(kDynamicTargetSize, GetParam());
    if (device == nullptr)
    {
        // FAIL returns from the test at once, so the cleanup has to come first.
        mesa.Destroy();
        FAIL() << "no Mesa device with the test program";
    }
    {
        VertexChannelLayout layout;
        layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
        layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);

        const std::uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        for (int frame = 0; frame < 2; ++frame)
        {
            SCOPED_TRACE(frame);
            device->BeginFrame();
            // Blue appears in neither half, so a pixel the quads miss shows up in the blue check
            // below.
            device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f), 1.0f, 0);
            DynamicVBO* vbo = device->GetDynamicVBO();
            ASSERT_NE(vbo, nullptr);
            ChunkHandle chunk;
            // Eight vertices and no indices: the two quads are described by vertex order alone.
            ASSERT_TRUE(vbo->BeginChunk(sizeof(HalfVertex), 8, 0, kPrimitiveQuads, chunk));
            // The colours swap sides in the second frame. If the draw read the first frame's
            // buffer again, both halves would come out wrong.
            WriteHalves(static_cast<HalfVertex*>(chunk.vertexData), frame == 0 ? red : green,
                        frame == 0 ? green : red);
            // The chunk has to be closed before DrawChunk can use it; the counts are what was
            // really written, here the full reservation.
            vbo->EndChunk(chunk, 8, 0);
            vbo->DrawChunk(chunk, channels, device->GetVertexDeclaration(layout), 0, 0, 0, 0, 0);

            std::vector<std::uint8_t> pixels(kDynamicTargetSize * kDynamicTargetSize * 4);
            ASSERT_TRUE(device->CaptureScreenshot(0, 0, kDynamicTargetSize, kDynamicTargetSize,
                                                  pixels.data()));
            const std::uint8_t* left = frame == 0 ? red : green;
            const std::uint8_t* right = frame == 0 ? green : red;
            // Samples the first, middle and last row at columns 0, 3, up to 30. Column 15 is the
            // last one in the left half and 18 the first in the right, so the edge at 16 is not
            // sampled itself.
            for (int y : {0, kDynamicTargetSize / 2, kDynamicTargetSize - 1})
                for (int x = 0; x < kDynamicTargetSize; x += 3)
                {
                    // Four bytes per pixel, row by row: x 18 in row 16 starts at byte (16 * 32 +
                    // 18) * 4 = 2120.
                    const std::uint8_t* pixel = &pixels[(y * kDynamicTargetSize + x) * 4];
                    const std::uint8_t* expected = x < kDynamicTargetSize / 2 ? left : right;
                    EXPECT_EQ(pixel[0], expected[0]) << x << "," << y;
                    EXPECT_EQ(pixel[1], expected[1]) << x << "," << y;
                    EXPECT_EQ(pixel[2], 0) << x << "," << y;
                }
            EXPECT_EQ(mesa.GetGLError(), static_cast<GLenum>(GL_NO_ERROR));
            device->EndFrame();
            device->ResetDynamicResources();
        }
    }
    mesa.Destroy();
}

// Bool() runs the test with false and true, named Direct and Threaded.
INSTANTIATE_TEST_SUITE_P(Client, DynamicVBOGLES, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
