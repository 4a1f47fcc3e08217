// DrawParticles: the particles of one renderer gathered (with renderer-less
// child systems), sorted, given their render values and turned into quads or
// meshes in chunks of the device's dynamic vertex buffer.
#include "Runtime/Particles/Renderer/Internal/ParticleGeometry.h"

#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleSystemParticles.h"
#include "Runtime/Particles/System/ParticleSystem.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace
{
constexpr float kParticleDegreesToRadians = 0.017453292f;
// 1 / sqrt(2): the corner of a camera-facing quad lies this far out per unit
// of its normal share.
constexpr float kParticleCornerShare = 0.70710677f;

// Lengths up to 1e-5 give the zero vector instead of a division by almost nothing, so callers get
// either a unit vector or exact zero and never infinities.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// One sort record: 8 bytes, compared as integers.
struct ParticleSortRecord
{
    // Before the permutation step this names the particle that belongs in the record's sorted
    // slot. Afterwards it equals the record's own position.
    std::uint32_t index;
    // Used twice: first the sort value as raw float bits, then, once the order is known, the slot
    // the particle has to move to.
    std::uint32_t key;
};

// Room for the records of small stores without touching the heap.
constexpr std::size_t kParticleSortStackBytes = 1999;

// Walks down the transform children depth first and stops at the first system whose sheet module
// is on. A child with its own renderer is skipped together with everything below it, and a child
// without a particle system ends its branch too. DrawParticles uses the answer to decide whether
// merged particles need sheet positions.
bool AnyRenderedSystemAnimatesSheet(const ParticleSystem& system)
{
    bool any = false;
    // The walk is the renderer's: reuse its count walk's rule by hand here.
    if (system.GetModules().uv->enabled)
        return true;
    const Transform* transform = system.GetTransformPtr();
    if (transform == nullptr)
        return false;
    for (int i = 0; i < transform->GetChildrenCount() && !any; ++i)
    {
        const Orvix::GameObject* child = transform->GetChild(i).GetGameObjectPtr();
        if (child == nullptr || child->QueryComponentDerivedFrom(ParticleSystemRenderer::kClassID) != nullptr)
            continue;
        if (const auto* childSystem =
                static_cast<const ParticleSystem*>(child->QueryComponentDerivedFrom(ParticleSystem::kClassID)))
            any = AnyRenderedSystemAnimatesSheet(*childSystem);
    }
    return any;
}
} // namespace

