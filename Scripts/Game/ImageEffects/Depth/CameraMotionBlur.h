// Camera motion blur: one blur vector from the camera's own turn and
// movement, or a per-pixel velocity buffer from the depth texture and this
// and the previous frame's view-projection, reduced to tile and neighbour
// maxima for the reconstruction. Excluded layers are cleared in the velocity
// buffer by a hidden copy of the camera. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Camera;
struct GameObject;
struct Texture2D;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
enum class MotionBlurFilter : std::int32_t
{
    CameraOnly = 0,
    PerPixel = 1,
    TiledReconstruction = 2,
    TiledReconstructionCompute = 3,
    TiledReconstructionAlt = 4,
};

struct CameraMotionBlur : CameraImageEffect
{
    // The largest maxVelocity of the tiled filters.
    static inline ScriptStatic<float, CameraMotionBlur> MaxRadius;
    static void StaticCtor() { MaxRadius = 10.0f; }

    MotionBlurFilter blurFilter;
    bool previewMode;
    OrvixEngine::Vector3 previewScale;
    float movementScale;
    float rotationScale;
    // In velocity-buffer pixels; at least 2, at most MaxRadius when tiled.
    float maxVelocity;
    float minVelocity;
    float velocityScale;
    float depthSoftness;
    // The velocity buffer is the source's size over this, rounded up.
    std::int32_t velocityDownsample;
    OrvixEngine::LayerMask excludeLayers;
    OrvixEngine::GameObject* velocityCameraObject;
    OrvixEngine::Shader* motionBlurShader;
    OrvixEngine::Shader* computeBlurShader;
    OrvixEngine::Shader* clearReplacementShader;
    OrvixEngine::Material* motionBlurMaterial;
    OrvixEngine::Material* computeBlurMaterial;
    OrvixEngine::Texture2D* noiseTexture;
    float jitter;
    bool showVelocity;
    float showVelocityScale;
    OrvixEngine::Matrix4x4 currentViewProj;
    OrvixEngine::Matrix4x4 prevViewProj;
    std::int32_t prevFrameCount;
    bool wasActive;
    OrvixEngine::Vector3 prevFrameForward;
    OrvixEngine::Vector3 prevFrameUp;
    OrvixEngine::Vector3 prevFramePos;
    OrvixEngine::Camera* ownCamera;

    void Ctor();
    bool PrepareResources_Impl();
    void Start();
    void OnEnable();
    void OnDisable();
    void CalculateViewProjection();
    void Remember();
    void SmoothPosition();
    // The hidden copy of the camera that clears the excluded layers.
    OrvixEngine::Camera* GetVelocityCamera();
    static std::int32_t DivRoundUp(std::int32_t x, std::int32_t d) { return (x + d - 1) / d; }
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
