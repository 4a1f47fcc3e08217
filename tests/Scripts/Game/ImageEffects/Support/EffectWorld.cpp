/*
 * Builds a headless GLES world for one image-effect test and takes it apart again, and gives the
 * test its shaders, textures, targets and read-back. Start puts up the device first, then the
 * shader services, the render-texture callbacks, the camera registry, the temporary pool and a
 * camera, and opens a frame; TearDown closes the frame and undoes these, with the device last.
 * Data runs from a reference image into a texture, by a blit into a target, and through ReadBack
 * into a reference image again. Rows keep the same order all the way, so nothing is flipped. The
 * helpers need a Start that succeeded.
 */
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/TextureFormats/TextureFormat.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "tests/Runtime/Shaders/Shader/ShaderPixelTestSupport.h"
#include "tests/Runtime/Shaders/Shader/ShaderTestSupport.h"
#include "tests/Support/MesaDisplayHolder.h"
#include "tests/Support/MesaTestDevice.h"
#include "tests/artifacts/generated/common/runtime/RenderTargetBindingSupport.h"

#include <algorithm>
#include <vector>

namespace EffectTests
{
void EffectWorld::Start(int width, int height)
{
    m_Width = width;
    m_Height = height;
    m_Mesa = CreateMesaDeviceForTests(width, height);
    // The skip returns from Start here with m_Mesa still null. TearDown runs all the same and uses
    // that null to leave out the parts that were never made.
    if (m_Mesa == nullptr)
        GTEST_SKIP() << "no headless GL context";
    MesaDisplayHolder::Hold();
    SetRealGfxDevice(m_Mesa);
    m_Mapper = CreateShaderServicesForTest();
    GlobalShaderState::Create();
    RenderTextureCameraServices cameras;
    // Installed before any render texture is made, since making a target active needs a way to
    // bind it without the full camera code.
    cameras.setRenderTextureActive = &BindLikeTheCameras;
    SetRenderTextureCameraServices(cameras);
    // The registry and the pool below may already exist. The two flags remember which of them this
    // fixture made, so TearDown destroys those and leaves the others alone.
    if (GetCameraRegistryPtr() == nullptr)
    {
        CreateCameraRegistry();
        m_MadeCameraRegistry = true;
    }
    if (GetTempRenderTexturePool() == nullptr)
    {
        TempRenderTexturePool::Create();
        m_MadeTempPool = true;
    }
    Orvix::GameObject* eye = CreateTestGameObject("Effect Camera", true);
    ASSERT_NE(eye, nullptr);
    // The cast gives null when no component came back or it is of another type, and the assertion
    // then ends Start before the frame begins.
    auto* camera = dynamic_cast<::Camera*>(AddComponentByName(*eye, "Camera", nullptr));
    ASSERT_NE(camera, nullptr);
    m_Camera = WrapperOf<OrvixEngine::Camera>(camera);
    m_CameraObject = Keep(WrapperOf<OrvixEngine::GameObject>(eye));
    // Opened last, so that whatever the test draws lies inside one device frame; TearDown holds
    // the matching EndFrame.
    m_Mesa->BeginFrame();
    // The device's start-up lines would bury a failure's own.
    m_Console.Text().clear();
}

void EffectWorld::TearDown()
{
    // Reset before the test's objects go, so that no immediate-draw state carries over into the
    // next test.
    Orvix::GetImmediateDrawSlots() = Orvix::ImmediateDrawSlots();
    if (m_Mesa != nullptr)
        m_Mesa->EndFrame();
    // The base class is torn down while the device, the pool and the shader services still exist,
    // because the objects it releases may own resources in them. The camera pointers are dropped
    // straight after.
    ScriptWorldTest::TearDown();
    m_Camera = nullptr;
    m_CameraObject = nullptr;
    if (m_Mesa == nullptr)
        return;
    // The active target is cleared while the callbacks from Start are still installed; the next
    // line replaces them with empty ones.
    SetRenderTextureActive(nullptr, 0, -1, 0);
    SetRenderTextureCameraServices(RenderTextureCameraServices());
    if (m_MadeCameraRegistry)
        DestroyCameraRegistry();
    m_MadeCameraRegistry = false;
    if (m_MadeTempPool)
    {
        // The pool's textures are let go before the pool itself, and both while the device is
        // still there.
        GetTempRenderTexturePool()->ReleaseAll();
        TempRenderTexturePool::Destroy();
    }
    m_MadeTempPool = false;
    // The shader services without the other global managers: the scripting
    // manager stays for the rest of the program.
    DestroyObjectNow(m_Mapper);
    // The manager slot would otherwise keep pointing at the mapper destroyed just above.
    SetGlobalManager(kManagerScriptMapper, nullptr);
    GetBuiltinResources().UnloadAllResources();
    Shader::CleanupShaderSystem();
    DestroyBuiltinResources();
    DestroyPersistentManager();
    DestroyFileSystem();
    // The device goes after everything that could hold a resource in it. Clearing m_Mesa makes
    // HasDevice answer false from here on.
    DestroyMesaDeviceForTests();
    m_Mesa = nullptr;
}

OrvixEngine::Shader* EffectWorld::EffectShader(const std::string& name)
{
    std::string error;
    ::Shader* shader = LoadEffectShader(name, error);
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    // The test is marked as failed but runs on, so a caller must be ready for null.
    EXPECT_NE(shader, nullptr) << error;
    if (shader == nullptr)
        return nullptr;
    return Keep(WrapperOf<OrvixEngine::Shader>(shader));
}

void EffectWorld::SetSyntheticDepth(OrvixEngine::Material* material, const ReferenceImage& depth,
                                    float nearPlane, float farPlane)
{
    // Point filtering keeps two neighbouring depths from being averaged into one that neither
    // surface has.
    ScriptNullCheck(material)->SetTexture(ORVIX_STR("_CameraDepthTexture"),
                                          TextureFromImage(depth, OrvixEngine::FilterMode::Point));
    float z[4];
    ZBufferParamsFor(nearPlane, farPlane, z);
    // A built-in value: the camera sets it for its frame, here the test does.
    Glintform::FastPropertyName name{GetPropertyNameID("_ZBufferParams")};
    // BuiltinIndex has a meaning only for a built-in vector name, so this is checked before the
    // index is used. The value belongs to the device and not to the material: set it before the
    // draw that reads it.
    ASSERT_TRUE(name.IsBuiltinVector());
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(name.BuiltinIndex(),
                                                          Vector4f(z[0], z[1], z[2], z[3]));
}

OrvixEngine::Shader* EffectWorld::UnsupportedShader()
{
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    // The pass has both a vertex and a fragment program, so the API is all that rules it out: both
    // name metal, and the device here is GLES.
    shader->SetScriptText(
        "Shader \"Tests/OtherApiOnly\" { SubShader { Pass { Program \"vp\" { SubProgram "
        "\"metal \" { \"metal_vs\" } } Program \"fp\" { SubProgram \"metal \" { \"metal_fs\" "
        "} } } } }",
        0);
    return Keep(WrapperOf<OrvixEngine::Shader>(shader));
}

OrvixEngine::Material* EffectWorld::SolidColourMaterial(OrvixEngine::Color colour)
{
    auto* shader = static_cast<::Shader*>(Object::CreateByClassID(
        ::Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    std::string text = ColoredShaderText();
    // The 7 is the length of "Pass { ", which is put back with the state added after it. Without
    // that state, culling or depth testing could drop part of the fill. If the shared text ever
    // lost this exact spelling, find would return npos and replace would throw std::out_of_range.
    text.replace(text.find("Pass { "), 7, "Pass { Cull Off ZTest Always ZWrite Off ");
    shader->SetScriptText(text, 0);
    OrvixEngine::Material* material = NewMaterial(Keep(WrapperOf<OrvixEngine::Shader>(shader)));
    ScriptNullCheck(material)->SetColor(ORVIX_STR("_Color"), colour);
    return material;
}

OrvixEngine::Material* EffectWorld::NewMaterial(OrvixEngine::Shader* shader)
{
    return Keep(ScriptNew<OrvixEngine::Material>(shader));
}

namespace
{
// Fills a texture of the image's size in the image's own order, row 0 first. The loop is bounded
// by the array and reads the image unchecked, so both must have width x height entries. Neither
// caller asks for mip levels, so Apply has none to rebuild, and its second false keeps the pixels
// readable.
OrvixEngine::Texture2D* FilledTexture(OrvixEngine::Texture2D* texture, const ReferenceImage& image,
                                      OrvixEngine::FilterMode filter,
                                      OrvixEngine::TextureWrapMode wrap)
{
    auto* colors = ScriptArrayNew<OrvixEngine::Color>(image.Width() * image.Height());
    for (int i = 0; i < colors->Length(); ++i)
    {
        const Rgba& p = image.Pixels()[static_cast<std::size_t>(i)];
        colors->AtUnchecked(i) = OrvixEngine::Color{p.r, p.g, p.b, p.a};
    }
    ScriptNullCheck(texture)->SetPixels(colors);
    texture->set_filterMode(filter);
    texture->set_wrapMode(wrap);
    texture->Apply(false, false);
    return texture;
}

// Chooses the float path in both TargetFromImage and ReadBack. They must agree, or values would be
// cut to 8 bits on one side of the trip. Formats other than these two take the 8-bit path.
bool IsHalfOrFloatTarget(OrvixEngine::RenderTextureFormat format)
{
    return format == OrvixEngine::RenderTextureFormat::ARGBHalf ||
           format == OrvixEngine::RenderTextureFormat::ARGBFloat;
}
} // namespace

OrvixEngine::Texture2D* EffectWorld::TextureFromImage(const ReferenceImage& image,
                                                      OrvixEngine::FilterMode filter,
                                                      OrvixEngine::TextureWrapMode wrap)
{
    return FilledTexture(
        Keep(ScriptNew<OrvixEngine::Texture2D>(image.Width(), image.Height(),
                                               OrvixEngine::TextureFormat::RGBA32, false)),
        image, filter, wrap);
}

OrvixEngine::RenderTexture* EffectWorld::NewTarget(int width, int height,
                                                   OrvixEngine::RenderTextureFormat format)
{
    // The 0 asks for no depth buffer: these targets hold colour alone.
    return Keep(ScriptNew<OrvixEngine::RenderTexture>(width, height, 0, format));
}

OrvixEngine::RenderTexture* EffectWorld::TargetFromImage(const ReferenceImage& image,
                                                         OrvixEngine::RenderTextureFormat format)
{
    OrvixEngine::RenderTexture* target = NewTarget(image.Width(), image.Height(), format);
    // Source and target have the same size, so each target pixel samples at a texel centre, and
    // point filtering copies that texel unmixed.
    OrvixEngine::Texture2D* texture =
        IsHalfOrFloatTarget(format)
            ? FilledTexture(
                  Keep(ScriptNew<OrvixEngine::Texture2D>(
                      image.Width(), image.Height(), OrvixEngine::TextureFormat::RGBAFloat, false)),
                  image, OrvixEngine::FilterMode::Point, OrvixEngine::TextureWrapMode::Clamp)
            : TextureFromImage(image, OrvixEngine::FilterMode::Point);
    OrvixEngine::Graphics::Blit(texture, target);
    return target;
}

ReferenceImage EffectWorld::ReadBack(OrvixEngine::RenderTexture* target)
{
    const int width = ScriptNullCheck(target)->get_width();
    const int height = target->get_height();
    ReferenceImage image(width, height);
    // Both ways of reading below take their pixels from the active target, so it is set first.
    // Each branch sets it to null afterwards and does not bring back an earlier one.
    OrvixEngine::RenderTexture::set_active(target);
    if (IsHalfOrFloatTarget(target->get_format()))
    {
        std::vector<float> texels(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height) * 4);
        // A row is width * 16 bytes, four floats of 4 bytes to a texel: 1024 bytes for a width of
        // 64.
        ImageReference floats(width, height, width * 16, kTexFormatRGBAFloat, texels.data());
        const bool read = GetGfxDevice().ReadbackImage(floats, 0, 0, width, height, 0, 0);
        OrvixEngine::RenderTexture::set_active(nullptr);
        // A failed read marks the test as failed but does not stop it; texels the device did not
        // write are still the zeros the vector started with.
        EXPECT_TRUE(read) << "the device reads the half-float target back";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const float* t =
                    &texels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                            4];
                image.At(x, y) = Rgba{t[0], t[1], t[2], t[3]};
            }
        return image;
    }
    auto* copy = Keep(ScriptNew<OrvixEngine::Texture2D>(width, height,
                                                        OrvixEngine::TextureFormat::ARGB32, false));
    copy->ReadPixels(
        OrvixEngine::Rect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    copy->Apply();
    OrvixEngine::RenderTexture::set_active(nullptr);
    ScriptArray<OrvixEngine::Color>* colors = copy->GetPixels();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const OrvixEngine::Color& c = colors->AtUnchecked(y * width + x);
            image.At(x, y) = Rgba{c.r, c.g, c.b, c.a};
        }
    return image;
}

OrvixEngine::RenderTexture* EffectWorld::CrateTarget(int width, int height, ReferenceImage& image)
{
    ReferenceImage crate;
    std::string error;
    if (!ReferenceImage::LoadPng(kCratePng, crate, error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    // The result may be smaller than asked: 300 wanted from a picture 256 wide gives 256. Callers
    // should take the size from the image. When loading fails, the image is left as it was.
    image = ReferenceImage(std::min(width, crate.Width()), std::min(height, crate.Height()));
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x)
            image.At(x, y) = crate.At(x, y);
    return TargetFromImage(image);
}
} // namespace EffectTests
