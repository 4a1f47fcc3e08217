// Outlines from the camera's depth, depth-and-normals or colour image: the
// mode picks the camera texture requested and the shader pass. Runs on the
// opaque part of the frame. Main thread only.
#pragma once

#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/OrvixEngine/Color.h"

namespace Kelvandor::ImageEffects
{
struct EdgeDetection : CameraImageEffect
{
    std::int32_t mode;
    float edgeWeightA;
    float edgeWeightB;
    float edgeParamA;
    float edgeParamB;
    float edgeParamC;
    float edgeParamD;
    OrvixEngine::Color edgeColor;
    OrvixEngine::Shader* edgeShader;
    OrvixEngine::Material* edgeMaterial;
    // The mode whose camera texture was last requested.
    std::int32_t appliedMode;

    void Ctor();
    // ORs the mode's camera texture into the camera's depthTextureMode
    // (modes 0 and 1: depth and normals; 2 and 3: depth); never removes one.
    void RequestCameraTextures();
    bool PrepareResources_Impl();
    void Start() { appliedMode = mode; }
    void OnEnable() { RequestCameraTextures(); }
    void OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination);
};
} // namespace Kelvandor::ImageEffects
