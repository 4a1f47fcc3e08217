// Cube render textures on a headless Mesa context for the cube redraw and
// reflection-probe tests: the camera render world with the shader services
// (script mapper, built-in resources and their hidden shaders), cubes made,
// filled face by face and read back at a face's centre.
#pragma once

#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Lighting/Rendering/CameraRenderMesaSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"

#include <cstdint>
#include <vector>

class CubeMesaTest : public CameraRenderMesaTest
{
protected:
    explicit CubeMesaTest(int surfaceSize) : CameraRenderMesaTest(surfaceSize) {}
    void SetUp() override
    {
        CameraRenderMesaTest::SetUp();
        if (m_Mesa != nullptr)
            m_Mapper = CreateShaderServicesForTest();
    }
    void ReleaseWorld() override
    {
        if (m_Mesa != nullptr)
            DestroyShaderServicesForTest(m_Mapper);
        CameraRenderMesaTest::ReleaseWorld();
    }

    RenderTexture& MakeCube(int size, bool mips)
    {
        RenderTexture& texture = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture.SetWidth(size);
        texture.SetHeight(size);
        texture.SetDimension(4);
        texture.SetDepthFormat(kDepthFormatNone);
        texture.SetMipMap(mips);
        texture.SetGenerateMips(false);
        EXPECT_TRUE(texture.Create());
        return texture;
    }

    void FillFace(RenderTexture& cube, int level, int face, const ColorRGBAf& color)
    {
        ASSERT_TRUE(SetRenderTextureActive(&cube, level, face, 0));
        m_Mesa->Clear(kGfxClearAll, color, 1.0f, 0);
    }

    // RGB at the centre of one face of one level.
    std::vector<std::uint8_t> FaceCentre(RenderTexture& cube, int level, int face)
    {
        const int size = std::max(cube.GetWidth() >> level, 1);
        EXPECT_TRUE(SetRenderTextureActive(&cube, level, face, 0));
        Image image(size, size, kTexFormatRGBA32);
        EXPECT_TRUE(m_Mesa->ReadbackImage(image, 0, 0, size, size, 0, 0));
        const std::uint8_t* pixel = image.GetRowPtr(size / 2) + 4 * (size / 2);
        return std::vector<std::uint8_t>(pixel, pixel + 3);
    }

    ScriptMapper* m_Mapper = nullptr;
};
