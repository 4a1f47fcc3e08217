// Native bodies of OrvixEngine.Renderer and its script-visible kinds: material
// slots (the instancing getters hand out per-renderer copies, the shared ones
// never clone), bounds, lightmap and sorting values, the trail's widths, the
// line's points and the mesh renderer's additional vertex streams. Main thread.
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/LineRenderer/TrailRenderer.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Backs the script properties of renderers, trails, lines and mesh renderers. Each body resolves
// the wrapper to the native type that owns the value, then reads or writes it, turning objects
// into wrappers on the way out and into instance IDs or pointers on the way in. Material access
// splits by getter: some may create a copy for this renderer, the others return what the slot
// refers to, while the setters are shared by both. A macro wraps each body in a registration
// function, and the table at the end feeds these to the registration list.
Renderer* RendererFromWrapper(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Renderer>(self);
}

// Typed as Material, so scripts receive a Material array and not one of plain objects. The class
// is looked up by name on each call.
ScriptingArrayPtr NewMaterialScriptArray(std::int32_t length)
{
    return ScriptingArrayNew(FindScriptingClass("OrvixEngine.dll", "OrvixEngine", "Material"), length);
}

// Resolves the slot's stored reference through PPtr and wraps the object found. Nothing is cloned,
// so a script that edits the result edits the material shared with its other users.
ScriptingObjectPtr SlotMaterialWrapper(const Renderer& renderer, int slot)
{
    return GetOrCreateManagedWrapper(PPtr<Orvix::Material>(renderer.GetMaterial(slot)).Get());
}

// Slot 0 of at least one slot.
void SetFirstMaterialSlot(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Renderer* renderer = RendererFromWrapper(self);
    // Only ever grows the count: 0 slots become 1, while 3 stay 3 and slots 1 and 2 keep their
    // materials.
    renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), 1));
    // The material's ID comes first and the slot second.
    renderer->SetMaterialAt(GetInstanceIDFromScriptingWrapper(material), 0);
}

// Exactly the array's slots; an element whose material is gone gives an empty slot.
void SetAllMaterialSlots(ScriptingObjectPtr self, ScriptingArrayPtr materials)
{
    Renderer* renderer = RendererFromWrapper(self);
    // Must come before the length is read. The renderer is resolved earlier, so a bad renderer is
    // reported ahead of a null array.
    if (materials == nullptr)
        RaiseNullException("material array is null");
    const std::int32_t count = ScriptingArrayGetLength(materials);
    // Sized before the loop so that each index written below exists. This can also shrink the
    // renderer: with 5 slots and an array of 2, 2 remain, and an empty array leaves none.
    renderer->SetMaterialCount(count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const auto element = static_cast<ScriptingObjectPtr>(ScriptingArrayGetElementPtr(materials, i));
        Object* native = GetCachedPtrFromScriptingWrapper(element);
        // The ID is taken from the live native object, whereas SetFirstMaterialSlot asks the
        // wrapper for it. That is why a wrapper that has outlived its material gives no ID here.
        renderer->SetMaterialAt(native != nullptr ? native->GetInstanceID() : kInstanceIDNone, i);
    }
}

void RendererSetStaticBatchRootTransformBody(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    // The root is handed over as an instance ID, not as a pointer.
    RendererFromWrapper(self)->SetStaticBatchRoot(GetInstanceIDFromScriptingWrapper(transform));
}

std::int32_t RendererGetStaticBatchIndexBody(ScriptingObjectPtr self)
{
    return RendererFromWrapper(self)->GetStaticBatchIndex();
}

// The slots grow to hold index.
void RendererSetSubsetIndexBody(ScriptingObjectPtr self, std::int32_t index, std::int32_t subSetIndexForMaterial)
{
    Renderer* renderer = RendererFromWrapper(self);
    // Index 4 on a renderer with 2 slots gives max(2, 5) = 5 slots; index 1 on one with 3 gives
    // max(3, 2) = 3, so existing slots are not dropped.
    renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), index + 1));
    renderer->SetSubsetIndex(index, subSetIndexForMaterial);
}

ScriptingBool RendererGetEnabledBody(ScriptingObjectPtr self)
{
    return RendererFromWrapper(self)->GetEnabled() ? 1 : 0;
}

void RendererSetEnabledBody(ScriptingObjectPtr self, ScriptingBool enabled)
{
    RendererFromWrapper(self)->SetEnabled(enabled != 0);
}

