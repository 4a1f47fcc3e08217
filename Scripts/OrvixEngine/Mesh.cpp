// OrvixEngine.Mesh and OrvixEngine.BoneWeight: members and registration.
#include "Scripts/OrvixEngine/Mesh.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::BoneWeight;
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::Mesh;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

namespace
{
// Forwards the script-side mesh API to native functions and implements comparison and hashing of
// bone weights in script code. Array accessors call their binding directly, while list setters
// such as SetVertices pass the list as a plain object to a matching Internal member, which makes
// the binding call. The mesh wrapper is the first argument of each binding, and Ctor is what
// connects it to a native mesh, so construction has to come before the other members are used.
// BoneWeight declares no bindings; its operators and hash work on its own eight fields. Two
// registration blocks at the end publish both types.
template <class T> using MeshList = System::Collections::Generic::List<T>;

// Each binding pairs a C++ signature with a script signature string, and the two have to change
// together. For instance members the string leaves out the leading Mesh*, as in get_vertices();
// Internal_Create is static and so names its mesh parameter.
ScriptBinding<void(Mesh*)> s_MeshInternalCreate("OrvixEngine.Mesh::Internal_Create(OrvixEngine.Mesh)");
// The script signature says Boolean, but the value crosses as a 32-bit integer, here and in the
// result of get_canAccess.
ScriptBinding<void(Mesh*, std::int32_t)> s_MeshClear("OrvixEngine.Mesh::Clear(System.Boolean)");
ScriptBinding<std::int32_t(Mesh*)> s_MeshGetCanAccess("OrvixEngine.Mesh::get_canAccess()");
ScriptBinding<ScriptArray<Vector3>*(Mesh*)> s_MeshGetVertices("OrvixEngine.Mesh::get_vertices()");
ScriptBinding<void(Mesh*, ScriptArray<Vector3>*)> s_MeshSetVertices(
    "OrvixEngine.Mesh::set_vertices(OrvixEngine.Vector3[])");
// List data has its own entry point, typed as a plain object, apart from the array setter above.
// The same split repeats for normals, tangents, 32-bit colours and triangles.
ScriptBinding<void(Mesh*, System::Object*)> s_MeshSetVerticesInternal(
    "OrvixEngine.Mesh::SetVerticesInternal(System.Object)");
ScriptBinding<ScriptArray<Vector3>*(Mesh*)> s_MeshGetNormals("OrvixEngine.Mesh::get_normals()");
ScriptBinding<void(Mesh*, ScriptArray<Vector3>*)> s_MeshSetNormals(
    "OrvixEngine.Mesh::set_normals(OrvixEngine.Vector3[])");
ScriptBinding<void(Mesh*, System::Object*)> s_MeshSetNormalsInternal(
    "OrvixEngine.Mesh::SetNormalsInternal(System.Object)");
ScriptBinding<ScriptArray<Vector4>*(Mesh*)> s_MeshGetTangents("OrvixEngine.Mesh::get_tangents()");
ScriptBinding<void(Mesh*, ScriptArray<Vector4>*)> s_MeshSetTangents(
    "OrvixEngine.Mesh::set_tangents(OrvixEngine.Vector4[])");
ScriptBinding<void(Mesh*, System::Object*)> s_MeshSetTangentsInternal(
    "OrvixEngine.Mesh::SetTangentsInternal(System.Object)");
ScriptBinding<ScriptArray<Vector2>*(Mesh*)> s_MeshGetUv("OrvixEngine.Mesh::get_uv()");
ScriptBinding<void(Mesh*, ScriptArray<Vector2>*)> s_MeshSetUv("OrvixEngine.Mesh::set_uv(OrvixEngine.Vector2[])");
ScriptBinding<ScriptArray<Vector2>*(Mesh*)> s_MeshGetUv2("OrvixEngine.Mesh::get_uv2()");
ScriptBinding<void(Mesh*, ScriptArray<Vector2>*)> s_MeshSetUv2("OrvixEngine.Mesh::set_uv2(OrvixEngine.Vector2[])");
// One entry point takes list data for any channel, so channel and component count travel as
// arguments, unlike uv and uv2, which have a binding pair each.
ScriptBinding<void(Mesh*, System::Object*, std::int32_t, std::int32_t)> s_MeshSetUVInternal(
    "OrvixEngine.Mesh::SetUVInternal(System.Object,System.Int32,System.Int32)");
ScriptBinding<ScriptArray<Color>*(Mesh*)> s_MeshGetColors("OrvixEngine.Mesh::get_colors()");
ScriptBinding<void(Mesh*, ScriptArray<Color>*)> s_MeshSetColors("OrvixEngine.Mesh::set_colors(OrvixEngine.Color[])");
ScriptBinding<ScriptArray<Color32>*(Mesh*)> s_MeshGetColors32("OrvixEngine.Mesh::get_colors32()");
ScriptBinding<void(Mesh*, ScriptArray<Color32>*)> s_MeshSetColors32(
    "OrvixEngine.Mesh::set_colors32(OrvixEngine.Color32[])");
ScriptBinding<void(Mesh*, System::Object*)> s_MeshSetColors32Internal(
    "OrvixEngine.Mesh::SetColors32Internal(System.Object)");
ScriptBinding<void(Mesh*)> s_MeshRecalculateBounds("OrvixEngine.Mesh::RecalculateBounds()");
ScriptBinding<ScriptArray<std::int32_t>*(Mesh*)> s_MeshGetTriangles("OrvixEngine.Mesh::get_triangles()");
ScriptBinding<void(Mesh*, ScriptArray<std::int32_t>*)> s_MeshSetTriangles(
    "OrvixEngine.Mesh::set_triangles(System.Int32[])");
// The per-sub-mesh forms are separate native functions from get_triangles and set_triangles, not
// the same ones with a default index.
ScriptBinding<ScriptArray<std::int32_t>*(Mesh*, std::int32_t)> s_MeshGetTrianglesOfSubMesh(
    "OrvixEngine.Mesh::GetTriangles(System.Int32)");
ScriptBinding<void(Mesh*, ScriptArray<std::int32_t>*, std::int32_t)> s_MeshSetTrianglesOfSubMesh(
    "OrvixEngine.Mesh::SetTriangles(System.Int32[],System.Int32)");
ScriptBinding<void(Mesh*, System::Object*, std::int32_t)> s_MeshSetTrianglesInternal(
    "OrvixEngine.Mesh::SetTrianglesInternal(System.Object,System.Int32)");
ScriptBinding<ScriptArray<std::int32_t>*(Mesh*, std::int32_t)> s_MeshGetIndices(
    "OrvixEngine.Mesh::GetIndices(System.Int32)");
ScriptBinding<std::int32_t(Mesh*)> s_MeshGetVertexCount("OrvixEngine.Mesh::get_vertexCount()");
ScriptBinding<std::int32_t(Mesh*)> s_MeshGetSubMeshCount("OrvixEngine.Mesh::get_subMeshCount()");
ScriptBinding<void(Mesh*)> s_MeshMarkDynamic("OrvixEngine.Mesh::MarkDynamic()");
} // namespace

