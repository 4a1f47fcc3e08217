/*
 * Implements short-lived drawable records and the list that owns them. A record is filled by
 * Initialize and then handed to Add, which copies its layer and world box once, so later changes
 * to the record do not reach the list's copies. A record also keeps a two-way link with the sprite
 * it draws, which either side can end.
 */
#include "Runtime/Camera/RendererScene/IntermediateRenderer.h"

#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Textures/Sprites/Sprite.h"

namespace
{
constexpr float kMatrixClassTolerance = 1e-5f;
constexpr int kLayerCount = 32;
} // namespace

IntermediateRenderer::~IntermediateRenderer()
{
    // A sprite deleted later must not tell a destroyed record.
    SetDrawnSprite(nullptr);
    m_IsVisibleInScene = 0;
}

void IntermediateRenderer::SetDrawnSprite(Sprite* sprite)
{
    if (sprite == m_DrawnSprite)
        return;
    if (m_DrawnSprite != nullptr)
        m_DrawnSprite->RemoveIntermediateRenderer(this);
    m_DrawnSprite = sprite;
    if (sprite != nullptr)
        sprite->AddIntermediateRenderer(this);
}

void IntermediateRenderer::OnDrawnSpriteDeleted()
{
    // The sprite has emptied its list already.
    m_DrawnSprite = nullptr;
    OnAssetDeleted();
}

void IntermediateRenderer::Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, InstanceID material,
                                      int layer, int castShadows, bool receiveShadows)
{
    m_Material = material;
    // Layer 32 or -1 becomes 0, which keeps the shift in GetLayerMask within 32 bits.
    m_Layer = layer >= 0 && layer < kLayerCount ? layer : 0;
    m_CastShadows = static_cast<std::uint8_t>(castShadows);
    m_ReceiveShadows = receiveShadows ? 1 : 0;
    m_TransformInfo.worldMatrix = worldMatrix;
    m_TransformInfo.transformType = ClassifyMatrixScale(worldMatrix, kMatrixClassTolerance);
    m_TransformInfo.localAABB = localBounds;
    m_TransformInfo.worldAABB = TransformAABB(localBounds, worldMatrix);
    RendererBecameVisible();
    // UpdateTransformInfo does nothing here, so the bounds computed above are already final.
    m_TransformDirty = 0;
    m_BoundsDirty = 0;
}

IntermediateRendererList::IntermediateRendererList() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray) {}

IntermediateRendererList::~IntermediateRendererList()
{
    Clear(0);
}

void IntermediateRendererList::Add(IntermediateRenderer* record)
{
    SceneNode node;
    node.renderer = record;
    node.layer = record->GetLayer();
    node.occlusionIndex = -1;
    m_Nodes.push_back(node);
    AABB bounds;
    record->GetWorldAABB(bounds);
    m_Bounds.push_back(bounds);
}

void IntermediateRendererList::Clear(int firstIndex)
{
    // An index equal to the count leaves nothing to remove, which also covers an empty list. With
    // five records, Clear(2) destroys 2, 3 and 4.
    if (firstIndex < 0 || firstIndex >= GetCount())
        return;
    for (std::size_t i = static_cast<std::size_t>(firstIndex); i < m_Nodes.size(); ++i)
        delete static_cast<IntermediateRenderer*>(m_Nodes[i].renderer);
    m_Nodes.resize(static_cast<std::size_t>(firstIndex));
    m_Bounds.resize(static_cast<std::size_t>(firstIndex));
}
