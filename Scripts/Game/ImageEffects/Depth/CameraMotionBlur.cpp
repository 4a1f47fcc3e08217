/*
 * Blurs the image according to how the camera has moved since the frame before. The current
 * view-projection matrix is compared with a remembered one to draw a velocity texture, which the
 * blur passes then follow; the camera-only filter instead derives a single blur vector for the
 * whole image from turn and movement. The tiled filters first reduce velocity to tiles and then to
 * tile neighbourhoods. The remembered matrix, position and directions are shared by these paths
 * and have to be replaced after they are used, never before. Start and OnEnable find the camera
 * that the rest depends on.
 */
#include "Scripts/Game/ImageEffects/Depth/CameraMotionBlur.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>
#include <cmath>

namespace Kelvandor::ImageEffects
{
using OrvixEngine::Material;
using OrvixEngine::Matrix4x4;
using OrvixEngine::RenderTexture;
using OrvixEngine::RenderTextureFormat;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

namespace
{
// Hidden, not saved, not editable.
constexpr std::int32_t kVelocityCameraHideFlags = 52;

// Velocities mustn't be interpolated: halfway between a texel moving left and one moving right,
// filtering would report no motion. Clamping keeps lookups past the border from picking up the
// opposite edge.
void PointAndClamp(RenderTexture* texture)
{
    texture->set_filterMode(OrvixEngine::FilterMode::Point);
    texture->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);
}
} // namespace

void CameraMotionBlur::Ctor()
{
    CameraImageEffect::Ctor();
    blurFilter = MotionBlurFilter::TiledReconstruction;
    previewScale = Vector3{1.0f, 1.0f, 1.0f};
    movementScale = 0.0f;
    rotationScale = 1.0f;
    maxVelocity = 8.0f;
    minVelocity = 0.1f;
    velocityScale = 0.375f;
    depthSoftness = 0.005f;
    velocityDownsample = 1;
    jitter = 0.05f;
    showVelocityScale = 1.0f;
    // Unit directions give Vector3::Angle something valid to measure before Remember has stored
    // real ones.
    prevFrameForward = Vector3{0.0f, 0.0f, 1.0f};
    prevFrameUp = Vector3{0.0f, 1.0f, 0.0f};
}

bool CameraMotionBlur::PrepareResources_Impl()
{
    EvaluateSupport(true, true);
    motionBlurMaterial = AcquireMaterial(motionBlurShader, motionBlurMaterial);
    // The compute material is acquired just for the filter that uses it. If it stays missing,
    // OnRenderImage falls back to the ordinary tiled passes, so it needn't decide the result here.
    if (computeSupported && blurFilter == MotionBlurFilter::TiledReconstructionCompute)
        computeBlurMaterial = AcquireMaterial(computeBlurShader, computeBlurMaterial);
    if (!supported)
        WarnDisabled();
    return supported;
}

void CameraMotionBlur::Start()
{
    PrepareResources();
    if (!OrvixEngine::Object::op_Implicit(ownCamera))
        ownCamera = GetComponent<OrvixEngine::Camera>();
    wasActive = ScriptNullCheck(get_gameObject())->get_activeInHierarchy();
    // Needs ownCamera, and Remember needs the matrix computed here. Together they make the
    // previous state equal to the current one, so there is no motion measured against an unset
    // matrix.
    CalculateViewProjection();
    Remember();
    // Left false so that the first active frame rendered counts as a fresh start and calls
    // Remember again, in case the camera was moved after Start.
    wasActive = false;
}

void CameraMotionBlur::OnEnable()
{
    if (!OrvixEngine::Object::op_Implicit(ownCamera))
        ownCamera = GetComponent<OrvixEngine::Camera>();
    // The bit is added to the present mode instead of replacing it, so depth modes requested by
    // other users of the camera stay on.
    ScriptNullCheck(ownCamera)->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
        static_cast<std::int32_t>(ownCamera->get_depthTextureMode()) | 1));
}