void Mesh::Ctor()
{
    // The base constructor runs first, so the Object part is set up before the native side is
    // given this wrapper.
    Object::Ctor();
    s_MeshInternalCreate(this);
}

// The same native call Ctor makes, kept as a static member so that it can be registered under its
// script name. Ctor goes to the binding directly and does not pass through here.
void Mesh::Internal_Create(Mesh* mesh)
{
    s_MeshInternalCreate(mesh);
}

void Mesh::Clear(bool keepVertexLayout)
{
    // Spelled out as 1 or 0 to match the binding's integer parameter. The overload without
    // arguments arrives here with true, so it keeps the vertex layout.
    s_MeshClear(this, keepVertexLayout ? 1 : 0);
}

bool Mesh::get_canAccess()
{
    return s_MeshGetCanAccess(this) != 0;
}

ScriptArray<Vector3>* Mesh::get_vertices()
{
    return s_MeshGetVertices(this);
}

void Mesh::set_vertices(ScriptArray<Vector3>* value)
{
    s_MeshSetVertices(this, value);
}

// The typed parameter is the compile-time check on the element type: past this point the list is
// only a System::Object*, and nothing in this class tests it again.
void Mesh::SetVertices(MeshList<Vector3>* inVertices)
{
    SetVerticesInternal(inVertices);
}

