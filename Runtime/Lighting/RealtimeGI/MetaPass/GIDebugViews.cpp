/*
 * Draws one GI texture as a framed quad near a corner of the screen, lays a mesh's UV layout over
 * it as a wireframe, and draws a wire box around given bounds. The texture goes through three
 * steps (frame, texture, layout), and a step that cannot set its material's pass ends the drawing.
 * The steps share the device's viewport: the layout is drawn into the one the texture quad left
 * behind. The materials are cached here and shared between calls, so their colours and floats are
 * set again before each use. The size, decode and box helpers are plain arithmetic without device
 * access.
 */
#include "Runtime/Lighting/RealtimeGI/MetaPass/GIDebugViews.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/LightmapSettings/EnlightenSceneMapping.h"
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Shaders/Shader/GIDebugShaders.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <algorithm>

namespace
{
constexpr int kDebugMaterialHideFlags = 61;

const ColorRGBAf kWireColor(125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f);
const ColorRGBAf kFrameColor(1.0f, 1.0f, 1.0f, 1.0f);
const ColorRGBAf kOwnSizeFrameColor(242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f);

// The values index both kDebugShaders and s_DebugMaterials, so a new material needs its shader row
// at the same place in the table, before kDebugMaterialCount.
enum DebugMaterial
{
    kTextureView,
    kSolidColor,
    kUVLayout,
    kDebugMaterialCount
};
// The name is what the script mapper is asked for, the resource what the built-in resource table
// is asked for when the mapper has nothing.
struct DebugShader
{
    const char* name;
    const char* resource;
};
const DebugShader kDebugShaders[kDebugMaterialCount] = {
    {kGIDebugTextureUVShaderName, kGIDebugTextureUVShaderResource},
    {kGIDebugColorShaderName, kGIDebugColorShaderResource},
    {kGIDebugUVLayoutShaderName, kGIDebugUVLayoutShaderResource}};
// Kept by ID: a material destroyed with its scene resolves to null and is
// made again on the next use.
PPtr<Orvix::Material> s_DebugMaterials[kDebugMaterialCount];

// The project's shader of the name when its script mapper has one, else the
// engine's built-in one (null while the resource table is not filled).
Shader* FindDebugShader(DebugMaterial which)
{
    const ScriptMapper* mapper = GetScriptMapper();
    if (Shader* shader =
            mapper != nullptr ? mapper->FindShader(kDebugShaders[which].name) : nullptr)
        return shader;
    return dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kDebugShaders[which].resource, false));
}

// A missing shader gives null and stores nothing, so the next call looks for the shader again.
Orvix::Material* GetDebugMaterial(DebugMaterial which)
{
    if (Orvix::Material* material = s_DebugMaterials[which].Get())
        return material;
    Shader* shader = FindDebugShader(which);
    if (shader == nullptr)
        return nullptr;
    Orvix::Material* material = Orvix::Material::CreateMaterial(shader, kDebugMaterialHideFlags);
    // A failed creation stores the empty ID rather than leaving an old one in the slot.
    s_DebugMaterials[which].SetInstanceID(material != nullptr ? material->GetInstanceID()
                                                              : kInstanceIDNone);
    return material;
}

int PropertyID(const char* name)
{
    Glintform::FastPropertyName property;
    property.Init(name);
    return property.index;
}

// The frame and the bounds box share this one material, so the colour holds until the next call;
// set it right before drawing.
Orvix::Material* SetUpSolidColor(const ColorRGBAf& color)
{
    Orvix::Material* material = GetDebugMaterial(kSolidColor);
    if (material != nullptr)
        material->SetColor(PropertyID("_Color"), color);
    return material;
}

