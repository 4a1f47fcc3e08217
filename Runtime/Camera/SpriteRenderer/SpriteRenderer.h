// SpriteRenderer (class 212, renderer type 4): draws one Sprite as a flat mesh
// tinted by m_Color, through the device's per-frame dynamic vertex buffer.
// Runs of sprite renderers sharing a material pass are merged into dynamic
// batches of at most 2,048 indices. The sprite's textures go into the
// renderer's property block when the sprite is set or loaded. Main thread.
#pragma once

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Sprite;

// A batch never passes this many indices unless one sprite alone does.
constexpr std::uint32_t kSpriteBatchMaxIndices = 2048;

class SpriteRenderer : public Renderer
{
public:
    static constexpr int kClassID = 212;

    SpriteRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~SpriteRenderer() override;

    // One material slot holding the default sprite material (empty before
    // graphics start-up).
    void ResetAndNotify() override { ResetMaterials(); }
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    void ResetMaterials();
    // The sprite's bounds; a zero box without a sprite.
    void UpdateLocalAABB() override;
    // As the base, but the stored type is always non-uniform scale (mirroring
    // never flips a sprite's winding).
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    bool CanRenderMultiple() const override { return true; }
    void RenderMultiple(const RenderNodeRun& run, const ChannelAssigns& channels) override;

    // A different sprite marks the bounds dirty and refreshes the textures.
    void SetSprite(InstanceID sprite);
    InstanceID GetSpriteID() const { return m_Sprite.GetInstanceID(); }
    Sprite* GetSprite() const { return m_Sprite.Get(); }
    // Read at every draw: nothing to mark.
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }

    // The property block from the sprite's textures, and the external-alpha
    // keyword on every slot's material (shared materials see the last one).
    void RefreshTextureProperties();
    // Index and vertex counts of the sprite's mesh; 0, 0 without a sprite.
    void GetGeometryCounts(std::uint32_t& indexCount, std::uint32_t& vertexCount) const;
    // The tint as drawn: linear when the player renders linear, packed.
    std::uint32_t GetPackedTint() const;

private:
    PPtr<Sprite> m_Sprite;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
};

// Channels a sprite draw writes for a pass that reads the given ones:
// position, colour and uv always, normal and tangent when read.
std::uint32_t GetSpriteChannelMask(std::uint32_t shaderChannels);
// 24, 36 with normals, 52 with normals and tangents.
std::uint32_t GetSpriteVertexStride(std::uint32_t channelMask);

// The built-in "Sprites-Default.mat", loaded at the end of graphics start-up;
// null before and after the class's life.
namespace Orvix
{
class Material;
}
Orvix::Material* GetDefaultSpriteMaterial();
void LoadDefaultSpriteMaterial();
void ForgetDefaultSpriteMaterial();
