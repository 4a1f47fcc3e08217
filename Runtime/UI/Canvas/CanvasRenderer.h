// UI::CanvasRenderer: how a user-interface graphic hands its geometry to the
// canvas above it. Setters only store and mark a 16-bit dirty mask (and put
// the renderer into its canvas's dirty set); once a frame the canvas update
// copies the marked values into the renderer's drawing requests in the
// canvas (SyncToCanvas). A renderer may own a second, "pop" request drawn
// after all of its children with the pop materials. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/UI/CanvasBatches.h"

#include <cstdint>

class Mesh;
class Texture;
namespace Orvix
{
class Material;
}

namespace UI
{
class Canvas;

enum CanvasRendererDirty : std::uint16_t
{
    kRendererDirtyBounds = 0x1,
    kRendererDirtyTransform = 0x2,
    kRendererDirtyLocalBounds = 0x4,
    kRendererDirtyMaterials = 0x8,
    kRendererDirtyClipping = 0x10,
    kRendererDirtyMesh = 0x20,
    kRendererDirtyColor = 0x40,
    kRendererDirtyGroupAlpha = 0x80,
    kRendererDirtyRegistration = 0x100,
    kRendererDirtyCull = 0x200,
    // Synchronised even while the game object is inactive.
    kRendererDirtyCleared = 0x400,
    // The matrix, bounds and clipping copies also ask for new batches.
    kRendererDirtyStructural = 0x800,
};

class CanvasRenderer : public Orvix::Component
{
public:
    static constexpr int kClassID = 222;

    CanvasRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }

    // The colour always marks, even when it is the stored one.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void EnableRectClipping(const Rectf& rect);
    void DisableRectClipping();
    bool GetRectClipping() const { return m_RectClipping != 0; }
    void SetHasPopInstruction(bool hasPop);
    bool GetHasPopInstruction() const { return m_HasPopInstruction != 0; }
    int GetMaterialCount() const { return int(m_Materials.size()); }
    void SetMaterialCount(int count);
    // Out of range: reported, nothing changes.
    void SetMaterial(Orvix::Material* material, int index);
    InstanceID GetMaterialID(int index) const;
    int GetPopMaterialCount() const { return int(m_PopMaterials.size()); }
    void SetPopMaterialCount(int count);
    void SetPopMaterial(Orvix::Material* material, int index);
    void SetTexture(Texture* texture);
    InstanceID GetTextureID() const { return m_Texture; }
    bool GetAlphaTexture() const { return m_AlphaTexture != 0; }
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return m_Cull != 0; }
    void SetCull(bool cull);
    int GetAbsoluteDepth() const;
    bool GetHasMoved() const;

    // Used by the canvas and its manager.
    void RegisterInCanvas(Canvas& canvas, bool pop);
    void SyncToCanvas();
    void MarkCanvasMoved() { m_CanvasMoved = 1; }
    Canvas* GetCanvas() const { return m_Canvas; }
    void SetCanvas(Canvas* canvas) { m_Canvas = canvas; }
    std::uint16_t GetDirtyMask() const { return m_DirtyMask; }
    CanvasDrawRequestHandle& GetMainHandle() { return m_MainHandle; }
    CanvasDrawRequestHandle& GetPopHandle() { return m_PopHandle; }
    int GetReportedVertexCount() const { return m_ReportedVertexCount; }
    int GetReportedIndexCount() const { return m_ReportedIndexCount; }

    void OnTransformChanged(int mask);
    void OnCanvasGroupChanged() { Mark(kRendererDirtyStructural | kRendererDirtyGroupAlpha); }

private:
    void Mark(std::uint16_t bits);
    void SetMaterialIn(dynamic_array<InstanceID>& list, Orvix::Material* material, int index);
    void ResizeMaterials(dynamic_array<InstanceID>& list, int count);
    void UpdateTotals();
    void CopyInto(CanvasDrawRequest& instruction, CanvasRenderData& data, bool pop, std::uint16_t mask);
    // Stores the nearest canvas and marks it and its parents for new
    // instructions, up to the first one that has instructions.
    void AttachToNearestCanvas();
    void UnregisterHandle(CanvasDrawRequestHandle& handle);

    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    SharedMeshData* m_MeshData = nullptr;
    CanvasBounds m_LocalBounds;
    dynamic_array<SubMesh> m_SubMeshes;
    dynamic_array<InstanceID> m_Materials;
    dynamic_array<InstanceID> m_PopMaterials;
    InstanceID m_Texture = kInstanceIDNone;
    std::uint8_t m_AlphaTexture = 0;
    std::uint16_t m_DirtyMask = 0;
    std::uint8_t m_Cull = 0;
    std::uint8_t m_RectClipping = 0;
    Rectf m_ClipRect;
    std::uint8_t m_HasPopInstruction = 0;
    Canvas* m_Canvas = nullptr;
    std::int32_t m_ReportedVertexCount = 0;
    std::int32_t m_ReportedIndexCount = 0;
    std::uint8_t m_CanvasMoved = 0;
    CanvasDrawRequestHandle m_MainHandle;
    CanvasDrawRequestHandle m_PopHandle;
};
} // namespace UI
