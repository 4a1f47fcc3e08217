/*
 * Draws sprites from their own vertex and index data, either singly through the dynamic vertex
 * buffer or as runs merged into dynamic batches. Both ways derive the vertex layout from the
 * shader's channels with the same mask function, so stride and declaration agree. Textures reach
 * the shader through the renderer's property block, refreshed on load and on a change of sprite,
 * while the tint is packed and passed along with the vertices. The default material is a pointer
 * shared by the whole file, null until it is loaded and again after it is forgotten.
 */
#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Color/ColorSpace.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/simd/VertexKernels.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Sprites/SpriteBatching.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstring>

namespace
{
constexpr std::uint32_t kSpritePositionBit = 1u << kShaderChannelVertex;
constexpr std::uint32_t kSpriteNormalBit = 1u << kShaderChannelNormal;
constexpr std::uint32_t kSpriteColorBit = 1u << kShaderChannelColor;
constexpr std::uint32_t kSpriteUVBit = 1u << kShaderChannelTexCoord0;
constexpr std::uint32_t kSpriteTangentBit = 1u << kShaderChannelTangent;
// The source layout is fixed; only the layout written to the buffer varies with the channel mask.
constexpr std::uint32_t kSpriteSourceStride = sizeof(SpriteVertex);
constexpr int kSpriteTextureDimension2D = 2;
// The low three bits of a transform type: uniform, non-uniform, mirrored.
constexpr int kSpriteScaleBits = 7;
constexpr int kSpriteNonUniformScale = 2;

// Shared by all sprite renderers; -1 marks a name not looked up yet.
std::int32_t s_MainTexID = -1;
std::int32_t s_AlphaTexID = -1;
std::int32_t s_AlphaSplitID = -1;
std::int32_t s_MainTexTexelSizeID = -1;

void EnsureSpritePropertyNames()
{
    // Testing one ID is enough, because all four are filled in together.
    if (s_MainTexID >= 0)
        return;
    s_MainTexID = GetPropertyNameID("_MainTex");
    s_AlphaTexID = GetPropertyNameID("_AlphaTex");
    s_AlphaSplitID = GetPropertyNameID("_AlphaSplitEnabled");
    s_MainTexTexelSizeID = GetPropertyNameID("_MainTex_TexelSize");
}

// The kernel writes what the mask holds; a tangent comes with a normal.
TransformSpriteVerticesFunc SelectSpriteKernel(std::uint32_t channelMask)
{
    // Must be tested before the normal: a mask with tangents holds the normal bit too, and the
    // other order would pick the kernel without tangents while the stride still leaves 16 bytes
    // for them.
    if ((channelMask & kSpriteTangentBit) != 0)
        return &TransformSpriteVerticesPNT;
    if ((channelMask & kSpriteNormalBit) != 0)
        return &TransformSpriteVerticesPN;
    return &TransformSpriteVerticesP;
}

VertexDeclaration* SpriteVertexDeclaration(std::uint32_t channelMask, const ChannelAssigns& channels)
{
    // The format is looked up by what is written, but the declaration is cut down to what the
    // shader reads and the format has.
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(channelMask);
    return format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap() & format->GetAvailableChannels())
                             : nullptr;
}

bool SpriteHasGeometry(const Sprite& sprite)
{
    // Same condition as the zero-count test in RenderMultiple, so a sprite left out of the totals
    // is also left out of the batch.
    const SpriteRenderData& data = sprite.GetRenderData();
    return !data.vertices.empty() && !data.indices.empty();
}

Orvix::Material* s_DefaultSpriteMaterial = nullptr;

