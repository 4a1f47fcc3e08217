// The canvas API: Canvas (with the will-render notification the engine
// raises by name through SendWillRenderCanvases), CanvasGroup and
// CanvasRenderer (colour, clipping, materials, texture, mesh, and the
// conversions between UIVertex lists and per-channel lists). Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Camera;
struct Material;
struct Mesh;
struct Texture;

enum class RenderMode : std::int32_t
{
    ScreenSpaceOverlay = 0,
    ScreenSpaceCamera = 1,
    WorldSpace = 2,
};

struct Canvas : Behaviour
{
    struct WillRenderCanvases : ScriptDelegate<void()>
    {
    };

    // Null until a script subscribes.
    static inline WillRenderCanvases* willRenderCanvases = nullptr;

    RenderMode get_renderMode();
    void set_renderMode(RenderMode value);
    bool get_isRootCanvas();
    Camera* get_worldCamera();
    // Read from the root canvas; written on this one.
    float get_scaleFactor();
    void set_scaleFactor(float value);
    float get_referencePixelsPerUnit();
    void set_referencePixelsPerUnit(float value);
    bool get_pixelPerfect();
    std::int32_t get_renderOrder();
    bool get_overrideSorting();
    void set_overrideSorting(bool value);
    std::int32_t get_sortingOrder();
    // Stored as 16 bits.
    void set_sortingOrder(std::int32_t value);
    std::int32_t get_sortingLayerID();
    void set_sortingLayerID(std::int32_t value);
    static Material* GetDefaultCanvasMaterial();

    static void add_willRenderCanvases(WillRenderCanvases* value);
    static void remove_willRenderCanvases(WillRenderCanvases* value);
    // Runs the subscribers, first added first; nothing without one.
    static void SendWillRenderCanvases();
    static void ForceUpdateCanvases();
};

// Answers IRaycastFilter::IsHitValid through IsRaycastLocationValid.
struct CanvasGroup : Component
{
    float get_alpha();
    void set_alpha(float value);
    bool get_interactable();
    bool get_blocksRaycasts();
    bool get_ignoreParentGroups();
    // The same answer for every point: whether the group blocks raycasts.
    bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera);
};

struct CanvasRenderer : Component
{
    void SetColor(Color color);
    Color GetColor();
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    std::int32_t get_materialCount();
    void set_materialCount(std::int32_t value);
    void SetMaterial(Material* material, std::int32_t index);
    // At least one slot; the material goes into slot 0, then the texture.
    void SetMaterial(Material* material, Texture* texture);
    void set_popMaterialCount(std::int32_t value);
    void SetPopMaterial(Material* material, std::int32_t index);
    void SetTexture(Texture* texture);
    void SetMesh(Mesh* mesh);
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    // -1 while the renderer is in no canvas batch.
    std::int32_t get_absoluteDepth();
    bool get_hasMoved();

    // One list per channel from the vertices, then the indices 0..count-1.
    static void SplitUIVertexStreams(System::Collections::Generic::List<UIVertex>* verts,
                                     System::Collections::Generic::List<Vector3>* positions,
                                     System::Collections::Generic::List<Color32>* colors,
                                     System::Collections::Generic::List<Vector2>* uv0S,
                                     System::Collections::Generic::List<Vector2>* uv1S,
                                     System::Collections::Generic::List<Vector3>* normals,
                                     System::Collections::Generic::List<Vector4>* tangents,
                                     System::Collections::Generic::List<std::int32_t>* indicies);
    static void AddUIVertexStream(System::Collections::Generic::List<UIVertex>* verts,
                                  System::Collections::Generic::List<Vector3>* positions,
                                  System::Collections::Generic::List<Color32>* colors,
                                  System::Collections::Generic::List<Vector2>* uv0S,
                                  System::Collections::Generic::List<Vector2>* uv1S,
                                  System::Collections::Generic::List<Vector3>* normals,
                                  System::Collections::Generic::List<Vector4>* tangents);
    // One vertex per index, from the channel entries at that index.
    static void CreateUIVertexStream(System::Collections::Generic::List<UIVertex>* verts,
                                     System::Collections::Generic::List<Vector3>* positions,
                                     System::Collections::Generic::List<Color32>* colors,
                                     System::Collections::Generic::List<Vector2>* uv0S,
                                     System::Collections::Generic::List<Vector2>* uv1S,
                                     System::Collections::Generic::List<Vector3>* normals,
                                     System::Collections::Generic::List<Vector4>* tangents,
                                     System::Collections::Generic::List<std::int32_t>* indicies);
};
} // namespace OrvixEngine
