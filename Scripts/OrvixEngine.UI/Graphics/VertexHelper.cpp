// OrvixEngine.UI.VertexHelper: stream operations, the conversions through the
// canvas renderer's one-call splitters, writing into a mesh, registration.
#include "Scripts/OrvixEngine.UI/Graphics/VertexHelper.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/Mesh.h"

namespace OrvixEngine::UI
{
namespace
{
// Treats a null array as an empty one, so the stream is left as it was. The list itself is not
// checked, so it has to exist before the call.
template <class T>
void AppendArray(System::Collections::Generic::List<T>* list, ScriptArray<T>* items)
{
    if (items != nullptr)
        list->AddRange(items);
}
} // namespace

void VertexHelper::StaticCtor()
{
    // The normal points along negative z, towards a viewer who looks down positive z at the
    // canvas.
    defaultNormal = Vector3{0.0f, 0.0f, -1.0f};
    // The tangent runs along x, and w is the sign applied to the bitangent. With the usual
    // cross(normal, tangent) * w, the cross product is (0, -1, 0), and w = -1 turns it into (0, 1,
    // 0), so the bitangent points up.
    defaultTangent = Vector4{1.0f, 0.0f, 0.0f, -1.0f};
}

void VertexHelper::Ctor()
{
    // Positions and normals draw on the same Vector3 pool, and both uv channels on the same
    // Vector2 pool. Each Get here needs its matching Release in Dispose.
    m_Positions = SharedListPool<Vector3>::Get();
    m_Colors = SharedListPool<Color32>::Get();
    m_Uv0S = SharedListPool<Vector2>::Get();
    m_Uv1S = SharedListPool<Vector2>::Get();
    m_Normals = SharedListPool<Vector3>::Get();
    m_Tangents = SharedListPool<Vector4>::Get();
    m_Indices = SharedListPool<std::int32_t>::Get();
}

void VertexHelper::Ctor(Mesh* mesh)
{
    // The streams must be rented first, because AppendArray adds to the lists without checking
    // them.
    Ctor();
    ScriptNullCheck(mesh);
    AppendArray(m_Positions, mesh->get_vertices());
    // Each attribute is copied independently and nothing is padded. The lists are therefore only
    // as parallel as the mesh's own arrays, and GetVertex and SetVertex need index i to exist in
    // all six of them.
    AppendArray(m_Colors, mesh->get_colors32());
    AppendArray(m_Uv0S, mesh->get_uv());
    AppendArray(m_Uv1S, mesh->get_uv2());
    AppendArray(m_Normals, mesh->get_normals());
    AppendArray(m_Tangents, mesh->get_tangents());
    AppendArray(m_Indices, mesh->GetIndices(0));
}

void VertexHelper::Clear()
{
    ScriptNullCheck(m_Positions)->Clear();
    ScriptNullCheck(m_Colors)->Clear();
    ScriptNullCheck(m_Uv0S)->Clear();
    ScriptNullCheck(m_Uv1S)->Clear();
    ScriptNullCheck(m_Normals)->Clear();
    ScriptNullCheck(m_Tangents)->Clear();
    ScriptNullCheck(m_Indices)->Clear();
}

std::int32_t VertexHelper::get_vertexCount()
{
    // Positions stand for the vertex count. The AddVertex overloads keep the other attribute lists
    // in step by adding one element to each.
    return ScriptNullCheck(m_Positions)->get_Count();
}

std::int32_t VertexHelper::get_indexCount()
{
    return ScriptNullCheck(m_Indices)->get_Count();
}

void VertexHelper::GetVertex(UIVertex& vertex, std::int32_t i)
{
    // Gathers one vertex from the same index of the six attribute lists. The result is a copy, so
    // a change to it reaches the mesh only through SetVertex.
    vertex.position = ScriptNullCheck(m_Positions)->get_Item(i);
    vertex.color = ScriptNullCheck(m_Colors)->get_Item(i);
    vertex.uv0 = ScriptNullCheck(m_Uv0S)->get_Item(i);
    vertex.uv1 = ScriptNullCheck(m_Uv1S)->get_Item(i);
    vertex.normal = ScriptNullCheck(m_Normals)->get_Item(i);
    vertex.tangent = ScriptNullCheck(m_Tangents)->get_Item(i);
}

void VertexHelper::SetVertex(UIVertex vertex, std::int32_t i)
{
    ScriptNullCheck(m_Positions)->set_Item(i, vertex.position);
    ScriptNullCheck(m_Colors)->set_Item(i, vertex.color);
    ScriptNullCheck(m_Uv0S)->set_Item(i, vertex.uv0);
    ScriptNullCheck(m_Uv1S)->set_Item(i, vertex.uv1);
    ScriptNullCheck(m_Normals)->set_Item(i, vertex.normal);
    ScriptNullCheck(m_Tangents)->set_Item(i, vertex.tangent);
}

void VertexHelper::AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1,
                             Vector3 normal, Vector4 tangent)
{
    // All six attributes grow together, which keeps index i meaning the same vertex in each list.
    // Adding to only some of them would shift every later vertex's attributes.
    ScriptNullCheck(m_Positions)->Add(position);
    ScriptNullCheck(m_Colors)->Add(color);
    ScriptNullCheck(m_Uv0S)->Add(uv0);
    ScriptNullCheck(m_Uv1S)->Add(uv1);
    ScriptNullCheck(m_Normals)->Add(normal);
    ScriptNullCheck(m_Tangents)->Add(tangent);
}