// Pass 0 of the material's active subshader; null when it cannot be set.
const ChannelAssigns* SetFirstPass(Orvix::Material& material)
{
    const Shader* shader = material.GetShader();
    // Without a shader the subshader index falls back to 0 and the material decides whether the
    // pass can be set.
    return material.SetPass(0, GetGlobalShaderState(),
                            shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
}

// The corners run from 0 to 1 and serve as position and texture coordinate alike. The quad
// therefore fills the viewport only under the 0 to 1 orthographic projection and identity matrices
// that DrawGIDebugTexture sets first.
void DrawUnitQuad(GfxDevice& device, const ChannelAssigns* channels)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kPrimitiveQuads, channels);
    for (const auto& corner : corners)
    {
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// False means nothing was drawn and the viewport is as before, because the material and its pass
// are checked first. On success the viewport stays set, which DrawUVOverlay relies on.
bool DrawQuadWith(GfxDevice& device, Orvix::Material* material, const GfxRectInt& viewport)
{
    if (material == nullptr)
        return false;
    const ChannelAssigns* channels = SetFirstPass(*material);
    if (channels == nullptr)
        return false;
    device.SetViewport(viewport);
    DrawUnitQuad(device, channels);
    return true;
}

// Starts from scale 1 and offset 0, which remain when the real-time set has no settings or no
// record for the renderer, or when the other set is asked for and the renderer has subset indices.
Vector4f UVScaleOffset(const Renderer& renderer, int uvSet)
{
    Vector4f scaleOffset(1, 1, 0, 0);
    if (uvSet == 1)
    {
        const LightmapSettings* settings = GetLightmapSettings();
        const EnlightenRendererInformation* record =
            settings != nullptr
                ? settings->GetEnlightenSceneMapping().FindRenderer(renderer.GetInstanceID())
                : nullptr;
        if (record != nullptr)
            scaleOffset = EnlightenSceneMapping::ComputeRendererDynamicLightmapST(nullptr, *record);
    }
    else if (renderer.GetSubsetIndexCount() == 0)
    {
        scaleOffset = renderer.GetLightmapScaleOffset(0);
    }
    return scaleOffset;
}

// Sets no viewport of its own: the mesh lands in the rectangle the texture was just drawn into, so
// that layout and texels line up. The colour, scale and offset, and UV flag are set before the
// pass.
void DrawUVOverlay(GfxDevice& device, int uvSet, MeshRenderer& renderer)
{
    Orvix::Material* material = GetDebugMaterial(kUVLayout);
    if (material == nullptr)
        return;
    material->SetColor(PropertyID("_Color"), kWireColor);
    SetGILightmapST(UVScaleOffset(renderer, uvSet));
    material->SetFloat(PropertyID("_StaticUV1"), uvSet == 0 ? 1.0f : 0.0f);
    const ChannelAssigns* channels = SetFirstPass(*material);
    if (channels == nullptr)
        return;
    // Switched on only after the last early return, so that wireframe mode cannot leak into later
    // drawing.
    device.SetWireframe(true);
    // Each material slot draws its subset with the layout material's channels; the renderer's own
    // materials are not used.
    for (int slot = 0; slot < renderer.GetMaterialCount(); ++slot)
        renderer.Render(renderer.GetSubsetIndex(slot), *channels);
    device.SetWireframe(false);
}

// Viewport and matrices back as they were, whatever the overlay drew.
class SavedViewport
{
public:
    explicit SavedViewport(GfxDevice& device) : m_Device(device), m_Viewport(device.GetViewport())
    {
    }
    ~SavedViewport() { m_Device.SetViewport(m_Viewport); }
    // A copy would put the viewport back a second time, at the end of its own life.
    SavedViewport(const SavedViewport&) = delete;
    SavedViewport& operator=(const SavedViewport&) = delete;

private:
    GfxDevice& m_Device;
    GfxRectInt m_Viewport;
};
} // namespace

void ComputeGIDebugTextureSize(int textureWidth, int textureHeight, int screenWidth,
                               int screenHeight, float scale, int& width, int& height)
{
    // Also keeps the divisions below away from a zero width or a zero aspect.
    if (scale <= 0.0f || textureWidth <= 0 || textureHeight <= 0)
    {
        width = textureWidth;
        height = textureHeight;
        return;
    }
    // The 10 pixels are the 5 pixel inset of the quad on both sides. At scale 0.5 a 1024 x 768
    // screen allows (1024 - 10 + 0.5) * 0.5 = 507 by 379 after truncation. A screen size of 0
    // gives limits of zero or below, which the caller takes as nothing to draw.
    const int maxWidth = static_cast<int>((static_cast<float>(screenWidth) - 10.0f + 0.5f) * scale);
    const int maxHeight =
        static_cast<int>((static_cast<float>(screenHeight) - 10.0f + 0.5f) * scale);
    // th / tw as a real quotient: 256 x 128 fitted into 507 gives 506 wide.
    const float aspect = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
    // The height is settled first, by whichever limit binds, and the width follows from the
    // truncated height, so both limits hold. Within 507 x 379, a 256 x 128 texture gets min(379,
    // 253) = 253 high and 506 wide; a 128 x 256 one gets min(379, 1014) = 379 high and 189 wide. A
    // very flat texture can truncate to 0.
    height = std::min(maxHeight, static_cast<int>(static_cast<float>(maxWidth) * aspect));
    width = static_cast<int>(static_cast<float>(height) / aspect);
}

// Only the first decode component depends on the kind. Kinds 2 and 3 ask for the linear conversion
// when the colour space is 0; kind 5 has the factor of kind 3 but leaves the conversion off. In
// colour space 0, kind 3 gives (5, 1, 0, 0) with 1, kind 5 the same vector with 0, and an unlisted
// kind (-1, 1, 0, 0) with 0.
void GetGIDebugDecode(int textureKind, int colorSpace, Vector4f& decode, float& convertToLinear)
{
    float d = -1.0f;
    convertToLinear = 0.0f;
    switch (textureKind)
    {
    case 2:
        d = 97.0f;
        convertToLinear = colorSpace == 0 ? 1.0f : 0.0f;
        break;
    case 3:
        d = 5.0f;
        convertToLinear = colorSpace == 0 ? 1.0f : 0.0f;
        break;
    case 5:
        d = 5.0f;
        break;
    default:
        break;
    }
    decode = Vector4f(d, 1.0f, 0.0f, 0.0f);
}

