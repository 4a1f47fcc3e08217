// Rectangular clipping without the stencil. RectMask2D ("UI/2D Rect Mask")
// clips the clippable graphics below it to the intersection of its rectangle
// and those of the rect masks above it, in canvas space, and culls what lies
// outside; it runs once per canvas update from the clip-provider registry.
// ClipMath and CanvasRectConverter are its arithmetic. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine.UI/EventSystem/UIComponentBase.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Camera;
struct Canvas;
struct RectTransform;
} // namespace OrvixEngine

namespace OrvixEngine::UI
{
struct IClipTarget;

struct CanvasRectConverter : System::Object
{
    ScriptArray<Vector3>* m_WorldCorners;
    ScriptArray<Vector3>* m_CanvasCorners;

    void Ctor();
    // The rect in the canvas's local space; a null canvas leaves the world
    // corners unconverted.
    Rect GetCanvasRect(OrvixEngine::RectTransform* rect, OrvixEngine::Canvas* canvas);
};

struct RectMask2D : UIComponentBase
{
    using TargetList = System::Collections::Generic::List<IClipTarget*>;
    using MaskList = System::Collections::Generic::List<RectMask2D*>;

    CanvasRectConverter* m_Converter;
    OrvixEngine::RectTransform* m_RectTransform;
    TargetList* m_ClipTargets;
    bool m_RecollectMasks;
    MaskList* m_Masks;
    Rect m_LastClipRect;
    bool m_LastValid;
    bool m_ReportedNoCanvas;

    void Ctor();
    Rect get_canvasRect();
    OrvixEngine::RectTransform* get_rectTransform();
    void AddClipTarget(IClipTarget* target);
    void RemoveClipTarget(IClipTarget* target);
    void UpdateClipping();
    bool IsHitValid(Vector2 sp, OrvixEngine::Camera* eventCamera);

    void OnEnable_Impl();
    void OnDisable_Impl();
    void OnTransformParentChanged_Impl();
    void OnCanvasHierarchyChanged_Impl();
};

struct ClipMath : System::Object
{
    static Rect FindClipRect(RectMask2D::MaskList* masks, bool& validRect);
    static Rect IntersectRects(Rect a, Rect b);
};
} // namespace OrvixEngine::UI
