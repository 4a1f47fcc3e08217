/*
 * Draws a list of objects with vertex lights in two phases. The first picks a subshader per
 * object, packs its lights into one shared byte buffer and appends a record per chosen pass. After
 * the records are sorted, the second walks them, applies state when it differs from the previous
 * record and feeds the renderers to a batcher. Object indices tie records, offsets and light lists
 * together, so sorting the records does not break the links.
 */
#include "Runtime/Lighting/Rendering/VertexLitPass.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/RenderLoop/PerDrawLighting.h"
#include "Runtime/Lighting/RenderLoop/PerObjectSetup.h"
#include "Runtime/Lighting/Rendering/ForwardPassSort.h"
#include "Runtime/Lighting/Rendering/PassDrawing.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/Shader.h"

#include <cstring>

namespace
{
// Light-list bytes reserved per object: a count and three pointers.
constexpr std::size_t kVertexLitBytesPerObject = 28;
// Render paths of a shader's vertex-lit subshaders.
constexpr int kVertexLitUnlightmappedPath = 0;
constexpr int kVertexLitLightmappedSubShaderPath = 1;
// No device here encodes lightmaps as RGBM (as in the forward pass).
constexpr bool kVertexLitDeviceReportsRGBM = false;
constexpr bool kVertexLitDeviceDisablesBuckets = true;
// Bounds both the array below and the copy loop in ReadLights, so the two must share this value.
constexpr int kMaxVertexLights = 8;

// An object's lights as the buffer holds them: a count, then the pointers.
struct VertexLitLights
{
    int count = 0;
    const VisibleLight* lights[kMaxVertexLights] = {};
};

// Whether two draws may share a run: the queued state, the pass and the
// object's light list.
struct VertexLitDrawState
{
    DrawState state;
    const Glintform::Pass* pass = nullptr;
    const VertexLitLights* lights = nullptr;
};

bool VertexLitStatesEqual(const VertexLitDrawState& a, const VertexLitDrawState& b)
{
    // The current state starts with null lights, so the first record compares as different and
    // gets its state applied.
    if (a.lights == nullptr || b.lights == nullptr)
        return false;
    if (DrawStateDiffers(a.state, b.state) || a.pass != b.pass || a.lights->count != b.lights->count)
        return false;
    // Counts are equal by now, so one length fits both arrays. Pointers are compared in order:
    // lights A, B and B, A count as different and end the run.
    return std::memcmp(a.lights->lights, b.lights->lights, sizeof(VisibleLight*) * std::size_t(a.lights->count)) ==
           0;
}

class VertexLitPassRun
{
public:
    // With null lights the reference binds to the empty member list, so later code needs no null
    // test. m_NoLights is declared before m_Lights and is built first.
    VertexLitPassRun(const ForwardPassView& view, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                     const VisibleLightList* lights)
        : m_View(view), m_Objects(objects), m_Opaque(opaque), m_Lights(lights != nullptr ? *lights : m_NoLights),
          m_Device(GetGfxDevice()), m_Global(GetGlobalShaderState())
    {
    }

    void Run(bool clearFirst)
    {
        Prepare();
        for (std::size_t i = 0; i < m_Objects.size(); ++i)
            PrepareObject(static_cast<std::uint32_t>(i));
        SortVertexLitRecords(m_Records, m_Objects.data(), m_Opaque,
                             UseOpaqueDistanceBuckets(m_View.opaqueSortMode, kVertexLitDeviceDisablesBuckets));
        Draw(clearFirst);
    }

private:
    void Prepare()
    {
        m_Offsets.reserve(m_Objects.size());
        m_Records.reserve(m_Objects.size());
        // A first guess, not a limit: 100 objects reserve 2800 bytes, and lists with more than
        // three lights make the buffer grow.
        m_LightBuffer.reserve(m_Objects.size() * kVertexLitBytesPerObject);
        m_RequirementMask = GetPassRequirementMask();
        // The constant is false, so this is false at any shader level and the plain lightmap
        // choice is used.
        m_UseRGBM = GetDeviceCaps().shaderCapsLevel >= 30 && kVertexLitDeviceReportsRGBM;
        m_Lightmaps = GetCurrentLightmapData();
        // Waits for the jobs behind the light lists before PrepareObject reads them.
        if (m_View.cullingOutput != nullptr)
            SyncFence(m_View.cullingOutput->rendererLightListFence);
    }

