// The shapes deferred lights and reflection boxes are drawn with, served by
// the built-in resources under their names: a coarse and a finer
// approximation of the unit sphere, both enclosing it, a four-sided pyramid
// with its apex at the origin whose base at z = 1 covers x and y from -1 to
// 1, and the cube with edges from -0.5 to 0.5. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

constexpr const char* kLightMeshIcosahedron = "icosahedron.fbx";
constexpr const char* kLightMeshIcosphere = "icosphere.fbx";
constexpr const char* kLightMeshPyramid = "pyramid.fbx";
constexpr const char* kBuiltinCubeMesh = "Cube.fbx";

// Triangle lists wound so that each face's normal, cross(b - a, c - a),
// points away from the shape's inside.
struct LightMeshGeometry
{
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<std::int32_t> triangles{kMemTempAlloc};
    // Empty: each vertex's direction from the origin.
    dynamic_array<Vector3f> normals{kMemTempAlloc};
};
// subdivisions 0: the 20-face icosahedron; each level splits every face in four.
LightMeshGeometry BuildEnclosingSphere(int subdivisions);
LightMeshGeometry BuildLightPyramid();
// Four vertices per face, so each face has its own normal.
LightMeshGeometry BuildUnitCube();

// Registers (or, with false, removes) the four meshes' resource factories.
void RegisterBuiltinLightMeshFactories(bool registered);
