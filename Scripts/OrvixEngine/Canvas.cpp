// Canvas, CanvasGroup and CanvasRenderer: members and registration.
#include "Scripts/OrvixEngine/Canvas.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"

#include <algorithm>

using OrvixEngine::Camera;
using OrvixEngine::Canvas;
using OrvixEngine::CanvasGroup;
using OrvixEngine::CanvasRenderer;
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::Material;
using OrvixEngine::Mesh;
using OrvixEngine::Rect;
using OrvixEngine::RenderMode;
using OrvixEngine::Texture;
using OrvixEngine::UIVertex;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;
using System::Collections::Generic::List;

namespace
{
// Publishes the UI canvas, its group and its renderer to scripts: file-local bindings at the top,
// forwarding members in the middle, registration at the end. Most calls go straight from a member
// to the binding that carries its engine name, with flags and value types adapted on the way. The
// script-side logic is small: the willRenderCanvases event, the raycast answer of CanvasGroup, and
// the SetMaterial overload that combines several calls. The event's handler slot is static and so
// shared by all canvases, while the other state read or written here is reached through the
// bindings.
ScriptBinding<RenderMode(Canvas*)> s_CanvasGetRenderMode("OrvixEngine.Canvas::get_renderMode()");
// The string holds the script signature with the full enum name, and the template argument holds
// the C++ one. Both must change together, since the compiler doesn't compare them.
ScriptBinding<void(Canvas*, RenderMode)> s_CanvasSetRenderMode(
    "OrvixEngine.Canvas::set_renderMode(OrvixEngine.RenderMode)");
// Boolean results arrive as 32-bit integers and are tested against 0 in the member.
ScriptBinding<std::int32_t(Canvas*)> s_CanvasGetIsRootCanvas("OrvixEngine.Canvas::get_isRootCanvas()");
ScriptBinding<Camera*(Canvas*)> s_CanvasGetWorldCamera("OrvixEngine.Canvas::get_worldCamera()");
ScriptBinding<float(Canvas*)> s_CanvasGetScaleFactor("OrvixEngine.Canvas::get_scaleFactor()");
ScriptBinding<void(Canvas*, float)> s_CanvasSetScaleFactor("OrvixEngine.Canvas::set_scaleFactor(System.Single)");
ScriptBinding<float(Canvas*)> s_CanvasGetReferencePixelsPerUnit(
    "OrvixEngine.Canvas::get_referencePixelsPerUnit()");
ScriptBinding<void(Canvas*, float)> s_CanvasSetReferencePixelsPerUnit(
    "OrvixEngine.Canvas::set_referencePixelsPerUnit(System.Single)");
ScriptBinding<std::int32_t(Canvas*)> s_CanvasGetPixelPerfect("OrvixEngine.Canvas::get_pixelPerfect()");
ScriptBinding<std::int32_t(Canvas*)> s_CanvasGetRenderOrder("OrvixEngine.Canvas::get_renderOrder()");
ScriptBinding<std::int32_t(Canvas*)> s_CanvasGetOverrideSorting("OrvixEngine.Canvas::get_overrideSorting()");
ScriptBinding<void(Canvas*, std::int32_t)> s_CanvasSetOverrideSorting(
    "OrvixEngine.Canvas::set_overrideSorting(System.Boolean)");
ScriptBinding<std::int32_t(Canvas*)> s_CanvasGetSortingOrder("OrvixEngine.Canvas::get_sortingOrder()");
ScriptBinding<void(Canvas*, std::int32_t)> s_CanvasSetSortingOrder(
    "OrvixEngine.Canvas::set_sortingOrder(System.Int32)");
ScriptBinding<std::int32_t(Canvas*)> s_CanvasGetSortingLayerID("OrvixEngine.Canvas::get_sortingLayerID()");
ScriptBinding<void(Canvas*, std::int32_t)> s_CanvasSetSortingLayerID(
    "OrvixEngine.Canvas::set_sortingLayerID(System.Int32)");
// A static member, so the signature has no Canvas* and the result doesn't depend on a particular
// canvas.
ScriptBinding<Material*()> s_CanvasGetDefaultCanvasMaterial("OrvixEngine.Canvas::GetDefaultCanvasMaterial()");

ScriptBinding<float(CanvasGroup*)> s_CanvasGroupGetAlpha("OrvixEngine.CanvasGroup::get_alpha()");
ScriptBinding<void(CanvasGroup*, float)> s_CanvasGroupSetAlpha(
    "OrvixEngine.CanvasGroup::set_alpha(System.Single)");
ScriptBinding<std::int32_t(CanvasGroup*)> s_CanvasGroupGetInteractable(
    "OrvixEngine.CanvasGroup::get_interactable()");
ScriptBinding<std::int32_t(CanvasGroup*)> s_CanvasGroupGetBlocksRaycasts(
    "OrvixEngine.CanvasGroup::get_blocksRaycasts()");
ScriptBinding<std::int32_t(CanvasGroup*)> s_CanvasGroupGetIgnoreParentGroups(
    "OrvixEngine.CanvasGroup::get_ignoreParentGroups()");

// The colour travels by address under an INTERNAL_CALL_ name that lists the renderer as its first
// parameter. GetColor below differs on both points: it uses its plain name and returns the colour
// by value.
ScriptBinding<void(CanvasRenderer*, Color*)> s_CanvasRendererSetColor(
    "OrvixEngine.CanvasRenderer::INTERNAL_CALL_SetColor(OrvixEngine.CanvasRenderer,OrvixEngine.Color&)");
ScriptBinding<Color(CanvasRenderer*)> s_CanvasRendererGetColor("OrvixEngine.CanvasRenderer::GetColor()");
ScriptBinding<void(CanvasRenderer*, Rect*)> s_CanvasRendererEnableRectClipping(
    "OrvixEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(OrvixEngine.CanvasRenderer,OrvixEngine.Rect&)");
ScriptBinding<void(CanvasRenderer*)> s_CanvasRendererDisableRectClipping(
    "OrvixEngine.CanvasRenderer::DisableRectClipping()");
ScriptBinding<void(CanvasRenderer*, std::int32_t)> s_CanvasRendererSetHasPopInstruction(
    "OrvixEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)");
ScriptBinding<std::int32_t(CanvasRenderer*)> s_CanvasRendererGetMaterialCount(
    "OrvixEngine.CanvasRenderer::get_materialCount()");
ScriptBinding<void(CanvasRenderer*, std::int32_t)> s_CanvasRendererSetMaterialCount(
    "OrvixEngine.CanvasRenderer::set_materialCount(System.Int32)");
// Shares its C++ type with the SetPopMaterial binding below, so the string alone decides which of
// the two material lists a call reaches.
ScriptBinding<void(CanvasRenderer*, Material*, std::int32_t)> s_CanvasRendererSetMaterial(
    "OrvixEngine.CanvasRenderer::SetMaterial(OrvixEngine.Material,System.Int32)");
ScriptBinding<void(CanvasRenderer*, std::int32_t)> s_CanvasRendererSetPopMaterialCount(
    "OrvixEngine.CanvasRenderer::set_popMaterialCount(System.Int32)");
ScriptBinding<void(CanvasRenderer*, Material*, std::int32_t)> s_CanvasRendererSetPopMaterial(
    "OrvixEngine.CanvasRenderer::SetPopMaterial(OrvixEngine.Material,System.Int32)");
ScriptBinding<void(CanvasRenderer*, Texture*)> s_CanvasRendererSetTexture(
    "OrvixEngine.CanvasRenderer::SetTexture(OrvixEngine.Texture)");
ScriptBinding<void(CanvasRenderer*, Mesh*)> s_CanvasRendererSetMesh(
    "OrvixEngine.CanvasRenderer::SetMesh(OrvixEngine.Mesh)");
ScriptBinding<void(CanvasRenderer*)> s_CanvasRendererClear("OrvixEngine.CanvasRenderer::Clear()");
ScriptBinding<std::int32_t(CanvasRenderer*)> s_CanvasRendererGetCull("OrvixEngine.CanvasRenderer::get_cull()");
ScriptBinding<void(CanvasRenderer*, std::int32_t)> s_CanvasRendererSetCull(
    "OrvixEngine.CanvasRenderer::set_cull(System.Boolean)");
ScriptBinding<std::int32_t(CanvasRenderer*)> s_CanvasRendererGetAbsoluteDepth(
    "OrvixEngine.CanvasRenderer::get_absoluteDepth()");
ScriptBinding<std::int32_t(CanvasRenderer*)> s_CanvasRendererGetHasMoved(
    "OrvixEngine.CanvasRenderer::get_hasMoved()");
// Lists are passed as plain System::Object pointers, which drops their element types. The compiler
// can't catch two lists in the wrong order, so the argument order at the call is what keeps
// positions, colours and the rest apart.
ScriptBinding<void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                   System::Object*, System::Object*)>
    s_CanvasRendererSplitUIVertexStreams(
        "OrvixEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object)");