// Derives the per-draw values once so that the per-particle code only reads them. The context
// keeps a pointer to settings, not a copy, so settings must outlive it. Tiles and the sheet flag
// are left for the caller to fill.
void PrepareParticleDrawContext(ParticleDrawContext& context, const Matrix4x4f& view, const Matrix4x4f& simulation,
                                const ParticleRendererSettings& settings)
{
    context.view = view;
    context.simulation = simulation;
    // Takes particle space straight to camera space. LimitParticleSize reads its third row for the
    // depth.
    MultiplyMatrices3x4(view, simulation, context.modelView);
    InvertMatrix3x4(view, context.inverseView);
    context.settings = &settings;

    const CameraRegistry* cameras = GetCameraRegistryPtr();
    const Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    context.cameraVelocity = camera != nullptr ? view.MultiplyVector3(camera->GetVelocity()) : Vector3f(0, 0, 0);
    context.sizeLimitConstant = 0.0f;
    context.sizeLimitFactor = 0.0f;
    // An orthographic view has the same width at any depth, so there the limit holds on both sides
    // of the camera.
    context.sizeLimitInFrontOnly = camera != nullptr && !camera->GetOrthographic();
    if (camera != nullptr)
    {
        // The limit is the constant plus the factor times view z, which is negative in front of
        // the camera. With a far plane 200 wide at distance 1000 and a largest size of 0.5, width
        // is 100 and the factor -0.1, so a particle at view z -50 is limited to 5. Orthographic
        // views use the width itself as a constant.
        const float width = camera->GetFarPlaneWidth() * settings.maxParticleSize;
        if (camera->GetOrthographic())
            context.sizeLimitConstant = width;
        else if (camera->GetFar() != 0.0f)
            context.sizeLimitFactor = -width / camera->GetFar();
    }
    else
    {
        // No camera to measure the view by: nothing is limited.
        context.sizeLimitConstant = -1.0f;
    }

    // World axes of the horizontal quad, lying in the x-z plane. Vertical quads replace both
    // below, and the view then turns whichever pair was chosen into camera space.
    Vector3f a(-1.0f, 0.0f, 0.0f);
    Vector3f b(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderVertical)
    {
        const Vector3f v = view.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f));
        a = NormalizeOrZero(Vector3f(v.z, 0.0f, -v.x));
        b = Vector3f(0.0f, 1.0f, 0.0f);
    }
    context.axisA = view.MultiplyVector3(a);
    context.axisB = view.MultiplyVector3(b);

    // Normal direction 0 to 1 maps to an angle of 0 to 90 degrees. The sine weights the shared
    // facing normal and the cosine the outward share of the corners. At 0.5 both are about 0.707,
    // which for camera-facing quads makes the corner factor about 0.5.
    const float theta = settings.normalDirection * 90.0f * kParticleDegreesToRadians;
    Vector3f facing(0.0f, 0.0f, 1.0f);
    if (settings.renderMode == kParticleRenderHorizontal || settings.renderMode == kParticleRenderVertical)
        facing = view.MultiplyVector3(NormalizeOrZero(Cross(context.axisA, context.axisB)));
    context.baseNormal = context.inverseView.MultiplyVector3(facing * std::sin(theta));
    context.cornerNormalFactor =
        std::cos(theta) * (settings.renderMode == kParticleRenderCameraFacing ? kParticleCornerShare : 1.0f);
}

// Only the depth is needed, so just the third row of the model-view matrix is evaluated. A
// negative limit means no limit, which is how the constant of -1 set without a camera switches the
// clamp off. Sizes are only ever reduced, never raised.
float LimitParticleSize(const ParticleDrawContext& context, const Vector3f& position, float size)
{
    const Matrix4x4f& mv = context.modelView;
    const float viewZ = mv.Get(2, 0) * position.x + mv.Get(2, 1) * position.y + mv.Get(2, 2) * position.z +
                        mv.Get(2, 3);
    // With a largest size of 0 the factor is -0 and the limit 0 on both
    // sides of the camera: behind it the particle keeps its size all the same.
    if (context.sizeLimitInFrontOnly && !(viewZ < 0.0f))
        return size;
    const float limit = context.sizeLimitConstant + context.sizeLimitFactor * viewZ;
    return limit >= 0.0f && limit < size ? limit : size;
}

