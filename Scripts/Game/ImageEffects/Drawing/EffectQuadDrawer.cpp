/*
 * Draws textured quads in immediate mode, once for each pass of a material. DrawCameraPlane and
 * DrawQuad differ in the projection they load and the corners they emit; both hand these as
 * callables to DrawEveryPass, which owns the order of target, texture, matrices and passes.
 * DrawEdgeStrips forwards to CameraImageEffect instead. As a component the type just copies its
 * input.
 */
#include "Scripts/Game/ImageEffects/Drawing/EffectQuadDrawer.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <cmath>

namespace Kelvandor::ImageEffects
{
namespace
{

// The frame the drawings share: target, main texture, matrices, every pass.
template <class Projection, class Corners>
void DrawEveryPass(OrvixEngine::Texture* source, OrvixEngine::RenderTexture* destination,
                   OrvixEngine::Material* material, Projection projection, Corners corners)
{
    // The destination is still the active target when the function returns; the previous one is
    // not restored, so a caller that needs it must set it again.
    OrvixEngine::RenderTexture::set_active(destination);
    ScriptNullCheck(material)->SetTexture(ORVIX_STR("_MainTex"), source);
    OrvixEngine::GL::PushMatrix();
    // Runs between PushMatrix and PopMatrix, so the matrices it loads do not outlast the drawing.
    projection();
    for (std::int32_t pass = 0; pass < material->get_passCount(); ++pass)
    {
        // The pass has to be selected before Begin, since the vertices that follow are drawn with
        // the pass in force. A material with no passes draws nothing.
        material->SetPass(pass);
        OrvixEngine::GL::Begin(kGLQuadsMode);
        corners();
        OrvixEngine::GL::End();
    }
    OrvixEngine::GL::PopMatrix();
}
} // namespace

// Each texture coordinate comes before its vertex, because a vertex takes the coordinate current
// when it is issued. The y1 edge gets v = 1 and the y2 edge v = 0, so swapping y1 and y2 turns the
// image upside down.
void DrawEffectQuadCorners(float x1, float y1, float x2, float y2, float z)
{
    OrvixEngine::GL::TexCoord2(0.0f, 1.0f);
    OrvixEngine::GL::Vertex3(x1, y1, z);
    OrvixEngine::GL::TexCoord2(1.0f, 1.0f);
    OrvixEngine::GL::Vertex3(x2, y1, z);
    OrvixEngine::GL::TexCoord2(1.0f, 0.0f);
    OrvixEngine::GL::Vertex3(x2, y2, z);
    OrvixEngine::GL::TexCoord2(0.0f, 0.0f);
    OrvixEngine::GL::Vertex3(x1, y2, z);
}

void EffectQuadDrawer::OnRenderImage(OrvixEngine::RenderTexture* source,
                                     OrvixEngine::RenderTexture* destination)
{
    OrvixEngine::Debug::Log(
        ORVIX_STR("EffectQuadDrawer draws only through its static operations."));
    OrvixEngine::Graphics::Blit(source, destination);
}

void EffectQuadDrawer::DrawCameraPlane(float distance, OrvixEngine::Texture* source,
                                       OrvixEngine::RenderTexture* destination,
                                       OrvixEngine::Material* material, OrvixEngine::Camera* camera)
{
    // Checked before DrawEveryPass runs, so a null camera is caught before the active target
    // changes.
    OrvixEngine::Camera* eye = ScriptNullCheck(camera);
    const float half = eye->get_fieldOfView() * 0.5f * 0.017453292f;
    // Dividing by the cotangent is multiplying by the tangent, so distance / cot is half the
    // plane's height. With a 60 degree view at distance 10 this is about 5.77, and an aspect of
    // 1.5 gives a half width of about 8.66.
    const float cot = std::cos(half) / std::sin(half);
    const float a = eye->get_aspect();
    const float d = distance;
    DrawEveryPass(
        source, destination, material,
        [eye]
        {
            // With an identity model-view matrix the corners are read in camera space, where the
            // view looks along negative z; hence the depth of -d.
            OrvixEngine::GL::LoadIdentity();
            OrvixEngine::GL::LoadProjectionMatrix(eye->get_projectionMatrix());
        },
        [=]
        { DrawEffectQuadCorners(-a / cot * d, -1.0f / cot * d, a / cot * d, 1.0f / cot * d, -d); });
}

void EffectQuadDrawer::DrawEdgeStrips(OrvixEngine::RenderTexture* destination,
                                      OrvixEngine::Material* material)
{
    CameraImageEffect::DrawEdgeStripsOn(destination, material);
}

// The parameters come as x1, x2, y1, y2, but DrawEffectQuadCorners takes x1, y1, x2, y2, so the
// call below reorders them. In the orthographic space 0, 1, 0, 1 covers the whole target.
void EffectQuadDrawer::DrawQuad(float x1, float x2, float y1, float y2,
                                OrvixEngine::Texture* source,
                                OrvixEngine::RenderTexture* destination,
                                OrvixEngine::Material* material)
{
    DrawEveryPass(
        source, destination, material, [] { OrvixEngine::GL::LoadOrtho(); },
        [=] { DrawEffectQuadCorners(x1, y1, x2, y2, 0.1f); });
}

namespace
{
ORVIX_SCRIPT_CLASS(EffectQuadDrawer, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    ORVIX_CONSTRUCTOR();
    // The static drawing operations are registered along with OnRenderImage, but
    // DrawEffectQuadCorners is a free function and is reachable from native code alone.
    ORVIX_METHODS(OnRenderImage, DrawCameraPlane, DrawEdgeStrips, DrawQuad);
}
} // namespace
} // namespace Kelvandor::ImageEffects
