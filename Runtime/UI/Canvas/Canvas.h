// UI::Canvas: the root of a user-interface hierarchy. It decides where its
// content is drawn (over the screen, in front of a camera, or in the world),
// sizes and places its own RectTransform in the two screen modes, keeps the
// sorting settings, and owns the drawing requests of the canvas renderers
// below it and the batches built from them. Canvases nest: a nested canvas
// draws in place inside its parent unless it overrides sorting, in which case
// it is sorted and drawn like a root canvas. Main thread.
#pragma once

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"
#include "Runtime/UI/CanvasBatches.h"

#include <cstdint>
#include <vector>

class Camera;
namespace Orvix
{
class Material;
}

namespace UI
{
enum CanvasRenderMode : int
{
    kCanvasScreenSpaceOverlay = 0,
    kCanvasScreenSpaceCamera = 1,
    kCanvasWorldSpace = 2,
};

class Canvas : public Behaviour
{
public:
    static constexpr int kClassID = 223;

    Canvas(MemoryLabel label, ObjectCreationMode mode);
    ~Canvas() override;

    void PrepareForDelete() override;
    void OnAfterLoad(int mode) override;
    void CheckConsistency() override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER
    void AddToManager() override;
    void RemoveFromManager() override;

    // Derived settings.
    Canvas* GetRootCanvas();
    Canvas* GetSortingRoot();
    // The root's mode, a camera canvas whose camera is gone counting as an
    // overlay.
    int GetRenderMode() const;
    int GetStoredRenderMode() const { return m_RenderMode; }
    bool GetPixelPerfect() const;
    float GetInheritedAlpha() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    // The root canvas's camera, or null.
    Camera* GetCamera() const;

    // Settings behind the script bindings.
    void SetRenderMode(int mode);
    void SetCamera(Camera* camera);
    float GetScaleFactor() const;
    void SetScaleFactor(float factor);
    float GetReferencePixelsPerUnit() const;
    void SetReferencePixelsPerUnit(float value);
    void SetPixelPerfect(bool value) { m_PixelPerfect = value; }
    void SetOverridePixelPerfect(bool value) { m_OverridePixelPerfect = value; }
    float GetPlaneDistance() const { return m_PlaneDistance; }
    void SetPlaneDistance(float distance) { m_PlaneDistance = distance; }
    int GetRenderOrder() const;
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    void SetOverrideSorting(bool value);
    int GetSortingOrder() const;
    void SetSortingOrder(int order);
    int GetSortingLayerID() const;
    void SetSortingLayerID(int id);
    int GetSortingLayerValue() const { return m_SortingLayerValue; }
    bool GetReceivesEvents() const { return m_ReceivesEvents; }
    // "Default UI Material", made once from the shader "UI/Default".
    static Orvix::Material* GetDefaultCanvasMaterial();
    // At the canvas classes' clean-up: the next program run makes it again.
    static void ForgetDefaultCanvasMaterial();

    // Layout and placement.
    void UpdateCanvasRectTransform(bool placeInFrontOfCamera);
    // The transform change mask of what it moved.
    int PlaceInFrontOfCamera();
    void UpdateParentCanvas();

    // Instructions, batches and drawing.
    void RebuildInstructions();
    const CanvasBounds& GetBounds();
    void UpdateCanvasRecursive(bool updateRect);
    void DrawOverlay();
    void AddBatchRenderers(Camera* camera, std::uint16_t& counter, bool onRequest);

    CanvasRenderData& GetRenderData() { return m_RenderData; }
    CanvasBatchList& GetBatchList() { return m_BatchList; }
    const std::vector<Canvas*>& GetChildren() const { return m_Children; }
    float GetOrderIndex() const { return m_OrderIndex; }
    void SetOrderIndex(float index) { m_OrderIndex = index; }
    void SetOrderDirty() { m_RenderData.dirty |= kCanvasOrderDirty; }
    void SetBatchesAndOrderDirty() { m_RenderData.dirty |= kCanvasOrderDirty | kCanvasBatchesDirty; }
    void AddChildCanvas(Canvas& child);
    void RemoveChildCanvas(Canvas& child);
    // The canvas matrix of the render data: world to the root canvas's local space.
    void RecomputeCanvasMatrix();
    void RecomputeSortingLayerValue();

    void OnTransformChanged(int mask);
    void OnCanvasHierarchyChanged();
    // The device buffers are gone: none kept, everything rebuilt.
    void ReleaseDeviceResources();

private:
    void MarkBoundsDirtyUpwards();
    void AssignAbsoluteDepths(int& counter);
    void AddGroupRenderer(const UIBatchGroup& group, const Matrix4x4f& matrix, int layer, Camera* camera,
                          std::uint16_t counter);
    void DrawGroup(const UIBatchGroup& group);
    void SetupOverlayMatrices();
    void LeaveCurrentPlace();
    void DeliverToHierarchy(const EngineMessageInfo& message);

    std::int32_t m_RenderMode = kCanvasWorldSpace;
    PPtr<Camera> m_Camera;
    CanvasRenderData m_RenderData;
    CanvasBatchList m_BatchList;
    Canvas* m_ParentCanvas = nullptr;
    float m_OrderIndex = 0.0f;
    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    bool m_PixelPerfect = false;
    bool m_OverridePixelPerfect = false;
    bool m_ReceivesEvents = true;
    float m_PlaneDistance = 100.0f;
    std::int32_t m_SortingLayerID = 0;
    std::int16_t m_SortingOrder = 0;
    bool m_OverrideSorting = false;
    CanvasBounds m_Bounds;
    std::uint8_t m_BoundsDirty = 1;
    std::int16_t m_SortingLayerValue = 0;
    std::vector<Canvas*> m_Children;
};

// a before b among the children of one canvas.
bool CompareChildCanvases(Canvas* a, Canvas* b);

// The sorting key of a canvas's intermediate renderers: the layer value in
// the upper half, the order offset by 32768 in the lower half, minus 2^31,
// computed in unsigned 32-bit arithmetic.
std::int32_t CanvasSortingKey(int layerValue, int sortingOrder);
} // namespace UI
