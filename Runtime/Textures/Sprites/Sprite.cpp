// Sprite: construction, quad and tight meshes, texture coordinates, bounds,
// UV rectangles, deletion and class registration.
#include "Runtime/Textures/Sprites/Sprite.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/Textures/Sprites/SpriteMesh.h"
#include "Runtime/Textures/Texture2D/SharedTextureData.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace
{
// Both sides of the rectangle must reach this many texture pixels before Initialize traces a mesh;
// exactly 32 qualifies, and 64 x 31 gets a quad.
constexpr float kSpriteMinTightSide = 32.0f;

// One hook shared by every sprite. It stays null until installed, so PrepareForDelete tests it
// before calling.
Sprite::IntermediateRendererDeletedHook s_SpriteRendererDeletedHook = nullptr;

Object* CreateSprite(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Sprite>(label, mode);
}

// The base class is registered first because the entry for Sprite names it as its parent.
void RegisterSpriteClass()
{
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Sprite::kClassID, NamedObject::kClassID, "Sprite", sizeof(Sprite),
                      &CreateSprite, false);
}

const EngineClassRegistration s_SpriteClass(Sprite::kClassID, &RegisterSpriteClass, nullptr,
                                            nullptr, nullptr);

// Sprite rectangles are stored as version-2 "Rectf" nodes.
struct SpriteStoredRect
{
    Rectf rect;

    static const char* GetTypeString() { return "Rectf"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(rect.x, "x");
        transfer.Transfer(rect.y, "y");
        transfer.Transfer(rect.width, "width");
        transfer.Transfer(rect.height, "height");
    }
};

template <class TransferFunction>
void TransferSpriteRect(TransferFunction& transfer, Rectf& rect, const char* name)
{
    // Works on a copy that starts from the current value and is copied back only when reading, so
    // a writing pass leaves the member untouched.
    SpriteStoredRect stored{rect};
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        rect = stored.rect;
}

// False for a null texture, for one without shared data and for an empty pixel buffer. Initialize
// then falls back to a quad, since tracing has no pixels to read.
bool HasPixelsInMemory(const Texture2D* texture)
{
    const SharedTextureData* data = texture != nullptr ? texture->GetSharedData() : nullptr;
    return data != nullptr && data->GetData() != nullptr && data->GetDataSize() > 0;
}
} // namespace

template <class TransferFunction> void SpriteVertex::Transfer(TransferFunction& transfer)
{
    // Version 2 keeps only the position. Version 1 coordinates are read through the converting
    // reader alone, and GenerateUVs later replaces them because loading marks them dirty.
    transfer.SetVersion(2);
    transfer.Transfer(pos, "pos", kMetaFlagCompactValue);
    // Older data stored the coordinates too.
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        if (transfer.IsOldVersion(1))
            transfer.Transfer(uv, "uv");
}

template <class TransferFunction> void SpriteRenderData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(texture, "texture");
    transfer.Transfer(alphaTexture, "alphaTexture");
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(indices, "indices");
    // Indices are 16 bits wide, so an odd count ends off a four-byte boundary (three take 6
    // bytes); the stream is aligned before the floats that follow.
    transfer.Align();
    TransferSpriteRect(transfer, textureRect, "textureRect");
    transfer.Transfer(textureRectOffset, "textureRectOffset", kMetaFlagCompactValue);
    transfer.Transfer(settingsRaw, "settingsRaw");
    transfer.Transfer(uvTransform, "uvTransform", kMetaFlagCompactValue);
}

