// Intermediate renderers: drawable records without a GameObject, made for one
// frame or one camera render (the UI canvas makes one per batch). A record
// carries one material, a layer, a property block and bounds fixed at
// initialisation; it is visible from then until its list destroys it. Lists
// (one per camera, one in the renderer scene) keep a scene node and a world
// box per record for culling. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Camera/RendererScene/SceneNode.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include <cstdint>

class Mesh;
class Sprite;

class IntermediateRenderer : public BaseRenderer
{
public:
    explicit IntermediateRenderer(RendererType type) : BaseRenderer(type) {}
    // Clears the visible flag and leaves the drawn sprite's list; the
    // property block's storage goes with it.
    ~IntermediateRenderer() override;

    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    InstanceID GetMaterialID(int) const override { return m_Material; }
    // The transform never changes: the bounds of Initialize are final.
    void UpdateTransformInfo() override {}

    // Virtual operations after BaseRenderer's, in this order.
    virtual std::uint32_t GetLayerMask() const { return 1u << m_Layer; }
    // The mesh drawn, for batched mesh drawing; none for the kinds here.
    virtual Mesh* GetMesh() const { return nullptr; }
    // The mesh or sprite the record draws is being deleted.
    virtual void OnAssetDeleted() = 0;
    virtual void OnAssetChanged() {}
    virtual void OnReserved() {}

    // Stores the material, the layer (0 outside 0..31) and the shadow bytes,
    // the matrix and its type, the local and world bounds; visible, clean.
    void Initialize(const Matrix4x4f& worldMatrix, const AABB& localBounds, InstanceID material, int layer,
                    int castShadows, bool receiveShadows);

    ShaderPropertyBlock& GetPropertyBlock() { return m_Properties; }

    // Joins the sprite's list of records that draw it (leaving the previous
    // sprite's), so its deletion reaches the record. Null leaves.
    void SetDrawnSprite(Sprite* sprite);
    Sprite* GetDrawnSprite() const { return m_DrawnSprite; }
    // The drawn sprite is being deleted: forgets it, then OnAssetDeleted.
    void OnDrawnSpriteDeleted();

protected:
    InstanceID m_Material = kInstanceIDNone;
    ShaderPropertyBlock m_Properties;
    std::int32_t m_Layer = 0;
    std::uint16_t m_RenderOrderHint = 0;

private:
    Sprite* m_DrawnSprite = nullptr;
};

// The records of one camera or of the scene: a node and a world box each, in
// two parallel arrays that keep their capacity across frames. The list owns
// its records and destroys them in Clear.
class IntermediateRendererList
{
public:
    IntermediateRendererList();
    ~IntermediateRendererList();
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    void Add(IntermediateRenderer* record);
    // Destroys every record from that index on and truncates; 0 empties.
    void Clear(int firstIndex = 0);

    int GetCount() const { return static_cast<int>(m_Nodes.size()); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    IntermediateRenderer* GetRecord(int index) const
    {
        return static_cast<IntermediateRenderer*>(m_Nodes[static_cast<std::size_t>(index)].renderer);
    }

private:
    dynamic_array<SceneNode> m_Nodes;
    dynamic_array<AABB> m_Bounds;
};
