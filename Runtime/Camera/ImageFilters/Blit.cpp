/*
 * Draws a source texture over a whole render target, or the back buffer, with one quad per
 * material pass. Blit and BlitMaterialPass meet in DrawMaterialPass, while BlitMultiTap emits its
 * own quads because each vertex carries several texture coordinates; targets are bound through
 * SetBlitTarget. The copy material, property name IDs, chain state and test journal are shared by
 * the whole file. The image-filter chain fills in the blit state before its callbacks run, and
 * SetBlitTarget reads it to choose the depth surface.
 */
#include "Runtime/Camera/ImageFilters/Blit.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/GraphicsHelper/GraphicsHelper.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr const char* kBlitCopyShaderName = "Hidden/BlitCopy";
constexpr const char* kBlitCopyShaderResource = "Internal-BlitCopy.shader";
constexpr int kBlitMaterialHideFlags = 61;

BlitState s_BlitState;
// Held by ID: the object registry may go away under it (tests, shut-down),
// and a later registry may hand the same ID to another object.
KeptInstanceID s_CopyMaterial;

// Resolved at start-up, or on first use when the property names came later.
std::int32_t s_MainTexID = -1;

// -1 means not resolved yet, so a blit that comes before the start-up callback, or after
// ResetBlit, looks the name up itself.
std::int32_t MainTexID()
{
    if (s_MainTexID == -1)
        s_MainTexID = GetPropertyNameID("_MainTex");
    return s_MainTexID;
}

std::int32_t s_BlurOffsetsID = -1;

std::int32_t BlurOffsetsID()
{
    if (s_BlurOffsetsID == -1)
        s_BlurOffsetsID = GetPropertyNameID("_BlurOffsets");
    return s_BlurOffsetsID;
}

void ResolveBlitNames(void*)
{
    s_MainTexID = GetPropertyNameID("_MainTex");
    s_BlurOffsetsID = GetPropertyNameID("_BlurOffsets");
}

// Returns the file to its state before start-up. The IDs must go back to -1, or MainTexID and
// BlurOffsetsID would go on returning the old numbers instead of asking again.
void ResetBlit(void*)
{
    s_CopyMaterial.Clear();
    s_MainTexID = -1;
    s_BlurOffsetsID = -1;
    s_BlitState = BlitState();
}

const StartupShutdownRegistrar s_BlitRegistrar(&ResolveBlitNames, &ResetBlit);

// The mapped name first (the data's own shader), then the built-in one.
Shader* FindBlitCopyShader()
{
    if (ScriptMapper* mapper = GetScriptMapper())
    {
        if (Shader* shader = mapper->FindShader(kBlitCopyShaderName))
            return shader;
    }
    return dynamic_cast<Shader*>(GetBuiltinResources().GetResource(Shader::kClassID, kBlitCopyShaderResource));
}

BlitJournal* s_Journal = nullptr;

// Copies what the blit is about to use into a new entry. It writes through s_Journal without a
// test, so callers check it first. A null source, destination or material leaves the entry's
// defaults in place.
void JournalBlit(BlitJournalEntry::Kind kind, Texture* source, RenderTexture* destination,
                 Orvix::Material* material, int pass, int tapCount)
{
    BlitJournalEntry entry;
    entry.kind = kind;
    if (source != nullptr)
    {
        entry.source = source->GetInstanceID();
        entry.sourceWidth = source->GetDataWidth();
        entry.sourceHeight = source->GetDataHeight();
        if (const auto* texture = dynamic_cast<const RenderTexture*>(source))
            entry.sourceFormat = texture->GetColorFormat();
    }
    if (destination != nullptr)
    {
        entry.destination = destination->GetInstanceID();
        entry.destinationWidth = destination->GetWidth();
        entry.destinationHeight = destination->GetHeight();
        entry.destinationFormat = destination->GetColorFormat();
    }
    entry.material = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    const Glintform::PropertySheet* sheet =
        material != nullptr ? material->GetPropertySheet() : nullptr;
    if (sheet != nullptr)
    {
        for (int i = sheet->GetKindBegin(Glintform::kShaderPropFloat);
             i < sheet->GetKindEnd(Glintform::kShaderPropFloat); ++i)
            entry.materialFloats.emplace_back(sheet->GetPropertyName(i).index,
                                              sheet->GetFloatAt(sheet->GetValueOffset(i)));
        for (int i = sheet->GetKindBegin(Glintform::kShaderPropVector);
             i < sheet->GetKindEnd(Glintform::kShaderPropVector); ++i)
            entry.materialVectors.emplace_back(sheet->GetPropertyName(i).index,
                                               sheet->GetVectorAt(sheet->GetValueOffset(i)));
    }
    entry.pass = pass;
    entry.tapCount = tapCount;
    s_Journal->entries.push_back(entry);
}

