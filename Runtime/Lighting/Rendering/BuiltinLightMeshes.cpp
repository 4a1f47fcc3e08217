// The deferred light shapes, made in code when the built-in resources are
// asked for them by name.
#include "Runtime/Lighting/Rendering/BuiltinLightMeshes.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Resources/BuiltinResources.h"

#include <cmath>
#include <map>
#include <utility>

namespace
{
// The engine's own assets are hidden and never saved.
constexpr int kLightMeshHideFlags = 61;

// Divides by the length with no test for zero, so v must not be the zero vector. The sphere
// corners, edge midpoints and face normals passed in all have a length; MakeLightMesh tests its
// vertices first because the pyramid's apex lies at the origin.
Vector3f NormalizedLightMeshVector(const Vector3f& v)
{
    const float length = std::sqrt(Dot(v, v));
    return Vector3f(v.x / length, v.y / length, v.z / length);
}

// Puts each triangle's normal on the side away from inside.
void OrientOutwards(LightMeshGeometry& geometry, const Vector3f& inside)
{
    // Comparing t + 2 with the size, rather than t with size - 2, keeps the unsigned arithmetic
    // from wrapping on an empty list.
    for (std::size_t t = 0; t + 2 < geometry.triangles.size(); t += 3)
    {
        const Vector3f& a = geometry.vertices[geometry.triangles[t]];
        const Vector3f& b = geometry.vertices[geometry.triangles[t + 1]];
        const Vector3f& c = geometry.vertices[geometry.triangles[t + 2]];
        const Vector3f normal = Cross(b - a, c - a);
        // A negative dot means the normal points towards inside; swapping the last two corners
        // negates the cross product. This needs a point strictly behind every face: one lying in a
        // face's plane gives 0, and that face keeps whatever winding it had.
        if (Dot(normal, a - inside) < 0.0f)
            std::swap(geometry.triangles[t + 1], geometry.triangles[t + 2]);
    }
}

// Returns the index of the vertex halfway along edge a-b, pushed out to the unit sphere, and adds
// it on first request. Neighbouring triangles then share one vertex per edge instead of each
// adding its own.
std::int32_t Midpoint(LightMeshGeometry& geometry, std::map<std::pair<int, int>, int>& cache, int a, int b)
{
    // Two triangles that share an edge run along it in opposite directions, so the smaller index
    // goes first: 5-11 and 11-5 give the same key.
    const std::pair<int, int> key(std::min(a, b), std::max(a, b));
    const auto found = cache.find(key);
    if (found != cache.end())
        return found->second;
    const Vector3f middle = NormalizedLightMeshVector((geometry.vertices[a] + geometry.vertices[b]) * 0.5f);
    geometry.vertices.push_back(middle);
    const int index = static_cast<int>(geometry.vertices.size()) - 1;
    cache.emplace(key, index);
    return index;
}

// Creates the mesh object under the given ID and fills it from the geometry. When the created
// object is not a Mesh, it is handed back as it came, unfilled.
Object* MakeLightMesh(InstanceID instanceID, const char* name, const LightMeshGeometry& geometry)
{
    Object* object = Object::CreateByClassID(Mesh::kClassID, instanceID, kMemBaseObject, kCreateObjectDefault);
    Mesh* mesh = dynamic_cast<Mesh*>(object);
    if (mesh == nullptr)
        return object;
    mesh->Reset();
    mesh->SetHideFlags(kLightMeshHideFlags);
    mesh->SetName(name);
    const std::uint32_t count = static_cast<std::uint32_t>(geometry.vertices.size());
    mesh->SetVertices(geometry.vertices.data(), count);
    dynamic_array<Vector3f> normals(geometry.normals);
    // Normals are taken as given only when there is one per vertex, as for the cube. Otherwise
    // they are derived from the positions, and a vertex at the origin, which has no direction,
    // gets (0, 0, -1): that is the pyramid's apex.
    if (normals.size() != count)
    {
        normals.clear();
        normals.reserve(count);
        for (const Vector3f& vertex : geometry.vertices)
            normals.push_back(Dot(vertex, vertex) > 0.0f ? NormalizedLightMeshVector(vertex)
                                                         : Vector3f(0.0f, 0.0f, -1.0f));
    }
    mesh->SetNormals(normals.data(), count);
    mesh->SetTriangles(geometry.triangles.data(), static_cast<std::uint32_t>(geometry.triangles.size()), 0,
                       kPrimitiveTriangles);
    // The bounds come from the vertices, so they are computed after those are set; the load
    // callback runs last, on a fully filled mesh.
    mesh->RecalculateBounds();
    mesh->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    return mesh;
}

Object* MakeIcosahedronMesh(int, InstanceID instanceID)
{
    return MakeLightMesh(instanceID, "icosahedron", BuildEnclosingSphere(0));
}

// Two levels of splitting turn 12 vertices and 20 faces into 42 and 80, then into 162 and 320.
Object* MakeIcosphereMesh(int, InstanceID instanceID)
{
    return MakeLightMesh(instanceID, "icosphere", BuildEnclosingSphere(2));
}

Object* MakePyramidMesh(int, InstanceID instanceID)
{
    return MakeLightMesh(instanceID, "pyramid", BuildLightPyramid());
}

Object* MakeCubeMesh(int, InstanceID instanceID)
{
    return MakeLightMesh(instanceID, "Cube", BuildUnitCube());
}
} // namespace

