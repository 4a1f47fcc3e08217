// Merges parts of meshes into one mesh in a common space: positions moved as
// points, normals and tangents by the inverse transpose and normalised,
// texture coordinates and colours copied, indices shifted by each part's
// first vertex. The result is always a triangle list: joined strips are not
// a valid triangle list for more than one part and the engine's meshes hold
// triangle lists, so the strip request only logs a note once. Stateless;
// main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"

#include <cstdint>

namespace OrvixEngine
{
struct Mesh;
}

namespace Kelvandor::WeaponKit
{
// One sub-mesh of a source mesh and its move into the combined space.
struct MeshPart
{
    OrvixEngine::Mesh* sourceMesh;
    std::int32_t subMeshIndex;
    OrvixEngine::Matrix4x4 toCombinerSpace;
};

struct MeshMerger : System::Object
{
    // Parts without a mesh take no part. A source array longer than its
    // mesh's vertex count raises IndexOutOfRangeException.
    static OrvixEngine::Mesh* CombineParts(ScriptArray<MeshPart>* parts, bool generateStrips);

    // Set once the strip note was logged (tests clear it).
    static inline bool s_StripNoteLogged = false;

    static System::String* MeshName() { return ORVIX_STR("Combined mesh"); }
    static System::String* StripNote()
    {
        return ORVIX_STR("MeshMerger makes triangle lists; the strip option is not used.");
    }
};
} // namespace Kelvandor::WeaponKit
