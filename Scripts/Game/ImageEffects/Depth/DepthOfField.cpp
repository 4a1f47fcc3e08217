/*
 * Each frame the camera's focus distance is turned into a 0 to 1 depth, a circle of confusion is
 * written into the source image in place, and one of three blur paths then draws the destination.
 * The paths share the two materials and internalBlurWidth, which OnRenderImage seeds anew before
 * choosing a path and which a path may still change. Values set on a material stay there, so each
 * blit relies on the settings made just before it. Materials and compute buffers live until the
 * component is disabled, while each path takes its own temporaries and releases them before it
 * returns.
 */
#include "Scripts/Game/ImageEffects/Depth/DepthOfField.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <algorithm>

namespace Kelvandor::ImageEffects
{
using OrvixEngine::Graphics;
using OrvixEngine::Material;
using OrvixEngine::RenderTexture;
using OrvixEngine::Vector4;

namespace
{
// Capacity and stride in bytes of the point buffer, together 90000 * 28 = 2,520,000 bytes. The
// stride has to equal the size of the point structure in the bokeh shader, so the two change
// together.
constexpr std::int32_t kPointCapacity = 90000;
constexpr std::int32_t kPointStride = 28;

// Every temporary: no depth buffer, the source's format.
RenderTexture* Temporary(std::int32_t width, std::int32_t height, RenderTexture* like)
{
    return RenderTexture::GetTemporary(width, height, 0, ScriptNullCheck(like)->get_format());
}

// A mask the passes read, or when there is none the engine's black texture:
// a null texture binds nothing, and the unit would keep its last texture.
OrvixEngine::Texture* MaskOrNone(RenderTexture* mask)
{
    if (mask != nullptr)
        return mask;
    return OrvixEngine::Texture2D::get_blackTexture();
}

// The material keeps this vector until the next call, so it must be set right before the blit it
// is meant for; a blit without its own call runs with the offsets of the one before.
void SetOffsets(Material* material, float x, float y, float z, float w)
{
    ScriptNullCheck(material)->SetVector(ORVIX_STR("_Offsets"), Vector4{x, y, z, w});
}
// A separable blur with pass: from -> via along (0, w) texels, then back
// into from along (w, 0).
void SeparableBlits(Material* dof, RenderTexture* from, RenderTexture* via, float w,
                    std::int32_t pass)
{
    // The result ends up in from again, and via is only scratch whose old content is lost. Callers
    // use this to lend a texture they have finished reading as via.
    SetOffsets(dof, 0.0f, w, 0.0f, w);
    Graphics::Blit(from, via, dof, pass);
    SetOffsets(dof, w, 0.0f, 0.0f, w);
    Graphics::Blit(via, from, dof, pass);
}
} // namespace

void DepthOfField::Ctor()
{
    // The base constructor goes first, so that the defaults below are not overwritten by it.
    CameraImageEffect::Ctor();
    focalLength = 10.0f;
    focalSize = 0.05f;
    aperture = 11.5f;
    maxBlurSize = 2.0f;
    blurSampleCount = 2;
    foregroundOverlap = 1.0f;
    bokehThreshold = 0.5f;
    spawnHeuristic = 0.0875f;
    bokehScale = 1.2f;
    bokehIntensity = 2.5f;
    // Only a starting value, like internalBlurWidth below: OnRenderImage computes both again
    // before any pass reads them.
    focalDistance01 = 10.0f;
    internalBlurWidth = 1.0f;
}

// Runs at the start of OnRenderImage through PrepareResources. The bokeh material and the buffers
// are made only for blurType 1 on a device with compute support; otherwise bokehMaterial may stay
// null, which OnRenderImage takes as the sign to use the disc blur.
bool DepthOfField::PrepareResources_Impl()
{
    EvaluateSupport(true);
    dofMaterial = AcquireMaterial(dofShader, dofMaterial);
    if (computeSupported && blurType == 1)
    {
        bokehMaterial = AcquireMaterial(bokehShader, bokehMaterial);
        CreateComputeResources();
    }
    if (!supported)
        WarnDisabled();
    return supported;
}

// Can be called every frame: each buffer is made only while its pointer is null, which
// ReleaseComputeResources restores.
void DepthOfField::CreateComputeResources()
{
    if (drawArgsBuffer == nullptr)
    {
        // One element of 16 bytes holds the four 32-bit arguments of an indirect draw: vertex
        // count, instance count, first vertex and first instance.
        drawArgsBuffer = ScriptNew<OrvixEngine::ComputeBuffer>(
            1, 16, OrvixEngine::ComputeBufferType::DrawIndirect);
        auto* arguments = ScriptArrayNew<std::int32_t>(4);
        // One instance. The vertex count at index 0 is not known here; DrawBokehPoints copies it
        // in from the append counter before each draw.
        arguments->AtUnchecked(1) = 1;
        drawArgsBuffer->SetData(arguments);
    }
    if (pointsBuffer == nullptr)
    {
        pointsBuffer = ScriptNew<OrvixEngine::ComputeBuffer>(
            kPointCapacity, kPointStride, OrvixEngine::ComputeBufferType::Append);
    }
}

// Compute buffers hold device memory that is freed explicitly. The pointers are cleared so that a
// second call does nothing and the next CreateComputeResources builds new ones.
void DepthOfField::ReleaseComputeResources()
{
    if (drawArgsBuffer != nullptr)
        drawArgsBuffer->Release();
    drawArgsBuffer = nullptr;
    if (pointsBuffer != nullptr)
        pointsBuffer->Release();
    pointsBuffer = nullptr;
}

void DepthOfField::OnEnable()
{
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    // The bit is added with an or, so modes that other effects have requested on the same camera
    // stay on: a mode of 2 becomes 3.
    camera->set_depthTextureMode(static_cast<OrvixEngine::DepthTextureMode>(
        static_cast<std::int32_t>(camera->get_depthTextureMode()) | 1));
}

void DepthOfField::OnDisable()
{
    ReleaseComputeResources();
    // The loop goes over the addresses of the fields, so the fields themselves are cleared and the
    // next PrepareResources starts from null. Immediate destruction is needed because the
    // component also runs in edit mode, where the deferred kind is not available.
    for (Material** material : {&dofMaterial, &bokehMaterial})
    {
        if (OrvixEngine::Object::op_Implicit(*material))
            OrvixEngine::Object::DestroyImmediate(*material);
        *material = nullptr;
    }
}

// Turns a distance from the eye into a fraction of the clip range by projecting a point straight
// ahead. With near 1, far 101 and a distance of 11, the point lies 10 units ahead, its viewport z
// is 10, and the result is 10 / 100 = 0.1.
float DepthOfField::FocalDistance01(float worldDistance)
{
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    OrvixEngine::Transform* eye = ScriptNullCheck(camera->get_transform());
    const float nearPlane = camera->get_nearClipPlane();
    const OrvixEngine::Vector3 point =
        (worldDistance - nearPlane) * eye->get_forward() + eye->get_position();
    return camera->WorldToViewportPoint(point).z / (camera->get_farClipPlane() - nearPlane);
}

// Changes target in place. With nearBlur and foregroundDilate, a half-size foreground mask is made
// with pass 4, widened by two blurs and fed to pass 13; otherwise pass 0 does the whole work. The
// compute paths pass false because they blur and apply a foreground mask of their own later.
void DepthOfField::WriteCoc(RenderTexture* target, bool foregroundDilate)
{
    Material* dof = ScriptNullCheck(dofMaterial);
    dof->SetTexture(ORVIX_STR("_ForegroundOverlap"), nullptr);
    if (nearBlur && foregroundDilate)
    {
        const std::int32_t width = ScriptNullCheck(target)->get_width() / 2;
        const std::int32_t height = target->get_height() / 2;
        RenderTexture* a = Temporary(width, height, target);
        Graphics::Blit(target, a, dof, 4);
        // The mask widens with both settings: a blur width of 2 and an overlap of 1.5 give offsets
        // of 3.
        const float spread = internalBlurWidth * foregroundOverlap;
        SetOffsets(dof, 0.0f, spread, 0.0f, spread);
        RenderTexture* b = Temporary(width, height, target);
        Graphics::Blit(a, b, dof, 2);
        // Released before the next request, so that no more than two of these half-size
        // temporaries are held at once.
        RenderTexture::ReleaseTemporary(a);
        SetOffsets(dof, spread, 0.0f, 0.0f, spread);
        a = Temporary(width, height, target);
        Graphics::Blit(b, a, dof, 2);
        RenderTexture::ReleaseTemporary(b);
        dof->SetTexture(ORVIX_STR("_ForegroundOverlap"), a);
        // The following blit reads and writes the same texture, so its old content must be kept;
        // this tells the engine that the restore is intended.
        target->MarkRestoreExpected();
        Graphics::Blit(target, target, dof, 13);
        // The mask can go only after the blit above, which still reads it through the material.
        RenderTexture::ReleaseTemporary(a);
        return;
    }
    ScriptNullCheck(target)->MarkRestoreExpected();
    Graphics::Blit(target, target, dof, 0);
}

void DepthOfField::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!PrepareResources())
    {
        // The image still has to reach the destination when the effect cannot run, so it is copied
        // unchanged.
        Graphics::Blit(source, destination);
        return;
    }
    // The limits are written back to the fields, so a value out of range stays corrected after
    // this frame.
    aperture = std::max(aperture, 0.0f);
    maxBlurSize = std::max(maxBlurSize, 0.1f);
    focalSize = std::clamp(focalSize, 0.0f, 2.0f);
    // Must be set afresh each frame, because RenderDiscBlur doubles it in place for high
    // resolution; without this the blur would grow from frame to frame.
    internalBlurWidth = std::max(maxBlurSize, 0.0f);
    auto* camera = ScriptNullCheck(GetComponent<OrvixEngine::Camera>());
    if (OrvixEngine::Object::op_Implicit(focalTransform))
    {
        focalDistance01 = camera->WorldToViewportPoint(focalTransform->get_position()).z /
                          camera->get_farClipPlane();
    }
    else
    {
        focalDistance01 = FocalDistance01(focalLength);
    }
    Material* dof = ScriptNullCheck(dofMaterial);
    // The aperture is scaled down by ten for the shader: the default 11.5 arrives as 1.15.
    dof->SetVector(ORVIX_STR("_FocusParams"),
                   Vector4{1.0f, focalSize, aperture / 10.0f, focalDistance01});
    if (visualizeFocus)
    {
        // The view of the focus needs the circle of confusion but no blur, so it ends here, before
        // a path is chosen.
        WriteCoc(source, true);
        Graphics::Blit(source, destination, dof, 16);
        return;
    }
    // Both tests are needed: the material can remain from a time when blurType was 1, and it can
    // be missing although blurType is 1 now.
    const bool computeBokeh = blurType == 1 && OrvixEngine::Object::op_Implicit(bokehMaterial);
    if (computeBokeh && highResolution)
        RenderComputeFullResolution(source, destination);
    else if (computeBokeh)
        RenderComputeLowResolution(source, destination);
    else
        RenderDiscBlur(source, destination);
}