    // A lightmap entry with a texture at the object's static index; an
    // index past the scene's lightmaps reads the empty default entry.
    bool IsLightmapped(const QueuedRenderObject& object) const
    {
        // The low 16 bits are the static index; Draw passes the high 16 on separately. For
        // 0xFFFF0003 the index is 3, and with two baked lightmaps that reads the default entry.
        const int index = static_cast<int>(object.lightmapIndex & 0xFFFFu);
        const BakedLightmapTextures& entry =
            index < m_Lightmaps.bakedCount ? m_Lightmaps.baked[index] : m_Lightmaps.defaultBaked;
        return entry.lightmap != 0;
    }

    void PrepareObject(std::uint32_t index)
    {
        QueuedRenderObject& object = m_Objects[index];
        const bool lightmapped = IsLightmapped(object);
        // Pushed before any early return, so m_Offsets has an entry for each object and stays
        // indexable by object index. An offset is kept rather than a pointer because the buffer
        // may move as it grows.
        m_Offsets.push_back(m_LightBuffer.size());
        if (object.shader == nullptr || object.shader->GetRuntimeShader() == nullptr)
            return;
        const Glintform::ShaderRuntime& runtime = *object.shader->GetRuntimeShader();
        // The constant serves as the mask that strips the mirrored bit and as the marker for a
        // subshader not chosen yet.
        int subShader = object.subShader & kQueuedNoSubShader;
        if (subShader == kQueuedNoSubShader)
        {
            subShader = runtime.GetRenderPathSubShader(lightmapped ? kVertexLitLightmappedSubShaderPath
                                                                   : kVertexLitUnlightmappedPath);
            if (subShader < 0)
                return;
            // The choice is written back to the queued object with its mirrored bit kept, because
            // Draw reads that bit for culling.
            object.subShader = static_cast<std::uint16_t>((object.subShader & kQueuedMirroredBit) | subShader);
        }
        if (subShader >= runtime.GetSubShaderCount())
            return;

        const RendererLightEntry* lights = nullptr;
        int lightCount = 0;
        if (m_View.objectLights != nullptr && m_View.objectLights->offsets != nullptr)
        {
            lights = m_View.objectLights->entries + m_View.objectLights->offsets[index];
            // The next offset ends this object's range, so the table needs one entry more than
            // there are objects. Offsets 4 and 7 give three lights, starting at entry 4.
            lightCount =
                static_cast<int>(m_View.objectLights->offsets[index + 1] - m_View.objectLights->offsets[index]);
        }
        // Runs with a count of zero as well, so an object that gets records also has a list for
        // ReadLights to find.
        AppendVertexLitLights(m_LightBuffer, lights, lightCount, m_Lights);

        ForwardPassChoice choice;
        choice.vertexLit = true;
        choice.lightmapped = lightmapped;
        choice.rgbm = m_UseRGBM;
        choice.requirementMask = m_RequirementMask;
        AppendPassRecords(*runtime.GetSubShader(subShader), index, choice, &MakeVertexLitPassKey, m_Records);
    }

    // The object's light list, copied out of the byte buffer (its pointers
    // sit after a 4-byte count); lights the cull did not resolve are left out.
    void ReadLights(std::uint32_t objectIndex, VertexLitLights& out) const
    {
        const std::uint8_t* data = m_LightBuffer.data() + m_Offsets[objectIndex];
        std::int32_t count = 0;
        std::memcpy(&count, data, sizeof(count));
        out.count = 0;
        for (int i = 0; i < count && i < kMaxVertexLights; ++i)
        {
            const VisibleLight* light = nullptr;
            // Copied by bytes because the pointers follow a 4-byte count and may not be aligned. A
            // list of three whose second is null comes out as two, packed without a hole.
            std::memcpy(&light, data + sizeof(count) + sizeof(light) * std::size_t(i), sizeof(light));
            if (light != nullptr)
                out.lights[out.count++] = light;
        }
    }

