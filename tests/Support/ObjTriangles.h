// Reads the vertex positions and triangles of a Wavefront OBJ file ("v x y
// z" and "f a b c" lines, 1-based indices; anything else is skipped), for
// tests and benchmarks that need a real scanned mesh.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The Stanford bunny packaged with glmark2-data: 34,835 vertices, 69,666
// triangles, about 2 units wide.
constexpr const char* kBunnyObjPath = "/usr/share/glmark2/models/bunny.obj";

struct ObjTriangles
{
    std::vector<float> positions; // x, y, z per vertex
    std::vector<std::uint32_t> indices; // 3 per triangle, 0-based
};

// False when the file cannot be read or a face names no vertex.
bool ReadObjTriangles(const std::string& path, ObjTriangles& out);