// Must come before the blit with bokeh pass 0, which collects the points. The threshold is limited
// only in the value sent, from 0.005 to 4, and the field keeps what was set.
void DepthOfField::SendBokehParams(RenderTexture* lowResColor, RenderTexture* foregroundMask)
{
    Material* bokeh = ScriptNullCheck(bokehMaterial);
    bokeh->SetTexture(ORVIX_STR("_LowResColor"), lowResColor);
    bokeh->SetFloat(ORVIX_STR("_SpawnHeuristic"), spawnHeuristic);
    bokeh->SetVector(ORVIX_STR("_BokehParams"),
                     Vector4{bokehScale, bokehIntensity, std::clamp(bokehThreshold, 0.005f, 4.0f),
                             internalBlurWidth});
    bokeh->SetTexture(ORVIX_STR("_ForegroundCocMask"), MaskOrNone(foregroundMask));
}

// Draws the points collected earlier in the frame over what target already holds. The random write
// target must have been cleared by then, because the buffer is read here as shader input.
void DepthOfField::DrawBokehPoints(RenderTexture* target, std::int32_t pass)
{
    Material* bokeh = ScriptNullCheck(bokehMaterial);
    // The procedural draw below takes no target of its own and goes to the active one.
    RenderTexture::set_active(target);
    // The number of appended points lives on the device; copying it to byte offset 0 makes it the
    // vertex count without a read back.
    OrvixEngine::ComputeBuffer::CopyCount(pointsBuffer, drawArgsBuffer, 0);
    bokeh->SetBuffer(ORVIX_STR("_PointBuffer"), pointsBuffer);
    // Without a sprite image the sprites are the plain white default.
    bokeh->SetTexture(ORVIX_STR("_MainTex"), OrvixEngine::Object::op_Implicit(bokehTexture)
                                                 ? static_cast<OrvixEngine::Texture*>(bokehTexture)
                                                 : OrvixEngine::Texture2D::get_whiteTexture());
    bokeh->SetVector(ORVIX_STR("_BokehScreenParams"),
                     Vector4{1.0f / static_cast<float>(ScriptNullCheck(target)->get_width()),
                             1.0f / static_cast<float>(target->get_height()), internalBlurWidth,
                             0.0f});
    // Comes after all the settings, since it puts the material into effect for a draw that names
    // no material.
    bokeh->SetPass(pass);
    Graphics::DrawProceduralIndirect(OrvixEngine::MeshTopology::Points, drawArgsBuffer, 0);
}

