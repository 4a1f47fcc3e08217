// OrvixEngine.Renderer and its script-visible kinds (MeshRenderer,
// TrailRenderer, LineRenderer): materials, bounds, lightmap and sorting
// values, static-batch placement, widths and line points. Every member
// reaches one native body; problems the engine refuses are logged there.
// Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Bounds.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Material;
struct Mesh;

struct Renderer : Component
{
    void set_staticBatchRootTransform(Transform* value);
    // 0 unless statically batched.
    std::int32_t get_staticBatchIndex();
    // The material slots grow to hold index.
    void SetSubsetIndex(std::int32_t index, std::int32_t subSetIndexForMaterial);
    bool get_enabled();
    void set_enabled(bool value);
    // This renderer's own copy of the first material, made on first read.
    Material* get_material();
    void set_material(Material* value);
    Material* get_sharedMaterial();
    void set_sharedMaterial(Material* value);
    ScriptArray<Material*>* get_materials();
    // A null array raises NullReferenceException.
    void set_materials(ScriptArray<Material*>* value);
    ScriptArray<Material*>* get_sharedMaterials();
    void set_sharedMaterials(ScriptArray<Material*>* value);
    // World bounds; all zero when empty.
    Bounds get_bounds();
    void INTERNAL_get_bounds(Bounds& value);
    // -1 for none.
    std::int32_t get_lightmapIndex();
    void set_lightmapIndex(std::int32_t value);
    Vector4 get_lightmapScaleOffset();
    void set_lightmapScaleOffset(Vector4 value);
    void INTERNAL_get_lightmapScaleOffset(Vector4& value);
    void INTERNAL_set_lightmapScaleOffset(Vector4& value);
    Vector4 get_realtimeLightmapScaleOffset();
    void INTERNAL_get_realtimeLightmapScaleOffset(Vector4& value);
    std::int32_t get_sortingLayerID();
    // Kept as a signed 16-bit value.
    std::int32_t get_sortingOrder();
    void set_sortingOrder(std::int32_t value);
};

struct MeshRenderer : Renderer
{
    Mesh* get_additionalVertexStreams();
    void set_additionalVertexStreams(Mesh* value);
};

struct TrailRenderer : Renderer
{
    float get_startWidth();
    void set_startWidth(float value);
    float get_endWidth();
    void set_endWidth(float value);
};

struct LineRenderer : Renderer
{
    // A negative count is logged and taken as 0.
    void SetVertexCount(std::int32_t count);
    static void INTERNAL_CALL_SetVertexCount(LineRenderer* self, std::int32_t count);
    // An index outside the points is logged and changes nothing.
    void SetPosition(std::int32_t index, Vector3 position);
    static void INTERNAL_CALL_SetPosition(LineRenderer* self, std::int32_t index, Vector3& position);
};
} // namespace OrvixEngine