    void Draw(bool clearFirst)
    {
        // 1.
        m_Device.SetViewMatrix(m_View.worldToCamera);
        if (clearFirst && m_View.camera != nullptr)
            m_View.camera->Clear(false);
        ApplySceneFogAndAmbient();

        // 2.
        RaisePassEvent(m_View, m_Opaque ? kForwardOpaqueEventBefore : kForwardTransparentEventBefore);

        // 3.
        DrawCallBatcher batcher;
        LightmapScaleOffsetState scaleOffsets(batcher);
        scaleOffsets.Init();

        // 4.
        PassRenderables renderables(m_View, m_Global);
        Matrix4x4f identity;
        identity.SetIdentity();
        VertexLitLights currentLights;
        VertexLitLights objectLights;
        VertexLitDrawState current;
        AppliedPass applied;
        bool passReady = false;
        for (const ForwardPassRecord& record : m_Records)
        {
            const QueuedRenderObject& object = m_Objects[record.objectIndex];
            BaseRenderer& renderer = *object.node->renderer;
            // Static batches are exempt from the one-object-per-draw test below, and the flag also
            // decides how scale offsets and the lightmap matrix are applied.
            const bool staticallyBatched = object.staticBatchID != 0;

            // a.
            renderables.AdvanceTo(object.queue, batcher);

            // b.
            ReadLights(record.objectIndex, objectLights);
            VertexLitDrawState state;
            state.state = MakeDrawState(object);
            state.pass = record.pass;
            state.lights = &objectLights;
            bool stateApplied = false;
            if (VertexLitStatesEqual(current, state))
            {
                const bool single = !staticallyBatched && (record.passKey & kVertexLitManyPerObject) != 0;
                // The state is unchanged, but this object may not merge with those before it, so
                // the pending batch is drawn first.
                if (single || object.shader->IsBatchingDisabled(object.node->lodFade))
                    batcher.Flush();
            }
            else
            {
                // Queued draws belong to the old state and must go out before anything on the
                // device changes.
                batcher.Flush();
                // objectLights is overwritten by the next record. Without this copy, current would
                // point at that same storage and the light comparison would find any two objects
                // equal.
                currentLights = objectLights;
                current = state;
                current.lights = &currentLights;
                SetLODFadeState(m_Device, m_Global, object.node->lodFade);
                SetMirroredCulling(m_Device, (object.subShader & kQueuedMirroredBit) != 0);
                stateApplied = true;
            }

            // c.
            m_Device.SetWorldMatrix(identity);
            scaleOffsets.Apply(renderer, staticallyBatched);
            ApplyLightmapMatrix(renderer, m_Device, staticallyBatched);

            // d.
            if (stateApplied)
            {
                SetupObjectLightmaps(m_Lightmaps, static_cast<std::uint16_t>(object.lightmapIndex & 0xFFFFu),
                                     static_cast<std::uint16_t>(object.lightmapIndex >> 16), m_Global);
                SetupVertexLights(currentLights.count, currentLights.lights);
                const int passIndex = static_cast<int>(record.passKey & kForwardPassIndexMask);
                applied.channels =
                    object.material->SetPassWithShaderPass(record.pass, m_Global, object.shader, passIndex);
                applied.flags = object.shader->IsBatchingDisabled(object.node->lodFade) ? 0u : kAppliedPassBatchable;
                // Stays in force for the whole run: if the pass could not be set, later records
                // with the same state are skipped as well.
                passReady = applied.channels != nullptr;
            }

            // e.
            if (passReady)
                batcher.Add(renderer, object.node->transformInfo, object.subMeshIndex, applied);
        }

        // 5.
        batcher.Flush();
        // The last batch is flushed first, then the camera's view matrix is set again for whatever
        // draws after the loop.
        m_Device.SetViewMatrix(m_View.worldToCamera);
        renderables.Finish();

        // 6.
        RaisePassEvent(m_View, m_Opaque ? kForwardOpaqueEventAfter : kForwardTransparentEventAfter);
    }

    // The view, objects and lights are borrowed, so the caller must keep them alive until Run
    // returns.
    const ForwardPassView& m_View;
    dynamic_array<QueuedRenderObject>& m_Objects;
    bool m_Opaque;
    VisibleLightList m_NoLights;
    const VisibleLightList& m_Lights;
    GfxDevice& m_Device;
    GlobalShaderState& m_Global;
    LightmapTables m_Lightmaps;
    std::uint32_t m_RequirementMask = 0;
    bool m_UseRGBM = false;

    dynamic_array<std::uint64_t> m_Offsets{kMemTempAlloc};
    dynamic_array<std::uint8_t> m_LightBuffer{kMemTempAlloc};
    dynamic_array<ForwardPassRecord> m_Records{kMemTempAlloc};
};
} // namespace

void RenderVertexLitPass(const ForwardPassView& view, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                         const VisibleLightList* lights, bool clearFirst)
{
    VertexLitPassRun run(view, objects, opaque, lights);
    run.Run(clearFirst);
}

void RenderVertexLitPass(RenderLoop& loop, dynamic_array<QueuedRenderObject>& objects, bool opaque,
                         const VisibleLightList* lights, bool clearFirst)
{
    // Declared outside the call because the view is built with it, so it has to outlive the pass.
    PassObjectLightStorage storage;
    RenderVertexLitPass(MakePassView(loop, objects, storage), objects, opaque, lights, clearFirst);
}