void Mesh::SetVerticesInternal(System::Object* vertices)
{
    s_MeshSetVerticesInternal(this, vertices);
}

ScriptArray<Vector3>* Mesh::get_normals()
{
    return s_MeshGetNormals(this);
}

void Mesh::set_normals(ScriptArray<Vector3>* value)
{
    s_MeshSetNormals(this, value);
}

void Mesh::SetNormals(MeshList<Vector3>* inNormals)
{
    SetNormalsInternal(inNormals);
}

void Mesh::SetNormalsInternal(System::Object* normals)
{
    s_MeshSetNormalsInternal(this, normals);
}

ScriptArray<Vector4>* Mesh::get_tangents()
{
    return s_MeshGetTangents(this);
}

void Mesh::set_tangents(ScriptArray<Vector4>* value)
{
    s_MeshSetTangents(this, value);
}

void Mesh::SetTangents(MeshList<Vector4>* inTangents)
{
    SetTangentsInternal(inTangents);
}

void Mesh::SetTangentsInternal(System::Object* tangents)
{
    s_MeshSetTangentsInternal(this, tangents);
}

ScriptArray<Vector2>* Mesh::get_uv()
{
    return s_MeshGetUv(this);
}

void Mesh::set_uv(ScriptArray<Vector2>* value)
{
    s_MeshSetUv(this, value);
}

ScriptArray<Vector2>* Mesh::get_uv2()
{
    return s_MeshGetUv2(this);
}

void Mesh::set_uv2(ScriptArray<Vector2>* value)
{
    s_MeshSetUv2(this, value);
}

// The order changes on the way down: SetUVs(1, list) becomes SetUVInternal(list, 1, 2). The 2 is
// the number of floats in a Vector2 and has to agree with the list's element type.
void Mesh::SetUVs(std::int32_t channel, MeshList<Vector2>* uvs)
{
    SetUVInternal(uvs, channel, 2);
}

void Mesh::SetUVInternal(System::Object* uvs, std::int32_t channel, std::int32_t dim)
{
    s_MeshSetUVInternal(this, uvs, channel, dim);
}

ScriptArray<Color>* Mesh::get_colors()
{
    return s_MeshGetColors(this);
}

void Mesh::set_colors(ScriptArray<Color>* value)
{
    s_MeshSetColors(this, value);
}

ScriptArray<Color32>* Mesh::get_colors32()
{
    return s_MeshGetColors32(this);
}

void Mesh::set_colors32(ScriptArray<Color32>* value)
{
    s_MeshSetColors32(this, value);
}

// Takes Color32 elements although its name lacks the 32, and so ends in the Color32 entry point.
// Float Color data goes in as an array through set_colors.
void Mesh::SetColors(MeshList<Color32>* inColors)
{
    SetColors32Internal(inColors);
}

void Mesh::SetColors32Internal(System::Object* colors)
{
    s_MeshSetColors32Internal(this, colors);
}

void Mesh::RecalculateBounds()
{
    s_MeshRecalculateBounds(this);
}

ScriptArray<std::int32_t>* Mesh::get_triangles()
{
    return s_MeshGetTriangles(this);
}

void Mesh::set_triangles(ScriptArray<std::int32_t>* value)
{
    s_MeshSetTriangles(this, value);
}

ScriptArray<std::int32_t>* Mesh::GetTriangles(std::int32_t submesh)
{
    return s_MeshGetTrianglesOfSubMesh(this, submesh);
}

