// The base of most camera image effects: the device capability checks every
// effect's preparation runs first, the creation and reuse of materials from
// the effect's shaders, switching an effect off that cannot run, and the
// notices that go with it. The engine calls a derived effect's OnRenderImage
// once per rendered frame while it is enabled; an effect whose preparation
// fails for a frame copies source to destination. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Material;
struct RenderTexture;
struct Shader;
} // namespace OrvixEngine

namespace Kelvandor::ImageEffects
{
// The "requires a Camera" attribute every camera effect class carries.
System::Object* RequiresCameraAttribute();

struct CameraImageEffect : OrvixEngine::MonoBehaviour
{
    // Runtime state set by EvaluateSupport, before every derived field.
    bool hdrTexturesSupported;
    bool computeSupported;
    bool supported;

    void Ctor();

    // The capability checks, in order: the flags, image effects and render
    // textures, then (when asked) the depth format, adding the depth bit to
    // the camera's depthTextureMode.
    bool EvaluateSupport(bool needsDepth);
    bool EvaluateSupport(bool needsDepth, bool needsHdr);
    bool EvaluateSupport();
    // A usable material for shader: material itself when it still matches,
    // a new one (hide flags 52) otherwise. A missing shader disables the
    // component with a notice (supported stays); an unsupported one disables
    // it as unsupported with a notice. Null in both cases.
    OrvixEngine::Material* AcquireMaterial(OrvixEngine::Shader* shader,
                                           OrvixEngine::Material* material);
    // The same without disabling: an unsupported shader gives null quietly.
    OrvixEngine::Material* TryAcquireMaterial(OrvixEngine::Shader* shader,
                                              OrvixEngine::Material* material);
    void DisableAsUnsupported();
    void WarnDisabled();
    ORVIX_VIRTUAL(PrepareResources) bool PrepareResources_Impl();
    // The preparation of an effect with one required shader and no depth:
    // the checks, the material, the warning when switched off.
    bool PrepareSingleMaterial(OrvixEngine::Shader* shader, OrvixEngine::Material*& material);
    bool SupportsComputePath() { return computeSupported; }
    // One-texel strips along the destination's four edges, with every pass.
    void DrawEdgeStrips(OrvixEngine::RenderTexture* destination, OrvixEngine::Material* material)
    {
        DrawEdgeStripsOn(destination, material);
    }
    // The same drawing, shared with EffectQuadDrawer.
    static void DrawEdgeStripsOn(OrvixEngine::RenderTexture* destination,
                                 OrvixEngine::Material* material);

    void Start();
    void OnEnable() { supported = true; }
};
} // namespace Kelvandor::ImageEffects