// The engine name spells it "Indicies". The lookup goes by this string, so the spelling has to
// stay even though the variable beside it is spelled differently.
ScriptBinding<void(System::Object*, System::Object*)> s_CanvasRendererSplitIndicesStreams(
    "OrvixEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)");
// Takes eight lists, the seven of the split call plus the indices, so building a stream needs one
// call where splitting with indices needs two.
ScriptBinding<void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                   System::Object*, System::Object*, System::Object*)>
    s_CanvasRendererCreateUIVertexStream(
        "OrvixEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"
        "System.Object,System.Object,System.Object,System.Object,System.Object)");
} // namespace

// --- Canvas ------------------------------------------------------------------------

RenderMode Canvas::get_renderMode()
{
    return s_CanvasGetRenderMode(this);
}

void Canvas::set_renderMode(RenderMode value)
{
    s_CanvasSetRenderMode(this, value);
}

bool Canvas::get_isRootCanvas()
{
    // Any non-zero integer counts as true, here and in the other flag getters of this file.
    return s_CanvasGetIsRootCanvas(this) != 0;
}

Camera* Canvas::get_worldCamera()
{
    return s_CanvasGetWorldCamera(this);
}

float Canvas::get_scaleFactor()
{
    return s_CanvasGetScaleFactor(this);
}