void JournalTemp(BlitJournalEntry::Kind kind, const RenderTexture& texture, bool sRGB)
{
    if (s_Journal == nullptr)
        return;
    BlitJournalEntry entry;
    entry.kind = kind;
    entry.destination = texture.GetInstanceID();
    entry.destinationWidth = texture.GetWidth();
    entry.destinationHeight = texture.GetHeight();
    entry.destinationFormat = texture.GetColorFormat();
    entry.depthBits = texture.GetDepthBits();
    entry.sRGB = sRGB;
    s_Journal->entries.push_back(entry);
}

const TempRenderTextureObserver s_TempObserver{
    nullptr,
    [](void*, const RenderTexture& texture, bool sRGB) { JournalTemp(BlitJournalEntry::kTempAcquired, texture, sRGB); },
    [](void*, const RenderTexture& texture) { JournalTemp(BlitJournalEntry::kTempReleased, texture, texture.GetSRGB()); }};

bool ActiveTextureIsMultisampled()
{
    const RenderTexture* active = GetActiveRenderTexture();
    return active != nullptr && active->GetAntiAliasing() > 1;
}
} // namespace

// Both hooks change together, so temporary textures land in the same entry list as the blits and
// keep their order among them.
void SetBlitJournal(BlitJournal* journal)
{
    s_Journal = journal;
    SetTempRenderTextureObserver(journal != nullptr ? &s_TempObserver : nullptr);
}

BlitState& GetBlitState()
{
    return s_BlitState;
}

