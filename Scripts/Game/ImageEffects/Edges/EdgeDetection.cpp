/*
 * Draws outlines in a single blit whose shader pass is chosen by mode. The camera must also supply
 * the texture that mode reads, so OnEnable requests it, Start records the mode, and
 * PrepareResources asks again only when mode has changed since. Every frame then sends all the
 * edge settings to the material before the blit.
 */
#include "Scripts/Game/ImageEffects/Edges/EdgeDetection.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

namespace Kelvandor::ImageEffects
{
void EdgeDetection::Ctor()
{
    CameraImageEffect::Ctor();
    mode = 3;
    edgeWeightA = 1.0f;
    edgeWeightB = 1.0f;
    edgeParamA = 0.2f;
    edgeParamB = 1.0f;
    edgeParamC = 1.0f;
    edgeParamD = 0.0f;
    edgeColor = OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f};
    // Equals the default mode, so a new object sees no mode change; its first request comes from
    // OnEnable.
    appliedMode = 3;
}

void EdgeDetection::RequestCameraTextures()
{
    // A mode outside 0 to 3 adds no bits and leaves the camera as it was.
    std::int32_t added = 0;
    if (mode == 0 || mode == 1)
        added = 2;
    else if (mode == 2 || mode == 3)
        added = 1;
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    // The OR keeps what other effects have asked for: a camera at 1 with mode 0 here becomes 1 | 2
    // = 3.
    camera->set_depthTextureMode(
        static_cast<OrvixEngine::DepthTextureMode>(static_cast<std::int32_t>(camera->get_depthTextureMode()) | added));
}

bool EdgeDetection::PrepareResources_Impl()
{
    EvaluateSupport(true);
    edgeMaterial = AcquireMaterial(edgeShader, edgeMaterial);
    // Compared before appliedMode is updated, so a mode changed at run time triggers one request,
    // not one per frame.
    if (mode != appliedMode)
        RequestCameraTextures();
    appliedMode = mode;
    if (!supported)
        WarnDisabled();
    return supported;
}

void EdgeDetection::OnRenderImage(OrvixEngine::RenderTexture* source, OrvixEngine::RenderTexture* destination)
{
    // The material is tested as well as the support result, because the calls below use it without
    // a null check.
    if (!PrepareResources() || !OrvixEngine::Object::op_Implicit(edgeMaterial))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // The second weight fills both y and w, while z is fixed at 1: weights 2 and 0.5 are sent as
    // (2, 0.5, 1, 0.5).
    edgeMaterial->SetVector(ORVIX_STR("_EdgeWeights"),
                            OrvixEngine::Vector4{edgeWeightA, edgeWeightB, 1.0f, edgeWeightB});
    edgeMaterial->SetFloat(ORVIX_STR("_EdgeParamD"), edgeParamD);
    edgeMaterial->SetFloat(ORVIX_STR("_EdgeParamC"), edgeParamC);
    edgeMaterial->SetVector(ORVIX_STR("_EdgeColor"),
                            OrvixEngine::Vector4{edgeColor.r, edgeColor.g, edgeColor.b, edgeColor.a});
    edgeMaterial->SetFloat(ORVIX_STR("_EdgeParamB"), edgeParamB);
    edgeMaterial->SetFloat(ORVIX_STR("_EdgeParamA"), edgeParamA);
    // The mode is passed directly as the pass index, so the order of the shader's passes and the
    // mode numbers must change together.
    OrvixEngine::Graphics::Blit(source, destination, edgeMaterial, mode);
}

namespace
{
System::Object* EdgeDetectionMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("Image Effects/Edge Detection/Edge Detection"));
}

ORVIX_SCRIPT_CLASS(EdgeDetection, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&EdgeDetectionMenu);
    ORVIX_FIELDS(mode, edgeWeightA, edgeWeightB, edgeParamA, edgeParamB, edgeParamC, edgeParamD, edgeColor,
                 edgeShader, edgeMaterial, appliedMode);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(RequestCameraTextures, Start, OnEnable);
    // Registered apart from the other methods because it carries the attribute for the opaque
    // stage.
    builder.Method<&EdgeDetection::OnRenderImage>("OnRenderImage").Attribute<OrvixEngine::ImageEffectOpaque>();
}
} // namespace
} // namespace Kelvandor::ImageEffects
