// The world every image-effect test runs in: the GLES device on a headless
// Mesa context of a chosen size, the script runtime with the game's image,
// the shader services, and a camera. Effect shaders come from their readable
// sources through the shader builder (LoadEffectShader); render textures are
// filled from reference images and read back as float images, so a test
// compares a pass's output with the pass's plain C++ reference.
#pragma once

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectShaders.h"
#include "tests/Scripts/Game/ImageEffects/Support/ReferenceImage.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <string>

class GfxDeviceGLES;
class ScriptMapper;
class Shader;
namespace OrvixEngine
{
struct Camera;
struct Material;
struct Shader;
} // namespace OrvixEngine

namespace EffectTests
{
class EffectWorld : public ScriptWorldTest
{
protected:
    // The surface size; a test fixture overriding it calls Start itself.
    void SetUp() override { Start(64, 64); }
    void TearDown() override;
    void Start(int width, int height);
    bool HasDevice() const { return m_Mesa != nullptr; }

    // The script wrapper of an effect shader (destroyed with the world).
    OrvixEngine::Shader* EffectShader(const std::string& name);
    OrvixEngine::Material* NewMaterial(OrvixEngine::Shader* shader);

    // An 8-bit texture holding the image (kept readable).
    OrvixEngine::Texture2D*
    TextureFromImage(const ReferenceImage& image,
                     OrvixEngine::FilterMode filter = OrvixEngine::FilterMode::Bilinear,
                     OrvixEngine::TextureWrapMode wrap = OrvixEngine::TextureWrapMode::Clamp);
    OrvixEngine::RenderTexture*
    NewTarget(int width, int height,
              OrvixEngine::RenderTextureFormat format = OrvixEngine::RenderTextureFormat::ARGB32);
    // A target of the image's size and the format holding the image, copied
    // by a plain blit (from a float texture for half-float and float
    // targets, so values outside 0..1 arrive as they are).
    OrvixEngine::RenderTexture* TargetFromImage(
        const ReferenceImage& image,
        OrvixEngine::RenderTextureFormat format = OrvixEngine::RenderTextureFormat::ARGB32);
    // The target's pixels, bottom row first: 8-bit targets through
    // Texture2D.ReadPixels, half-float and float ones through the device's
    // read-back as floats.
    ReferenceImage ReadBack(OrvixEngine::RenderTexture* target);
    // The bottom-left width x height texels of crate-base.png, as a target
    // and as the reference image; null (with a failure) when it cannot be
    // read.
    OrvixEngine::RenderTexture* CrateTarget(int width, int height, ReferenceImage& image);

    // The camera GameObject's camera (made by Start).
    OrvixEngine::Camera* EffectCamera() const { return m_Camera; }
    // A component of the camera's game object, as AddComponent makes it.
    template <class T> T* AddEffect() { return ScriptNullCheck(m_CameraObject)->AddComponent<T>(); }
    // A synthetic depth texture on the material as _CameraDepthTexture (an
    // 8-bit texture of the image's red channel, point sampled) and the
    // device's built-in _ZBufferParams for a camera of those planes.
    void SetSyntheticDepth(OrvixEngine::Material* material, const ReferenceImage& depth,
                           float nearPlane, float farPlane);
    // A shader assigned but unsupported here: its only programs are for
    // another graphics API.
    OrvixEngine::Shader* UnsupportedShader();
    // A one-pass shader drawing _Color (Cull Off, ZTest Always).
    OrvixEngine::Material* SolidColourMaterial(OrvixEngine::Color colour);

    GfxDeviceGLES* m_Mesa = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    OrvixEngine::Camera* m_Camera = nullptr;
    OrvixEngine::GameObject* m_CameraObject = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    bool m_MadeCameraRegistry = false;
    bool m_MadeTempPool = false;
    mutable ConsoleCapture m_Console;
};
} // namespace EffectTests
