// The colour correction effects: per-channel response curves baked into
// 256-wide lookup rows (optionally blended by depth, then a saturation step
// and a selective recolouring), a 3D colour lookup table made from a 2D strip
// or the identity, and a per-channel ramp. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/Base/SimpleImageEffect.h"
#include "Scripts/OrvixEngine/Color.h"

namespace OrvixEngine
{
struct AnimationCurve;
struct Texture;
struct Texture2D;
struct Texture3D;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct ColorCorrectionCurves : CameraImageEffect
{
    OrvixEngine::AnimationCurve* redCurve;
    OrvixEngine::AnimationCurve* greenCurve;
    OrvixEngine::AnimationCurve* blueCurve;
    bool useDepthCorrection;
    OrvixEngine::AnimationCurve* depthCurve;
    OrvixEngine::AnimationCurve* depthRedCurve;
    OrvixEngine::AnimationCurve* depthGreenCurve;
    OrvixEngine::AnimationCurve* depthBlueCurve;
    OrvixEngine::Material* curvesMaterial;
    OrvixEngine::Material* depthCurvesMaterial;
    OrvixEngine::Material* selectiveMaterial;
    OrvixEngine::Texture2D* rgbCurveTexture;
    OrvixEngine::Texture2D* rgbDepthCurveTexture;
    OrvixEngine::Texture2D* depthCurveTexture;
    float saturation;
    bool selectiveEnabled;
    OrvixEngine::Color selectiveFromColor;
    OrvixEngine::Color selectiveToColor;
    // 1 asks for the camera's depth texture at preparation.
    std::int32_t mode;
    bool texturesDirty;
    OrvixEngine::Shader* depthCurvesShader;
    OrvixEngine::Shader* curvesShader;
    OrvixEngine::Shader* selectiveShader;
    bool updateTexturesOnStartup;

    void Ctor();
    bool PrepareResources_Impl();
    void Start();
    // Rebuilds the three curve textures from the curves (rows 0-2 red, green,
    // blue; the depth response in the 256 x 1 one) and uploads them.
    void UpdateParameters();
    void UpdateTextures() { UpdateParameters(); }
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct ColorCorrectionLookup : CameraImageEffect
{
    OrvixEngine::Shader* lutShader;
    OrvixEngine::Material* lutMaterial;
    OrvixEngine::Texture3D* lutTexture3D;
    // What the current table was made from; empty for the identity.
    System::String* lutSourceName;

    void Ctor();
    bool PrepareResources_Impl();
    void OnDisable();
    void OnDestroy();
    // The 16^3 identity table.
    void MakeIdentityLut();
    // Whether texture is a strip of dim slices of dim x dim side by side:
    // its height is the floor of the square root of its width.
    bool HasLutLayout(OrvixEngine::Texture2D* texture);
    // The table from a strip (its top row holds green 0); a
    // missing or misshapen strip is refused with a notice and the current
    // table kept.
    void ConvertLut(OrvixEngine::Texture2D* texture, System::String* sourceName);
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};

struct ColorCorrectionRamp : SimpleImageEffect
{
    OrvixEngine::Texture* rampTexture;

    void Ctor() {}
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
