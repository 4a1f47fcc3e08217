// One node of the renderer scene (and of intermediate-renderer lists), as the
// culling jobs read it. SceneHandle: a node's index, -1 for none.
#pragma once

#include <cstdint>

class BaseRenderer;

typedef std::int32_t SceneHandle;
constexpr SceneHandle kInvalidSceneHandle = -1;

struct SceneNode
{
    // Null for an empty static slot.
    BaseRenderer* renderer = nullptr;
    std::int32_t layer = 0;
    // Object index in the occlusion data; -1 for none.
    std::int32_t occlusionIndex = -1;
    std::uint16_t lodDataIndex = 0;
    std::uint16_t lodGroupIndex = 0;
    // 0: no level-of-detail test.
    std::uint32_t lodMask = 0;
    // The renderer wants "OnWillRenderObject".
    std::uint8_t willRenderObject = 0;
    std::uint8_t dirty = 0;
    std::uint8_t pendingRemoval = 0;
};
