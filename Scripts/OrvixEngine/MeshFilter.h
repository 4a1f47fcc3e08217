// OrvixEngine.MeshFilter: the component holding a GameObject's mesh. Main thread.
#pragma once

#include "Scripts/OrvixEngine/Component.h"

namespace OrvixEngine
{
struct Mesh;

struct MeshFilter : Component
{
    // The filter's own copy of its mesh, made on first read.
    Mesh* get_mesh();
    void set_mesh(Mesh* value);
    Mesh* get_sharedMesh();
    void set_sharedMesh(Mesh* value);
};
} // namespace OrvixEngine
