// The bloom with lens flares: the bright parts of the frame, found and
// blurred at a quarter of its size, glow over it; optional ghost flares
// tinted by four colours, streaks along one direction, or both. It runs in
// half-float targets when HDR is on. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture;
}

namespace Kelvandor::ImageEffects
{
// 0 automatic (an HDR camera's half-float source), 1 on, any other value off.
namespace BloomHdrMode
{
constexpr std::int32_t Automatic = 0;
constexpr std::int32_t On = 1;
constexpr std::int32_t Off = 2;
} // namespace BloomHdrMode

// 0 ghost flares, 1 streaks, any other value both.
namespace BloomFlareMode
{
constexpr std::int32_t Ghosts = 0;
constexpr std::int32_t Streaks = 1;
constexpr std::int32_t Both = 2;
} // namespace BloomFlareMode

// What the two flare blooms share: the HDR decision (from the mode, the
// source's format and the camera's HDR flag, limited by the device), the
// flare colours' defaults, and a colour as a vector scaled by k.
bool DecideBloomHdr(std::int32_t hdrMode, OrvixEngine::RenderTexture* source,
                    OrvixEngine::MonoBehaviour& effect, bool hdrTexturesSupported);
void SetDefaultFlareColours(OrvixEngine::Color& a, OrvixEngine::Color& b, OrvixEngine::Color& c,
                            OrvixEngine::Color& d);
OrvixEngine::Vector4 ScaledColour(OrvixEngine::Color colour, float k);

struct Bloom : CameraImageEffect
{
    std::int32_t auxMode;
    // The blend shader's composite pass without HDR (0 or 1).
    std::int32_t compositePass;
    std::int32_t hdrMode;
    // Recomputed every frame.
    bool hdrActive;
    float blurSpread;
    // 0 cheap, 1 or more high.
    std::int32_t quality;
    float intensity;
    float threshold;
    OrvixEngine::Color thresholdColor;
    // Clamped to 1..10 every frame and written back.
    std::int32_t blurIterations;
    std::int32_t flareBlurIterations;
    // The streaks' direction, in radians.
    float flareRotation;
    std::int32_t flareMode;
    float flareStretchWidth;
    // Flares are built only above the float epsilon.
    float flareIntensity;
    float flareThreshold;
    float flareSaturation;
    OrvixEngine::Color flareColorA;
    OrvixEngine::Color flareColorB;
    OrvixEngine::Color flareColorC;
    OrvixEngine::Color flareColorD;
    OrvixEngine::Texture* flareMask;
    OrvixEngine::Shader* flareShader;
    OrvixEngine::Material* flareMaterial;
    OrvixEngine::Shader* blendShader;
    OrvixEngine::Material* blendMaterial;
    OrvixEngine::Shader* blurAndFlaresShader;
    OrvixEngine::Material* blurAndFlaresMaterial;
    OrvixEngine::Shader* brightPassShader;
    OrvixEngine::Material* brightPassMaterial;

    void Ctor();
    bool PrepareResources_Impl();
    void BrightFilterColor(OrvixEngine::Color colour, OrvixEngine::RenderTexture* from,
                           OrvixEngine::RenderTexture* to);
    void BrightFilterScalar(float value, OrvixEngine::RenderTexture* from,
                            OrvixEngine::RenderTexture* to);
    void ApplyFlareMask(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to);
    void BlendFlares(OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to);
    void AddOnto(float amount, OrvixEngine::RenderTexture* from, OrvixEngine::RenderTexture* to);
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