template <class TransferFunction> void Sprite::TransferFields(TransferFunction& transfer)
{
    TransferSpriteRect(transfer, m_Rect, "m_Rect");
    transfer.Transfer(m_Offset, "m_Offset", kMetaFlagCompactValue);
    transfer.Transfer(m_Border, "m_Border", kMetaFlagCompactValue);
    transfer.Transfer(m_PixelsToUnits, "m_PixelsToUnits");
    transfer.Transfer(m_Extrude, "m_Extrude");
    transfer.Transfer(m_RD, "m_RD");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Indices past the vertices would be read out of bounds when drawn.
        const std::size_t vertexCount = m_RD.vertices.size();
        // With 4 vertices the valid indices are 0 to 3. An empty index list passes; any index
        // without vertices fails.
        const bool indicesValid =
            std::all_of(m_RD.indices.begin(), m_RD.indices.end(),
                        [vertexCount](std::uint16_t index) { return index < vertexCount; });
        if (!indicesValid)
        {
            ReportLogMessage(
                "Sprite render data refers to vertices it does not have; the mesh is dropped.", 0,
                __FILE__, __LINE__, kLogModeError, GetInstanceID());
            // Both arrays go together, so no index is left without its vertex. The other fields
            // stay as loaded, and later UV generation simply loops over nothing.
            m_RD.vertices.clear();
            m_RD.indices.clear();
        }
        // Coordinates are not part of the current format, so OnAfterLoad must find the flag set or
        // its unforced GenerateUVs call would return at once.
        m_RD.uvDirty = true;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(Sprite, NamedObject)

Sprite::Sprite(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_RD(label), m_IntermediateRenderers(label)
{
}

Sprite::~Sprite()
{
    m_IntermediateRenderers.clear_dealloc();
}

// The order matters: wait until the render thread is done with the mesh, tell the records that
// draw it, then let the base class carry on.
void Sprite::PrepareForDelete()
{
    if (m_RenderFencePending)
    {
        if (GfxDevice* device = GetGfxDevicePtr())
            device->WaitOnCPUFence(m_RenderFence);
        m_RenderFencePending = false;
    }
    // A record may drop itself from the list while being told.
    dynamic_array<IntermediateRenderer*> renderers(kMemTempAlloc);
    // Swapping empties the member first. A record that calls RemoveIntermediateRenderer from the
    // hook then finds nothing to remove and cannot disturb the array being walked.
    renderers.swap(m_IntermediateRenderers);
    if (s_SpriteRendererDeletedHook != nullptr)
        for (std::size_t i = renderers.size(); i-- > 0;)
            s_SpriteRendererDeletedHook(renderers[i]);
    NamedObject::PrepareForDelete();
}

void Sprite::OnAfterLoad(int)
{
    const float width = m_RD.textureRect.width;
    const float height = m_RD.textureRect.height;
    // Reverses the offset formula in Initialize: an offset of -16 on a width of 64 gives 0.5 -
    // 0.25 = 0.25. A zero side would divide by zero, so it takes the centre, 0.5.
    const Vector2f pivot(0.5f + (width != 0.0f ? m_Offset.x / width : 0.0f),
                         0.5f + (height != 0.0f ? m_Offset.y / height : 0.0f));
    GenerateUVs(pivot, m_Rect, false);
}

void Sprite::Initialize(Texture2D* texture, const Rectf& rect, const Vector2f& pivot,
                        std::uint32_t extrude, int meshType, const Vector4f& border,
                        float pixelsToUnits)
{
    // Runs before any field is written, so a rejected call changes nothing. The negated comparison
    // also catches NaN, which fails every ordering test.
    if (!(pixelsToUnits > 0.0f) || !std::isfinite(pixelsToUnits))
    {
        ReportLogMessage("Sprite pixels per unit must be above 0.", 0, __FILE__, __LINE__,
                         kLogModeError, GetInstanceID());
        return;
    }
    const bool tight = meshType == kSpriteMeshTight && rect.width >= kSpriteMinTightSide &&
                       rect.height >= kSpriteMinTightSide && HasPixelsInMemory(texture);
    m_Rect = rect;
    // The rectangle's position cancels out, leaving size * (pivot - 0.5) in pixels: width 64 and
    // pivot 0.25 give -16, and a centred pivot gives 0.
    m_Offset = Vector2f((rect.x + rect.width * pivot.x) - (rect.x + rect.width * 0.5f),
                        (rect.y + rect.height * pivot.y) - (rect.y + rect.height * 0.5f));
    m_PixelsToUnits = pixelsToUnits;
    m_Extrude = extrude;
    m_Border = border;
    m_RD.texture = texture;

    if (tight)
    {
        Rectf covered(0.0f, 0.0f, 0.0f, 0.0f);
        GenerateSpriteMesh(texture, m_Rect, m_Offset, 0, true, m_Extrude, 1, nullptr, pixelsToUnits,
                           -1.0f, &m_RD.vertices, m_RD.indices, &covered, &m_RD.uvTransform);
        // The traced area is relative to the sprite's rectangle, so its origin is added to get
        // texture pixels: a rectangle at x 100 with coverage from 5 starts at 105.
        m_RD.textureRect =
            Rectf(covered.x + rect.x, covered.y + rect.y, covered.width, covered.height);
        m_RD.settingsRaw |= kSpriteSettingTightMesh;
    }
    else
    {
        BuildQuadMesh(m_Rect, m_Offset, pixelsToUnits);
        m_RD.textureRect = m_Rect;
        // The other settings bits are kept. The tight bit follows the lowest bit of meshType, so a
        // tight request that fell back to a quad still carries it.
        m_RD.settingsRaw =
            (m_RD.settingsRaw & ~kSpriteSettingTightMesh) |
            ((static_cast<std::uint32_t>(meshType) & 1u) ? kSpriteSettingTightMesh : 0u);
    }
    // How far the covered area starts inside the sprite's rectangle: 105 - 100 = 5 for a trimmed
    // mesh, 0 for a quad. GetPadding and GetInnerUV build on it.
    m_RD.textureRectOffset = Vector2f(m_RD.textureRect.x - rect.x, m_RD.textureRect.y - rect.y);
    // No coordinates are computed here; a later GenerateUVs call has to do it, and this flag lets
    // an unforced one through.
    m_RD.uvDirty = true;
}

void Sprite::BuildQuadMesh(const Rectf& r, const Vector2f& o, float ppu)
{
    // Maps a vertex back to its texture pixel. The offset is added here and subtracted from the
    // corners below, so it cancels: x 10, width 64, offset -16 and 100 pixels per unit put the
    // left edge at -0.16, and -0.16 * 100 + 26 = 10.
    m_RD.uvTransform = Vector4f(ppu, r.x + r.width * 0.5f + o.x, ppu, r.y + r.height * 0.5f + o.y);
    const float left = (-r.width / 2 - o.x) / ppu;
    const float right = (r.width / 2 - o.x) / ppu;
    const float top = (r.height / 2 - o.y) / ppu;
    const float bottom = (-r.height / 2 - o.y) / ppu;
    m_RD.vertices.resize(4);
    // Vertices run top left, top right, bottom left, bottom right, an order the index table relies
    // on. The zero coordinates hold until GenerateUVs runs.
    m_RD.vertices[0] = SpriteVertex{Vector3f(left, top, 0.0f), Vector2f(0.0f, 0.0f)};
    m_RD.vertices[1] = SpriteVertex{Vector3f(right, top, 0.0f), Vector2f(0.0f, 0.0f)};
    m_RD.vertices[2] = SpriteVertex{Vector3f(left, bottom, 0.0f), Vector2f(0.0f, 0.0f)};
    m_RD.vertices[3] = SpriteVertex{Vector3f(right, bottom, 0.0f), Vector2f(0.0f, 0.0f)};
    // Two triangles sharing the diagonal from vertex 1 to vertex 2, both wound clockwise with y
    // pointing up.
    static const std::uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
    m_RD.indices.resize(6);
    std::copy(kQuadIndices, kQuadIndices + 6, m_RD.indices.begin());
}

// Sends each position through uvTransform to texture pixels, divides by the texture size, then
// adjusts for the packing rotation.
void Sprite::GenerateUVs(const Vector2f& p, const Rectf& r, bool force)
{
    if (!force && !m_RD.uvDirty)
        return;
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return;
    const float width = static_cast<float>(texture->GetGLWidth());
    const float height = static_cast<float>(texture->GetGLHeight());
    const int rotation = m_RD.GetPackingRotation();
    const Vector4f& t = m_RD.uvTransform;
    // The transform's offset is the pivot in texture pixels; stepping back by the pivot's share of
    // the size gives the rectangle's corner, such as 26 - 64 * 0.25 = 10.
    const float cornerX = t.y - r.width * p.x;
    const float cornerY = t.w - r.height * p.y;
    for (SpriteVertex& vertex : m_RD.vertices)
    {
        float u = (vertex.pos.x * t.x + t.y) / width;
        float v = (vertex.pos.y * t.z + t.w) / height;
        switch (rotation)
        {
        case kSpriteRotationNone:
            break;
        case kSpriteRotationFlipHorizontal:
            // Mirrors about the middle of the covered area. With corner 10, width 64 and a texture
            // 128 wide, 10/128 becomes 84/128 - 10/128 = 74/128, so left and right edges trade
            // places.
            u = (2 * cornerX + m_RD.textureRect.width) / width - u;
            break;
        case kSpriteRotationFlipVertical:
            v = (2 * cornerY + m_RD.textureRect.height) / height - v;
            break;
        case kSpriteRotation180:
            u = (2 * cornerX + m_RD.textureRect.width) / width - u;
            v = (2 * cornerY + m_RD.textureRect.height) / height - v;
            break;
        case kSpriteRotation90:
            // The position's axes are swapped while each texture axis keeps its own scale and
            // offset.
            u = (vertex.pos.y * t.x + t.y) / width;
            v = (vertex.pos.x * t.z + t.w) / height;
            break;
        default:
            // Unknown rotations leave the stored coordinates alone.
            continue;
        }
        vertex.uv = Vector2f(u, v);
    }
    m_RD.uvDirty = false;
}

// Uses the whole rectangle, not the trimmed area, so transparent margins count. The offset is
// subtracted as in BuildQuadMesh, which keeps the pivot at the origin.
AABB Sprite::GetBounds() const
{
    const float ppu = m_PixelsToUnits;
    const float w = m_Rect.width / ppu;
    const float h = m_Rect.height / ppu;
    const float ox = m_Offset.x / ppu;
    const float oy = m_Offset.y / ppu;
    MinMaxBox box;
    // The 0.1 either way in z gives the flat sprite a box with some depth.
    box.Encapsulate(Vector3f(-w / 2 - ox, -h / 2 - oy, 0.1f));
    box.Encapsulate(Vector3f(w / 2 - ox, h / 2 - oy, -0.1f));
    return AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}

Vector4f Sprite::GetPadding() const
{
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    // A rectangle 64 wide whose mesh covers 50 pixels from 5 has 5 on the left and 64 - 55 = 9 on
    // the right. An untrimmed quad gives zeros.
    return Vector4f(o.x, o.y, m_Rect.width - (o.x + t.width), m_Rect.height - (o.y + t.height));
}

// Returns minimum x and y, then maximum x and y, of the covered area. Without a texture the full 0
// to 1 range stands in, which avoids dividing by an unknown size.
Vector4f Sprite::GetOuterUV() const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float width = static_cast<float>(texture->GetGLWidth());
    const float height = static_cast<float>(texture->GetGLHeight());
    const Rectf& t = m_RD.textureRect;
    return Vector4f(t.x / width, t.y / height, (t.x + t.width) / width, (t.y + t.height) / height);
}

Vector4f Sprite::GetInnerUV() const
{
    const Texture2D* texture = m_RD.texture;
    if (texture == nullptr)
        return Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    const float width = static_cast<float>(texture->GetGLWidth());
    const float height = static_cast<float>(texture->GetGLHeight());
    const Rectf& t = m_RD.textureRect;
    const Vector2f& o = m_RD.textureRectOffset;
    const Vector4f padding = GetPadding();
    // Borders are measured from the full rectangle, so the trimmed margin is taken off each. With
    // rectangle x 100, width 64, coverage 50 from 105 and borders of 12, the inner edges are 105 +
    // 12 - 5 = 112 and 155 - (12 - 9) = 152.
    return Vector4f((t.x + m_Border.x - o.x) / width, (t.y + m_Border.y - o.y) / height,
                    (t.x + t.width - (m_Border.z - padding.z)) / width,
                    (t.y + t.height - (m_Border.w - padding.w)) / height);
}

// Only sets flags; each sprite's coordinates are recomputed when GenerateUVs next runs for it.
void Sprite::MarkAllRenderDataDirty()
{
    dynamic_array<Object*> sprites(kMemTempAlloc);
    ListObjectsOfClass(kClassID, sprites, false);
    for (Object* object : sprites)
        static_cast<Sprite*>(object)->m_RD.uvDirty = true;
}

void Sprite::AddIntermediateRenderer(IntermediateRenderer* renderer)
{
    // Null and duplicates are ignored, so one removal is enough and deletion tells each record
    // once.
    if (renderer != nullptr &&
        std::find(m_IntermediateRenderers.begin(), m_IntermediateRenderers.end(), renderer) ==
            m_IntermediateRenderers.end())
        m_IntermediateRenderers.push_back(renderer);
}

void Sprite::RemoveIntermediateRenderer(IntermediateRenderer* renderer)
{
    auto it = std::find(m_IntermediateRenderers.begin(), m_IntermediateRenderers.end(), renderer);
    if (it != m_IntermediateRenderers.end())
    {
        *it = m_IntermediateRenderers.back();
        // The last element has filled the gap, which avoids shifting the rest but does not keep
        // the list's order. An unlisted pointer changes nothing.
        m_IntermediateRenderers.pop_back();
    }
}

void Sprite::SetIntermediateRendererDeletedHook(IntermediateRendererDeletedHook hook)
{
    s_SpriteRendererDeletedHook = hook;
}

Sprite::IntermediateRendererDeletedHook Sprite::GetIntermediateRendererDeletedHook()
{
    return s_SpriteRendererDeletedHook;
}

// Creates the object, gives it an instance ID and resets it, or returns null if creation fails.
// The sprite has no mesh until Initialize fills it.
Sprite* NewSpriteObject(ObjectCreationMode mode, MemoryLabel label)
{
    Sprite* sprite = NewObjectOfClass<Sprite>(label, mode);
    if (sprite == nullptr)
        return nullptr;
    sprite->AllocateInstanceID();
    sprite->Reset();
    return sprite;
}
