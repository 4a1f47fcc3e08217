// Sprite (class 213): a rectangle of a Texture2D with a pivot, a nine-slice
// border and a pixels-per-unit scale, plus the render data the sprite
// renderers, the UI and sprite batching draw: a small indexed mesh (a quad or
// a mesh traced from the texture's alpha), the texture and the rectangle the
// mesh covers in it. Main thread; the render thread may read the render data
// of a sprite drawn this frame, which the render fence guards at deletion.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <cstdint>

class Texture2D;
class IntermediateRenderer;

struct SpriteVertex
{
    Vector3f pos; // sprite space, world units, pivot at the origin
    Vector2f uv;  // derived from pos, never stored

    static const char* GetTypeString() { return "SpriteVertex"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};

// settingsRaw bits.
enum : std::uint32_t
{
    kSpriteSettingPacked = 1u << 0,
    kSpriteSettingRectanglePacking = 1u << 1,
    kSpriteSettingRotationShift = 2,
    kSpriteSettingRotationMask = 0xFu << kSpriteSettingRotationShift,
    kSpriteSettingTightMesh = 1u << 6,
};

enum SpritePackingRotation
{
    kSpriteRotationNone = 0,
    kSpriteRotationFlipHorizontal = 1,
    kSpriteRotationFlipVertical = 2,
    kSpriteRotation180 = 3,
    kSpriteRotation90 = 4,
};

struct SpriteRenderData
{
    explicit SpriteRenderData(MemoryLabel label) : vertices(label), indices(label) {}

    PPtr<Texture2D> texture;
    PPtr<Texture2D> alphaTexture;
    dynamic_array<SpriteVertex> vertices;
    dynamic_array<std::uint16_t> indices;
    Rectf textureRect;
    Vector2f textureRectOffset;
    std::uint32_t settingsRaw = 0;
    // (x scale, x offset, y scale, y offset): position to texture pixels.
    Vector4f uvTransform{1.0f, 0.0f, 1.0f, 0.0f};
    bool uvDirty = true;

    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    int GetPackingRotation() const
    {
        return static_cast<int>((settingsRaw & kSpriteSettingRotationMask) >>
                                kSpriteSettingRotationShift);
    }
    // Packed into an atlas tightly: textureRect and its offset mean nothing.
    bool IsPackedTightly() const
    {
        return (settingsRaw & (kSpriteSettingPacked | kSpriteSettingRectanglePacking)) ==
               kSpriteSettingPacked;
    }
};

enum SpriteMeshType
{
    kSpriteMeshFullRect = 0,
    kSpriteMeshTight = 1,
};

class Sprite : public NamedObject
{
public:
    static constexpr int kClassID = 213;

    Sprite(MemoryLabel label, ObjectCreationMode mode);
    ~Sprite() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Fills a new sprite. pivot is normalised to the rectangle; meshType 1
    // asks for a traced mesh (readable textures, rectangles of 32 x 32 and
    // up). A pixels-per-unit of 0 or less is reported; the sprite stays empty.
    void Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot,
                    std::uint32_t extrude, int meshType, const Vector4f& border,
                    float pixelsToUnits);
    // Quad over rect around the pivot offset, in world units.
    void BuildQuadMesh(const Rectf& rect, const Vector2f& offset, float pixelsToUnits);
    // Derives texture coordinates when forced or dirty; nothing without a
    // texture (the dirty flag stays).
    void GenerateUVs(const Vector2f& pivot, const Rectf& rect, bool force);

    AABB GetBounds() const;
    // Transparent margins trimmed by packing: left, bottom, right, top.
    Vector4f GetPadding() const;
    Vector4f GetOuterUV() const;
    Vector4f GetInnerUV() const;
    Vector2f GetMinSize() const
    {
        return Vector2f(m_Border.x + m_Border.z, m_Border.y + m_Border.w);
    }

    // Sets every live sprite's UV-dirty flag (texture reloads).
    static void MarkAllRenderDataDirty();

    const SpriteRenderData& GetRenderData() const { return m_RD; }
    SpriteRenderData& GetRenderData() { return m_RD; }
    const Rectf& GetRect() const { return m_Rect; }
    const Vector2f& GetOffset() const { return m_Offset; }
    const Vector4f& GetBorder() const { return m_Border; }
    float GetPixelsToUnits() const { return m_PixelsToUnits; }
    std::uint32_t GetExtrude() const { return m_Extrude; }

    // The fence of the last frame that drew this sprite's data.
    void SetRenderFence(std::uint32_t fence)
    {
        m_RenderFence = fence;
        m_RenderFencePending = true;
    }
    // Records drawing this sprite; told when it is deleted.
    void AddIntermediateRenderer(IntermediateRenderer* renderer);
    void RemoveIntermediateRenderer(IntermediateRenderer* renderer);

    // How deletion reaches the records (installed by the renderer scene).
    typedef void (*IntermediateRendererDeletedHook)(IntermediateRenderer* renderer);
    static void SetIntermediateRendererDeletedHook(IntermediateRendererDeletedHook hook);
    static IntermediateRendererDeletedHook GetIntermediateRendererDeletedHook();

private:
    Rectf m_Rect;
    Vector2f m_Offset;
    Vector4f m_Border;
    SpriteRenderData m_RD;
    float m_PixelsToUnits = 100.0f;
    std::uint32_t m_Extrude = 0;
    std::uint32_t m_RenderFence = 0;
    bool m_RenderFencePending = false;
    dynamic_array<IntermediateRenderer*> m_IntermediateRenderers;
};

Sprite* NewSpriteObject(ObjectCreationMode mode, MemoryLabel label);
