// OrvixEngine.Renderer, MeshRenderer, TrailRenderer and LineRenderer:
// members and registration.
#include "Scripts/OrvixEngine/Renderer.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Transform.h"

using OrvixEngine::Bounds;
using OrvixEngine::LineRenderer;
using OrvixEngine::Material;
using OrvixEngine::Mesh;
using OrvixEngine::MeshRenderer;
using OrvixEngine::Renderer;
using OrvixEngine::TrailRenderer;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

namespace
{
// Each binding pairs a C++ function type with a script signature in text. The compiler can't
// compare the two, so a changed parameter has to be changed in both. For instance methods the
// receiver is the first C++ argument but is left out of the text, and the return type isn't in the
// text either.
ScriptBinding<void(Renderer*, Transform*)> s_RendererSetStaticBatchRootTransform(
    "OrvixEngine.Renderer::set_staticBatchRootTransform(OrvixEngine.Transform)");
ScriptBinding<std::int32_t(Renderer*)> s_RendererGetStaticBatchIndex("OrvixEngine.Renderer::get_staticBatchIndex()");
ScriptBinding<void(Renderer*, std::int32_t, std::int32_t)> s_RendererSetSubsetIndex(
    "OrvixEngine.Renderer::SetSubsetIndex(System.Int32,System.Int32)");
// Script booleans cross the binding as 32-bit integers, although the setter's text says
// System.Boolean; get_enabled and set_enabled do the conversion.
ScriptBinding<std::int32_t(Renderer*)> s_RendererGetEnabled("OrvixEngine.Renderer::get_enabled()");
ScriptBinding<void(Renderer*, std::int32_t)> s_RendererSetEnabled("OrvixEngine.Renderer::set_enabled(System.Boolean)");
ScriptBinding<Material*(Renderer*)> s_RendererGetMaterial("OrvixEngine.Renderer::get_material()");
ScriptBinding<void(Renderer*, Material*)> s_RendererSetMaterial(
    "OrvixEngine.Renderer::set_material(OrvixEngine.Material)");
ScriptBinding<Material*(Renderer*)> s_RendererGetSharedMaterial("OrvixEngine.Renderer::get_sharedMaterial()");
ScriptBinding<void(Renderer*, Material*)> s_RendererSetSharedMaterial(
    "OrvixEngine.Renderer::set_sharedMaterial(OrvixEngine.Material)");
ScriptBinding<ScriptArray<Material*>*(Renderer*)> s_RendererGetMaterials("OrvixEngine.Renderer::get_materials()");
ScriptBinding<void(Renderer*, ScriptArray<Material*>*)> s_RendererSetMaterials(
    "OrvixEngine.Renderer::set_materials(OrvixEngine.Material[])");
ScriptBinding<ScriptArray<Material*>*(Renderer*)> s_RendererGetSharedMaterials(
    "OrvixEngine.Renderer::get_sharedMaterials()");
ScriptBinding<void(Renderer*, ScriptArray<Material*>*)> s_RendererSetSharedMaterials(
    "OrvixEngine.Renderer::set_sharedMaterials(OrvixEngine.Material[])");
// Structs cross by address: a trailing & in the text matches a pointer in the C++ type. The getter
// bodies write their result there and so return void.
ScriptBinding<void(Renderer*, Bounds*)> s_RendererGetBounds(
    "OrvixEngine.Renderer::INTERNAL_get_bounds(OrvixEngine.Bounds&)");
ScriptBinding<std::int32_t(Renderer*)> s_RendererGetLightmapIndex("OrvixEngine.Renderer::get_lightmapIndex()");
ScriptBinding<void(Renderer*, std::int32_t)> s_RendererSetLightmapIndex(
    "OrvixEngine.Renderer::set_lightmapIndex(System.Int32)");
ScriptBinding<void(Renderer*, Vector4*)> s_RendererGetLightmapScaleOffset(
    "OrvixEngine.Renderer::INTERNAL_get_lightmapScaleOffset(OrvixEngine.Vector4&)");
ScriptBinding<void(Renderer*, Vector4*)> s_RendererSetLightmapScaleOffset(
    "OrvixEngine.Renderer::INTERNAL_set_lightmapScaleOffset(OrvixEngine.Vector4&)");
ScriptBinding<void(Renderer*, Vector4*)> s_RendererGetRealtimeLightmapScaleOffset(
    "OrvixEngine.Renderer::INTERNAL_get_realtimeLightmapScaleOffset(OrvixEngine.Vector4&)");
ScriptBinding<std::int32_t(Renderer*)> s_RendererGetSortingLayerID("OrvixEngine.Renderer::get_sortingLayerID()");
ScriptBinding<std::int32_t(Renderer*)> s_RendererGetSortingOrder("OrvixEngine.Renderer::get_sortingOrder()");
ScriptBinding<void(Renderer*, std::int32_t)> s_RendererSetSortingOrder(
    "OrvixEngine.Renderer::set_sortingOrder(System.Int32)");

ScriptBinding<Mesh*(MeshRenderer*)> s_RendererGetAdditionalVertexStreams(
    "OrvixEngine.MeshRenderer::get_additionalVertexStreams()");
ScriptBinding<void(MeshRenderer*, Mesh*)> s_RendererSetAdditionalVertexStreams(
    "OrvixEngine.MeshRenderer::set_additionalVertexStreams(OrvixEngine.Mesh)");

ScriptBinding<float(TrailRenderer*)> s_RendererGetStartWidth("OrvixEngine.TrailRenderer::get_startWidth()");
ScriptBinding<void(TrailRenderer*, float)> s_RendererSetStartWidth(
    "OrvixEngine.TrailRenderer::set_startWidth(System.Single)");
ScriptBinding<float(TrailRenderer*)> s_RendererGetEndWidth("OrvixEngine.TrailRenderer::get_endWidth()");
ScriptBinding<void(TrailRenderer*, float)> s_RendererSetEndWidth("OrvixEngine.TrailRenderer::set_endWidth(System.Single)");

// These two name static script methods, so unlike the instance bindings above their text lists the
// LineRenderer itself as the first parameter.
ScriptBinding<void(LineRenderer*, std::int32_t)> s_RendererSetVertexCount(
    "OrvixEngine.LineRenderer::INTERNAL_CALL_SetVertexCount(OrvixEngine.LineRenderer,System.Int32)");
// The two literals join into one signature with no space after the comma:
// "...System.Int32,OrvixEngine.Vector3&)".
ScriptBinding<void(LineRenderer*, std::int32_t, Vector3*)> s_RendererSetPosition(
    "OrvixEngine.LineRenderer::INTERNAL_CALL_SetPosition(OrvixEngine.LineRenderer,System.Int32,"
    "OrvixEngine.Vector3&)");
} // namespace

