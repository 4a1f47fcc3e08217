/*
 * Fogs the camera's image in one full-screen draw, or copies it through unchanged when the effect
 * is unsupported or both kinds of fog are off. OnRenderImage turns the camera's frustum and
 * position and the scene's fog settings into vectors and one matrix on fogMaterial, picks a pass
 * and hands over to DrawFogQuad, which builds the quad by hand so that each vertex can name its
 * frustum corner. PrepareResources has to succeed first, because it fills fogMaterial. The closing
 * part registers fields, inspector hints and methods with the script runtime.
 */
#include "Scripts/Game/ImageEffects/Depth/GlobalFog.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Drawing/EffectQuadDrawer.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/RenderSettings.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>
#include <cmath>

namespace Kelvandor::ImageEffects
{
using OrvixEngine::RenderTexture;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

namespace
{
// The one mode whose start and end distances OnRenderImage uses; the material also receives the
// raw mode number, whatever it is.
constexpr std::int32_t kFogLinear = 1;

// Pads a corner ray to a matrix row. w stays 0 because the row holds an offset from the camera,
// not a point in the world.
Vector4 Row(Vector3 v)
{
    return Vector4{v.x, v.y, v.z, 0.0f};
}
} // namespace

void GlobalFog::Ctor()
{
    CameraImageEffect::Ctor();
    // Both fogs start switched on, so a new component draws with pass 0.
    applyDistanceFog = true;
    radialDistance = false;
    applyHeightFog = true;
    fogTopY = 1.0f;
    heightDensity = 2.0f;
    startOffset = 0.0f;
}

bool GlobalFog::PrepareResources_Impl()
{
    // The result is read from supported only after both calls. The current material goes in with
    // the shader and is replaced by whatever comes back.
    EvaluateSupport(true);
    fogMaterial = AcquireMaterial(fogShader, fogMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void GlobalFog::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // PrepareResources stands first in the condition, so resources are set up even while both fogs
    // are off. The plain copy still has to happen, or destination would receive no image.
    if (!PrepareResources() || (!applyDistanceFog && !applyHeightFog))
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    OrvixEngine::Transform* view = ScriptNullCheck(camera->get_transform());
    const float nearPlane = camera->get_nearClipPlane();
    const float farPlane = camera->get_farClipPlane();
    const float fov = camera->get_fieldOfView();
    const float aspect = camera->get_aspect();

    // Half the field of view, turned from degrees to radians. At 60 degrees t is about 0.577, so a
    // near plane at 0.5 reaches about 0.289 above its centre, and aspect widens that sideways.
    const float t = std::tan(fov * 0.5f * 0.017453292f);
    const Vector3 forward = view->get_forward() * nearPlane;
    const Vector3 toRight = view->get_right() * (nearPlane * t * aspect);
    const Vector3 toTop = view->get_up() * (nearPlane * t);
    Vector3 topLeft = forward - toRight + toTop;
    // Every corner ray reaches the far plane.
    const float scale = topLeft.get_magnitude() * farPlane / nearPlane;
    // The four corner rays mirror each other and are equally long, so the length taken from the
    // top left serves them all. With a near plane of 0.5 and a far plane of 500, each ray grows
    // 1000 times.
    topLeft = Vector3::Normalize(topLeft) * scale;
    const Vector3 topRight = Vector3::Normalize(forward + toRight + toTop) * scale;
    const Vector3 bottomRight = Vector3::Normalize(forward + toRight - toTop) * scale;
    const Vector3 bottomLeft = Vector3::Normalize(forward - toRight - toTop) * scale;
    OrvixEngine::Matrix4x4 corners = OrvixEngine::Matrix4x4::get_identity();
    // This row order is shared with DrawFogQuad, whose vertices carry the row number as z.
    // Reordering the rows without the vertices would give screen corners the wrong rays.
    corners.SetRow(0, Row(topLeft));
    corners.SetRow(1, Row(topRight));
    corners.SetRow(2, Row(bottomRight));
    corners.SetRow(3, Row(bottomLeft));

    const Vector3 cameraPosition = view->get_position();
    const float heightAbove = cameraPosition.y - fogTopY;
    // A camera exactly at the fog's top counts as below it. With fogTopY 1, a camera at height 5
    // gives 4 and 0, and one at height 1 gives 0 and 1.
    const float below = heightAbove <= 0.0f ? 1.0f : 0.0f;

    OrvixEngine::Material* material = ScriptNullCheck(fogMaterial);
    material->SetMatrix(ORVIX_STR("_FrustumCorners"), corners);
    material->SetVector(ORVIX_STR("_CameraPosition"),
                        Vector4{cameraPosition.x, cameraPosition.y, cameraPosition.z, 0.0f});
    material->SetVector(ORVIX_STR("_HeightParams"),
                        Vector4{fogTopY, heightAbove, below, heightDensity * 0.5f});
    // A negative startOffset is treated as 0, and a positive one is stored negated: 5 becomes -5.
    material->SetVector(ORVIX_STR("_DistanceParams"),
                        Vector4{-std::max(startOffset, 0.0f), 0.0f, 0.0f, 0.0f});

    const std::int32_t mode = OrvixEngine::RenderSettings::get_fogMode();
    const float density = OrvixEngine::RenderSettings::get_fogDensity();
    const float start = OrvixEngine::RenderSettings::get_fogStartDistance();
    const float end = OrvixEngine::RenderSettings::get_fogEndDistance();
    const bool linear = mode == kFogLinear;
    const float diff = linear ? end - start : 0.0f;
    // Linear fog is prepared as a slope and an offset, so that distance * z + w falls from 1 at
    // start to 0 at end. Start 10 and end 110 give -0.01 and 1.1, which makes 0.5 at distance 60.
    // When start and end nearly coincide, inv stays 0 to avoid the division, and both terms become
    // 0. The other modes get 0 for both as well.
    const float inv = std::fabs(diff) > 0.0001f ? 1.0f / diff : 0.0f;
    material->SetVector(ORVIX_STR("_SceneFogParams"),
                        Vector4{density * 1.2011224f, density * 1.442695f, linear ? -inv : 0.0f,
                                linear ? end * inv : 0.0f});
    material->SetVector(
        ORVIX_STR("_SceneFogMode"),
        Vector4{static_cast<float>(mode), radialDistance ? 1.0f : 0.0f, 0.0f, 0.0f});

    // Pass 0 applies both fogs, 1 distance fog alone and 2 height fog alone. The case with neither
    // has already returned.
    std::int32_t pass = 0;
    if (!applyHeightFog)
        pass = 1;
    else if (!applyDistanceFog)
        pass = 2;
    DrawFogQuad(source, destination, material, pass);
}

void GlobalFog::DrawFogQuad(RenderTexture* source, RenderTexture* destination,
                            OrvixEngine::Material* material, std::int32_t pass)
{
    // The target stays active after the method returns; the previous one is not restored.
    RenderTexture::set_active(destination);
    ScriptNullCheck(material)->set_mainTexture(source);
    // LoadOrtho replaces the current matrices so that 0 to 1 spans the whole target. The matching
    // PopMatrix brings the old ones back, so the two calls must stay paired.
    OrvixEngine::GL::PushMatrix();
    OrvixEngine::GL::LoadOrtho();
    material->SetPass(pass);
    OrvixEngine::GL::Begin(kGLQuadsMode);
    // Each texture coordinate comes before its vertex, because a vertex takes the coordinate
    // current when it is issued.
    OrvixEngine::GL::MultiTexCoord2(0, 0.0f, 0.0f);
    OrvixEngine::GL::Vertex3(0.0f, 0.0f, 3.0f);
    OrvixEngine::GL::MultiTexCoord2(0, 1.0f, 0.0f);
    OrvixEngine::GL::Vertex3(1.0f, 0.0f, 2.0f);
    OrvixEngine::GL::MultiTexCoord2(0, 1.0f, 1.0f);
    OrvixEngine::GL::Vertex3(1.0f, 1.0f, 1.0f);
    OrvixEngine::GL::MultiTexCoord2(0, 0.0f, 1.0f);
    OrvixEngine::GL::Vertex3(0.0f, 1.0f, 0.0f);
    OrvixEngine::GL::End();
    OrvixEngine::GL::PopMatrix();
}

namespace
{
System::Object* GlobalFogMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Rendering/Global Fog"));
}

// The attribute callbacks take no arguments, so the text is bound as a template argument, giving
// each tooltip its own function.
template <const char* Text> System::Object* Tooltip()
{
    return ScriptNew<OrvixEngine::InspectorTooltipAttribute>(ScriptStringNew(Text));
}

// Named arrays rather than literals at the point of use, because a string literal cannot be a
// template argument.
constexpr char kDistanceTip[] = "Apply distance-based fog?";
constexpr char kRadialTip[] = "Distance fog is based on radial distance from camera when checked";
constexpr char kHeightTip[] = "Apply height-based fog?";
constexpr char kTopTip[] = "Fog top Y coordinate";
constexpr char kOffsetTip[] = "Push fog away from the camera by this amount";

// Bounds for the inspector only: OnRenderImage uses heightDensity as it finds it, without
// clamping.
System::Object* DensityRange()
{
    return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.001f, 10.0f);
}

// Describes the class to the script runtime. Attribute factories are handed over as function
// pointers, and the strings are the names under which fields and methods are registered.
ORVIX_SCRIPT_CLASS(GlobalFog, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&GlobalFogMenu);
    builder.Field("applyDistanceFog", &ORVIX_SELF::applyDistanceFog)
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(&Tooltip<kDistanceTip>);
    builder.Field("radialDistance", &ORVIX_SELF::radialDistance)
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(&Tooltip<kRadialTip>);
    builder.Field("applyHeightFog", &ORVIX_SELF::applyHeightFog)
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(&Tooltip<kHeightTip>);
    builder.Field("fogTopY", &ORVIX_SELF::fogTopY)
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(&Tooltip<kTopTip>);
    builder.Field("heightDensity", &ORVIX_SELF::heightDensity)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&DensityRange);
    builder.Field("startOffset", &ORVIX_SELF::startOffset)
        .Attribute<OrvixEngine::InspectorTooltipAttribute>(&Tooltip<kOffsetTip>);
    ORVIX_FIELDS(fogShader, fogMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    builder.Method<&GlobalFog::OnRenderImage>("OnRenderImage")
        .Attribute<OrvixEngine::ImageEffectOpaque>();
    ORVIX_METHODS(DrawFogQuad);
}
} // namespace
} // namespace Kelvandor::ImageEffects