// Draws objects [first, end) of the run as one dynamic batch.
void DrawSpriteBatch(const RenderNode* first, const RenderNode* end, std::uint32_t indexTotal,
                     std::uint32_t vertexTotal, const ChannelAssigns& channels)
{
    if (indexTotal == 0 || vertexTotal == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Only the first renderer's block: equal blocks are what made the run.
    if (ShaderPropertyBlock* block = first->renderer->GetCustomPropertyBlock())
        device.ApplyShaderPropertyBlock(*block);
    const std::uint32_t channelMask = GetSpriteChannelMask(channels.GetSourceMap());
    // Taken before the batch so that each sprite can be tagged with it; the InsertCPUFence after
    // the batch is the matching end.
    const std::uint32_t fence = device.GetNextCPUFence();
    // The totals are announced up front and must equal the sum of what the loop adds, so both have
    // to skip the same sprites.
    device.BeginDynamicBatching(channels, channelMask, GetSpriteVertexStride(channelMask),
                                SpriteVertexDeclaration(channelMask, channels), vertexTotal, indexTotal,
                                kPrimitiveTriangles);
    for (const RenderNode* node = first; node != end; ++node)
    {
        auto* renderer = static_cast<SpriteRenderer*>(node->renderer);
        Sprite* sprite = renderer->GetSprite();
        // Nodes without geometry can lie inside the range, since RenderMultiple does not cut a run
        // at them.
        if (sprite == nullptr || !SpriteHasGeometry(*sprite))
            continue;
        // The render thread reads the sprite's data until this fence passes.
        sprite->SetRenderFence(fence);
        const SpriteRenderData& data = sprite->GetRenderData();
        const SpriteBatchSource source = MakeSpriteBatchSource(data, renderer->GetPackedTint());
        // Sprites in one batch have different transforms, so each brings its own world matrix,
        // where Render relies on the device's.
        device.DynamicBatchSprite(&node->worldMatrix, &source, static_cast<std::uint32_t>(data.vertices.size()),
                                  data.indices.data(), static_cast<std::uint32_t>(data.indices.size()), 0);
    }
    device.EndDynamicBatching(TransformType(0));
    device.InsertCPUFence();
}
} // namespace

std::uint32_t GetSpriteChannelMask(std::uint32_t shaderChannels)
{
    // Position, colour and texture coordinates are written whether or not the shader reads them;
    // normals and tangents only on request.
    std::uint32_t mask = (shaderChannels & (kSpriteNormalBit | kSpriteTangentBit)) | kSpritePositionBit |
                         kSpriteColorBit | kSpriteUVBit;
    // No kernel writes tangents without normals, so the normal is added to keep stride and kernel
    // in step.
    if ((mask & kSpriteTangentBit) != 0)
        mask |= kSpriteNormalBit;
    return mask;
}

std::uint32_t GetSpriteVertexStride(std::uint32_t channelMask)
{
    // Position 12, packed colour 4 and texture coordinates 8 make 24 bytes; normals raise that to
    // 36, and tangents on top to 52. Expects a mask from GetSpriteChannelMask, and the order of
    // the kernels' output must keep to these sizes.
    std::uint32_t stride = 12 + 4 + 8;
    if ((channelMask & kSpriteNormalBit) != 0)
        stride += 12;
    if ((channelMask & kSpriteTangentBit) != 0)
        stride += 16;
    return stride;
}

Orvix::Material* GetDefaultSpriteMaterial()
{
    return s_DefaultSpriteMaterial;
}

void ForgetDefaultSpriteMaterial()
{
    // Only drops the pointer; the material itself is not destroyed here.
    s_DefaultSpriteMaterial = nullptr;
}

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererSprite, label, mode)
{
    EnsureSpritePropertyNames();
    m_CastShadows = 0;
    m_ReceiveShadows = 0;
    m_ReflectionProbeUsage = 0;
    m_LightProbeUsage = 0;
}

SpriteRenderer::~SpriteRenderer() = default;

void SpriteRenderer::ResetMaterials()
{
    // One slot is all Render can use, as it refuses any higher subset. If the default material is
    // not loaded, the slot gets the none ID.
    SetMaterialCount(1);
    Orvix::Material* material = GetDefaultSpriteMaterial();
    SetMaterialAt(material != nullptr ? material->GetInstanceID() : kInstanceIDNone, 0);
}

void SpriteRenderer::OnAfterLoad(int mode)
{
    Renderer::OnAfterLoad(mode);
    // Loading writes the sprite reference directly, bypassing SetSprite, so its follow-up work is
    // done here.
    MarkBoundsDirty();
    RefreshTextureProperties();
}

void SpriteRenderer::SetSprite(InstanceID sprite)
{
    // Setting the same ID again refreshes neither the bounds nor the texture properties.
    if (sprite == m_Sprite.GetInstanceID())
        return;
    m_Sprite.SetInstanceID(sprite);
    MarkBoundsDirty();
    RefreshTextureProperties();
}