// Sorts small index and key records first and moves the particles afterwards, because swapping
// whole particles during the sort would touch many arrays per comparison step. Later particles are
// drawn over earlier ones, so the largest key comes first. The sort is not stable: particles with
// equal keys may come out in either order.
void SortParticles(ParticleSystemParticles& particles, ParticleRenderTempData* renderCopy, int sortMode,
                   const Matrix4x4f& sortMatrix)
{
    if (sortMode < kParticleSortByDistance || sortMode > kParticleSortYoungestOnTop)
        return;
    const std::size_t count = particles.GetCount();
    if (count < 2)
        return;
    alignas(16) std::uint8_t stack[kParticleSortStackBytes + 1];
    dynamic_array<ParticleSortRecord> heap(kMemTempAlloc);
    ParticleSortRecord* records = reinterpret_cast<ParticleSortRecord*>(stack);
    // The 15 spare bytes are counted in, so 248 particles (1984 + 15 = 1999) still use the stack
    // and 249 go to the temporary heap.
    if (count * sizeof(ParticleSortRecord) + 15 > kParticleSortStackBytes)
    {
        heap.resize(count);
        records = heap.data();
    }

    // Distances are clamped below -2^-23 so every key is negative and the
    // farthest (most negative) compares largest as bits.
    const float nearest = -std::ldexp(1.0f, -23);
    for (std::size_t i = 0; i < count; ++i)
    {
        float key;
        if (sortMode == kParticleSortByDistance)
        {
            const Vector3f& p = particles.position[i];
            // Particles level with or behind the camera all clamp to the same key and so end up
            // last.
            key = std::min(sortMatrix.Get(2, 0) * p.x + sortMatrix.Get(2, 1) * p.y + sortMatrix.Get(2, 2) * p.z +
                               sortMatrix.Get(2, 3),
                           nearest);
        }
        else if (sortMode == kParticleSortOldestOnTop)
        {
            // The youngest particle gets the largest key and is drawn first, leaving the oldest on
            // top. Both age keys must not be negative: a set sign bit would compare above every
            // positive value.
            key = 100.0f - particles.agePercent[i];
        }
        else
        {
            key = particles.agePercent[i];
        }
        records[i] = ParticleSortRecord{std::uint32_t(i), std::bit_cast<std::uint32_t>(key)};
    }
    std::sort(records, records + count,
              [](const ParticleSortRecord& a, const ParticleSortRecord& b) { return a.key > b.key; });

    // Each record now names its destination; back in index order, the
    // particles follow the cycles of the permutation with swaps only.
    for (std::size_t s = 0; s < count; ++s)
        records[s].key = std::uint32_t(s);
    // Inverts the permutation in place. Each swap sends a record home to the slot named by its
    // index, so the loop ends. Sorted order 2, 0, 1 becomes destinations 1, 2, 0 for particles 0,
    // 1, 2.
    for (std::size_t i = 0; i < count; ++i)
    {
        while (records[i].index != i)
            std::swap(records[i], records[records[i].index]);
    }
    // Each swap puts one particle into its final slot, so there are fewer swaps than particles.
    // With destinations 1, 2, 0, particles A B C become B A C and then C A B. Records, particles
    // and the render copy must be swapped together or the remaining destinations no longer match.
    for (std::size_t i = 0; i < count; ++i)
    {
        while (records[i].key != i)
        {
            const std::size_t d = records[i].key;
            std::swap(records[i], records[d]);
            particles.Swap(i, d);
            if (renderCopy != nullptr)
                renderCopy->Swap(i, d);
        }
    }
}