void VertexHelper::AddVertex(Vector3 position, Color32 color, Vector2 uv0)
{
    // The short form fills the second uv channel with zero and takes the shared default normal and
    // tangent, so the streams still grow by one element each.
    AddVertex(position, color, uv0, Vector2{0.0f, 0.0f}, defaultNormal, defaultTangent);
}

void VertexHelper::AddVertex(UIVertex v)
{
    AddVertex(v.position, v.color, v.uv0, v.uv1, v.normal, v.tangent);
}

void VertexHelper::AddTriangle(std::int32_t idx0, std::int32_t idx1, std::int32_t idx2)
{
    // The indices are stored unchecked, so a triangle may be added before the vertices it refers
    // to. One null check covers all three adds, since the list is the same.
    ScriptNullCheck(m_Indices)->Add(idx0);
    m_Indices->Add(idx1);
    m_Indices->Add(idx2);
}

void VertexHelper::AddQuad(ScriptArray<UIVertex>* verts)
{
    // The count is taken before the four vertices are added, so it is the index of the first
    // corner.
    const std::int32_t start = get_vertexCount();
    ScriptNullCheck(verts);
    // Exactly four elements are read; any beyond those are ignored.
    for (std::int32_t i = 0; i < 4; ++i)
        AddVertex(verts->At(i));
    // The quad is split along the diagonal from corner 0 to corner 2, and both triangles keep the
    // winding of the corners. With 8 vertices already present, the indices added are 8, 9, 10 and
    // 10, 11, 8.
    AddTriangle(start, start + 1, start + 2);
    AddTriangle(start + 2, start + 3, start);
}

void VertexHelper::ReplaceStreams(ListOf<UIVertex>* verts, ListOf<std::int32_t>* indices)
{
    if (verts != nullptr)
        CanvasRenderer::AddUIVertexStream(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Normals,
                                          m_Tangents);
    // The index values go in as given, with no base added, so they must already count from the
    // start of the vertex streams.
    if (indices != nullptr)
        ScriptNullCheck(m_Indices)->AddRange(indices);
}

void VertexHelper::SetTriangleStream(ListOf<UIVertex>* verts)
{
    CanvasRenderer::SplitUIVertexStreams(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Normals,
                                         m_Tangents, m_Indices);
}