void Canvas::set_scaleFactor(float value)
{
    s_CanvasSetScaleFactor(this, value);
}

float Canvas::get_referencePixelsPerUnit()
{
    return s_CanvasGetReferencePixelsPerUnit(this);
}

void Canvas::set_referencePixelsPerUnit(float value)
{
    s_CanvasSetReferencePixelsPerUnit(this, value);
}

bool Canvas::get_pixelPerfect()
{
    return s_CanvasGetPixelPerfect(this) != 0;
}

std::int32_t Canvas::get_renderOrder()
{
    return s_CanvasGetRenderOrder(this);
}

bool Canvas::get_overrideSorting()
{
    return s_CanvasGetOverrideSorting(this) != 0;
}

void Canvas::set_overrideSorting(bool value)
{
    // Converts to exactly 1 or 0, matching the integer parameter of the binding.
    s_CanvasSetOverrideSorting(this, value ? 1 : 0);
}

std::int32_t Canvas::get_sortingOrder()
{
    return s_CanvasGetSortingOrder(this);
}

void Canvas::set_sortingOrder(std::int32_t value)
{
    s_CanvasSetSortingOrder(this, value);
}

std::int32_t Canvas::get_sortingLayerID()
{
    return s_CanvasGetSortingLayerID(this);
}

void Canvas::set_sortingLayerID(std::int32_t value)
{
    s_CanvasSetSortingLayerID(this, value);
}

Material* Canvas::GetDefaultCanvasMaterial()
{
    return s_CanvasGetDefaultCanvasMaterial();
}

// Combines the handler into the static slot, so one subscription covers the event for all canvases
// rather than for a single one.
void Canvas::add_willRenderCanvases(WillRenderCanvases* value)
{
    ScriptEventAdd(willRenderCanvases, value);
}

// Pass the same handler that was added. The slot is static, so a handler that isn't removed stays
// subscribed after the object that added it is done with it.
void Canvas::remove_willRenderCanvases(WillRenderCanvases* value)
{
    ScriptEventRemove(willRenderCanvases, value);
}

void Canvas::SendWillRenderCanvases()
{
    // Reads the slot once, so the pointer tested is the one invoked even if a handler subscribes
    // or unsubscribes during the call. With no subscribers the slot is null and nothing happens.
    if (WillRenderCanvases* handler = willRenderCanvases)
        handler->Invoke();
}

// Raises the event at once and returns after the handlers have run. A handler that calls this
// itself starts the event again from inside, so it needs its own condition to stop.
void Canvas::ForceUpdateCanvases()
{
    SendWillRenderCanvases();
}

// --- CanvasGroup -------------------------------------------------------------------

float CanvasGroup::get_alpha()
{
    return s_CanvasGroupGetAlpha(this);
}

void CanvasGroup::set_alpha(float value)
{
    s_CanvasGroupSetAlpha(this, value);
}

bool CanvasGroup::get_interactable()
{
    return s_CanvasGroupGetInteractable(this) != 0;
}

bool CanvasGroup::get_blocksRaycasts()
{
    return s_CanvasGroupGetBlocksRaycasts(this) != 0;
}

