// The older depth of field: a blur amount written into the image's alpha
// from the camera's depth, a medium and a low-resolution copy blurred with
// separable and hexagon-shaped blurs and blended by that amount, an optional
// foreground stage, and bokeh sprites scattered from the cached per-texel
// quad meshes. Needs the depth texture. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

namespace OrvixEngine
{
struct Camera;
struct Texture;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct DepthOfFieldDeprecated : CameraImageEffect
{
    static constexpr std::int32_t DownsamplePass = 6;
    static constexpr float BokehBlurBoost = 2.0f;

    std::int32_t quality;
    std::int32_t resolution;
    bool simpleMode;
    float focalPoint;
    float smoothness;
    float focalDistance;
    float nearCurve;
    float farCurve;
    float curveStart;
    float curveEnd;
    float focalDepth01;
    OrvixEngine::Transform* focusTarget;
    float focalSize;
    std::int32_t blurLevel;
    float maxBlurSpread;
    float foregroundExtrude;
    OrvixEngine::Shader* dofBlurShader;
    OrvixEngine::Material* dofBlurMaterial;
    OrvixEngine::Shader* dofShader;
    OrvixEngine::Material* dofMaterial;
    bool visualize;
    std::int32_t bokehTarget;
    float aspect;
    float texelBase;
    bool bokeh;
    bool bokehSupported;
    OrvixEngine::Shader* bokehShader;
    OrvixEngine::Texture* bokehTexture;
    float bokehScale;
    float bokehIntensity;
    float bokehContrastThreshold;
    float bokehLumaThreshold;
    std::int32_t bokehDownsample;
    OrvixEngine::Material* bokehMaterial;
    OrvixEngine::Camera* viewCamera;
    OrvixEngine::RenderTexture* foregroundTexture;
    OrvixEngine::RenderTexture* mediumTexture;
    OrvixEngine::RenderTexture* finalBlur;
    OrvixEngine::RenderTexture* lowTexture;
    OrvixEngine::RenderTexture* bokehSource;
    OrvixEngine::RenderTexture* bokehSource2;

    void Ctor();
    bool PrepareResources_Impl();
    void OnEnable();
    void OnDisable();
    float FocalDepth01(float worldDistance);
    void AllocateTextures(bool blurForeground, OrvixEngine::RenderTexture* source, std::int32_t d,
                          std::int32_t low);
    void Downsample(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to);
    void BlurPass(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to,
                  std::int32_t iterations, std::int32_t pass, float spread);
    void BlurPassForeground(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to,
                            std::int32_t iterations, std::int32_t pass, float spread);
    void HexBlur(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to,
                 std::int32_t pass, float spread, OrvixEngine::RenderTexture* scratch);
    void AddBokeh(OrvixEngine::RenderTexture* bokehInfo, OrvixEngine::RenderTexture* scratch,
                  OrvixEngine::RenderTexture* target);
    void ReleaseTextures();
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