void DepthOfField::RenderComputeFullResolution(RenderTexture* source, RenderTexture* destination)
{
    Material* dof = ScriptNullCheck(dofMaterial);
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    internalBlurWidth = std::max(internalBlurWidth, 0.1f);
    RenderTexture* t = Temporary(width, height, source);
    RenderTexture* d = Temporary(width, height, source);
    WriteCoc(source, false);
    RenderTexture* l = Temporary(width / 2, height / 2, source);
    RenderTexture* l2 = Temporary(width / 2, height / 2, source);
    Graphics::Blit(source, l, dof, 15);
    // l keeps the blurred colour and l2 is free again, which is why the foreground mask can go
    // into l2 next.
    SeparableBlits(dof, l, l2, 1.5f, 19);
    if (nearBlur)
        Graphics::Blit(source, l2, dof, 4);
    SendBokehParams(l, nearBlur ? l2 : nullptr);
    // Slot 1, since the colour target of the blit takes slot 0. The blit then both fills t and
    // appends points.
    Graphics::SetRandomWriteTarget(1, pointsBuffer);
    Graphics::Blit(source, t, bokehMaterial, 0);
    Graphics::ClearRandomWriteTargets();
    if (nearBlur)
    {
        // l serves as scratch here, so this has to wait until the point pass has read the
        // low-resolution colour from it.
        SeparableBlits(dof, l2, l, foregroundOverlap * internalBlurWidth, 2);
        Graphics::Blit(l2, t, dof, 3);
    }
    Graphics::Blit(t, d, dof, 20);
    SetOffsets(dof, internalBlurWidth, 0.0f, 0.0f, internalBlurWidth);
    // The source the camera handed over is overwritten here.
    Graphics::Blit(t, source, dof, 5);
    SetOffsets(dof, 0.0f, internalBlurWidth, 0.0f, internalBlurWidth);
    Graphics::Blit(source, d, dof, 21);
    DrawBokehPoints(d, 2);
    Graphics::Blit(d, destination);
    RenderTexture::ReleaseTemporary(d);
    RenderTexture::ReleaseTemporary(l);
    RenderTexture::ReleaseTemporary(l2);
    RenderTexture::ReleaseTemporary(t);
}