bool CanvasGroup::get_ignoreParentGroups()
{
    return s_CanvasGroupGetIgnoreParentGroups(this) != 0;
}

// Neither the point nor the camera affects the answer: a group accepts or refuses raycasts as a
// whole. With blocksRaycasts off the result is false for every point.
bool CanvasGroup::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    return get_blocksRaycasts();
}

// --- CanvasRenderer ----------------------------------------------------------------

void CanvasRenderer::SetColor(Color color)
{
    s_CanvasRendererSetColor(this, &color);
}

Color CanvasRenderer::GetColor()
{
    return s_CanvasRendererGetColor(this);
}

void CanvasRenderer::EnableRectClipping(Rect rect)
{
    // Passes the address of the local copy, which lives until the call returns; the caller's rect
    // stays as it was.
    s_CanvasRendererEnableRectClipping(this, &rect);
}

void CanvasRenderer::DisableRectClipping()
{
    s_CanvasRendererDisableRectClipping(this);
}

void CanvasRenderer::set_hasPopInstruction(bool value)
{
    s_CanvasRendererSetHasPopInstruction(this, value ? 1 : 0);
}

std::int32_t CanvasRenderer::get_materialCount()
{
    return s_CanvasRendererGetMaterialCount(this);
}

void CanvasRenderer::set_materialCount(std::int32_t value)
{
    s_CanvasRendererSetMaterialCount(this, value);
}

void CanvasRenderer::SetMaterial(Material* material, std::int32_t index)
{
    s_CanvasRendererSetMaterial(this, material, index);
}

// Shorthand for a renderer with one main material: makes sure slot 0 exists, then sets the
// material and the texture through the members below.
void CanvasRenderer::SetMaterial(Material* material, Texture* texture)
{
    // Raises the count to at least 1 without lowering it: 0 becomes 1, while 3 stays 3 and slots 1
    // and 2 are left alone. This comes first because the next line writes to slot 0.
    set_materialCount(std::max(1, get_materialCount()));
    // The integer argument selects the indexed overload, so this doesn't call itself.
    SetMaterial(material, 0);
    SetTexture(texture);
}

void CanvasRenderer::set_popMaterialCount(std::int32_t value)
{
    s_CanvasRendererSetPopMaterialCount(this, value);
}

void CanvasRenderer::SetPopMaterial(Material* material, std::int32_t index)
{
    s_CanvasRendererSetPopMaterial(this, material, index);
}

void CanvasRenderer::SetTexture(Texture* texture)
{
    s_CanvasRendererSetTexture(this, texture);
}

void CanvasRenderer::SetMesh(Mesh* mesh)
{
    s_CanvasRendererSetMesh(this, mesh);
}

void CanvasRenderer::Clear()
{
    s_CanvasRendererClear(this);
}

bool CanvasRenderer::get_cull()
{
    return s_CanvasRendererGetCull(this) != 0;
}

void CanvasRenderer::set_cull(bool value)
{
    s_CanvasRendererSetCull(this, value ? 1 : 0);
}

std::int32_t CanvasRenderer::get_absoluteDepth()
{
    return s_CanvasRendererGetAbsoluteDepth(this);
}

bool CanvasRenderer::get_hasMoved()
{
    return s_CanvasRendererGetHasMoved(this) != 0;
}

// Splits in two steps, the vertex attributes first and the indices after, both reading the same
// verts list. The caller provides the output lists; none is created here.
void CanvasRenderer::SplitUIVertexStreams(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                          List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                          List<Vector4>* tangents, List<std::int32_t>* indicies)
{
    s_CanvasRendererSplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, normals, tangents);
    // The indices have a call of their own, which is what lets AddUIVertexStream use the attribute
    // step without it.
    s_CanvasRendererSplitIndicesStreams(verts, indicies);
}

// Despite its name this makes the same native call as the first half of SplitUIVertexStreams:
// verts is the packed list and the others are its separate streams. Indices aren't involved.
void CanvasRenderer::AddUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                       List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                       List<Vector4>* tangents)
{
    s_CanvasRendererSplitUIVertexStreams(verts, positions, colors, uv0S, uv1S, normals, tangents);
}

// The counterpart of SplitUIVertexStreams, with the same parameters in the same order. Here the
// separate streams and the indices are the source and verts is the list to be built.
void CanvasRenderer::CreateUIVertexStream(List<UIVertex>* verts, List<Vector3>* positions, List<Color32>* colors,
                                          List<Vector2>* uv0S, List<Vector2>* uv1S, List<Vector3>* normals,
                                          List<Vector4>* tangents, List<std::int32_t>* indicies)
{
    s_CanvasRendererCreateUIVertexStream(verts, positions, colors, uv0S, uv1S, normals, tangents, indicies);
}

