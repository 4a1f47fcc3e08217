// The two unlit ways of drawing a set of objects: shader replacement (every
// slot with the subshader of a replacement shader chosen by a tag; the
// camera's depth-normals texture) and depth passes (the opaque slots with the
// shadow-caster pass of their own or the replacement shader; the camera's
// depth texture). Each draws from the visible renderers of a cull or from a
// render-loop list. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Lighting/RenderLoop/QueuedRenderObject.h"

#include <cstdint>

class GlobalShaderState;
class Matrix4x4f;
class Shader;
struct VisibleRendererList;

// One material slot to draw, 48 bytes; sorted, then drawn in order.
struct UnlitDrawRecord
{
    std::uint32_t drawKey;
    std::int32_t subShader;
    Orvix::Material* material;
    const VisibleRendererEntry* node;
    // The replacement shader when there is one, else the material's.
    Shader* shader;
    std::int32_t materialIndex;
    std::uint32_t sortingValue;
    // Shader replacement only; 0 in depth passes.
    std::uint16_t orderHint;
};

// Subshader in bits 27-31, the low 8 bits of the static batch in 19-26, the
// top 10 bits of the depth's bit pattern in 9-18, bits 1-5 of the material's
// instance ID in 4-8.
std::uint32_t ComputeDrawKey(int subShader, std::int32_t staticBatchID, float depth, InstanceID materialID);

// tagName empty: subshader 0 of the replacement for every material.
void RenderSceneWithShaderReplacement(const VisibleRendererList& renderers, Shader* shader, const char* tagName,
                                      GlobalShaderState& global);
void RenderWithShaderReplacement(const dynamic_array<QueuedRenderObject>& objects, Shader* shader,
                                 const char* tagName, GlobalShaderState& global);
// replacement null: each material's own shader. drawSingly: no runs, except
// of statically batched renderers.
void RenderSceneDepthPasses(const VisibleRendererList& renderers, Shader* replacement, int tagID, bool drawSingly,
                            GlobalShaderState& global);
void RenderDepthPasses(const dynamic_array<QueuedRenderObject>& objects, Shader* replacement, int tagID,
                       bool drawSingly, GlobalShaderState& global);

// The depth passes' records of a cull's renderers, in drawing order.
void BuildSceneDepthRecords(const VisibleRendererList& renderers, const Matrix4x4f& worldToCamera,
                            Shader* replacement, int tagID, dynamic_array<UnlitDrawRecord>& records);