void Renderer::set_staticBatchRootTransform(Transform* value)
{
    s_RendererSetStaticBatchRootTransform(this, value);
}

std::int32_t Renderer::get_staticBatchIndex()
{
    return s_RendererGetStaticBatchIndex(this);
}

// Both arguments are 32-bit integers, so the compiler wouldn't notice if they were swapped; their
// order has to stay the same here, in the binding and in the header.
void Renderer::SetSubsetIndex(std::int32_t index, std::int32_t subSetIndexForMaterial)
{
    s_RendererSetSubsetIndex(this, index, subSetIndexForMaterial);
}

bool Renderer::get_enabled()
{
    // Any nonzero answer counts as true, not just 1.
    return s_RendererGetEnabled(this) != 0;
}

void Renderer::set_enabled(bool value)
{
    // Sends exactly 1 or 0, the integer form the binding's type asks for.
    s_RendererSetEnabled(this, value ? 1 : 0);
}

// More than a plain read, since the first call makes the copy. It can't be exchanged for
// get_sharedMaterial, which goes to a different native body.
Material* Renderer::get_material()
{
    return s_RendererGetMaterial(this);
}

void Renderer::set_material(Material* value)
{
    s_RendererSetMaterial(this, value);
}

Material* Renderer::get_sharedMaterial()
{
    return s_RendererGetSharedMaterial(this);
}

void Renderer::set_sharedMaterial(Material* value)
{
    s_RendererSetSharedMaterial(this, value);
}

ScriptArray<Material*>* Renderer::get_materials()
{
    return s_RendererGetMaterials(this);
}