// Reading can have a side effect: the call may create this renderer's own copy of the material in
// slot 0. Code that only wants to look should use RendererGetSharedMaterialBody.
ScriptingObjectPtr RendererGetMaterialBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(RendererFromWrapper(self)->GetOrCreateInstanceMaterial(0, false));
}

ScriptingObjectPtr RendererGetSharedMaterialBody(ScriptingObjectPtr self)
{
    Renderer* renderer = RendererFromWrapper(self);
    // With no slots there is no slot 0 to read, so the answer is null.
    if (renderer->GetMaterialCount() == 0)
        return nullptr;
    return SlotMaterialWrapper(*renderer, 0);
}

// Asks for the instance material of each slot, so one read may create as many copies as there are
// slots. RendererGetSharedMaterialsBody fills the same kind of array without cloning.
ScriptingArrayPtr RendererGetMaterialsBody(ScriptingObjectPtr self)
{
    Renderer* renderer = RendererFromWrapper(self);
    // Read once, so the array length and the loop bound agree.
    const int count = renderer->GetMaterialCount();
    ScriptingArrayPtr array = NewMaterialScriptArray(count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetElementObject(array, i,
                                       GetOrCreateManagedWrapper(renderer->GetOrCreateInstanceMaterial(i, false)));
    return array;
}

// The array is new on each call. Changing its elements does not touch the renderer until the
// script assigns the array back, which ends in SetAllMaterialSlots.
ScriptingArrayPtr RendererGetSharedMaterialsBody(ScriptingObjectPtr self)
{
    Renderer* renderer = RendererFromWrapper(self);
    const int count = renderer->GetMaterialCount();
    ScriptingArrayPtr array = NewMaterialScriptArray(count);
    for (int i = 0; i < count; ++i)
        ScriptingArraySetElementObject(array, i, SlotMaterialWrapper(*renderer, i));
    return array;
}

// Centre and extents; all zero without bounds.
void RendererGetBoundsBody(ScriptingObjectPtr self, AABB* result)
{
    Renderer* renderer = RendererFromWrapper(self);
    // The bounds are looked up through the GameObject, so a renderer without one has none to
    // report.
    const Orvix::GameObject* gameObject = renderer->GetGameObjectPtr();
    AABB bounds;
    // The null test comes first because the lookup dereferences the pointer. Zeroing afterwards
    // also discards anything a failed lookup may have left in bounds.
    if (gameObject == nullptr || !GetRendererWorldBounds(*gameObject, bounds))
        bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    *result = bounds;
}

std::int32_t RendererGetLightmapIndexBody(ScriptingObjectPtr self)
{
    // Slot 0 is the ordinary lightmap; slot 1 serves the realtime one, as
    // RendererGetRealtimeLightmapScaleOffsetBody shows.
    return RendererFromWrapper(self)->GetLightmapIndex(0);
}

void RendererSetLightmapIndexBody(ScriptingObjectPtr self, std::int32_t index)
{
    // The value comes first and the lightmap slot second; both are integers, so a swap would
    // compile unnoticed.
    RendererFromWrapper(self)->SetLightmapIndex(index, 0);
}

void RendererGetLightmapScaleOffsetBody(ScriptingObjectPtr self, Vector4f* result)
{
    *result = RendererFromWrapper(self)->GetLightmapScaleOffset(0);
}

void RendererSetLightmapScaleOffsetBody(ScriptingObjectPtr self, const Vector4f* value)
{
    // Goes through the setter variant that compares first, so assigning the same value again is
    // not treated as a change.
    RendererFromWrapper(self)->SetLightmapScaleOffsetIfChanged(*value, 0);
}

// Reads the same kind of value as RendererGetLightmapScaleOffsetBody but from slot 1. Scripts get
// no setter for it here.
void RendererGetRealtimeLightmapScaleOffsetBody(ScriptingObjectPtr self, Vector4f* result)
{
    *result = RendererFromWrapper(self)->GetLightmapScaleOffset(1);
}

// Read-only in these bindings, unlike the sorting order.
std::int32_t RendererGetSortingLayerIDBody(ScriptingObjectPtr self)
{
    return RendererFromWrapper(self)->GetSortingLayerID();
}

std::int32_t RendererGetSortingOrderBody(ScriptingObjectPtr self)
{
    return RendererFromWrapper(self)->GetSortingOrder();
}

// Kept as a signed 16-bit value: 40000 reads back as -25536.
void RendererSetSortingOrderBody(ScriptingObjectPtr self, std::int32_t order)
{
    // Values from -32768 to 32767 survive the cast. Beyond them only the low 16 bits count: 32768
    // becomes -32768 and 65536 becomes 0.
    RendererFromWrapper(self)->SetSortingOrder(static_cast<std::int16_t>(order));
}

// The trail bodies resolve straight to TrailRenderer, since the widths belong to that type and
// RendererFromWrapper would give only the base.
float TrailRendererGetStartWidthBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<TrailRenderer>(self)->GetStartWidth();
}