void CameraMotionBlur::OnDisable()
{
    if (OrvixEngine::Object::op_Implicit(motionBlurMaterial))
        OrvixEngine::Object::DestroyImmediate(motionBlurMaterial);
    motionBlurMaterial = nullptr;
    if (OrvixEngine::Object::op_Implicit(computeBlurMaterial))
        OrvixEngine::Object::DestroyImmediate(computeBlurMaterial);
    computeBlurMaterial = nullptr;
    if (OrvixEngine::Object::op_Implicit(velocityCameraObject))
        OrvixEngine::Object::DestroyImmediate(velocityCameraObject);
    velocityCameraObject = nullptr;
}

void CameraMotionBlur::CalculateViewProjection()
{
    OrvixEngine::Camera* camera = ScriptNullCheck(ownCamera);
    // The GPU form of the projection is used because the result is compared with positions rebuilt
    // in shaders. The preview in OnRenderImage converts its projection in the same way, or the two
    // matrices wouldn't be comparable.
    const Matrix4x4 projection =
        OrvixEngine::GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true);
    currentViewProj = projection * camera->get_worldToCameraMatrix();
}

// Copies currentViewProj as it stands, so CalculateViewProjection has to run first.
void CameraMotionBlur::Remember()
{
    prevViewProj = currentViewProj;
    OrvixEngine::Transform* transform = get_transform();
    prevFrameForward = transform->get_forward();
    prevFrameUp = transform->get_up();
    prevFramePos = transform->get_position();
}

void CameraMotionBlur::SmoothPosition()
{
    // Moves the remembered position three quarters of the way to the present one, which softens
    // jerky movement. From (0, 0, 4) to (0, 0, 8) it becomes (0, 0, 7), so the camera-only filter
    // then sees a movement of 1 instead of 4.
    prevFramePos = Vector3::Slerp(prevFramePos, get_transform()->get_position(), 0.75f);
}

OrvixEngine::Camera* CameraMotionBlur::GetVelocityCamera()
{
    OrvixEngine::Camera* own = ScriptNullCheck(ownCamera);
    if (!OrvixEngine::Object::op_Implicit(velocityCameraObject))
    {
        System::String* name = System::String::Concat(ORVIX_STR("MotionBlurVelocity "),
                                                      own->get_name(), ORVIX_STR(" (hidden)"));
        // Looks for an object of that name before making one, so a helper that already exists is
        // taken over and not duplicated. The own camera's name is part of it, which keeps
        // differently named cameras apart.
        velocityCameraObject = OrvixEngine::GameObject::Find(name);
        if (!OrvixEngine::Object::op_Implicit(velocityCameraObject))
        {
            velocityCameraObject = ScriptNew<OrvixEngine::GameObject>(name);
            velocityCameraObject->AddComponent<OrvixEngine::Camera>();
        }
    }
    velocityCameraObject->set_hideFlags(
        static_cast<OrvixEngine::HideFlags>(kVelocityCameraHideFlags));
    OrvixEngine::Transform* from = own->get_transform();
    OrvixEngine::Transform* to = velocityCameraObject->get_transform();
    to->set_position(from->get_position());
    to->set_rotation(from->get_rotation());
    to->set_localScale(from->get_localScale());
    auto* camera = ScriptNullCheck(velocityCameraObject->GetComponent<OrvixEngine::Camera>());
    // The settings below have to follow CopyFrom, which would otherwise overwrite them. Disabled,
    // the camera draws just when RenderWithShader is called. Clearing nothing preserves the
    // velocities already in the target, and it asks for no depth texture of its own.
    camera->CopyFrom(own);
    camera->set_enabled(false);
    camera->set_depthTextureMode(OrvixEngine::DepthTextureMode::None);
    camera->set_clearFlags(OrvixEngine::CameraClearFlags::Nothing);
    return camera;
}

