// The post effect's depth of field: the focus distance (a target's depth or
// a smoothed ray-cast distance), the focus pass the composite reads, and the
// blurred image. One shared instance with one shared material; the post
// effect hands its settings over at set-up. Main thread only.
#pragma once

#include "Scripts/Game/Foundation/Utilities/Singletons.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <cstdint>

namespace Kelvandor::ImageEffects
{
struct DepthOfFieldSettings : System::Object
{
    bool useDepthTexture;
    bool autoFocus;
    OrvixEngine::LayerMask focusLayers;
    float focusSpeed;
    float focusRangeFactor;
    float focalScale;
    float blurAmount;
    bool singlePassBlur;
    float blurRange;
    OrvixEngine::Camera* targetCamera;
    OrvixEngine::Transform* focusTarget;
    float singlePassValueA;
    float singlePassValueB;
    float singlePassValueC;
    bool highSampleCount;

    void Ctor();
};

struct DepthOfFieldStage : ClassSingleton<DepthOfFieldStage>
{
    static inline OrvixEngine::Material* s_Material;

    DepthOfFieldSettings* stageSettings;
    float currentFocusDistance;

    void Ctor() {}
    // Made from its shader on first use; null when the shader is missing.
    static OrvixEngine::Material* GetMaterial();
    void ApplyDepthOfFieldSettings();
    void SetSampleCountKeyword(std::int32_t count);
    void UpdateFocus();
    // The hit distance along the camera's forward ray, or its far clip.
    float RaycastFocusDistance();
    void RenderFocusPass(OrvixEngine::RenderTexture* source,
                         OrvixEngine::RenderTexture* destination, float offset);
    void RenderBlurPass(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination,
                        OrvixEngine::RenderTexture* focusTexture);
    void RenderDepthOfField(OrvixEngine::RenderTexture* source,
                            OrvixEngine::RenderTexture* destination);
    void DisposeDepthOfField();
    // For diagnosis: the objects whose materials pass the tag test, each
    // material once, logged with their hierarchy paths; empty when not
    // playing.
    static ScriptArray<OrvixEngine::GameObject*>* ListTaggedMaterialObjects();
};
} // namespace Kelvandor::ImageEffects