// The array overload is itself the binding call; the list overload below takes one more step
// through SetTrianglesInternal and reaches a different native function. A change to how triangles
// are passed has to cover both paths.
void Mesh::SetTriangles(ScriptArray<std::int32_t>* triangles, std::int32_t submesh)
{
    s_MeshSetTrianglesOfSubMesh(this, triangles, submesh);
}

void Mesh::SetTriangles(MeshList<std::int32_t>* triangles, std::int32_t submesh)
{
    SetTrianglesInternal(triangles, submesh);
}

void Mesh::SetTrianglesInternal(System::Object* triangles, std::int32_t submesh)
{
    s_MeshSetTrianglesInternal(this, triangles, submesh);
}

ScriptArray<std::int32_t>* Mesh::GetIndices(std::int32_t submesh)
{
    return s_MeshGetIndices(this, submesh);
}

std::int32_t Mesh::get_vertexCount()
{
    return s_MeshGetVertexCount(this);
}

std::int32_t Mesh::get_subMeshCount()
{
    return s_MeshGetSubMeshCount(this);
}

void Mesh::MarkDynamic()
{
    s_MeshMarkDynamic(this);
}

bool BoneWeight::op_Equality(BoneWeight lhs, BoneWeight rhs)
{
    // Indices are compared first and exactly, since a neighbouring index names another bone and no
    // tolerance makes sense for it.
    if (lhs.boneIndex0 != rhs.boneIndex0 || lhs.boneIndex1 != rhs.boneIndex1 ||
        lhs.boneIndex2 != rhs.boneIndex2 || lhs.boneIndex3 != rhs.boneIndex3)
        return false;
    const float d0 = lhs.weight0 - rhs.weight0;
    const float d1 = lhs.weight1 - rhs.weight1;
    const float d2 = lhs.weight2 - rhs.weight2;
    const float d3 = lhs.weight3 - rhs.weight3;
    // The limit applies to the sum of squares, so it bounds the four differences together. One
    // weight off by 0.000005 gives about 2.5e-11 and counts as equal; one off by 0.00002 gives
    // about 4e-10 and does not. A NaN weight makes the comparison false, so such a value is
    // unequal even to itself.
    return ((d0 * d0 + d1 * d1) + d2 * d2) + d3 * d3 < 9.99999944e-11f;
}

bool BoneWeight::Equals_Impl(System::Object* other)
{
    // Guards the unboxing below: an object of another type answers false before its contents are
    // read as a BoneWeight.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<BoneWeight>()))
        return false;
    const BoneWeight value = ScriptUnbox<BoneWeight>(other);
    // Testing the indices first also avoids boxing a Vector4 when they already differ.
    if (boneIndex0 != value.boneIndex0 || boneIndex1 != value.boneIndex1 || boneIndex2 != value.boneIndex2 ||
        boneIndex3 != value.boneIndex3)
        return false;
    Vector4 mine{weight0, weight1, weight2, weight3};
    // Vector4's Equals_Impl takes an object, so the other weights have to be boxed for the call.
    // Going through it keeps the weight comparison identical to Vector4's own, without the
    // tolerance op_Equality applies.
    return mine.Equals_Impl(ScriptBoxValue(Vector4{value.weight0, value.weight1, value.weight2, value.weight3}));
}

// Integers hash to themselves; right shifts are arithmetic.
std::int32_t BoneWeight::GetHashCode_Impl()
{
    // Distinct shifts make the position of a value count. Indices 1, 2, 3, 4 contribute 1 ^ 8 ^ 0
    // ^ 2 = 11, before the four weight hashes are mixed in. Values that op_Equality accepts as
    // close may hash differently, and changing a field changes the hash, so a key must stay
    // unmodified while it is in a hashed collection.
    return boneIndex0 ^ (boneIndex1 << 2) ^ (boneIndex2 >> 2) ^ (boneIndex3 >> 1) ^ (ScriptFloatHash(weight0) << 5) ^
           (ScriptFloatHash(weight1) << 4) ^ (ScriptFloatHash(weight2) >> 4) ^ (ScriptFloatHash(weight3) >> 3);
}

