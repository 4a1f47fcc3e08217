/*
 * Turns a pixel rectangle, a source rectangle in texture coordinates and four borders into a
 * vertex chunk, then draws that chunk with the passes of a material. DrawGUITexture picks the
 * material, builds the vertices on the stack, copies them into the device's dynamic buffer and
 * puts the texture on the material's property sheet before it sets any pass. The sheet step also
 * writes a UV scale for textures stored larger than their image. Calls without a material share
 * one cached in a file-level pointer.
 */
#include "Runtime/Camera/GUI/DrawGUITexture.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Texture/Texture.h"

#include <cstring>

namespace
{
constexpr const char* kGUITextureShaderResource = "Internal-GUITexture.shader";
// Hidden and never saved with the scene.
constexpr int kGUIMaterialHideFlags = 61;

Orvix::Material* s_GUITextureMaterial = nullptr;
Shader* s_GUITextureShader = nullptr;

// A power of two has a single bit set, so 64 & 63 is 0 while 96 & 95 is 64. Zero passes as well.
bool IsPowerOfTwoOrZero(int value)
{
    return (value & (value - 1)) == 0;
}

// The function-local static looks the name up on the first call, not during static initialisation.
Glintform::FastPropertyName MainTexName()
{
    static const Glintform::FastPropertyName s_Name{GetPropertyNameID("_MainTex")};
    return s_Name;
}

// Vertices are numbered row * 4 + column, so a cell whose first vertex is n uses n, n + 4, n + 1
// and n + 1, n + 4, n + 5. The middle cell has n = 5: 5, 9, 6, 6, 9, 10.
constexpr std::uint16_t kSlicedQuadIndices[kGUISlicedIndexCount] = {
    0, 4,  1, 1, 4,  5,  1, 5,  2,  2,  5,  6,  2,  6,  3,  3,  6,  7,
    4, 8,  5, 5, 8,  9,  5, 9,  6,  6,  9,  10, 6,  10, 7,  7,  10, 11,
    8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};
constexpr std::uint16_t kPlainQuadIndices[6] = {0, 2, 1, 1, 2, 3};
} // namespace

const std::uint16_t* GetGUISlicedQuadIndices()
{
    return kSlicedQuadIndices;
}

void BuildGUISlicedVertices(const float xs[4], const float us[4], const float ys[4],
                            const float vs[4], ColorRGBA32 color,
                            GUITextureVertex out[kGUISlicedVertexCount])
{
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            out[row * 4 + column] =
                GUITextureVertex{Vector3f(xs[column], ys[row], 0.0f), color, us[column], vs[row]};
    }
}

int BuildGUITextureVertices(const Rectf& rect, const Rectf& source, int leftBorder, int rightBorder,
                            int topBorder, int bottomBorder, float textureWidth,
                            float textureHeight, ColorRGBA32 color,
                            GUITextureVertex out[kGUISlicedVertexCount])
{
    // The far edges are rounded as sums, not as a rounded origin plus a rounded width, so a
    // rectangle starting at the exact value where another ends lands on the same pixel edge.
    const float x0 = float(PixelRound(rect.x));
    const float x1 = float(PixelRound(rect.x + rect.width));
    const float y0 = float(PixelRound(rect.y));
    const float y1 = float(PixelRound(rect.y + rect.height));
    const float uMin = source.x;
    const float uMax = source.x + source.width;
    const float vMin = source.y;
    const float vMax = source.y + source.height;
    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        out[0] = GUITextureVertex{Vector3f(x0, y1, 0.0f), color, uMin, vMin};
        out[1] = GUITextureVertex{Vector3f(x1, y1, 0.0f), color, uMax, vMin};
        out[2] = GUITextureVertex{Vector3f(x0, y0, 0.0f), color, uMin, vMax};
        out[3] = GUITextureVertex{Vector3f(x1, y0, 0.0f), color, uMax, vMax};
        return 4;
    }
    const float l = float(leftBorder);
    const float r = float(rightBorder);
    const float t = float(topBorder);
    const float b = float(bottomBorder);
    // Borders keep their pixel size on screen and in the image; the middle cells take up the
    // stretch. With x0 = 10, x1 = 110, side borders of 16, a texture 64 pixels wide and the full
    // source, xs is 10, 26, 94, 110 and us is 0, 0.25, 0.75, 1.
    const float xs[4] = {x0, x0 + l, x1 - r, x1};
    const float us[4] = {uMin, uMin + l / textureWidth, uMax - r / textureWidth, uMax};
    // Rows start at the lower screen edge because y grows downwards and v upwards, so the bottom
    // border is subtracted from y1 but added to vMin.
    const float ys[4] = {y1, y1 - b, y0 + t, y0};
    const float vs[4] = {vMin, vMin + b / textureHeight, vMax - t / textureHeight, vMax};
    BuildGUISlicedVertices(xs, us, ys, vs, color, out);
    return kGUISlicedVertexCount;
}

void ComputeGUITextureUVScale(const Texture& texture, int dataWidth, int dataHeight, float& scaleX,
                              float& scaleY)
{
    scaleX = 1.0f;
    scaleY = 1.0f;
    if (texture.GetDimension() != Glintform::kTexDim2D ||
        (IsPowerOfTwoOrZero(dataWidth) && IsPowerOfTwoOrZero(dataHeight)) ||
        texture.IsNonPowerOfTwoUsable() || texture.GetUsageMode() == kTextureUsagePaddedPrimary)
        return;
    // With mipmaps both sizes are halved once per level of the master texture limit before they
    // are compared. An image 101 wide stored at 128 gives 101 / 128 at shift 0 but 50 / 64 at
    // shift 1, since the shift drops the odd pixel.
    const int shift = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int storedWidth = texture.GetGLWidth() >> shift;
    const int storedHeight = texture.GetGLHeight() >> shift;
    // A stored size can shift down to 0, as 1 >> 1 does; that axis then keeps scale 1 and avoids
    // the division.
    if (storedWidth >= 1)
        scaleX = float(dataWidth >> shift) / float(storedWidth);
    if (storedHeight >= 1)
        scaleY = float(dataHeight >> shift) / float(storedHeight);
}