void VertexHelper::GetTriangleStream(ListOf<UIVertex>* stream)
{
    // Expanding by index duplicates shared corners. One AddQuad quad, 4 vertices and 6 indices,
    // comes out as 6 vertices, and passing those to SetTriangleStream leaves 6 vertices in the
    // helper instead of 4.
    CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Normals,
                                         m_Tangents, m_Indices);
}

void VertexHelper::FillMesh(Mesh* mesh)
{
    // Clearing comes before the limit check, so a mesh that is refused for its size is left empty
    // and does not keep its previous content.
    ScriptNullCheck(mesh)->Clear();
    // 64999 vertices still pass; 65000 raise.
    if (get_vertexCount() > kMaxVertices)
        ScriptRaiseArgument("Mesh can not have more than 64999 vertices");
    // The vertex data goes in before the triangles that index it, and the bounds are computed
    // last, from the finished positions.
    mesh->SetVertices(m_Positions);
    mesh->SetColors(m_Colors);
    mesh->SetUVs(0, m_Uv0S);
    mesh->SetUVs(1, m_Uv1S);
    mesh->SetNormals(m_Normals);
    mesh->SetTangents(m_Tangents);
    mesh->SetTriangles(m_Indices, 0);
    mesh->RecalculateBounds();
}

void VertexHelper::Dispose()
{
    SharedListPool<Vector3>::Release(m_Positions);
    SharedListPool<Color32>::Release(m_Colors);
    SharedListPool<Vector2>::Release(m_Uv0S);
    SharedListPool<Vector2>::Release(m_Uv1S);
    SharedListPool<Vector3>::Release(m_Normals);
    SharedListPool<Vector4>::Release(m_Tangents);
    SharedListPool<std::int32_t>::Release(m_Indices);
    // Once released, a list may be handed to another user of the pool. Nulling the fields makes a
    // later Clear or AddVertex on this helper fail its null check instead of altering someone
    // else's data.
    m_Positions = nullptr;
    m_Colors = nullptr;
    m_Uv0S = nullptr;
    m_Uv1S = nullptr;
    m_Normals = nullptr;
    m_Tangents = nullptr;
    m_Indices = nullptr;
}
} // namespace OrvixEngine::UI

namespace
{
using OrvixEngine::UI::VertexHelper;

ORVIX_SCRIPT_CLASS(VertexHelper, "OrvixEngine.UI.dll", "OrvixEngine.UI")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_CONSTRUCTOR();
    // Both defaults are registered as private to scripts, although the C++ members are public.
    builder.StaticField("defaultNormal", &ORVIX_SELF::defaultNormal, kScriptFieldPrivate);
    builder.StaticField("defaultTangent", &ORVIX_SELF::defaultTangent, kScriptFieldPrivate);
    ORVIX_PRIVATE_FIELDS(m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Normals, m_Tangents, m_Indices);
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(OrvixEngine::Mesh*);
    ORVIX_METHODS(Clear, get_vertexCount, get_indexCount, GetVertex, SetVertex);
    using OrvixEngine::Color32;
    using OrvixEngine::UIVertex;
    using OrvixEngine::Vector2;
    using OrvixEngine::Vector3;
    using OrvixEngine::Vector4;
    // AddVertex is overloaded, so its bare address is ambiguous. Each cast picks one signature,
    // and all three are registered under the same script name; a new overload needs its own entry
    // here.
    builder.Method<static_cast<void (VertexHelper::*)(Vector3, Color32, Vector2, Vector2, Vector3,
                                                      Vector4)>(&VertexHelper::AddVertex)>(
        "AddVertex");
    builder.Method<static_cast<void (VertexHelper::*)(Vector3, Color32, Vector2)>(
        &VertexHelper::AddVertex)>("AddVertex");
    builder.Method<static_cast<void (VertexHelper::*)(UIVertex)>(&VertexHelper::AddVertex)>(
        "AddVertex");
    ORVIX_METHODS(AddTriangle, AddQuad, ReplaceStreams, SetTriangleStream, GetTriangleStream,
                  FillMesh, Dispose);
}
} // namespace