void CameraMotionBlur::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        OrvixEngine::Graphics::Blit(source, destination);
        return;
    }
    // Some tests below compare this number with 2 and 4, so renumbering the enum would change
    // which passes run.
    const std::int32_t filter = static_cast<std::int32_t>(blurFilter);
    if (blurFilter == MotionBlurFilter::CameraOnly)
        SmoothPosition();
    const RenderTextureFormat format =
        OrvixEngine::SystemInfo::SupportsRenderTextureFormat(RenderTextureFormat::RGHalf)
            ? RenderTextureFormat::RGHalf
            : RenderTextureFormat::ARGBHalf;
    std::int32_t downsample = velocityDownsample;
    // The correction is made on a local copy, so the field keeps its value and the warning comes
    // back each frame. A divisor of 0 must not reach DivRoundUp.
    if (downsample < 1)
    {
        OrvixEngine::Debug::LogWarning(
            ORVIX_STR("CameraMotionBlur velocityDownsample must be at least 1; 1 is used."));
        downsample = 1;
    }
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    RenderTexture* velocity = RenderTexture::GetTemporary(
        DivRoundUp(width, downsample), DivRoundUp(height, downsample), 0, format);
    maxVelocity = std::max(2.0f, maxVelocity);
    // The compute filter was chosen but has no material. It is then treated as a tiled filter
    // throughout, including the MaxRadius limit, which the real compute path doesn't get.
    const bool fallback = blurFilter == MotionBlurFilter::TiledReconstructionCompute &&
                          !OrvixEngine::Object::op_Implicit(computeBlurMaterial);
    if (filter == 2 || filter == 4 || fallback)
        maxVelocity = std::min(maxVelocity, static_cast<float>(MaxRadius));
    const std::int32_t k = static_cast<std::int32_t>(maxVelocity);
    const std::int32_t tileWidth = DivRoundUp(velocity->get_width(), k);
    const std::int32_t tileHeight = DivRoundUp(velocity->get_height(), k);
    // The radius is worked out again from the tile count, so the shader gets the size that whole
    // tiles really have. At a velocity width of 1920 and a maxVelocity of 8 there are 240 tiles
    // and the radius is 8.
    const float radius = static_cast<float>(velocity->get_width() / tileWidth);
    RenderTexture* tiles = RenderTexture::GetTemporary(tileWidth, tileHeight, 0, format);
    RenderTexture* neighbours = RenderTexture::GetTemporary(tileWidth, tileHeight, 0, format);
    PointAndClamp(velocity);
    PointAndClamp(tiles);
    PointAndClamp(neighbours);
    if (OrvixEngine::Object::op_Implicit(noiseTexture))
        noiseTexture->set_filterMode(OrvixEngine::FilterMode::Point);
    source->set_wrapMode(OrvixEngine::TextureWrapMode::Clamp);

    CalculateViewProjection();
    const bool active = ScriptNullCheck(get_gameObject())->get_activeInHierarchy();
    // After a spell of inactivity the remembered state is old, and using it would smear the image
    // across everything the camera moved in between. Remember makes previous equal to current, so
    // this frame has no such jump.
    if (active && !wasActive)
        Remember();
    wasActive = active;

    const Matrix4x4 inverse = Matrix4x4::Inverse(currentViewProj);
    Material* material = ScriptNullCheck(motionBlurMaterial);
    material->SetMatrix(ORVIX_STR("_InverseViewProjection"), inverse);
    material->SetMatrix(ORVIX_STR("_PreviousViewProjection"), prevViewProj);
    // Read from right to left: the inverse takes a current clip position back to the world, and
    // prevViewProj takes it to where it was on the previous frame. The difference between the two
    // positions is the velocity.
    material->SetMatrix(ORVIX_STR("_CurrentToPreviousViewProjection"), prevViewProj * inverse);
    material->SetFloat(ORVIX_STR("_MaxVelocityRadius"), radius);
    material->SetFloat(ORVIX_STR("_TileRadius"), radius);
    material->SetFloat(ORVIX_STR("_VelocityMinimum"), minVelocity);
    material->SetFloat(ORVIX_STR("_VelocityScaleFactor"), velocityScale);
    material->SetFloat(ORVIX_STR("_JitterAmount"), jitter);
    material->SetTexture(ORVIX_STR("_NoiseTexture"), noiseTexture);
    material->SetTexture(ORVIX_STR("_VelocityBuffer"), velocity);
    material->SetTexture(ORVIX_STR("_NeighbourMaxBuffer"), neighbours);
    material->SetTexture(ORVIX_STR("_TileMaxBuffer"), tiles);

    OrvixEngine::Camera* camera = ScriptNullCheck(ownCamera);
    if (previewMode)
    {
        const Matrix4x4 projection =
            OrvixEngine::GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true);
        // Not exactly a third: the preview's own constant.
        const Matrix4x4 offset =
            Matrix4x4::TRS(previewScale * 0.3333f, OrvixEngine::Quaternion::get_identity(),
                           Vector3{1.0f, 1.0f, 1.0f});
        // The preview invents a previous frame in which the camera was shifted, so blur can be
        // judged while standing still. The offset sits between projection and view and so acts in
        // camera space; a previewScale of 1 shifts by 0.3333 units. Both matrices set above have
        // to be sent again.
        prevViewProj = projection * offset * camera->get_worldToCameraMatrix();
        material->SetMatrix(ORVIX_STR("_PreviousViewProjection"), prevViewProj);
        material->SetMatrix(ORVIX_STR("_CurrentToPreviousViewProjection"), prevViewProj * inverse);
    }

    if (blurFilter != MotionBlurFilter::CameraOnly)
    {
        OrvixEngine::Graphics::Blit(source, velocity, material, 0);
        if (excludeLayers.get_value() != 0)
        {
            OrvixEngine::Camera* velocityCamera = GetVelocityCamera();
            if (OrvixEngine::Object::op_Implicit(velocityCamera) &&
                OrvixEngine::Object::op_Implicit(clearReplacementShader) &&
                clearReplacementShader->get_isSupported())
            {
                // The chosen layers are drawn over what pass 0 has just written, which is why this
                // comes after that Blit and why the helper camera clears nothing.
                velocityCamera->set_targetTexture(velocity);
                velocityCamera->set_cullingMask(excludeLayers.get_value());
                velocityCamera->RenderWithShader(clearReplacementShader, ORVIX_STR(""));
            }
        }
    }
    else
    {
        OrvixEngine::Transform* transform = get_transform();
        const Vector3 up = transform->get_up();
        const Vector3 forward = transform->get_forward();
        const Vector3 right = transform->get_right();
        Vector3 moved = prevFramePos - transform->get_position();
        const float fov = camera->get_fieldOfView();
        const float w = static_cast<float>(width);
        const float s = rotationScale;
        const float m = movementScale;
        // For an upright camera this is 1 and the whole turn of the forward direction goes into y.
        // When up lies level with the horizon it is 0 and the turn goes into z instead.
        const float level = Vector3::Dot(up, Vector3{0.0f, 1.0f, 0.0f});
        const float turnUp = Vector3::Angle(up, prevFrameUp);
        const float turnForward = Vector3::Angle(forward, prevFrameForward);
        // A turn is taken as a share of the field of view and scaled to the image width. With a
        // rotationScale of 1, an upright camera turning 2 degrees at a field of view of 60 on a
        // 1920-wide image gives y = 2 / 60 * 0.75 * 1920 = 48.
        Vector4 blur{s * turnUp / fov * 0.75f * w, s * level * turnForward / fov * 0.75f * w,
                     s * (1.0f - level) * turnForward / fov * 0.75f * w, 0.0f};
        const float epsilon = OrvixEngine::Mathf::Epsilon;
        // movementScale starts at 0, so movement adds nothing until it is raised.
        if (moved.get_magnitude() > epsilon && m > epsilon)
        {
            blur.w = m * Vector3::Dot(forward, moved) * 0.5f * w;
            blur.x += m * Vector3::Dot(up, moved) * 0.5f * w;
            blur.y += m * Vector3::Dot(right, moved) * 0.5f * w;
        }
        if (previewMode)
        {
            const float k2 = 0.5f * fov;
            // Replaces the measured vector completely: a field of view of 60 and a previewScale of
            // 1 on each axis give (30, 30, 0, 30).
            blur = Vector4{previewScale.y * k2, previewScale.x * k2, 0.0f, previewScale.z * k2};
        }
        material->SetVector(ORVIX_STR("_CameraBlurVector"), blur);
    }

    // Comes after the matrices and the blur vector have been worked out, since Remember overwrites
    // the previous state they need. The frame number lets it advance once per frame even if
    // several images are rendered, and in preview mode the invented state is left alone.
    if (!previewMode && OrvixEngine::Time::get_frameCount() != prevFrameCount)
    {
        prevFrameCount = OrvixEngine::Time::get_frameCount();
        Remember();
    }
    source->set_filterMode(OrvixEngine::FilterMode::Bilinear);

    const float softness = std::max(0.00025f, depthSoftness);
    if (showVelocity)
    {
        material->SetFloat(ORVIX_STR("_VelocityDisplayScale"), showVelocityScale);
        OrvixEngine::Graphics::Blit(velocity, destination, material, 1);
    }
    else if (blurFilter == MotionBlurFilter::TiledReconstructionCompute && !fallback)
    {
        // A separate material, so the values given to the other one above don't reach it and have
        // to be set again.
        Material* compute = ScriptNullCheck(computeBlurMaterial);
        compute->SetFloat(ORVIX_STR("_VelocityMinimum"), minVelocity);
        compute->SetFloat(ORVIX_STR("_VelocityScaleFactor"), velocityScale);
        compute->SetFloat(ORVIX_STR("_JitterAmount"), jitter);
        compute->SetTexture(ORVIX_STR("_NoiseTexture"), noiseTexture);
        compute->SetTexture(ORVIX_STR("_VelocityBuffer"), velocity);
        compute->SetTexture(ORVIX_STR("_NeighbourMaxBuffer"), neighbours);
        compute->SetFloat(ORVIX_STR("_DepthSoftness"), softness);
        compute->SetFloat(ORVIX_STR("_TileRadius"), radius);
        // The three passes depend on this order: tiles are reduced from velocity, neighbours from
        // tiles, and the final pass reads neighbours through the material.
        OrvixEngine::Graphics::Blit(velocity, tiles, compute, 0);
        OrvixEngine::Graphics::Blit(tiles, neighbours, compute, 1);
        OrvixEngine::Graphics::Blit(source, destination, compute, 2);
    }
    else if (filter == 2 || filter == 4 || fallback)
    {
        material->SetFloat(ORVIX_STR("_DepthSoftness"), softness);
        OrvixEngine::Graphics::Blit(velocity, tiles, material, 2);
        OrvixEngine::Graphics::Blit(tiles, neighbours, material, 3);
        // A fallback from the compute filter takes pass 4 here, the same as filter 2.
        OrvixEngine::Graphics::Blit(source, destination, material, filter == 4 ? 7 : 4);
    }
    else if (blurFilter == MotionBlurFilter::CameraOnly)
        OrvixEngine::Graphics::Blit(source, destination, material, 6);
    else
        OrvixEngine::Graphics::Blit(source, destination, material, 5);
    // All paths after the allocation meet here, so the three targets are returned whichever filter
    // ran.
    RenderTexture::ReleaseTemporary(velocity);
    RenderTexture::ReleaseTemporary(tiles);
    RenderTexture::ReleaseTemporary(neighbours);
}

