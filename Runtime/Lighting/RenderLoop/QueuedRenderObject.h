// QueuedRenderObject: one drawable material slot of a visible renderer, as the
// render loop's opaque and transparent lists hold it; and the draw state the
// passes compare between consecutive entries. Main thread.
#pragma once

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"

#include <cstdint>

class Shader;
namespace Orvix
{
class Material;
}

enum : std::uint16_t
{
    // The subshader bits when the pass chooses the subshader.
    kQueuedNoSubShader = 0x7FFF,
    // Bit 15 of the subshader word: the node's transform mirrors, so face
    // culling is inverted.
    kQueuedMirroredBit = 0x8000,
};

struct QueuedRenderObject
{
    Orvix::Material* material;
    std::int16_t queue;
    std::uint16_t subMeshIndex;
    // Bits 0-14 the replacement subshader (kQueuedNoSubShader: none); bit 15
    // the mirroring bit.
    std::uint16_t subShader;
    std::uint16_t materialIndex;
    // Static lightmap index in the low half, dynamic in the high half.
    std::uint32_t lightmapIndex;
    std::int32_t staticBatchID;
    float sortDistance;
    float viewDepth;
    const VisibleRendererEntry* node;
    Shader* shader;
    std::uint16_t orderHint;
    std::uint32_t sortingValue;
};

inline DrawState MakeDrawState(const QueuedRenderObject& object)
{
    DrawState state;
    state.material = object.material;
    state.shader = object.shader;
    state.propertyBlockID = GetPropertyBlockID(*object.node->renderer);
    state.subShader = object.subShader;
    state.lightmapIndex = object.lightmapIndex;
    state.lodFade = object.node->lodFade;
    return state;
}