// The array isn't tested here, so the exception for a null one comes out of the binding call. Code
// added before that call must not touch the array without its own null check.
void Renderer::set_materials(ScriptArray<Material*>* value)
{
    s_RendererSetMaterials(this, value);
}

ScriptArray<Material*>* Renderer::get_sharedMaterials()
{
    return s_RendererGetSharedMaterials(this);
}

void Renderer::set_sharedMaterials(ScriptArray<Material*>* value)
{
    s_RendererSetSharedMaterials(this, value);
}

// Shows the pattern of the struct getters here: a local is made, the INTERNAL_ method has the
// native body fill it through its address, and the caller gets a copy. Later changes to the
// renderer don't reach a Bounds already returned.
Bounds Renderer::get_bounds()
{
    // Value-initialised, so the result isn't leftover stack content should the native body write
    // nothing.
    Bounds value{};
    INTERNAL_get_bounds(value);
    return value;
}

// The reference becomes the pointer that the binding expects. The native body writes straight into
// the caller's storage, so that storage has to outlive the call.
void Renderer::INTERNAL_get_bounds(Bounds& value)
{
    s_RendererGetBounds(this, &value);
}

std::int32_t Renderer::get_lightmapIndex()
{
    return s_RendererGetLightmapIndex(this);
}

void Renderer::set_lightmapIndex(std::int32_t value)
{
    s_RendererSetLightmapIndex(this, value);
}

Vector4 Renderer::get_lightmapScaleOffset()
{
    Vector4 value{};
    INTERNAL_get_lightmapScaleOffset(value);
    return value;
}

// The value parameter is this method's own copy and gives the by-reference call below something to
// point at; the caller's vector is never exposed to the native body.
void Renderer::set_lightmapScaleOffset(Vector4 value)
{
    INTERNAL_set_lightmapScaleOffset(value);
}

void Renderer::INTERNAL_get_lightmapScaleOffset(Vector4& value)
{
    s_RendererGetLightmapScaleOffset(this, &value);
}

// The reference isn't const because the script signature is by reference, so a temporary can't be
// passed; set_lightmapScaleOffset hands over a named parameter instead.
void Renderer::INTERNAL_set_lightmapScaleOffset(Vector4& value)
{
    s_RendererSetLightmapScaleOffset(this, &value);
}

// Works like get_lightmapScaleOffset but through its own binding, so the two values are read
// independently. There is no matching setter in this class.
Vector4 Renderer::get_realtimeLightmapScaleOffset()
{
    Vector4 value{};
    INTERNAL_get_realtimeLightmapScaleOffset(value);
    return value;
}

void Renderer::INTERNAL_get_realtimeLightmapScaleOffset(Vector4& value)
{
    s_RendererGetRealtimeLightmapScaleOffset(this, &value);
}

std::int32_t Renderer::get_sortingLayerID()
{
    return s_RendererGetSortingLayerID(this);
}

std::int32_t Renderer::get_sortingOrder()
{
    return s_RendererGetSortingOrder(this);
}

// The full 32-bit value goes down with no range check here. As the order is kept in 16 bits, a
// value outside -32768..32767, such as 40000, can't be read back unchanged through
// get_sortingOrder.
void Renderer::set_sortingOrder(std::int32_t value)
{
    s_RendererSetSortingOrder(this, value);
}

Mesh* MeshRenderer::get_additionalVertexStreams()
{
    return s_RendererGetAdditionalVertexStreams(this);
}

// The mesh pointer is forwarded as it is, null included; what null means is decided below the
// binding.
void MeshRenderer::set_additionalVertexStreams(Mesh* value)
{
    s_RendererSetAdditionalVertexStreams(this, value);
}

float TrailRenderer::get_startWidth()
{
    return s_RendererGetStartWidth(this);
}

// No range check is made on either width: negative and NaN values reach the native body as given.
void TrailRenderer::set_startWidth(float value)
{
    s_RendererSetStartWidth(this, value);
}

float TrailRenderer::get_endWidth()
{
    return s_RendererGetEndWidth(this);
}

void TrailRenderer::set_endWidth(float value)
{
    s_RendererSetEndWidth(this, value);
}