Orvix::Material* GetBlitCopyMaterial()
{
    // An ID that no longer finds a material, because the object is gone or another type took the
    // ID, falls through to making a new one.
    if (auto* material = dynamic_cast<Orvix::Material*>(s_CopyMaterial.Find()))
        return material;
    Shader* shader = FindBlitCopyShader();
    if (shader == nullptr)
    {
        ReportLogMessage("Unable to use Blit. Shader is not yet initialized!", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        return nullptr;
    }
    Orvix::Material* material = Orvix::Material::CreateMaterial(shader, kBlitMaterialHideFlags);
    s_CopyMaterial.Set(material);
    return material;
}

// Builds a setup of one colour and one depth surface, then makes it active. False comes back when
// the texture cannot be created or SetActive returns false, and the callers here then skip their
// draw.
bool SetBlitTarget(RenderTexture* destination, int slice)
{
    GfxDevice& device = GetGfxDevice();
    RenderTargetSetup setup;
    setup.colorCount = 1;
    // Only a cube target takes the slice as its face; others bind whole.
    constexpr int kCubeDimension = 4;
    setup.cubemapFace = destination != nullptr && destination->GetDimension() == kCubeDimension ? slice : -1;
    // Read before SetActive below, so the flag describes the target being left, not the one being
    // bound.
    setup.flags = ActiveTextureIsMultisampled() ? kMultisampledSetupFlag : 0;
    if (destination == nullptr)
    {
        setup.color[0] = device.GetBackBufferColorSurface();
        setup.depth = device.GetBackBufferDepthSurface();
    }
    else
    {
        if (!destination->IsCreated() && !destination->Create())
            return false;
        setup.color[0] = destination->GetColorSurface();
        setup.depth = destination->GetDepthSurface();
        // A filter writing the chain's result keeps the depth the camera drew with.
        const RenderTexture* source = s_BlitState.chainSource;
        // The depth is borrowed only inside a filter callback, for the chain's own destination and
        // at equal size. With a 1280x720 chain source, a 1280x720 destination gets the source's
        // depth, while a 640x360 one keeps its own.
        if (s_BlitState.insideCallback && destination == s_BlitState.chainDestination && source != nullptr &&
            source->GetWidth() == destination->GetWidth() && source->GetHeight() == destination->GetHeight())
            setup.depth = source->GetDepthSurface();
    }
    RenderTexture* const textures[1] = {destination};
    return RenderTexture::SetActive(setup, textures, 0);
}

namespace
{
// Does not journal, so that one Blit leaves one entry. It binds the target, points the material's
// _MainTex at the source, draws the chosen passes and then takes the source out of the material
// again.
void DrawMaterialPass(Texture* source, RenderTexture* destination, Orvix::Material* material, int pass,
                      bool setTarget, int slice)
{
    if (material == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // With setTarget false the quad goes to whatever is active, and destination and slice are
    // ignored, unless the active texture is multisampled; then the target is bound anew anyway.
    if (ActiveTextureIsMultisampled() || setTarget)
    {
        if (!SetBlitTarget(destination, slice))
            return;
    }
    const std::int32_t mainTex = MainTexID();
    bool mainTexSet = false;
    bool flip = false;
    float uvScaleX = 1.0f;
    float uvScaleY = 1.0f;
    if (source != nullptr)
    {
        if (material->HasProperty(mainTex))
        {
            material->SetTexture(mainTex, source);
            mainTexSet = true;
        }
        flip = source->GetTexelSizeY() < 0.0f;
        // A padded texture fills only part of its allocated surface, so the coordinates must stop
        // at the data's edge. 640x480 of data in a 1024x512 surface scales u by 0.625 and v by
        // 0.9375. The size test also avoids a division by zero.
        if (source->GetUsageMode() == kTextureUsagePaddedPrimary && source->GetGLWidth() > 0 &&
            source->GetGLHeight() > 0)
        {
            uvScaleX = static_cast<float>(source->GetDataWidth()) / static_cast<float>(source->GetGLWidth());
            uvScaleY = static_cast<float>(source->GetDataHeight()) / static_cast<float>(source->GetGLHeight());
        }
    }
    {
        SavedDeviceMatrices savedMatrices(device);
        LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
        Shader* shader = material->GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        GlobalShaderState& state = GetGlobalShaderState();
        const int passCount = material->GetPassCount();
        // SetPass has to come first, because the quad is drawn with the channel assignments it
        // returns.
        auto drawPass = [&](int index) {
            const ChannelAssigns* channels = material->SetPass(index, state, subShader);
            GraphicsHelper::DrawFullScreenQuad(device, channels, flip, uvScaleX, uvScaleY);
        };
        if (pass == -1)
        {
            for (int i = 0; i < passCount; ++i)
                drawPass(i);
        }
        else if (pass < -1 || pass >= passCount)
        {
            // With 3 passes, 0 to 2 are drawn singly, while 3 or -2 end up here. A long material
            // name is cut off at the buffer's size.
            char message[512];
            std::snprintf(message, sizeof(message),
                          "Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass,
                          material->GetName(), passCount);
            ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, material->GetInstanceID());
        }
        else
        {
            drawPass(pass);
        }
    }
    // The source may be a temporary texture that goes back to the pool after this blit, so the
    // material must not keep pointing at it.
    if (mainTexSet)
        material->SetTexture(mainTex, nullptr);
}
} // namespace

void BlitMaterialPass(Texture* source, RenderTexture* destination, Orvix::Material* material, int pass,
                      bool setTarget, int slice)
{
    // Recorded before drawing, so a null material or a target that cannot be bound still leaves an
    // entry.
    if (s_Journal != nullptr)
        JournalBlit(BlitJournalEntry::kBlitMaterialPass, source, destination, material, pass, 0);
    DrawMaterialPass(source, destination, material, pass, setTarget, slice);
}

// Each corner needs offsetCount texture coordinates, so offsets must hold 2 * offsetCount floats.
// The target is bound on each call that gets past the null checks, unlike BlitMaterialPass, where
// setTarget has a say.
void BlitMultiTap(Texture* source, RenderTexture* destination, Orvix::Material* material, int offsetCount,
                  const float* offsets, int slice)
{
    if (material == nullptr)
    {
        ReportLogMessage("Graphics.BlitMultiTap: material is null", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    if (offsets == nullptr)
    {
        ReportLogMessage("Graphics.BlitMultiTap: offsets is null", 0, __FILE__, __LINE__, kLogModeError,
                         material->GetInstanceID());
        return;
    }
    if (s_Journal != nullptr)
        JournalBlit(BlitJournalEntry::kBlitMultiTap, source, destination, material, -1, offsetCount);
    GfxDevice& device = GetGfxDevice();
    if (!SetBlitTarget(destination, slice))
        return;
    const std::int32_t mainTex = MainTexID();
    bool mainTexSet = false;
    bool flip = false;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    if (source != nullptr)
    {
        if (material->HasProperty(mainTex))
        {
            material->SetTexture(mainTex, source);
            mainTexSet = true;
        }
        flip = source->GetTexelSizeY() < 0.0f;
        // An empty source leaves the texel size at 0, so all taps read the same point and nothing
        // is divided by zero.
        if (source->GetDataWidth() > 0 && source->GetDataHeight() > 0)
        {
            texelWidth = 1.0f / static_cast<float>(source->GetDataWidth());
            texelHeight = 1.0f / static_cast<float>(source->GetDataHeight());
        }
    }
    {
        SavedDeviceMatrices savedMatrices(device);
        LoadFullScreenOrthoMatrix(false, device, -1.0f, 100.0f);
        Shader* shader = material->GetShader();
        const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
        GlobalShaderState& state = GetGlobalShaderState();
        Glintform::PropertySheet* global = state.GetProperties();
        const float firstX = offsetCount > 0 ? offsets[0] : 0.0f;
        const float firstY = offsetCount > 0 ? offsets[1] : 0.0f;
        const float ySign = flip ? -1.0f : 1.0f;
        // Corners of the full-screen quad with their (unflipped) texture coordinates.
        constexpr float kCorners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
        for (int pass = 0; pass < material->GetPassCount(); ++pass)
        {
            // The shader also gets the first offset, in texels, and 1 in w when the source is
            // flipped. This goes in ahead of SetPass, which is handed the same global state.
            if (global != nullptr)
                global->SetVector(Glintform::FastPropertyName{BlurOffsetsID()},
                                  Vector4f(firstX, firstY, 0.0f, flip ? 1.0f : 0.0f));
            const ChannelAssigns* channels = material->SetPass(pass, state, subShader);
            device.ImmediateBegin(kPrimitiveQuads, channels);
            device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
            for (const auto& corner : kCorners)
            {
                // For a flipped source both the corner's v and the vertical offset turn over, so a
                // tap keeps its direction in the picture. At corner (0, 0) with a y offset of 2
                // and a source 256 high, v is 2/256 = 0.0078 unflipped and 1 - 0.0078 = 0.9922
                // flipped.
                const float u = corner[0];
                const float v = flip ? 1.0f - corner[1] : corner[1];
                for (int j = 0; j < offsetCount; ++j)
                    device.ImmediateTexCoord(j, u + offsets[2 * j] * texelWidth,
                                             v + ySign * offsets[2 * j + 1] * texelHeight, 0.0f);
                device.ImmediateVertex(corner[0], corner[1], 0.1f);
            }
            device.ImmediateEnd();
        }
    }
    if (mainTexSet)
        material->SetTexture(mainTex, nullptr);
}

void Blit(Texture* source, RenderTexture* destination)
{
    if (s_Journal != nullptr)
        JournalBlit(BlitJournalEntry::kBlit, source, destination, nullptr, -1, 0);
    if (source == nullptr && destination != nullptr)
    {
        // The whole destination stands as the rectangle if the viewport call leaves it alone. The
        // minimum below crops rather than scales: with a 1920x1080 viewport and a 1024x512
        // destination, only 1024x512 pixels from the viewport's x and y are asked for.
        GfxRectInt rect{0, 0, destination->GetWidth(), destination->GetHeight()};
        GetCurrentCameraPixelViewport(rect);
        destination->GrabPixels(rect.x, rect.y, std::min(rect.width, destination->GetWidth()),
                                std::min(rect.height, destination->GetHeight()));
        return;
    }
    Orvix::Material* copy = GetBlitCopyMaterial();
    if (copy == nullptr)
        return;
    // A null source gets here only together with a null destination; no source texture is then set
    // on the copy material.
    DrawMaterialPass(source, destination, copy, -1, true, 0);
}
