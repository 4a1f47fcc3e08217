/*
 * Draws a texture as a nine-cell quad in the camera's pixel space. Render compares the texture's
 * current size and mip limit with the cached ones, rebuilds the property sheet on a difference,
 * sets a pixel projection and passes the rectangle from GetScreenRect to DrawSlicedQuad. The
 * texture reaches the shader through the sheet, while colour and borders go into the vertices at
 * each draw. The cached values must be up to date before UpdatePropertySheet runs, because it
 * builds the sheet from them.
 */
#include "Runtime/Camera/GUI/GUITexture.h"

#include "Runtime/Camera/GUI/DrawGUITexture.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstring>

namespace
{
// Gives 0 for a texture without mip maps, so a change of the master limit rebuilds the sheet only
// for textures that have them.
int GUITextureMipLimit(const Texture& texture)
{
    return texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
}
} // namespace

// The cached size starts at 0 x 0, so the first Render with a texture of real size sees a
// difference and builds a sheet for it.
GUITexture::GUITexture(MemoryLabel label, ObjectCreationMode mode)
    : GUIElement(label, mode), m_CachedMipLimit(Texture::GetMasterTextureLimit())
{
}

GUITexture::~GUITexture()
{
    // Gives up this object's reference only; a render thread still using the sheet keeps its own.
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
}

void GUITexture::Reset()
{
    GUIElement::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void GUITexture::OnAfterLoad(int mode)
{
    GUIElement::OnAfterLoad(mode);
    // The cached size is not among the transferred fields, so on a newly created object this sheet
    // is built for 0 x 0 and replaced by the first Render.
    UpdatePropertySheet();
}

template <class TransferFunction> void GUITexture::TransferFields(TransferFunction& transfer)
{
    // Only these seven values are transferred. The sheet and the cached size and mip limit are
    // derived from them and from the texture.
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(GUITexture, GUIElement)

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = GUITextureMipLimit(*texture);
    }
    else
    {
        // The cached width and height keep their old values and UpdatePropertySheet returns early,
        // leaving the old sheet. Neither is used meanwhile, as Render and DrawSlicedQuad stop at a
        // null texture.
        m_CachedMipLimit = Texture::GetMasterTextureLimit();
    }
    UpdatePropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture.Get();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdatePropertySheet();
}

// Needs no rebuild: DrawSlicedQuad reads the borders afresh for each draw. They are in texture
// pixels for the UVs and in screen pixels for the positions.
void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

// Makes a new sheet instead of editing the current one, which a render thread may still be
// reading.
void GUITexture::UpdatePropertySheet()
{
    Orvix::Material* material = LoadGUITextureMaterial();
    Texture* texture = m_Texture.Get();
    if (texture == nullptr)
        return;
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    // A sheet made by the shader is preferred; without a material, a shader or a result from it, a
    // plain one takes its place.
    Glintform::PropertySheet* sheet =
        shader != nullptr ? shader->CreatePropertySheet(GetMemoryLabel()) : nullptr;
    if (sheet == nullptr)
        sheet = Glintform::PropertySheet::Create(GetMemoryLabel());
    if (m_PropertySheet != nullptr)
        m_PropertySheet->Release();
    m_PropertySheet = sheet;
    ApplyGUITextureToSheet(*m_PropertySheet, *texture, m_CachedWidth, m_CachedHeight);
}

// The scale spans the rectangle around the position, then the inset's x and y shift it and its
// width and height enlarge it. With an 800 wide camera, position 0.5, scale 0.25 and inset x 10,
// width 20, xMin is 10 + 800 * 0.375 = 310 and xMax is 500 + 30 = 530. A scale of 0 leaves a
// rectangle of just the inset's size. The camera rectangle's own x and y play no part.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const float w = cameraRect.width;
    const float h = cameraRect.height;
    Vector3f p(0.0f, 0.0f, 0.0f);
    Vector3f s(1.0f, 1.0f, 1.0f);
    if (const Transform* transform = GetTransformPtr())
    {
        p = transform->GetPosition();
        s = transform->GetWorldScaleLossy();
    }
    const Rectf& inset = m_PixelInset;
    const float xMin = inset.x + w * (p.x - s.x * 0.5f);
    const float xMax = w * (p.x + s.x * 0.5f) + (inset.x + inset.width);
    const float yMin = (p.y - s.y * 0.5f) * h + inset.y;
    const float yMax = (p.y + s.y * 0.5f) * h + (inset.y + inset.height);
    return Rectf(xMin, yMin, xMax - xMin, yMax - yMin);
}