void ApplyGUITextureToSheet(Glintform::PropertySheet& sheet, const Texture& texture, int dataWidth,
                            int dataHeight)
{
    sheet.SetTexture(MainTexName(), &texture);
    const int offset = sheet.FindTexture(MainTexName());
    if (offset < 0)
        return;
    const Glintform::TexturePropertyEntry entry = sheet.GetTextureEntry(offset);
    // The texture stays set on the sheet even when this returns; only the scale is left out.
    if (entry.texEnv == nullptr || entry.stOffset < 0)
        return;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    ComputeGUITextureUVScale(texture, dataWidth, dataHeight, scaleX, scaleY);
    // The texture environment and the sheet's own vector get the same scale, the latter with a
    // zero offset in zw. An image of 100 by 60 stored at 128 by 64 gives 0.78125 and 0.9375.
    entry.texEnv->SetUVScale(scaleX, scaleY);
    sheet.WriteVectorAt(entry.stOffset, Vector4f(scaleX, scaleY, 0.0f, 0.0f));
}

void SetGUITextureSheetTexture(Glintform::PropertySheet& sheet, const Texture& texture)
{
    ApplyGUITextureToSheet(sheet, texture, texture.GetDataWidth(), texture.GetDataHeight());
}

Orvix::Material* LoadGUITextureMaterial()
{
    if (s_GUITextureMaterial != nullptr)
        return s_GUITextureMaterial;
    Shader* shader = dynamic_cast<Shader*>(
        GetBuiltinResources().GetResource(Shader::kClassID, kGUITextureShaderResource, false));
    // A failed load is not remembered, so the next call asks for the shader again.
    if (shader == nullptr)
        return nullptr;
    s_GUITextureMaterial = Orvix::Material::CreateMaterial(shader, kGUIMaterialHideFlags);
    s_GUITextureShader = s_GUITextureMaterial != nullptr ? shader : nullptr;
    return s_GUITextureMaterial;
}

// LoadGUITextureMaterial tests the pointer only for null, so it must be cleared here once the
// material is gone; the next load then creates a new one.
void ForgetGUITextureMaterial()
{
    s_GUITextureMaterial = nullptr;
    s_GUITextureShader = nullptr;
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int leftBorder,
                    int rightBorder, int topBorder, int bottomBorder, ColorRGBA32 color,
                    Orvix::Material* material)
{
    // Runs before the texture check and even when the caller brings a material, so the shared
    // material is requested whatever the arguments.
    Orvix::Material* shared = LoadGUITextureMaterial();
    ORVIX_CHECK_VOID(texture != nullptr, "DrawGUITexture: texture is null");
    if (material == nullptr)
        material = shared;
    if (material == nullptr)
        return;

    GUITextureVertex vertices[kGUISlicedVertexCount];
    const int vertexCount = BuildGUITextureVertices(
        rect, source, leftBorder, rightBorder, topBorder, bottomBorder,
        float(texture->GetDataWidth()), float(texture->GetDataHeight()), color, vertices);
    const int indexCount = vertexCount == 4 ? 6 : kGUISlicedIndexCount;
    const std::uint16_t* indices = vertexCount == 4 ? kPlainQuadIndices : kSlicedQuadIndices;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    ChunkHandle chunk;
    if (!vbo->BeginChunk(sizeof(GUITextureVertex), std::uint32_t(vertexCount),
                         std::uint32_t(indexCount), kPrimitiveTriangles, chunk))
        return;
    // The chunk is filled between BeginChunk and EndChunk and drawn only after it is closed. The
    // passes below reuse it, so the geometry is copied once.
    std::memcpy(chunk.vertexData, vertices, sizeof(GUITextureVertex) * std::size_t(vertexCount));
    std::memcpy(chunk.indexData, indices, sizeof(std::uint16_t) * std::size_t(indexCount));
    vbo->EndChunk(chunk, std::uint32_t(vertexCount), std::uint32_t(indexCount));

    // The material's own sheet carries the texture and its UV scale.
    if (Glintform::PropertySheet* sheet = material->GetWritablePropertySheet())
        SetGUITextureSheetTexture(*sheet, *texture);

    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kGUITextureChannels);
    GlobalShaderState& state = GetGlobalShaderState();
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    const int passCount = material->GetPassCount();
    for (int pass = 0; pass < passCount; ++pass)
    {
        // The sheet was written before this call so that the pass can take up the new texture. A
        // null result skips this pass only.
        const ChannelAssigns* channels = material->SetPass(pass, state, subShader);
        if (channels == nullptr)
            continue;
        // The declaration covers just the channels that the pass reads and the format has. Without
        // a format it is null and the chunk is still submitted.
        VertexDeclaration* declaration =
            format != nullptr ? format->GetVertexDeclaration(channels->GetSourceMap() &
                                                             format->GetAvailableChannels())
                              : nullptr;
        vbo->DrawChunk(chunk, *channels, declaration, 0, 0, 0, 0, 0);
    }
}

void DrawGUITexture(const Rectf& rect, Texture* texture, ColorRGBA32 color,
                    Orvix::Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, color, material);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, int leftBorder, int rightBorder,
                    int topBorder, int bottomBorder, ColorRGBA32 color, Orvix::Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder,
                   bottomBorder, color, material);
}