namespace
{
// BindingMethod and ORVIX_BINDING_METHODS register members whose body is a single binding call;
// builder.Method registers those that forward to another member in script code, such as
// SetVertices. A new member has to go in by the kind that fits its body.
ORVIX_SCRIPT_CLASS(OrvixEngine::Mesh, "OrvixEngine.dll", "OrvixEngine")
{
    using M = OrvixEngine::Mesh;
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_CONSTRUCTOR();
    // The C++ struct leaves this member and the Internal setters public; the private flag given
    // here is what marks them as private to scripts.
    BindingMethod<&M::Internal_Create>(builder, "Internal_Create", kScriptMethodPrivate);
    BindingMethod<static_cast<void (M::*)(bool)>(&M::Clear)>(builder, "Clear");
    // Both Clear overloads share a script name but differ in kind: the one taking a bool calls the
    // binding, while this one only calls the other. The casts tell them apart.
    builder.Method<static_cast<void (M::*)()>(&M::Clear)>("Clear");
    ORVIX_BINDING_METHODS(get_canAccess, get_vertices, set_vertices);
    builder.Method<&M::SetVertices>("SetVertices");
    BindingMethod<&M::SetVerticesInternal>(builder, "SetVerticesInternal", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_normals, set_normals);
    builder.Method<&M::SetNormals>("SetNormals");
    BindingMethod<&M::SetNormalsInternal>(builder, "SetNormalsInternal", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_tangents, set_tangents);
    builder.Method<&M::SetTangents>("SetTangents");
    BindingMethod<&M::SetTangentsInternal>(builder, "SetTangentsInternal", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_uv, set_uv, get_uv2, set_uv2);
    builder.Method<&M::SetUVs>("SetUVs");
    BindingMethod<&M::SetUVInternal>(builder, "SetUVInternal", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(get_colors, set_colors, get_colors32, set_colors32);
    builder.Method<&M::SetColors>("SetColors");
    BindingMethod<&M::SetColors32Internal>(builder, "SetColors32Internal", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(RecalculateBounds, get_triangles, set_triangles);
    BindingMethod<&M::GetTriangles>(builder, "GetTriangles");
    // The casts select between the array and list overloads, which again differ in kind: the array
    // form is a binding call, the list form is forwarding code.
    BindingMethod<static_cast<void (M::*)(ScriptArray<std::int32_t>*, std::int32_t)>(&M::SetTriangles)>(
        builder, "SetTriangles");
    builder.Method<static_cast<void (M::*)(MeshList<std::int32_t>*, std::int32_t)>(&M::SetTriangles)>(
        "SetTriangles");
    BindingMethod<&M::SetTrianglesInternal>(builder, "SetTrianglesInternal", kScriptMethodPrivate);
    ORVIX_BINDING_METHODS(GetIndices, get_vertexCount, get_subMeshCount, MarkDynamic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::BoneWeight, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Holds because the fields are four floats and four integers; adding an object pointer to the
    // struct would make this statement untrue.
    builder.SetHasReferences(false);
    // Same order as the struct's declaration, weights before indices, which is also the order of
    // its 32-byte layout.
    ORVIX_FIELDS(weight0, weight1, weight2, weight3, boneIndex0, boneIndex1, boneIndex2, boneIndex3);
    ORVIX_METHODS(get_weight0, set_weight0, get_weight1, set_weight1, get_weight2, set_weight2, get_weight3,
                  set_weight3, get_boneIndex0, set_boneIndex0, get_boneIndex1, set_boneIndex1, get_boneIndex2,
                  set_boneIndex2, get_boneIndex3, set_boneIndex3, op_Equality, op_Inequality);
    // ToString is not listed because BoneWeight defines no version of its own, unlike Equals and
    // GetHashCode.
    ORVIX_OVERRIDES(Equals, GetHashCode);
}
} // namespace
