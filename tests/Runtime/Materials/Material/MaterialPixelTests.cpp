// A material made from a hand-written shader draws a quad in the colour given
// to SetColor, in gamma and in linear space (where the sheet holds the colour
// converted to linear and the target is not sRGB), drawn directly and through
// the threaded client.
#include "MaterialTestSupport.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"

using Orvix::Material;

namespace
{
// Parameter: drawing through the threaded client.
class MaterialPixels : public MaterialTestBase<ShaderPixelTest>,
                       public ::testing::WithParamInterface<bool>
{
protected:
    GfxDevice* CreateDrawingDevice() override
    {
        if (!GetParam())
            return ShaderPixelTest::CreateDrawingDevice();
        StartEngineBaseForTests();
        SetGLESDefaultSurfaceSize(kPixelTestSize, kPixelTestSize);
        GfxDevice* client = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
        if (client != nullptr)
            SetGfxDevice(client);
        return client;
    }
};
} // namespace

TEST_P(MaterialPixels, SetColorReachesThePixels)
{
    ASSERT_NE(nullptr, m_Mesa);
    const struct
    {
        bool linear;
        std::uint8_t grey;
    } cases[] = {
        {false, 128},
        // 0.5 converted to linear is about 0.214.
        {true, 55},
    };
    for (const auto& c : cases)
    {
        SetLinear(c.linear);
        Material* material = MakeMaterial(MakeShader(ColoredShaderText()));
        ASSERT_TRUE(material->GetShader()->IsSupported()) << Console();
        material->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        const std::vector<std::uint8_t> pixel =
            DrawCentre([&] { return material->SetPass(0, GetGlobalShaderState(), 0); });
        ASSERT_EQ(4u, pixel.size());
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(c.grey, pixel[channel], 2) << "linear " << c.linear << " channel " << channel;
        EXPECT_EQ(255, pixel[3]);
    }
}

INSTANTIATE_TEST_SUITE_P(Client, MaterialPixels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Threaded" : "Direct"; });