// Picks the particle source, sorts it, obtains the render values and then hands over to the mesh
// path, the caller's batch memory or chunks of its own. A count above the system's own particle
// count asks for merging with child systems; a smaller one is replaced by the system's own count.
void ParticleSystemRenderer::DrawParticles(ParticleSystem& system, const ChannelAssigns& channels,
                                           void* batchTarget, std::size_t count)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    const int mode = m_Settings.renderMode;
    const bool meshes = mode == kParticleRenderMeshes;

    ParticleSystemParticles* particles = &system.GetParticles();
    ParticleSystemParticles gathered;
    dynamic_array<std::uint8_t> gatheredBlock(kMemTempAlloc);
    const bool merged = count > particles->GetCount();
    if (merged)
    {
        if (meshes)
            gathered.EnableAxisOfRotation();
        // Sized by the per-particle maximum, so the block suffices whichever optional arrays are
        // in use. It must stay alive and unresized while the gathered store points into it.
        gatheredBlock.resize(count * ParticleSystemParticles::GetMaxBytesPerParticle());
        gathered.UseExternalBuffer(gatheredBlock.data(), count);
        particles = &gathered;
    }
    else
    {
        count = particles->GetCount();
    }
    if (count == 0)
        return;
    if (meshes)
        EnableRotationAxes(system, true);

    Matrix4x4f simulation;
    simulation.SetIdentity();
    const Transform* systemTransform = system.GetTransformPtr();
    // Merged particles come from systems with different transforms, so one matrix cannot serve
    // them. The identity stays, and the gathered positions have to be in world space already.
    if (!merged && system.GetMainState().moveWithTransform && systemTransform != nullptr)
        simulation = systemTransform->GetLocalToWorldMatrixNoScale();

    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    dynamic_array<float> sizes(kMemTempAlloc);
    dynamic_array<float> sheet(kMemTempAlloc);
    colors.resize(count);
    sizes.resize(count);
    // Holds raw pointers into the arrays above, so these must not be resized once their data
    // pointers are taken. The sheet pointer stays null when no sheet is animated, which later
    // clears the context's sheet flag.
    ParticleRenderTempData renderCopy;
    renderCopy.color = colors.data();
    renderCopy.size = sizes.data();
    renderCopy.count = count;

    if (merged)
    {
        if (AnyRenderedSystemAnimatesSheet(system))
        {
            sheet.resize(count, 0.0f);
            renderCopy.sheetIndex = sheet.data();
        }
        std::size_t offset = 0;
        // Render values are gathered together with the particles, so the sort has to carry the
        // render copy along.
        GatherRenderedParticles(offset, gathered, renderCopy, system, true, meshes);
        if (m_Settings.sortMode != kParticleSortNone)
            SortParticles(gathered, &renderCopy, m_Settings.sortMode, view);
    }
    else
    {
        if (system.GetModules().uv->enabled)
        {
            sheet.resize(count, 0.0f);
            renderCopy.sheetIndex = sheet.data();
        }
        if (m_Settings.sortMode != kParticleSortNone)
        {
            Matrix4x4f sortMatrix;
            MultiplyMatrices3x4(view, simulation, sortMatrix);
            // Reorders the system's own store in place. No render copy is passed because its
            // values are computed only afterwards, already in the sorted order.
            SortParticles(*particles, nullptr, m_Settings.sortMode, sortMatrix);
        }
        system.ComputeRenderValues(*particles, renderCopy, 0, count);
    }

    ParticleDrawContext context;
    PrepareParticleDrawContext(context, view, simulation, m_Settings);
    const UVModule& uv = *system.GetModules().uv;
    if (uv.enabled)
        uv.GetTiles(context.tilesX, context.tilesY);
    context.tiles = float(context.tilesX * context.tilesY);
    context.inverseTilesX = 1.0f / float(context.tilesX);
    context.inverseTilesY = 1.0f / float(context.tilesY);
    context.hasSheetPositions = renderCopy.sheetIndex != nullptr;

    if (meshes)
    {
        DrawParticleMeshes(context, *this, *particles, renderCopy, count, channels);
        return;
    }
    if (batchTarget != nullptr)
    {
        // The caller's memory must hold four vertices of 52 bytes, 208 bytes, per particle.
        // Nothing is drawn and no world matrix is set on this path; that is left to the caller.
        WriteParticleQuads(context, *particles, renderCopy, static_cast<ParticleQuadVertex*>(batchTarget), 0, count,
                           mode);
        return;
    }

    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    Matrix4x4f identity;
    identity.SetIdentity();
    // The quads go out with an identity world matrix, so their vertices must be in world space,
    // unlike the mesh path, which leaves the simulation matrix to the device.
    device.SetWorldMatrix(identity);
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kQuadChannelMask);
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap() & format->GetAvailableChannels())
                          : nullptr;
    for (std::size_t first = 0; first < count;)
    {
        const std::size_t k = std::min(count - first, kMaxParticlesPerChunk);
        ChunkHandle chunk;
        // A refused chunk ends this renderer's drawing for the frame.
        if (!vbo->BeginChunk(kQuadVertexStride, std::uint32_t(4 * k), 0, kPrimitiveQuads, chunk))
            return;
        // The output pointer is the start of the chunk, while the range counts from the start of
        // the store: particle first lands at vertex 0 of the chunk.
        WriteParticleQuads(context, *particles, renderCopy, static_cast<ParticleQuadVertex*>(chunk.vertexData),
                           first, first + k, mode);
        vbo->EndChunk(chunk, std::uint32_t(4 * k), 0);
        vbo->DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
        first += k;
    }
}