void GUITexture::Render(const Rectf& cameraRect)
{
    Texture* texture = m_Texture.Get();
    if (texture == nullptr)
        return;
    const int width = texture->GetDataWidth();
    const int height = texture->GetDataHeight();
    const int mipLimit = GUITextureMipLimit(*texture);
    // The texture can change size without SetTexture being called, and the UV scale in the sheet
    // depends on that size.
    if (width != m_CachedWidth || height != m_CachedHeight || mipLimit != m_CachedMipLimit)
    {
        m_CachedWidth = width;
        m_CachedHeight = height;
        m_CachedMipLimit = mipLimit;
        UpdatePropertySheet();
    }
    GfxDevice& device = GetGfxDevice();
    // Taken before LoadPixelMatrix replaces the matrices, so the saved ones are the camera's.
    SavedDeviceMatrices saved(device);
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true, false);
    DrawSlicedQuad(GetScreenRect(cameraRect));
}

void GUITexture::DrawSlicedQuad(const Rectf& rect)
{
    Texture* texture = m_Texture.Get();
    Orvix::Material* material = LoadGUITextureMaterial();
    if (texture == nullptr || material == nullptr || m_PropertySheet == nullptr)
        return;
    Shader* shader = material->GetShader();
    const Glintform::ShaderRuntime* runtime =
        shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    const Glintform::SubShader* subShader =
        runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    // All the checks on shader and sheet come before BeginChunk, so no chunk is opened that could
    // not be drawn.
    if (subShader == nullptr)
        return;

    // The edges are rounded, not the size, so two elements that share an edge meet on the same
    // pixel.
    const float x0 = float(PixelRound(rect.x));
    const float x1 = float(PixelRound(rect.x + rect.width));
    const float y0 = float(PixelRound(rect.y));
    const float y1 = float(PixelRound(rect.y + rect.height));
    const float tw = float(texture->GetDataWidth());
    const float th = float(texture->GetDataHeight());
    const float l = float(m_LeftBorder);
    const float r = float(m_RightBorder);
    const float t = float(m_TopBorder);
    const float b = float(m_BottomBorder);
    // Grid lines and their texture coordinates match by index. With 8 pixel side borders on a 32
    // pixel wide texture over 310 to 530, xs is 310, 318, 522, 530 and us is 0, 0.25, 0.75, 1. The
    // corners keep their size and the middle stretches. The ys go upwards, so the bottom border
    // comes first.
    const float xs[4] = {x0, x0 + l, x1 - r, x1};
    const float us[4] = {0.0f, l / tw, 1.0f - r / tw, 1.0f};
    const float ys[4] = {y0, y0 + b, y1 - t, y1};
    const float vs[4] = {0.0f, b / th, 1.0f - t / th, 1.0f};

    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    ChunkHandle chunk;
    if (!vbo->BeginChunk(sizeof(GUITextureVertex), kGUISlicedVertexCount, kGUISlicedIndexCount,
                         kPrimitiveTriangles, chunk))
        return;
    BuildGUISlicedVertices(xs, us, ys, vs, ConvertColorToRGBA32(m_Color),
                           static_cast<GUITextureVertex*>(chunk.vertexData));
    std::memcpy(chunk.indexData, GetGUISlicedQuadIndices(),
                sizeof(std::uint16_t) * kGUISlicedIndexCount);
    vbo->EndChunk(chunk, kGUISlicedVertexCount, kGUISlicedIndexCount);

    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kGUITextureChannels);
    GlobalShaderState& state = GetGlobalShaderState();
    // Each pass draws the same chunk again; a pass whose Apply gives no channels is skipped
    // without ending the loop.
    for (int i = 0; i < subShader->GetPassCount(); ++i)
    {
        device.IncrementSetPassCalls();
        const ChannelAssigns* channels =
            subShader->GetPass(i)->Apply(material->GetStateKey(), m_PropertySheet, state, shader);
        if (channels == nullptr)
            continue;
        // The declaration depends on the pass: it covers the channels that the pass reads and the
        // vertices also provide.
        VertexDeclaration* declaration =
            format != nullptr ? format->GetVertexDeclaration(channels->GetSourceMap() &
                                                             format->GetAvailableChannels())
                              : nullptr;
        vbo->DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
    }
}