void TrailRendererSetStartWidthBody(ScriptingObjectPtr self, float width)
{
    NativeFromScriptingWrapperChecked<TrailRenderer>(self)->SetStartWidth(width);
}

float TrailRendererGetEndWidthBody(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<TrailRenderer>(self)->GetEndWidth();
}

void TrailRendererSetEndWidthBody(ScriptingObjectPtr self, float width)
{
    NativeFromScriptingWrapperChecked<TrailRenderer>(self)->SetEndWidth(width);
}

void LineRendererSetVertexCountBody(ScriptingObjectPtr line, std::int32_t count)
{
    // The count is passed on as given; no range is checked at this level.
    NativeFromScriptingWrapperChecked<LineRenderer>(line)->SetVertexCount(count);
}

// Sets one point per call. The position arrives by pointer while the index is a plain value, and
// the index is passed on unchecked.
void LineRendererSetPositionBody(ScriptingObjectPtr line, std::int32_t index, const Vector3f* position)
{
    NativeFromScriptingWrapperChecked<LineRenderer>(line)->SetPosition(index, *position);
}

ScriptingObjectPtr MeshRendererGetAdditionalVertexStreamsBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(NativeFromScriptingWrapperChecked<MeshRenderer>(self)->GetAdditionalVertexStreams());
}

// Through the wrapper's native pointer: a wrapper whose mesh is gone clears.
void MeshRendererSetAdditionalVertexStreamsBody(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshRenderer* renderer = NativeFromScriptingWrapperChecked<MeshRenderer>(self);
    // dynamic_cast turns a null pointer, or an object that is not a Mesh, into null, and null
    // clears the streams.
    renderer->SetAdditionalVertexStreams(dynamic_cast<Mesh*>(GetCachedPtrFromScriptingWrapper(mesh)));
}

