// OrvixEngine.UI.VertexHelper: the seven parallel streams (positions,
// colours, two uv channels, normals, tangents, indices) in which a graphic
// builds its mesh before it goes to the canvas renderer. The stream lists
// come from the shared list pools and keep their storage across Clear, so
// building a mesh every frame allocates nothing once warm. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Mesh;
}

namespace OrvixEngine::UI
{
struct VertexHelper : System::Object
{
    template <class T> using ListOf = System::Collections::Generic::List<T>;

    ListOf<Vector3>* m_Positions;
    ListOf<Color32>* m_Colors;
    ListOf<Vector2>* m_Uv0S;
    ListOf<Vector2>* m_Uv1S;
    ListOf<Vector3>* m_Normals;
    ListOf<Vector4>* m_Tangents;
    ListOf<std::int32_t>* m_Indices;

    static inline ScriptStatic<Vector3, VertexHelper> defaultNormal;
    static inline ScriptStatic<Vector4, VertexHelper> defaultTangent;
    static void StaticCtor();

    // The largest vertex count FillMesh writes.
    static constexpr std::int32_t kMaxVertices = 64999;

    void Ctor();
    // The streams of the mesh, each exactly as the mesh returns it (sub-mesh 0's indices).
    void Ctor(Mesh* mesh);

    void Clear();
    std::int32_t get_vertexCount();
    std::int32_t get_indexCount();
    void GetVertex(UIVertex& vertex, std::int32_t i);
    void SetVertex(UIVertex vertex, std::int32_t i);
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector3 normal,
                   Vector4 tangent);
    void AddVertex(Vector3 position, Color32 color, Vector2 uv0);
    void AddVertex(UIVertex v);
    void AddTriangle(std::int32_t idx0, std::int32_t idx1, std::int32_t idx2);
    void AddQuad(ScriptArray<UIVertex>* verts);
    // The attributes are replaced by the vertices' (when given); the indices are appended.
    void ReplaceStreams(ListOf<UIVertex>* verts, ListOf<std::int32_t>* indices);
    // The whole content becomes the vertices, three to a triangle.
    void SetTriangleStream(ListOf<UIVertex>* verts);
    // One vertex per index, in index order.
    void GetTriangleStream(ListOf<UIVertex>* stream);
    // Clears the mesh, then writes the streams; more than kMaxVertices raises an argument error.
    void FillMesh(Mesh* mesh);
    // Gives the streams back to their pools; the helper is unusable afterwards.
    void Dispose();
};
} // namespace OrvixEngine::UI