// Copies the sprite's textures into the property block and switches the external-alpha keyword on
// the materials to match. Without a sprite both keep their previous values, which does no harm to
// drawing because Render and the batches skip such a renderer.
void SpriteRenderer::RefreshTextureProperties()
{
    const Sprite* sprite = m_Sprite.Get();
    if (sprite == nullptr)
        return;
    EnsureSpritePropertyNames();
    ShaderPropertyBlock& block = GetOrCreatePropertyBlock();
    const SpriteRenderData& data = sprite->GetRenderData();
    const Texture2D* texture = data.texture.Get();
    // A missing texture writes ID 0 and a zero size, so that nothing from the previous sprite
    // stays behind.
    block.SetTexture(s_MainTexID, kSpriteTextureDimension2D, texture != nullptr ? texture->GetTextureID() : 0);
    block.SetVector(s_MainTexTexelSizeID,
                    texture != nullptr ? Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(),
                                                  static_cast<float>(texture->GetDataWidth()),
                                                  static_cast<float>(texture->GetDataHeight()))
                                       : Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    const Texture2D* alphaTexture = data.alphaTexture.Get();
    if (alphaTexture != nullptr)
    {
        block.SetTexture(s_AlphaTexID, kSpriteTextureDimension2D, alphaTexture->GetTextureID());
        block.SetFloat(s_AlphaSplitID, 1.0f);
    }
    else
    {
        // "_AlphaTex" keeps what it held: the split flag switches it off.
        block.SetFloat(s_AlphaSplitID, 0.0f);
    }
    // Comes after the last write, so that the hash covers every value set above.
    block.ComputeHash();
    // The keyword lives in the material asset, so every renderer sharing it
    // sees the last refresh.
    for (int i = 0; i < GetMaterialCount(); ++i)
    {
        Orvix::Material* material = PPtr<Orvix::Material>(GetMaterial(i)).Get();
        if (material == nullptr)
            continue;
        if (alphaTexture != nullptr)
            material->EnableKeyword("ORVIX_ETC1_EXTERNAL_ALPHA");
        else
            material->DisableKeyword("ORVIX_ETC1_EXTERNAL_ALPHA");
    }
}

void SpriteRenderer::UpdateLocalAABB()
{
    const Sprite* sprite = m_Sprite.Get();
    // Without a sprite the box is zero, not the one of the sprite before.
    m_TransformInfo.localAABB = sprite != nullptr ? sprite->GetBounds() : kZeroAABB;
}

// Brings the matrix and the local box up to date where they are flagged dirty, then derives the
// world box from them. The flags are read but not cleared here.
void SpriteRenderer::UpdateTransformInfo()
{
    if (m_TransformDirty != 0)
    {
        const Transform* transform = GetRenderingTransform();
        int type = 0;
        if (transform != nullptr)
            type = transform->GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
        else
            m_TransformInfo.worldMatrix.SetIdentity();
        // Replaces whatever scale class the transform reported with non-uniform and keeps the
        // higher bits: type 9 becomes (9 & ~7) | 2 = 10, and a missing transform gives 2.
        m_TransformInfo.transformType = (type & ~kSpriteScaleBits) | kSpriteNonUniformScale;
    }
    // Has to precede the world box, which is computed from the local one on each call, as either
    // input may have changed.
    if (m_BoundsDirty != 0)
        UpdateLocalAABB();
    // The box of the eight transformed corners of the local box.
    m_TransformInfo.worldAABB = TransformAABB(m_TransformInfo.localAABB, m_TransformInfo.worldMatrix);
}

void SpriteRenderer::GetGeometryCounts(std::uint32_t& indexCount, std::uint32_t& vertexCount) const
{
    // Zeroed first, so a renderer without a sprite reads as one without geometry and callers need
    // no separate test.
    indexCount = 0;
    vertexCount = 0;
    const Sprite* sprite = m_Sprite.Get();
    if (sprite == nullptr)
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    indexCount = static_cast<std::uint32_t>(data.indices.size());
    vertexCount = static_cast<std::uint32_t>(data.vertices.size());
}

std::uint32_t SpriteRenderer::GetPackedTint() const
{
    ColorRGBAf tint = m_Color;
    // Only red, green and blue are converted; alpha passes through. The conversion works on the
    // floats, before packing rounds them to 8 bits.
    if (ShaderServices::GetActiveColorSpace() == 1)
    {
        tint.r = GammaToLinearSpace(tint.r);
        tint.g = GammaToLinearSpace(tint.g);
        tint.b = GammaToLinearSpace(tint.b);
    }
    return ConvertColorToRGBA32(tint).GetWord();
}

