// OrvixEngine.Mesh and OrvixEngine.BoneWeight: the script-side mesh, whose
// members each reach one native body (readability, sizes and index ranges
// are checked there, failures are logged and getters answer empty arrays),
// and the bone-weight value type, managed only. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Mesh : Object
{
    // Creates the native mesh and connects it to this wrapper.
    void Ctor();
    static void Internal_Create(Mesh* mesh);

    void Clear(bool keepVertexLayout);
    void Clear() { Clear(true); }
    bool get_canAccess();

    ScriptArray<Vector3>* get_vertices();
    void set_vertices(ScriptArray<Vector3>* value);
    void SetVertices(System::Collections::Generic::List<Vector3>* inVertices);
    ScriptArray<Vector3>* get_normals();
    void set_normals(ScriptArray<Vector3>* value);
    void SetNormals(System::Collections::Generic::List<Vector3>* inNormals);
    ScriptArray<Vector4>* get_tangents();
    void set_tangents(ScriptArray<Vector4>* value);
    void SetTangents(System::Collections::Generic::List<Vector4>* inTangents);
    ScriptArray<Vector2>* get_uv();
    void set_uv(ScriptArray<Vector2>* value);
    ScriptArray<Vector2>* get_uv2();
    void set_uv2(ScriptArray<Vector2>* value);
    // Two floats per vertex into texture-coordinate set channel (0..3).
    void SetUVs(std::int32_t channel, System::Collections::Generic::List<Vector2>* uvs);
    ScriptArray<Color>* get_colors();
    void set_colors(ScriptArray<Color>* value);
    ScriptArray<Color32>* get_colors32();
    void set_colors32(ScriptArray<Color32>* value);
    void SetColors(System::Collections::Generic::List<Color32>* inColors);
    void RecalculateBounds();

    ScriptArray<std::int32_t>* get_triangles();
    // The mesh becomes one sub-mesh.
    void set_triangles(ScriptArray<std::int32_t>* value);
    ScriptArray<std::int32_t>* GetTriangles(std::int32_t submesh);
    void SetTriangles(ScriptArray<std::int32_t>* triangles, std::int32_t submesh);
    void SetTriangles(System::Collections::Generic::List<std::int32_t>* triangles, std::int32_t submesh);
    ScriptArray<std::int32_t>* GetIndices(std::int32_t submesh);
    std::int32_t get_vertexCount();
    std::int32_t get_subMeshCount();
    void MarkDynamic();

    // Private to scripts. The list overloads hand the list itself to the native side, which reads
    // its backing array up to its count.
    void SetVerticesInternal(System::Object* vertices);
    void SetNormalsInternal(System::Object* normals);
    void SetTangentsInternal(System::Object* tangents);
    void SetUVInternal(System::Object* uvs, std::int32_t channel, std::int32_t dim);
    void SetColors32Internal(System::Object* colors);
    void SetTrianglesInternal(System::Object* triangles, std::int32_t submesh);
};

// Four bone influences of one vertex; 32 bytes, laid out like the engine's
// serialized bone weight.
struct BoneWeight
{
    float weight0;
    float weight1;
    float weight2;
    float weight3;
    std::int32_t boneIndex0;
    std::int32_t boneIndex1;
    std::int32_t boneIndex2;
    std::int32_t boneIndex3;

    float get_weight0() { return weight0; }
    void set_weight0(float value) { weight0 = value; }
    float get_weight1() { return weight1; }
    void set_weight1(float value) { weight1 = value; }
    float get_weight2() { return weight2; }
    void set_weight2(float value) { weight2 = value; }
    float get_weight3() { return weight3; }
    void set_weight3(float value) { weight3 = value; }
    std::int32_t get_boneIndex0() { return boneIndex0; }
    void set_boneIndex0(std::int32_t value) { boneIndex0 = value; }
    std::int32_t get_boneIndex1() { return boneIndex1; }
    void set_boneIndex1(std::int32_t value) { boneIndex1 = value; }
    std::int32_t get_boneIndex2() { return boneIndex2; }
    void set_boneIndex2(std::int32_t value) { boneIndex2 = value; }
    std::int32_t get_boneIndex3() { return boneIndex3; }
    void set_boneIndex3(std::int32_t value) { boneIndex3 = value; }

    // Indices exact; weights approximately (squared distance of the four
    // weights below 9.99999944e-11).
    static bool op_Equality(BoneWeight lhs, BoneWeight rhs);
    static bool op_Inequality(BoneWeight lhs, BoneWeight rhs) { return !op_Equality(lhs, rhs); }
    // Only against a boxed BoneWeight: indices exact, weights as Vector4.Equals.
    bool Equals_Impl(System::Object* other);
    std::int32_t GetHashCode_Impl();
};
static_assert(sizeof(BoneWeight) == 32, "four weights and four bone indices");

inline bool operator==(BoneWeight a, BoneWeight b)
{
    return BoneWeight::op_Equality(a, b);
}
inline bool operator!=(BoneWeight a, BoneWeight b)
{
    return BoneWeight::op_Inequality(a, b);
}
} // namespace OrvixEngine