namespace
{
constexpr const char* kCanvasImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::RenderMode, kCanvasImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace);
}

// Registered as a type nested in Canvas, hence the slash in the name. The delegate base supplies
// what it needs, so the body is empty.
ORVIX_SCRIPT_CLASS_NAMED(Canvas::WillRenderCanvases, kCanvasImage, "OrvixEngine", "Canvas/WillRenderCanvases")
{
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Canvas, kCanvasImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Makes the event's backing slot known to the runtime as a static field of Canvas, under the
    // same name as the C++ variable.
    ORVIX_STATIC_FIELDS(willRenderCanvases);
    // Members whose binding has the member's own name go in this list; a plain forwarder added to
    // Canvas belongs here.
    ORVIX_BINDING_METHODS(get_renderMode, set_renderMode, get_isRootCanvas, get_worldCamera, get_scaleFactor,
                          set_scaleFactor, get_referencePixelsPerUnit, set_referencePixelsPerUnit,
                          get_pixelPerfect, get_renderOrder, get_overrideSorting, set_overrideSorting,
                          get_sortingOrder, set_sortingOrder, get_sortingLayerID, set_sortingLayerID,
                          GetDefaultCanvasMaterial);
    // These four run script-side code and have no binding of their own, so they are registered as
    // ordinary methods.
    ORVIX_METHODS(add_willRenderCanvases, remove_willRenderCanvases, SendWillRenderCanvases,
                  ForceUpdateCanvases);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::CanvasGroup, kCanvasImage, "OrvixEngine")
{
    // The parent is Component, not Behaviour as for Canvas; CanvasRenderer below is registered the
    // same way.
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    builder.Interface<OrvixEngine::IRaycastFilter>();
    ORVIX_BINDING_METHODS(get_alpha, set_alpha, get_interactable, get_blocksRaycasts, get_ignoreParentGroups);
    ORVIX_METHODS(IsRaycastLocationValid);
    // Connects the interface's IsHitValid to IsRaycastLocationValid, because the two names differ
    // and can't be matched by name. The method is thus reachable both under its own name, from the
    // list above, and through IRaycastFilter.
    builder.ExplicitImplementation<OrvixEngine::IRaycastFilter, &OrvixEngine::CanvasGroup::IsRaycastLocationValid>(
        "IsHitValid");
}

// The interface is registered here beside CanvasGroup, which implements it. The method name below
// must agree with the "IsHitValid" string in that class's registration.
ORVIX_SCRIPT_CLASS(OrvixEngine::IRaycastFilter, kCanvasImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_INTERFACE_METHODS(IsHitValid);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::CanvasRenderer, kCanvasImage, "OrvixEngine")
{
    using R = OrvixEngine::CanvasRenderer;
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // SetColor and EnableRectClipping use INTERNAL_CALL_ bindings and so count as ordinary
    // methods, while their neighbours GetColor and DisableRectClipping bind under their own names.
    ORVIX_METHODS(SetColor);
    ORVIX_BINDING_METHODS(GetColor);
    ORVIX_METHODS(EnableRectClipping);
    ORVIX_BINDING_METHODS(DisableRectClipping, set_hasPopInstruction, get_materialCount, set_materialCount);
    // SetMaterial is overloaded, so its bare address is ambiguous and the list macros can't take
    // it; the cast picks the overload. This one forwards directly to a binding of the same name.
    BindingMethod<static_cast<void (R::*)(Material*, std::int32_t)>(&R::SetMaterial)>(builder, "SetMaterial");
    // The texture overload is built from other members and has no binding, so it is registered
    // with Method. Both share one script name and are told apart by their parameter types.
    builder.Method<static_cast<void (R::*)(Material*, Texture*)>(&R::SetMaterial)>("SetMaterial");
    ORVIX_BINDING_METHODS(set_popMaterialCount, SetPopMaterial, SetTexture, SetMesh, Clear, get_cull, set_cull,
                          get_absoluteDepth, get_hasMoved);
    // The stream helpers call bindings whose names end in Internal, so they are listed as ordinary
    // methods too.
    ORVIX_METHODS(SplitUIVertexStreams, AddUIVertexStream, CreateUIVertexStream);
}
} // namespace