void DepthOfField::RenderComputeLowResolution(RenderTexture* source, RenderTexture* destination)
{
    Material* dof = ScriptNullCheck(dofMaterial);
    const std::int32_t width = ScriptNullCheck(source)->get_width();
    const std::int32_t height = source->get_height();
    // For a 1920 x 1080 source, l and d are 960 x 540 and s1 and s2 are 480 x 270.
    RenderTexture* l = Temporary(width / 2, height / 2, source);
    RenderTexture* d = Temporary(width / 2, height / 2, source);
    WriteCoc(source, false);
    source->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    Graphics::Blit(source, l, dof, 6);
    const std::int32_t quarterWidth = ScriptNullCheck(l)->get_width() / 2;
    const std::int32_t quarterHeight = l->get_height() / 2;
    RenderTexture* s1 = Temporary(quarterWidth, quarterHeight, source);
    RenderTexture* s2 = Temporary(quarterWidth, quarterHeight, source);
    Graphics::Blit(l, s1, dof, 15);
    SeparableBlits(dof, s1, s2, 1.5f, 19);
    RenderTexture* foreground = nullptr;
    if (nearBlur)
    {
        foreground = Temporary(width / 2, height / 2, source);
        Graphics::Blit(source, foreground, dof, 4);
    }
    SendBokehParams(s1, foreground);
    Graphics::SetRandomWriteTarget(1, pointsBuffer);
    Graphics::Blit(l, d, bokehMaterial, 0);
    Graphics::ClearRandomWriteTargets();
    // The colour bound as _LowResColor has been read by the point pass, so both quarter-size
    // textures can go. The foreground mask must stay until the last blit.
    RenderTexture::ReleaseTemporary(s1);
    RenderTexture::ReleaseTemporary(s2);
    if (nearBlur)
    {
        // l is overwritten as scratch; its downsampled image has already gone into d through the
        // point pass.
        SeparableBlits(dof, foreground, l, internalBlurWidth * foregroundOverlap, 2);
        Graphics::Blit(foreground, d, dof, 3);
    }
    SetOffsets(dof, internalBlurWidth, 0.0f, 0.0f, internalBlurWidth);
    Graphics::Blit(d, l, dof, 5);
    SetOffsets(dof, 0.0f, internalBlurWidth, 0.0f, internalBlurWidth);
    Graphics::Blit(l, d, dof, 5);
    DrawBokehPoints(d, 1);
    dof->SetTexture(ORVIX_STR("_LowResBlur"), d);
    dof->SetTexture(ORVIX_STR("_ForegroundOverlap"), MaskOrNone(foreground));
    // Converts the blur width to source texels. The sizes are divided as integers: 1920 / 960 = 2,
    // and a width of 2 gives 4.
    const float scale =
        static_cast<float>(width / ScriptNullCheck(d)->get_width()) * internalBlurWidth;
    SetOffsets(dof, scale, scale, scale, scale);
    Graphics::Blit(source, destination, dof, 9);
    if (foreground != nullptr)
        RenderTexture::ReleaseTemporary(foreground);
    RenderTexture::ReleaseTemporary(l);
    RenderTexture::ReleaseTemporary(d);
}