namespace
{
System::Object* CameraMotionBlurMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Camera/Camera Motion Blur"));
}

ORVIX_SCRIPT_CLASS(MotionBlurFilter, kGameImage, kImageEffectsNamespace)
{
    ORVIX_ENUM_VALUES(CameraOnly, PerPixel, TiledReconstruction, TiledReconstructionCompute,
                      TiledReconstructionAlt);
}

// DivRoundUp and MaxRadius, which the tile sizes rest on, are registered along with the instance
// members.
ORVIX_SCRIPT_CLASS(CameraMotionBlur, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&CameraMotionBlurMenu);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(MaxRadius);
    ORVIX_FIELDS(blurFilter, previewMode, previewScale, movementScale, rotationScale, maxVelocity,
                 minVelocity, velocityScale, depthSoftness, velocityDownsample, excludeLayers,
                 velocityCameraObject, motionBlurShader, computeBlurShader, clearReplacementShader,
                 motionBlurMaterial, computeBlurMaterial, noiseTexture, jitter, showVelocity,
                 showVelocityScale, currentViewProj, prevViewProj, prevFrameCount, wasActive,
                 prevFrameForward, prevFrameUp, prevFramePos, ownCamera);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(Start, OnEnable, OnDisable, CalculateViewProjection, Remember, SmoothPosition,
                  GetVelocityCamera, DivRoundUp, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