// Takes the class name as well, because four managed classes share this macro. TrailRenderer with
// get_endWidth, for instance, registers OrvixEngine.TrailRenderer::get_endWidth.
#define ORVIX_RENDERER_BINDING(className, member, body)                                              \
    void Register_OrvixEngine_##className##_##member()                                               \
    {                                                                                                \
        AddInternalCall("OrvixEngine." #className "::" #member, reinterpret_cast<const void*>(&body)); \
    }

// Several managed setters share a body: set_material and set_sharedMaterial both use
// SetFirstMaterialSlot, and set_materials and set_sharedMaterials both use SetAllMaterialSlots.
// Assigning never clones; a change to either function therefore affects two properties.
ORVIX_RENDERER_BINDING(Renderer, set_staticBatchRootTransform, RendererSetStaticBatchRootTransformBody)
ORVIX_RENDERER_BINDING(Renderer, get_staticBatchIndex, RendererGetStaticBatchIndexBody)
ORVIX_RENDERER_BINDING(Renderer, SetSubsetIndex, RendererSetSubsetIndexBody)
ORVIX_RENDERER_BINDING(Renderer, get_enabled, RendererGetEnabledBody)
ORVIX_RENDERER_BINDING(Renderer, set_enabled, RendererSetEnabledBody)
ORVIX_RENDERER_BINDING(Renderer, get_material, RendererGetMaterialBody)
ORVIX_RENDERER_BINDING(Renderer, set_material, SetFirstMaterialSlot)
ORVIX_RENDERER_BINDING(Renderer, get_sharedMaterial, RendererGetSharedMaterialBody)
ORVIX_RENDERER_BINDING(Renderer, set_sharedMaterial, SetFirstMaterialSlot)
ORVIX_RENDERER_BINDING(Renderer, get_materials, RendererGetMaterialsBody)
ORVIX_RENDERER_BINDING(Renderer, set_materials, SetAllMaterialSlots)
ORVIX_RENDERER_BINDING(Renderer, get_sharedMaterials, RendererGetSharedMaterialsBody)
ORVIX_RENDERER_BINDING(Renderer, set_sharedMaterials, SetAllMaterialSlots)
ORVIX_RENDERER_BINDING(Renderer, INTERNAL_get_bounds, RendererGetBoundsBody)
ORVIX_RENDERER_BINDING(Renderer, get_lightmapIndex, RendererGetLightmapIndexBody)
ORVIX_RENDERER_BINDING(Renderer, set_lightmapIndex, RendererSetLightmapIndexBody)
ORVIX_RENDERER_BINDING(Renderer, INTERNAL_get_lightmapScaleOffset, RendererGetLightmapScaleOffsetBody)
ORVIX_RENDERER_BINDING(Renderer, INTERNAL_set_lightmapScaleOffset, RendererSetLightmapScaleOffsetBody)
ORVIX_RENDERER_BINDING(Renderer, INTERNAL_get_realtimeLightmapScaleOffset, RendererGetRealtimeLightmapScaleOffsetBody)
ORVIX_RENDERER_BINDING(Renderer, get_sortingLayerID, RendererGetSortingLayerIDBody)
ORVIX_RENDERER_BINDING(Renderer, get_sortingOrder, RendererGetSortingOrderBody)
ORVIX_RENDERER_BINDING(Renderer, set_sortingOrder, RendererSetSortingOrderBody)
ORVIX_RENDERER_BINDING(TrailRenderer, get_startWidth, TrailRendererGetStartWidthBody)
ORVIX_RENDERER_BINDING(TrailRenderer, set_startWidth, TrailRendererSetStartWidthBody)
ORVIX_RENDERER_BINDING(TrailRenderer, get_endWidth, TrailRendererGetEndWidthBody)
ORVIX_RENDERER_BINDING(TrailRenderer, set_endWidth, TrailRendererSetEndWidthBody)
ORVIX_RENDERER_BINDING(LineRenderer, INTERNAL_CALL_SetVertexCount, LineRendererSetVertexCountBody)
ORVIX_RENDERER_BINDING(LineRenderer, INTERNAL_CALL_SetPosition, LineRendererSetPositionBody)
ORVIX_RENDERER_BINDING(MeshRenderer, get_additionalVertexStreams, MeshRendererGetAdditionalVertexStreamsBody)
ORVIX_RENDERER_BINDING(MeshRenderer, set_additionalVertexStreams, MeshRendererSetAdditionalVertexStreamsBody)
#undef ORVIX_RENDERER_BINDING

const ScriptBindingRegistrationFunction kRendererBindings[] = {
    &Register_OrvixEngine_Renderer_set_staticBatchRootTransform,
    &Register_OrvixEngine_Renderer_get_staticBatchIndex,
    &Register_OrvixEngine_Renderer_SetSubsetIndex,
    &Register_OrvixEngine_Renderer_get_enabled,
    &Register_OrvixEngine_Renderer_set_enabled,
    &Register_OrvixEngine_Renderer_get_material,
    &Register_OrvixEngine_Renderer_set_material,
    &Register_OrvixEngine_Renderer_get_sharedMaterial,
    &Register_OrvixEngine_Renderer_set_sharedMaterial,
    &Register_OrvixEngine_Renderer_get_materials,
    &Register_OrvixEngine_Renderer_set_materials,
    &Register_OrvixEngine_Renderer_get_sharedMaterials,
    &Register_OrvixEngine_Renderer_set_sharedMaterials,
    &Register_OrvixEngine_Renderer_INTERNAL_get_bounds,
    &Register_OrvixEngine_Renderer_get_lightmapIndex,
    &Register_OrvixEngine_Renderer_set_lightmapIndex,
    &Register_OrvixEngine_Renderer_INTERNAL_get_lightmapScaleOffset,
    &Register_OrvixEngine_Renderer_INTERNAL_set_lightmapScaleOffset,
    &Register_OrvixEngine_Renderer_INTERNAL_get_realtimeLightmapScaleOffset,
    &Register_OrvixEngine_Renderer_get_sortingLayerID,
    &Register_OrvixEngine_Renderer_get_sortingOrder,
    &Register_OrvixEngine_Renderer_set_sortingOrder,
    &Register_OrvixEngine_TrailRenderer_get_startWidth,
    &Register_OrvixEngine_TrailRenderer_set_startWidth,
    &Register_OrvixEngine_TrailRenderer_get_endWidth,
    &Register_OrvixEngine_TrailRenderer_set_endWidth,
    &Register_OrvixEngine_LineRenderer_INTERNAL_CALL_SetVertexCount,
    &Register_OrvixEngine_LineRenderer_INTERNAL_CALL_SetPosition,
    &Register_OrvixEngine_MeshRenderer_get_additionalVertexStreams,
    &Register_OrvixEngine_MeshRenderer_set_additionalVertexStreams,
};
// Covers all four classes with one table, built during static initialisation. A binding defined
// above but absent from the table stays unregistered.
const ScriptBindingRegistrationList s_RendererBindings(kRendererBindings);
} // namespace