// Passes this as an explicit argument to the static method, which matches the script signature. A
// negative count also goes through unchanged, since the native side is what logs it and takes it
// as 0.
void LineRenderer::SetVertexCount(std::int32_t count)
{
    INTERNAL_CALL_SetVertexCount(this, count);
}

void LineRenderer::INTERNAL_CALL_SetVertexCount(LineRenderer* self, std::int32_t count)
{
    s_RendererSetVertexCount(self, count);
}

// Points must exist before they can be set, so call SetVertexCount first: after SetVertexCount(3)
// the indexes 0, 1 and 2 are accepted, while 3 is logged and ignored. The position is taken by
// value so that its address can be passed on.
void LineRenderer::SetPosition(std::int32_t index, Vector3 position)
{
    INTERNAL_CALL_SetPosition(this, index, position);
}

// Uses self rather than this because it is static. The pointer to position is good for the length
// of the call when it comes from SetPosition, whose parameter it refers to.
void LineRenderer::INTERNAL_CALL_SetPosition(LineRenderer* self, std::int32_t index, Vector3& position)
{
    s_RendererSetPosition(self, index, &position);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Renderer, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Component>();
    // Not sealed, unlike the three renderer classes below, because they name this class as their
    // parent.
    builder.Flags(kScriptTypeAttrPublic);
    // Methods whose whole body is one binding call are registered as binding methods. Those that
    // do work of their own first, such as get_bounds with its local, go through builder.Method or
    // ORVIX_METHODS. A method that changes from one kind to the other needs its registration moved
    // too.
    ORVIX_BINDING_METHODS(set_staticBatchRootTransform, get_staticBatchIndex, SetSubsetIndex, get_enabled,
                          set_enabled, get_material, set_material, get_sharedMaterial, set_sharedMaterial,
                          get_materials, set_materials, get_sharedMaterials, set_sharedMaterials);
    builder.Method<&ORVIX_SELF::get_bounds>("get_bounds");
    // Registered as private: script code is meant to call get_bounds, and this is the by-reference
    // half behind it. The other INTERNAL_ methods are registered the same way.
    BindingMethod<&ORVIX_SELF::INTERNAL_get_bounds>(builder, "INTERNAL_get_bounds", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_lightmapIndex, set_lightmapIndex);
    ORVIX_METHODS(get_lightmapScaleOffset, set_lightmapScaleOffset);
    BindingMethod<&ORVIX_SELF::INTERNAL_get_lightmapScaleOffset>(builder, "INTERNAL_get_lightmapScaleOffset",
                                                                 kScriptMethodPrivate);
    BindingMethod<&ORVIX_SELF::INTERNAL_set_lightmapScaleOffset>(builder, "INTERNAL_set_lightmapScaleOffset",
                                                                 kScriptMethodPrivate);
    builder.Method<&ORVIX_SELF::get_realtimeLightmapScaleOffset>("get_realtimeLightmapScaleOffset");
    BindingMethod<&ORVIX_SELF::INTERNAL_get_realtimeLightmapScaleOffset>(
        builder, "INTERNAL_get_realtimeLightmapScaleOffset", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_sortingLayerID, get_sortingOrder, set_sortingOrder);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::MeshRenderer, "OrvixEngine.dll", "OrvixEngine")
{
    // The Renderer members come from this parent, so only the vertex stream pair is listed here.
    // The C++ struct derives from Renderer as well, and the two hierarchies have to agree.
    builder.Parent<OrvixEngine::Renderer>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_additionalVertexStreams, set_additionalVertexStreams);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::TrailRenderer, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Renderer>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_startWidth, set_startWidth, get_endWidth, set_endWidth);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::LineRenderer, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Renderer>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // SetVertexCount and SetPosition are ordinary methods because they call a second script
    // method, and that static one holds the binding call.
    ORVIX_METHODS(SetVertexCount);
    BindingMethod<&ORVIX_SELF::INTERNAL_CALL_SetVertexCount>(builder, "INTERNAL_CALL_SetVertexCount",
                                                             kScriptMethodPrivate);
    ORVIX_METHODS(SetPosition);
    BindingMethod<&ORVIX_SELF::INTERNAL_CALL_SetPosition>(builder, "INTERNAL_CALL_SetPosition",
                                                          kScriptMethodPrivate);
}
} // namespace
