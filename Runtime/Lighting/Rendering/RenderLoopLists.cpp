// The render loop's opaque and transparent lists: one QueuedRenderObject per
// drawable material slot of each visible renderer, placed by render queue.
#include "Runtime/Lighting/Rendering/RenderLoop.h"

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

namespace
{
enum
{
    // Inclusive: queue 2500 is still opaque, 2501 is the first transparent one.
    kLastOpaqueQueue = 2500,
    kShadowCastingShadowsOnly = 3,
};

// Only the third row of the column-major matrix is needed, giving the view-space z. The view looks
// down negative z, so a point 10 units ahead yields -10.
float ViewSpaceDepth(const Matrix4x4f& worldToCamera, const Vector3f& p)
{
    return p.x * worldToCamera[2] + p.y * worldToCamera[6] + p.z * worldToCamera[10] +
           worldToCamera[14];
}

// The custom queue when the material sets one; else, with a replacement, the
// chosen replacement subshader's (the replacement shader's when it sets
// none); else the material's shader's.
int ChooseQueue(const Orvix::Material& material, const Shader* replacement, int subShader)
{
    // A custom queue on the material wins even over a replacement shader.
    if (material.GetCustomRenderQueue() >= 0 || replacement == nullptr)
        return material.GetRenderQueue();
    const Glintform::ShaderRuntime* runtime = replacement->GetRuntimeShader();
    if (runtime == nullptr)
        return material.GetRenderQueue();
    // The range check also covers kQueuedNoSubShader and other indices the shader lacks. A
    // negative subshader queue means it sets none, and the shader's own queue applies.
    if (subShader >= 0 && subShader < runtime->GetSubShaderCount() &&
        runtime->GetSubShader(subShader)->GetQueue() >= 0)
        return runtime->GetSubShader(subShader)->GetQueue();
    return runtime->GetQueue();
}

// Packs both indices into one value, so that comparing it groups draws by both lightmaps at once.
// Baked 3 and dynamic 1 give 0x00010003; an index of -1 becomes 0xFFFF in its half.
std::uint32_t LightmapIndexOf(const BaseRenderer& renderer)
{
    const std::uint32_t baked = static_cast<std::uint32_t>(renderer.GetLightmapIndex(0)) & 0xFFFFu;
    const std::uint32_t dynamic =
        static_cast<std::uint32_t>(renderer.GetLightmapIndex(1)) & 0xFFFFu;
    return baked | (dynamic << 16);
}
} // namespace

// Objects are appended without clearing, so Prepare must have emptied the lists and cullingOutput
// must be set.
void BuildRenderLoopLists(RenderLoop& loop)
{
    const CullingOutput& output = *loop.cullingOutput;
    Shader* replacement = output.replacementShader;
    const int tagID = output.replacementTag;
    const VisibleRendererList& renderers = output.visibleRenderers;
    for (int n = 0; n < renderers.size(); ++n)
    {
        const VisibleRendererEntry& node = renderers[n];
        const BaseRenderer& renderer = *node.renderer;
        if (renderer.GetCastShadows() == kShadowCastingShadowsOnly)
            continue;

        const Vector3f& centre = node.transformInfo.worldAABB.m_Center;
        // Both forms fall as the object gets farther away, and the fudge pushes it farther still.
        // At 10 units with fudge 5, perspective gives -100 - 5 = -105 and orthographic -10 - 5 =
        // -15.
        const float depth = ViewSpaceDepth(loop.worldToCamera, centre);
        const float sortDistance =
            (loop.sortOrthographic ? depth : -SqrMagnitude(centre - loop.cameraPosition)) -
            renderer.GetSortingFudge();
        // An odd number of negative scale axes flips the triangle winding; the flag travels with
        // each queued object.
        const std::uint16_t mirrored =
            (static_cast<std::uint32_t>(node.transformInfo.transformType) &
             kOddNegativeScaleTransform) != 0
                ? std::uint16_t(kQueuedMirroredBit)
                : std::uint16_t(0);

        for (int i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            // The cast yields null for an empty slot as well as for an object that is not a
            // material; both fall back to the default material.
            Orvix::Material* material =
                dynamic_cast<Orvix::Material*>(DereferencePPtr(renderer.GetMaterialID(i)));
            if (material == nullptr)
                material = Orvix::Material::GetDefaultMaterial();
            if (material == nullptr)
                continue;

            // Without a replacement this marker stays in place, which records that no subshader
            // was chosen here.
            int subShader = kQueuedNoSubShader;
            if (replacement != nullptr)
            {
                subShader = ChooseMaterialSubShader(*material, replacement, tagID);
                if (subShader < 0)
                    continue;
            }
            const int queue = ChooseQueue(*material, replacement, subShader);

            QueuedRenderObject object;
            object.material = material;
            // Stored in 16 bits, so a queue has to stay within -32768 to 32767. The choice of list
            // below uses the full value.
            object.queue = static_cast<std::int16_t>(queue);
            object.subMeshIndex = static_cast<std::uint16_t>(renderer.GetSubMeshIndex(i));
            // The index and the mirrored flag share one field; the mask keeps the index from
            // spilling into the flag's bit.
            object.subShader =
                static_cast<std::uint16_t>((subShader & kQueuedNoSubShader) | mirrored);
            object.materialIndex = static_cast<std::uint16_t>(i);
            object.lightmapIndex = LightmapIndexOf(renderer);
            object.staticBatchID = renderer.GetStaticBatchMeshID();
            object.sortDistance = sortDistance;
            // Negated so that objects in front of the camera have a positive depth.
            object.viewDepth = -depth;
            // Points into the culling output's renderer list, which must neither move nor be
            // released while the queued objects are in use. GatherObjectLights also relies on this
            // address.
            object.node = &node;
            object.shader = replacement != nullptr ? replacement : material->GetShader();
            object.orderHint = renderer.GetRenderOrderHint();
            object.sortingValue = renderer.GetSortKey();
            // Queues above the last transparent one still go with the
            // transparent objects.
            if (queue <= kLastOpaqueQueue)
                loop.opaqueObjects.push_back(object);
            else
                loop.transparentObjects.push_back(object);
        }
    }
}