// Starts from an icosahedron on the unit sphere, splits it, fixes the winding and then grows it
// until it encloses the sphere. The winding must come before the growing, because the plane
// distances are measured along outward normals.
LightMeshGeometry BuildEnclosingSphere(int subdivisions)
{
    LightMeshGeometry geometry;
    // The twelve corners of an icosahedron: cyclic permutations of (0, +-1, +-phi).
    const float phi = (1.0f + std::sqrt(5.0f)) * 0.5f;
    const float corners[12][3] = {{-1, phi, 0}, {1, phi, 0},  {-1, -phi, 0}, {1, -phi, 0},
                                  {0, -1, phi}, {0, 1, phi},  {0, -1, -phi}, {0, 1, -phi},
                                  {phi, 0, -1}, {phi, 0, 1},  {-phi, 0, -1}, {-phi, 0, 1}};
    for (const auto& corner : corners)
        geometry.vertices.push_back(NormalizedLightMeshVector(Vector3f(corner[0], corner[1], corner[2])));
    const std::int32_t faces[60] = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                    4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                    6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    geometry.triangles.assign(faces, faces + 60);
    for (int level = 0; level < subdivisions; ++level)
    {
        // A fresh cache per level is enough, since an edge that has been split is no longer an
        // edge in the next level.
        std::map<std::pair<int, int>, int> cache;
        dynamic_array<std::int32_t> split(kMemTempAlloc);
        split.reserve(geometry.triangles.size() * 4);
        for (std::size_t t = 0; t + 2 < geometry.triangles.size(); t += 3)
        {
            const int a = geometry.triangles[t], b = geometry.triangles[t + 1], c = geometry.triangles[t + 2];
            const int ab = Midpoint(geometry, cache, a, b);
            const int bc = Midpoint(geometry, cache, b, c);
            const int ca = Midpoint(geometry, cache, c, a);
            // Three corner triangles and the middle one, each wound like its parent a, b, c.
            const std::int32_t four[12] = {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca};
            for (const std::int32_t corner : four)
                split.push_back(corner);
        }
        // Replaced only after the loop, which still reads the old faces while the new ones are
        // collected.
        geometry.triangles = split;
    }
    OrientOutwards(geometry, Vector3f(0.0f, 0.0f, 0.0f));
    // The corners lie on the unit sphere, the faces inside it: scale until
    // the nearest face plane touches it.
    float nearest = 1.0f;
    for (std::size_t t = 0; t + 2 < geometry.triangles.size(); t += 3)
    {
        const Vector3f& a = geometry.vertices[geometry.triangles[t]];
        const Vector3f normal =
            NormalizedLightMeshVector(Cross(geometry.vertices[geometry.triangles[t + 1]] - a, geometry.vertices[geometry.triangles[t + 2]] - a));
        // With a unit outward normal, the dot with any corner is the distance of the face plane
        // from the origin. For the plain icosahedron it is about 0.795, so the corners end up at
        // about 1.0001 / 0.795 = 1.258.
        nearest = std::min(nearest, Dot(normal, a));
    }
    // A hair more, so rounding never leaves the sphere poking out.
    const float scale = 1.0001f / nearest;
    for (Vector3f& vertex : geometry.vertices)
        vertex = vertex * scale;
    return geometry;
}

LightMeshGeometry BuildLightPyramid()
{
    LightMeshGeometry geometry;
    const Vector3f vertices[5] = {{0, 0, 0}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    geometry.vertices.assign(vertices, vertices + 5);
    // Four sides that share the apex, vertex 0, then two triangles for the base.
    const std::int32_t triangles[18] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 3, 2, 1, 4, 3};
    geometry.triangles.assign(triangles, triangles + 18);
    // The reference point is halfway up the axis, not the origin: the side planes pass through the
    // origin and would give a dot of 0. Side 0, 1, 2 has the normal (0, 2, 2), its dot with (0, 0,
    // -0.5) is -1, and so it is turned round.
    OrientOutwards(geometry, Vector3f(0.0f, 0.0f, 0.5f));
    return geometry;
}

LightMeshGeometry BuildUnitCube()
{
    LightMeshGeometry geometry;
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const Vector3f& n : normals)
    {
        // u and v span the face; n, u, v is right-handed.
        const Vector3f u = n.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
        // For n = (1, 0, 0), u is (0, 1, 0) and v is (0, 0, 1), so the first corner is (0.5, -0.5,
        // -0.5).
        const Vector3f v = Cross(n, u);
        // Taken before the face's four vertices are added, so that indices 0 to 3 count from this
        // face's own corners.
        const std::int32_t first = static_cast<std::int32_t>(geometry.vertices.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : corners)
        {
            geometry.vertices.push_back((n + u * corner[0] + v * corner[1]) * 0.5f);
            geometry.normals.push_back(n);
        }
        for (const std::int32_t index : {0, 1, 2, 0, 2, 3})
            geometry.triangles.push_back(first + index);
    }
    OrientOutwards(geometry, Vector3f(0.0f, 0.0f, 0.0f));
    return geometry;
}

// Removal passes null for the same class and name, so both directions must name the same four
// resources.
void RegisterBuiltinLightMeshFactories(bool registered)
{
    RegisterBuiltinResourceFactory(Mesh::kClassID, kLightMeshIcosahedron, registered ? &MakeIcosahedronMesh : nullptr);
    RegisterBuiltinResourceFactory(Mesh::kClassID, kLightMeshIcosphere, registered ? &MakeIcosphereMesh : nullptr);
    RegisterBuiltinResourceFactory(Mesh::kClassID, kLightMeshPyramid, registered ? &MakePyramidMesh : nullptr);
    RegisterBuiltinResourceFactory(Mesh::kClassID, kBuiltinCubeMesh, registered ? &MakeCubeMesh : nullptr);
}