// Draws this one sprite: its vertices are expanded into a dynamic chunk with the tint, its indices
// copied, and the chunk drawn. A missing sprite, empty geometry or a failed chunk ends the call
// without a draw.
void SpriteRenderer::Render(int subsetIndex, const ChannelAssigns& channels)
{
    Sprite* sprite = m_Sprite.Get();
    if (sprite == nullptr)
        return;
    // A sprite has a single subset, so a second material would only draw it again; the call warns
    // and leaves.
    if (subsetIndex > 0)
    {
        const Orvix::GameObject* gameObject = GetGameObjectPtr();
        const std::string text = FormatString(
            "%s has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the "
            "SpriteRenderer's material list.",
            gameObject != nullptr ? gameObject->GetName() : "");
        ReportLogMessage(text.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    std::uint32_t indexCount = 0;
    std::uint32_t vertexCount = 0;
    GetGeometryCounts(indexCount, vertexCount);
    if (indexCount == 0 || vertexCount == 0)
        return;
    const std::uint32_t channelMask = GetSpriteChannelMask(channels.GetSourceMap());
    GfxDevice& device = GetGfxDevice();
    DynamicVBO* vbo = device.GetDynamicVBO();
    ChunkHandle chunk;
    if (vbo == nullptr ||
        !vbo->BeginChunk(GetSpriteVertexStride(channelMask), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    const SpriteRenderData& data = sprite->GetRenderData();
    // The device's world matrix places the sprite.
    Matrix4x4f identity;
    // The kernel takes a matrix in any case, and this one leaves the vertices in the sprite's
    // space. Passing the world matrix would apply it twice.
    identity.SetIdentity();
    const auto* source = reinterpret_cast<const std::uint8_t*>(data.vertices.data());
    // The kernel takes a begin and an end pointer, so the end is one stride past the last source
    // vertex.
    SelectSpriteKernel(channelMask)(source, source + std::size_t(vertexCount) * kSpriteSourceStride, &identity,
                                    chunk.vertexData, GetPackedTint());
    // The 16-bit indices are copied as they are, because the chunk holds just this sprite and its
    // vertices start at 0.
    std::memcpy(chunk.indexData, data.indices.data(), std::size_t(indexCount) * sizeof(std::uint16_t));
    vbo->EndChunk(chunk, vertexCount, indexCount);
    // Applied before the draw, as it carries the sprite's texture.
    if (ShaderPropertyBlock* block = GetCustomPropertyBlock())
        device.ApplyShaderPropertyBlock(*block);
    vbo->DrawChunk(chunk, channels, SpriteVertexDeclaration(channelMask, channels), 0, 0, 0, 0, 0);
}

// Splits a run into batches that stay within the index limit. If the limit were 100 and the
// sprites had 60, 30 and 20 indices, the first two would add up to 90, the third would make 110
// and force a draw of the first two, and the third would be drawn after the loop. Node order is
// kept throughout.
void SpriteRenderer::RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels)
{
    const RenderNode* nodes = run.nodes;
    const int count = run.nodeCount;
    int batchStart = 0;
    std::uint32_t indexTotal = 0;
    std::uint32_t vertexTotal = 0;
    for (int i = 0; i < count;)
    {
        std::uint32_t indexCount = 0;
        std::uint32_t vertexCount = 0;
        static_cast<const SpriteRenderer*>(nodes[i].renderer)->GetGeometryCounts(indexCount, vertexCount);
        if (indexCount == 0 || vertexCount == 0)
        {
            // Stays inside the pending range and adds nothing.
            ++i;
            continue;
        }
        if (indexTotal + indexCount <= kSpriteBatchMaxIndices)
        {
            indexTotal += indexCount;
            vertexTotal += vertexCount;
            ++i;
            continue;
        }
        if (indexTotal != 0)
        {
            // Draws up to but not including node i. Since i is not advanced, the same node is
            // measured again, now against an empty batch.
            DrawSpriteBatch(nodes + batchStart, nodes + i, indexTotal, vertexTotal, channels);
            batchStart = i;
            indexTotal = 0;
            vertexTotal = 0;
            continue;
        }
        // One sprite past the limit on its own.
        DrawSpriteBatch(nodes + i, nodes + i + 1, indexCount, vertexCount, channels);
        ++i;
        batchStart = i;
    }
    // Draws what is still pending. Trailing nodes without geometry fall inside this range and are
    // skipped by DrawSpriteBatch.
    if (indexTotal != 0)
        DrawSpriteBatch(nodes + batchStart, nodes + count, indexTotal, vertexTotal, channels);
}

template <class TransferFunction> void SpriteRenderer::TransferFields(TransferFunction& transfer)
{
    // Sets the reference without going through SetSprite; bounds and texture properties catch up
    // in OnAfterLoad.
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(SpriteRenderer, Renderer)

void LoadDefaultSpriteMaterial()
{
    // The cast gives null when the resource is missing or not a material, and ResetMaterials copes
    // with that. Renderers reset before this call do not pick the material up later by themselves.
    s_DefaultSpriteMaterial =
        dynamic_cast<Orvix::Material*>(GetBuiltinResources().GetResource(Orvix::Material::kClassID, "Sprites-Default.mat"));
}
