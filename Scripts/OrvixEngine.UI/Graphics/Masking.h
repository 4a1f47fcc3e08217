// Stencil masking on a canvas. ClippableGraphic: a graphic whose material
// tests the stencil bits of the masks above it and whose renderer can be
// clipped to a rectangle and culled. Mask ("UI/Mask"): hides everything
// below it outside its graphic's shape, one stencil bit per nesting level.
// MaskHierarchy: the hierarchy searches both use. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Graphics/Graphic.h"
#include "Scripts/OrvixEngine/Events/ScriptEvent.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
struct RectTransform;
struct Transform;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
// Something whose stencil state depends on the masks above it.
struct IMaskTarget : System::Object
{
    ORVIX_INTERFACE_METHOD(RefreshMasking, void())
};

// Something a rect mask clips and culls.
struct IClipTarget : System::Object
{
    ORVIX_INTERFACE_METHOD(RefreshClipping, void())
    ORVIX_INTERFACE_METHOD(get_rectTransform, OrvixEngine::RectTransform*())
    ORVIX_INTERFACE_METHOD(UpdateCulling, void(Rect, bool))
    ORVIX_INTERFACE_METHOD(ApplyClipRect, void(Rect, bool))
};

struct RectMask2D;

struct CullChangedEvent : OrvixEngine::Events::ScriptEvent<bool>
{
    void Ctor() { OrvixEngine::Events::ScriptEvent<bool>::Ctor(); }
};

struct ClippableGraphic : Graphic
{
    bool m_StencilDirty;
    OrvixEngine::Material* m_MaskedMaterial;
    RectMask2D* m_ParentRectMask;
    bool m_Maskable;
    CullChangedEvent* m_CullChanged;
    std::int32_t m_StencilValue;
    ScriptArray<Vector3>* m_Corners;

    void Ctor();

    bool get_maskable() { return m_Maskable; }
    void set_maskable(bool value);
    CullChangedEvent* get_cullChanged() { return m_CullChanged; }
    void set_cullChanged(CullChangedEvent* value) { m_CullChanged = value; }

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnTransformParentChanged_Impl();
    void OnCanvasHierarchyChanged_Impl();

    OrvixEngine::Material* ModifyMaterial(OrvixEngine::Material* baseMaterial);
    void RefreshMasking();
    // Moves this graphic to the rect mask now above it, if any.
    void RefreshClipping();
    void UpdateCulling(Rect clipRect, bool validRect);
    void ApplyClipRect(Rect clipRect, bool validRect);
    // Obsolete: "Not used anymore."
    void ParentMaskStateChanged() {}

private:
    Rect CanvasRect();
};

struct Mask : UIComponentBase
{
    OrvixEngine::RectTransform* m_RectTransform;
    bool m_ShowMaskGraphic;
    Graphic* m_Graphic;
    OrvixEngine::Material* m_MaskMaterial;
    OrvixEngine::Material* m_UnmaskMaterial;

    void Ctor();
    OrvixEngine::RectTransform* get_rectTransform();
    Graphic* get_graphic();
    bool get_showGraphic() { return m_ShowMaskGraphic; }
    void set_showGraphic(bool value);

    void OnEnable_Impl();
    void OnDisable_Impl();
    bool IsHitValid(Vector2 sp, OrvixEngine::Camera* eventCamera);
    OrvixEngine::Material* ModifyMaterial(OrvixEngine::Material* baseMaterial);
    // Obsolete ("use Mask.enabled instead"): raises NotSupportedException.
    bool MaskEnabled();
    // Obsolete ("Not used anymore."): does nothing.
    void OnSiblingGraphicEnabledDisabled() {}
};

struct MaskHierarchy : System::Object
{
    static void NotifyStencilChanged(OrvixEngine::Component* mask);
    static OrvixEngine::Transform* FindSortingRoot(OrvixEngine::Transform* start);
    static std::int32_t GetStencilDepth(OrvixEngine::Transform* transform,
                                        OrvixEngine::Transform* stopAfter);
    static void NotifyRectMaskChanged(OrvixEngine::Component* mask);
    static RectMask2D* FindRectMaskFor(IClipTarget* target);
    static void CollectRectMasks(RectMask2D* mask,
                                 System::Collections::Generic::List<RectMask2D*>* masks);
};
} // namespace OrvixEngine::UI