void DepthOfField::RenderDiscBlur(RenderTexture* source, RenderTexture* destination)
{
    Material* dof = ScriptNullCheck(dofMaterial);
    ScriptNullCheck(source)->set_filterMode(OrvixEngine::FilterMode::Bilinear);
    // Happens before WriteCoc, so the foreground mask is widened by the doubled value too. A width
    // of 2 becomes 4, the same reach that the half-size path gets from its scale.
    if (highResolution)
        internalBlurWidth *= 2.0f;
    WriteCoc(source, true);
    const std::int32_t width = source->get_width();
    const std::int32_t height = source->get_height();
    RenderTexture* l = Temporary(width / 2, height / 2, source);
    RenderTexture* l2 = Temporary(width / 2, height / 2, source);
    // Counts 1 and 2 share blur pass 17, and other counts use 11. At half size the final pass
    // differs as well: count 1 runs 17 then 12, count 2 runs 17 then 18, and count 0 runs 11 then
    // 12.
    const std::int32_t blurPass = blurSampleCount == 1 || blurSampleCount == 2 ? 17 : 11;
    if (highResolution)
    {
        SetOffsets(dof, 0.0f, internalBlurWidth, 0.025f, internalBlurWidth);
        Graphics::Blit(source, destination, dof, blurPass);
    }
    else
    {
        SetOffsets(dof, 0.0f, internalBlurWidth, 0.1f, internalBlurWidth);
        Graphics::Blit(source, l, dof, 6);
        Graphics::Blit(l, l2, dof, blurPass);
        dof->SetTexture(ORVIX_STR("_LowResBlur"), l2);
        dof->SetTexture(ORVIX_STR("_ForegroundOverlap"), nullptr);
        const float scale =
            static_cast<float>(width / ScriptNullCheck(l2)->get_width()) * internalBlurWidth;
        SetOffsets(dof, scale, scale, scale, scale);
        Graphics::Blit(source, destination, dof, blurSampleCount == 2 ? 18 : 12);
    }
    RenderTexture::ReleaseTemporary(l);
    RenderTexture::ReleaseTemporary(l2);
}

namespace
{
System::Object* DepthOfFieldMenu()
{
    // The slashes divide the path into submenus.
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Camera/Depth of Field (Lens Blur, Scatter)"));
}

// Describes the class to the script runtime. The private render helpers are not listed, so they
// are reached only by C++ calls from OnRenderImage and the paths below it.
ORVIX_SCRIPT_CLASS(DepthOfField, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<CameraImageEffect>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&DepthOfFieldMenu);
    ORVIX_FIELDS(visualizeFocus, focalLength, focalSize, aperture, focalTransform, maxBlurSize,
                 highResolution, blurType, blurSampleCount, nearBlur, foregroundOverlap, dofShader,
                 dofMaterial, bokehShader, bokehMaterial, bokehThreshold, spawnHeuristic,
                 bokehTexture, bokehScale, bokehIntensity, focalDistance01, drawArgsBuffer,
                 pointsBuffer, internalBlurWidth);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PrepareResources);
    ORVIX_METHODS(CreateComputeResources, ReleaseComputeResources, OnEnable, OnDisable,
                  FocalDistance01, WriteCoc, OnRenderImage);
}
} // namespace
} // namespace Kelvandor::ImageEffects