void GetGIDebugBoundsLines(const Vector3f& center, const Vector3f& extents, Vector3f points[24])
{
    // The extents are half sizes, grown by 1 % so that the lines stand clear of geometry that
    // touches the bounds: an extent of 1 around 0 reaches from -1.01 to 1.01.
    const Vector3f e = extents * 1.01f;
    const Vector3f lo = center - e;
    const Vector3f hi = center + e;
    // Corners 0 to 3 go around the bottom and 4 to 7 around the top in the same order, so corner i
    // + 4 lies straight above corner i. Both loops below depend on this.
    const Vector3f corner[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z},
                                {lo.x, lo.y, hi.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
                                {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    int n = 0;
    for (int face = 0; face < 2; ++face)
    {
        for (int i = 0; i < 4; ++i)
        {
            points[n++] = corner[face * 4 + i];
            // The remainder closes the loop: for the top face, i = 3 joins corner 7 to corner 4.
            // The two faces fill 16 of the 24 points.
            points[n++] = corner[face * 4 + (i + 1) % 4];
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        points[n++] = corner[i];
        points[n++] = corner[i + 4];
    }
}

// The device keeps these values until they are set again, so each draw that depends on them sets
// its own first.
void SetGILightmapST(const Vector4f& scaleOffset)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    SetBuiltinVectorByName(values, "orvix_LightmapST", scaleOffset);
    SetBuiltinVectorByName(values, "orvix_DynamicLightmapST", scaleOffset);
}

void DrawGIDebugTexture(Texture* texture, int uvSet, Renderer* renderer, int textureKind,
                        float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Both savers are made before the first state change, so every return below restores the
    // viewport and the matrices.
    const SavedViewport savedViewport(device);
    const SavedDeviceMatrices savedMatrices(device);

    const ScreenManager* screen = GetScreenManager();
    int width = 0;
    int height = 0;
    ComputeGIDebugTextureSize(texture->GetDataWidth(), texture->GetDataHeight(),
                              screen != nullptr ? screen->GetWidth() : 0,
                              screen != nullptr ? screen->GetHeight() : 0, scale, width, height);
    if (width <= 0 || height <= 0)
        return;

    Matrix4x4f ortho;
    // Maps the unit quad onto the whole viewport, which leaves position and size to the viewport
    // rectangles alone.
    ortho.SetOrtho(0, 1, 0, 1, -1, 1);
    device.SetProjectionMatrix(ortho);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    // The frame's colour tells a fitted texture (white) from one shown at its own size (orange).
    Orvix::Material* frame = SetUpSolidColor(scale > 0.0f ? kFrameColor : kOwnSizeFrameColor);
    // The frame is a filled quad one pixel larger on each side, which the texture then covers
    // except for its border. For 506 x 253 it spans x from 4 to 512 and the texture from 5 to 511.
    if (!DrawQuadWith(device, frame, GfxRectInt{4, 4, width + 2, height + 2}))
        return;

    // Scale 1 and offset 0 show the whole texture, whatever an earlier draw left in these values.
    SetGILightmapST(Vector4f(1, 1, 0, 0));
    Orvix::Material* view = GetDebugMaterial(kTextureView);
    if (view != nullptr)
    {
        Vector4f decode;
        float convertToLinear = 0.0f;
        GetGIDebugDecode(textureKind, GetActiveColorSpace(), decode, convertToLinear);
        view->SetTexture(PropertyID("_MainTex"), texture);
        view->SetFloat(PropertyID("_StaticUV1"),
                       textureKind == 5 || textureKind == 6 ? 1.0f : 0.0f);
        if (Glintform::PropertySheet* sheet = view->GetWritablePropertySheet())
        {
            Glintform::FastPropertyName decodeName;
            decodeName.Init("_Decode_HDR");
            sheet->SetVector(decodeName, decode);
        }
        view->SetFloat(PropertyID("_ConvertToLinearSpace"), convertToLinear);
    }
    if (!DrawQuadWith(device, view, GfxRectInt{5, 5, width, height}))
        return;

    // The layout is drawn over a fitted texture only. The type check is what makes the cast to
    // MeshRenderer valid; other renderers get no layout.
    if (renderer != nullptr && scale > 0.0f && renderer->IsDerivedFrom(MeshRenderer::kClassID))
        DrawUVOverlay(device, uvSet, *static_cast<MeshRenderer*>(renderer));
}

// Uses the view and projection the device already has, so the caller must have the camera's in
// place. The bounds are taken as world space, hence the identity world matrix, and the former one
// is put back even when the material or its pass is missing.
void DrawGIDebugBounds(const Vector3f& center, const Vector3f& extents)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f world = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    if (Orvix::Material* material = SetUpSolidColor(kWireColor))
    {
        if (const ChannelAssigns* channels = SetFirstPass(*material))
        {
            Vector3f points[24];
            GetGIDebugBoundsLines(center, extents, points);
            device.ImmediateBegin(kPrimitiveLines, channels);
            for (const Vector3f& p : points)
                device.ImmediateVertex(p.x, p.y, p.z);
            device.ImmediateEnd();
        }
    }
    device.SetWorldMatrix(world);
}
