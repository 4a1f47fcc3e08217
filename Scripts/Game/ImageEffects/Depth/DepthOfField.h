// Depth of field by a circle of confusion written into the image's alpha from
// the camera's depth: a disc-shaped gather blur, or on compute-capable
// devices bright out-of-focus points appended to a buffer and drawn as
// sprites over a lower-resolution blur. Needs the depth texture. Main thread
// only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"

namespace OrvixEngine
{
struct ComputeBuffer;
struct Texture2D;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
struct DepthOfField : CameraImageEffect
{
    bool visualizeFocus;
    float focalLength;
    float focalSize;
    float aperture;
    OrvixEngine::Transform* focalTransform;
    float maxBlurSize;
    bool highResolution;
    // 0 disc blur, 1 compute bokeh.
    std::int32_t blurType;
    // 0 low, 1 medium, 2 high.
    std::int32_t blurSampleCount;
    bool nearBlur;
    float foregroundOverlap;
    OrvixEngine::Shader* dofShader;
    OrvixEngine::Material* dofMaterial;
    OrvixEngine::Shader* bokehShader;
    OrvixEngine::Material* bokehMaterial;
    float bokehThreshold;
    float spawnHeuristic;
    OrvixEngine::Texture2D* bokehTexture;
    float bokehScale;
    float bokehIntensity;
    float focalDistance01;
    OrvixEngine::ComputeBuffer* drawArgsBuffer;
    OrvixEngine::ComputeBuffer* pointsBuffer;
    float internalBlurWidth;

    void Ctor();
    bool PrepareResources_Impl();
    void CreateComputeResources();
    void ReleaseComputeResources();
    void OnEnable();
    void OnDisable();
    float FocalDistance01(float worldDistance);
    void WriteCoc(OrvixEngine::RenderTexture* target, bool foregroundDilate);
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);

private:
    void RenderComputeFullResolution(OrvixEngine::RenderTexture* source,
                                     OrvixEngine::RenderTexture* destination);
    void RenderComputeLowResolution(OrvixEngine::RenderTexture* source,
                                    OrvixEngine::RenderTexture* destination);
    void RenderDiscBlur(OrvixEngine::RenderTexture* source,
                        OrvixEngine::RenderTexture* destination);
    void SendBokehParams(OrvixEngine::RenderTexture* lowResColor,
                         OrvixEngine::RenderTexture* foregroundMask);
    void DrawBokehPoints(OrvixEngine::RenderTexture* target, std::int32_t pass);
};
} // namespace Kelvandor::ImageEffects
