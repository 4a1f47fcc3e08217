/*
 * Draws the particles of a legacy emitter as quads, and keeps the renderer's visibility and bounds
 * in step with them. The emitter is not stored: each step looks it up through one shared finder
 * function, and without one there is nothing to draw. Scene registration marks the bounds dirty,
 * the transform update then grows them around the particles, and rendering writes camera-space
 * corners into a dynamic vertex chunk. A frame table built after loading supplies the texture
 * rectangles, chosen by how much energy a particle has left.
 */
#include "Runtime/Particles/Renderer/ParticleRenderer.h"

#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/Renderer/Internal/ParticleGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

namespace
{
// The stored fields tools keep apart (the stretch mode, length scale and sheet).
constexpr TransferMetaFlags kLegacyRendererToolFlag = 0x800;
// A ConvertingReader that meets data of another version takes the short path in TransferFields.
constexpr int kLegacyRendererVersion = 2;
// Keys of up to this many bytes (plus alignment) sort on the stack.
constexpr std::size_t kLegacySortStackBytes = 1999;

// Shared by all renderers and null until SetLegacyEmitterFinder is called; FindLegacyEmitter
// checks it on each lookup.
LegacyEmitterFinder s_LegacyEmitterFinder = nullptr;

Vector3f LegacyMin(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
}
Vector3f LegacyMax(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
}

// Camera-space position of a particle-space point.
Vector3f LegacyCameraPoint(const Matrix4x4f& modelView, const Vector3f& p)
{
    return modelView.MultiplyPoint3(p);
}
} // namespace

// Replaces any earlier finder. Passing null makes every later lookup return no emitter.
void SetLegacyEmitterFinder(LegacyEmitterFinder finder)
{
    s_LegacyEmitterFinder = finder;
}

// Null means no object, no finder, or whatever the finder itself reports as null, so callers must
// test the result.
LegacyParticleEmitter* FindLegacyEmitter(const Orvix::GameObject* gameObject)
{
    return gameObject != nullptr && s_LegacyEmitterFinder != nullptr ? s_LegacyEmitterFinder(*gameObject) : nullptr;
}

// Sorts by ascending key and moves each particle with its key. Keys 3, 1, 2 become 1, 3, 2, then
// 1, 2, 3. Equal keys are not swapped, so they keep their order. The cost grows with the number of
// pairs out of order: a nearly sorted array takes little more than one pass, a reversed one
// quadratic time.
void GnomeSortLegacyParticles(float* keys, LegacyParticle* particles, std::size_t count)
{
    std::size_t i = 0;
    // Written as i + 1 < count because count - 1 would wrap round for an empty array.
    while (i + 1 < count)
    {
        if (keys[i] > keys[i + 1])
        {
            std::swap(keys[i], keys[i + 1]);
            std::swap(particles[i], particles[i + 1]);
            // The moved key is compared with the one before it next, so the
            // whole array ends sorted.
            if (i > 0)
            {
                --i;
                continue;
            }
        }
        ++i;
    }
}

ParticleRenderer::ParticleRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererParticle, label, mode)
{
    // Stays hidden until UpdateSceneRegistration finds an emitter that has particles.
    SetVisible(false);
}

ParticleRenderer::~ParticleRenderer()
{
    FreeFrameTable();
}

void ParticleRenderer::Reset()
{
    Renderer::Reset();
    // Mode 0 draws unsorted quads that face the camera.
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    // With no velocity part, a moving stretched particle is m_LengthScale times its size long,
    // whatever its speed.
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_UVAnimation = UVAnimation();
    m_CameraVelocityScale = 0.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // The negated test also catches NaN, which would pass a plain "less than or equal to zero"
    // check.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    if (m_UVAnimation.xTile < 2)
        m_UVAnimation.xTile = 1;
    if (m_UVAnimation.yTile < 2)
        m_UVAnimation.yTile = 1;
    if (!(m_UVAnimation.cycles > 0.0f))
        m_UVAnimation.cycles = 0.0f;
}

void ParticleRenderer::OnAfterLoad(int mode)
{
    Renderer::OnAfterLoad(mode);
    // The table is not among the transferred fields, so it is rebuilt here from the tile counts
    // just loaded.
    BuildFrameTable();
}

// Leaves the pointer null and the count zero, so it may be called again, and GetSheetCoordinates
// falls back to the whole texture.
void ParticleRenderer::FreeFrameTable()
{
    if (m_Frames != nullptr)
        MemoryFree(m_Frames, GetMemoryLabel());
    m_Frames = nullptr;
    m_FrameCount = 0;
}

void ParticleRenderer::BuildFrameTable()
{
    // Counts below one are taken as one, which keeps the divisions for w and h away from zero.
    const int x = m_UVAnimation.xTile > 0 ? m_UVAnimation.xTile : 1;
    const int y = m_UVAnimation.yTile > 0 ? m_UVAnimation.yTile : 1;
    // Freed before the checks, so each early return below leaves no table at all rather than one
    // for the old tile counts.
    FreeFrameTable();
    // Multiplied in 64 bits: 65536 by 65536 tiles would overflow an int before the size check
    // could refuse it.
    const std::int64_t count = std::int64_t(x) * std::int64_t(y);
    // One frame covers the whole texture: no table.
    if (count == 1)
        return;
    // A table whose size would overflow is not made.
    if (count > std::int64_t(std::numeric_limits<std::int32_t>::max() / std::int64_t(sizeof(LegacySheetFrame))))
        return;
    m_Frames = static_cast<LegacySheetFrame*>(
        MemoryAllocate(sizeof(LegacySheetFrame) * std::size_t(count), GetMemoryLabel(), 16, __FILE__, __LINE__));
    if (m_Frames == nullptr)
        return;
    m_FrameCount = static_cast<std::int32_t>(count);
    const float w = 1.0f / float(x);
    const float h = 1.0f / float(y);
    for (std::int32_t i = 0; i < m_FrameCount; ++i)
    {
        LegacySheetFrame& frame = m_Frames[i];
        frame.u = w * float(i % x);
        // Row 0 is the top row, while v starts at the bottom. On a 2 by 2 sheet, frame 2 is column
        // 0, row 1, so u = 0 and v = 1 - 0.5 - 0.5 = 0.
        frame.v = 1.0f - h - h * float(i / x);
        frame.width = w;
        frame.height = h;
    }
}

// Writes the corners as top left, top right, bottom right, bottom left, the order in which Render
// builds its positions. startEnergy should be above zero, since it is the divisor.
void ParticleRenderer::GetSheetCoordinates(float energy, float startEnergy, float uv[4][2]) const
{
    if (m_FrameCount == 0)
    {
        const float whole[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        std::copy(&whole[0][0], &whole[0][0] + 8, &uv[0][0]);
        return;
    }
    const float t = std::clamp(energy / startEnergy, 0.0f, 1.0f);
    // The frames played over a whole life, cut to a whole number: 8 frames at 1.5 cycles give 12.
    // With a quarter of the energy left, steps is 0.75 * 12 = 9.
    const float total = float(std::int64_t(float(m_FrameCount) * m_UVAnimation.cycles));
    const float steps = (1.0f - t) * total;
    const std::uint32_t f = steps > 0.0f ? static_cast<std::uint32_t>(steps) : 0u;
    // The remainder wraps later cycles back into the table, so step 9 of 8 frames shows frame 1.
    const LegacySheetFrame& frame = m_Frames[f % std::uint32_t(m_FrameCount)];
    const float corners[4][2] = {{frame.u, frame.v + frame.height},
                                 {frame.u + frame.width, frame.v + frame.height},
                                 {frame.u + frame.width, frame.v},
                                 {frame.u, frame.v}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &uv[0][0]);
}

template <class TransferFunction> void ParticleRenderer::UVAnimation::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(xTile, "x Tile", kLegacyRendererToolFlag);
    transfer.Transfer(yTile, "y Tile", kLegacyRendererToolFlag);
    transfer.Transfer(cycles, "cycles", kLegacyRendererToolFlag);
}

template <class TransferFunction> void ParticleRenderer::TransferFields(TransferFunction& transfer)
{
    // Set before the fields, as the IsCurrentVersion test below depends on it.
    transfer.SetVersion(kLegacyRendererVersion);
    // No references of its own.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        return;
    else
    {
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_StretchParticles, "m_StretchParticles", kLegacyRendererToolFlag);
        transfer.Transfer(m_LengthScale, "m_LengthScale", kLegacyRendererToolFlag);
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
        {
            // Older data kept only the column count.
            if (!transfer.IsCurrentVersion())
            {
                // The return skips the "UV Animation" block; yTile and cycles keep the values they
                // already had.
                transfer.Transfer(m_UVAnimation.xTile, "m_AnimatedTextureCount");
                return;
            }
        }
        transfer.Transfer(m_UVAnimation, "UV Animation");
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(ParticleRenderer, Renderer)

void ParticleRenderer::UpdateSceneRegistration()
{
    LegacyParticleEmitter* emitter = FindLegacyEmitter(GetGameObjectPtr());
    if (emitter != nullptr)
    {
        // An emitter without particles hides the renderer, so there is nothing to cull or draw for
        // it.
        SetVisible(!emitter->particles.empty());
        if (!emitter->particles.empty())
            MarkBoundsDirty();
    }
    else
    {
        SetInUpdateList(false);
    }
    // Called last, so that the base class works from the visibility and bounds state set above.
    Renderer::UpdateSceneRegistration();
}

void ParticleRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetRenderingTransform();
    // The matrix and the bounds have separate dirty flags: a change in the particles alone updates
    // the boxes without fetching the matrix again.
    if (m_TransformDirty != 0)
    {
        if (transform != nullptr)
            m_TransformInfo.worldMatrix = transform->GetLocalToWorldMatrix();
        else
            m_TransformInfo.worldMatrix.SetIdentity();
    }
    if (m_BoundsDirty == 0)
        return;
    const LegacyParticleEmitter* emitter = FindLegacyEmitter(GetGameObjectPtr());
    if (emitter == nullptr)
    {
        // Without an emitter the boxes are emptied, so bounds from an earlier one do not linger.
        m_TransformInfo.localAABB = kZeroAABB;
        m_TransformInfo.worldAABB = kZeroAABB;
        return;
    }
    Vector3f low = emitter->work.boundsMin;
    Vector3f high = emitter->work.boundsMax;
    // In this mode a quad reaches back from the particle, so the tail ends must be inside the box
    // as well as the positions.
    if (m_StretchParticles == 3)
    {
        for (const LegacyParticle& p : emitter->particles)
        {
            const float speedSquared = SqrMagnitude(p.velocity);
            if (!(speedSquared > 1e-5f))
                continue;
            // The same stretch formula as in Render, applied to the particle's own velocity. With
            // speed 2, size 0.5, length scale 2 and velocity scale 0, k is 0.5 and the tail lies 1
            // unit behind.
            const float k = m_VelocityScale + m_LengthScale * p.size / std::sqrt(speedSquared);
            const Vector3f tail = p.position - p.velocity * k;
            low = LegacyMin(low, tail);
            high = LegacyMax(high, tail);
        }
    }
    // Half the diagonal of a square with side grownParticleSize, so a square of that size stays
    // inside at any rotation. Size 2 gives a margin of about 1.41.
    const float margin = 0.70710677f * emitter->work.grownParticleSize;
    low -= Vector3f(margin, margin, margin);
    high += Vector3f(margin, margin, margin);
    // AABB takes a centre and half extents, not two corners.
    const AABB box((low + high) * 0.5f, (high - low) * 0.5f);
    if (transform == nullptr)
    {
        m_TransformInfo.localAABB = m_TransformInfo.worldAABB = box;
        return;
    }
    // World-space particles already give a world box, and the local one is derived from it; for
    // local particles it is the other way round.
    if (emitter->useWorldSpace != 0)
    {
        m_TransformInfo.worldAABB = box;
        m_TransformInfo.localAABB = InverseTransformAABB(box, transform->GetPosition(), transform->GetRotation());
    }
    else
    {
        m_TransformInfo.localAABB = box;
        // Scale is left out because Render places the particles with the same scale-free matrix.
        m_TransformInfo.worldAABB = TransformAABB(box, transform->GetLocalToWorldMatrixNoScale());
    }
}

void ParticleRenderer::Render(int, const ChannelAssigns& channels)
{
    LegacyParticleEmitter* emitter = FindLegacyEmitter(GetGameObjectPtr());
    if (emitter == nullptr || emitter->particles.empty())
        return;
    const CameraRegistry* cameras = GetCameraRegistryPtr();
    const Camera* camera = cameras != nullptr ? cameras->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Modes 0 and 2 face the camera, and 2 also sorts. Modes 1 and 3 stretch along the velocity.
    // Modes 4 and 5 span axisA and axisB: flat in x and z for 4, upright along y for 5.
    const int mode = m_StretchParticles;
    // A mode above 5 has no corners to draw.
    if (mode < 0 || mode > 5)
        return;

    Vector3f axisA(1.0f, 0.0f, 0.0f), axisB(0.0f, 0.0f, 1.0f);
    if (mode == 5)
    {
        const Transform* cameraTransform = camera->GetTransformPtr();
        const Vector3f f = cameraTransform != nullptr
                               ? RotateVectorByQuat(cameraTransform->GetRotation(), Vector3f(0.0f, 0.0f, 1.0f))
                               : Vector3f(0.0f, 0.0f, 1.0f);
        // The horizontal direction at right angles to the camera's forward: forward (0, 0, 1)
        // gives (1, 0, 0).
        const Vector3f flat(f.z, 0.0f, -f.x);
        const float length = Magnitude(flat);
        // A camera looking straight up or down has no horizontal direction. The zero axis then
        // flattens the quads to lines and avoids a division by zero.
        axisA = length > 1e-5f ? flat / length : Vector3f(0.0f, 0.0f, 0.0f);
        axisB = Vector3f(0.0f, 1.0f, 0.0f);
    }

    // Held by value, so it still has the old matrix after SetViewMatrix replaces the device's one.
    const Matrix4x4f view = device.GetViewMatrix();
    Matrix4x4f simulation;
    simulation.SetIdentity();
    Vector3f cameraVelocity = camera->GetVelocity();
    const Transform* transform = GetTransformPtr();
    if (emitter->useWorldSpace == 0 && transform != nullptr)
    {
        simulation = transform->GetLocalToWorldMatrixNoScale();
        // The particle velocities of a local-space emitter are in its own space, so the camera
        // velocity must be turned into that space before the two are subtracted.
        cameraVelocity = transform->InverseTransformDirection(cameraVelocity);
    }
    ParticleRendererSettings limits;
    limits.maxParticleSize = m_MaxParticleSize;
    ParticleDrawContext context;
    PrepareParticleDrawContext(context, view, simulation, limits);
    const Matrix4x4f& modelView = context.modelView;
    // The cap is linear in camera-space depth. Because of std::min it can shrink a particle but
    // not enlarge it, which keeps drawn quads within the margin used for the bounds.
    auto limited = [&context](float depth, float size) {
        return std::min(context.sizeLimitConstant + context.sizeLimitFactor * depth, size);
    };

    dynamic_array<LegacyParticle>& particles = emitter->particles;
    const std::size_t count = particles.size();
    if (mode == 2)
    {
        alignas(16) float stack[kLegacySortStackBytes / sizeof(float)];
        dynamic_array<float> heap(kMemTempAlloc);
        float* keys = stack;
        // The 15 spare bytes allow for alignment. 496 keys need 1984 + 15 = 1999 bytes and stay on
        // the stack; 497 go to the temporary array.
        if (count * sizeof(float) + 15 > kLegacySortStackBytes)
        {
            heap.resize(count);
            keys = heap.data();
        }
        for (std::size_t i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            // Camera-space z without the translation, which is the same for all particles and so
            // cannot change their order.
            keys[i] = modelView.Get(2, 0) * p.x + modelView.Get(2, 1) * p.y + modelView.Get(2, 2) * p.z;
        }
        // Reorders the emitter's own array, so the next frame starts from a nearly sorted one,
        // where this sort is quick. The lowest z is drawn first, which is the farthest when the
        // camera looks along negative z.
        GnomeSortLegacyParticles(keys, particles.data(), count);
    }

    DynamicVBO* vbo = device.GetDynamicVBO();
    if (vbo == nullptr)
        return;
    ChunkHandle chunk;
    // Asks for four vertices per particle and no indices. A failure returns here, before any
    // device state has changed.
    if (!vbo->BeginChunk(sizeof(LegacyParticleVertex), std::uint32_t(4 * count), 0, kPrimitiveQuads, chunk))
        return;
    auto* out = static_cast<LegacyParticleVertex*>(chunk.vertexData);
    bool rotated = false;
    for (std::size_t i = 0; i < count; ++i, out += 4)
    {
        const LegacyParticle& particle = particles[i];
        const Vector3f& p = particle.position;
        const float r = particle.rotation;
        // Once one particle is rotated, the rest take the sine and cosine path too. For
        // camera-facing quads a rotation of 0 gives the same corners on both paths.
        rotated = rotated || r != 0.0f;
        Vector3f corners[4];
        if (mode == 0 || mode == 2)
        {
            const Vector3f c = LegacyCameraPoint(modelView, p);
            const float h = limited(c.z, particle.size) * 0.5f;
            if (!rotated)
            {
                corners[0] = Vector3f(c.x - h, c.y + h, c.z);
                corners[1] = Vector3f(c.x + h, c.y + h, c.z);
                corners[2] = Vector3f(c.x + h, c.y - h, c.z);
                corners[3] = Vector3f(c.x - h, c.y - h, c.z);
            }
            else
            {
                const float s = std::sin(r) * h, k = std::cos(r) * h;
                corners[0] = c + Vector3f(s - k, s + k, 0.0f);
                corners[1] = c + Vector3f(k + s, k - s, 0.0f);
                corners[2] = c - Vector3f(s - k, s + k, 0.0f);
                corners[3] = c - Vector3f(k + s, k - s, 0.0f);
            }
        }
        else if (mode == 4 || mode == 5)
        {
            const Vector3f c = LegacyCameraPoint(modelView, p);
            if (!rotated)
            {
                // The limit is taken at a depth shifted by half the quad's diagonal, the farthest
                // a corner can lie from the centre.
                const float h = limited(c.z - 0.70710677f * particle.size, particle.size) * 0.5f;
                // The axes are added before the model-view transform, so they are directions in
                // the space of the particles, not of the camera.
                corners[0] = LegacyCameraPoint(modelView, p - axisA * h + axisB * h);
                corners[1] = LegacyCameraPoint(modelView, p + axisA * h + axisB * h);
                corners[2] = LegacyCameraPoint(modelView, p + axisA * h - axisB * h);
                corners[3] = LegacyCameraPoint(modelView, p - axisA * h - axisB * h);
            }
            else
            {
                const float h = limited(c.z, particle.size) * 0.5f;
                const Vector3f q0 = (axisA * std::cos(r) + axisB * std::sin(r)) * h;
                const Vector3f q1 = (axisB * std::cos(r) - axisA * std::sin(r)) * h;
                corners[0] = LegacyCameraPoint(modelView, p + q0);
                corners[1] = LegacyCameraPoint(modelView, p + q1);
                corners[2] = LegacyCameraPoint(modelView, p - q0);
                corners[3] = LegacyCameraPoint(modelView, p - q1);
            }
        }
        else
        {
            // Stretched: 3 backward (the tail behind), 1 forward.
            const Vector3f d = particle.velocity - cameraVelocity * m_CameraVelocityScale;
            const float speedSquared = SqrMagnitude(d);
            // Below this speed the direction is unreliable and the division could blow up, so k is
            // 0 and the tail falls on the particle.
            const float k =
                speedSquared > 1e-5f ? m_VelocityScale + m_LengthScale * particle.size / std::sqrt(speedSquared) : 0.0f;
            const Vector3f tail = mode == 3 ? p - d * k : p + d * k;
            const Vector3f head = LegacyCameraPoint(modelView, p);
            const Vector3f back = LegacyCameraPoint(modelView, tail);
            const float h = limited(back.z, particle.size) * 0.5f;
            if (mode == 3)
            {
                // Normal to the plane through the eye and both ends, so its x and y point across
                // the streak as seen in perspective. If the ends coincide, side is zero and the
                // quad has no area.
                const Vector3f cross = Cross(back, head);
                const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y);
                const Vector3f side =
                    length > 0.0f ? Vector3f(cross.x / length * h, cross.y / length * h, 0.0f) : Vector3f(0, 0, 0);
                corners[0] = head + side;
                corners[1] = back + side;
                corners[2] = back - side;
                corners[3] = head - side;
            }
            else
            {
                float gx = back.x - head.x, gy = back.y - head.y;
                // Ends that nearly coincide on x and y get a fixed x direction, so the width h
                // runs along y and the square root below is not zero.
                if (gx * gx + gy * gy < 1e-5f)
                {
                    gx = 1.0f;
                    gy = 0.0f;
                }
                const float scale = h / std::sqrt(gx * gx + gy * gy);
                // The gap turned by a quarter turn and scaled to length h: a gap of (3, 4) with h
                // = 1 gives (-0.8, 0.6).
                const float nx = -gy * scale, ny = gx * scale;
                corners[0] = Vector3f(head.x + nx, head.y + ny, head.z);
                corners[1] = Vector3f(back.x + nx, back.y + ny, back.z);
                corners[2] = Vector3f(back.x - nx, back.y - ny, back.z);
                corners[3] = Vector3f(head.x - nx, head.y - ny, head.z);
            }
        }
        float uv[4][2];
        GetSheetCoordinates(particle.energy, particle.startEnergy, uv);
        for (int c = 0; c < 4; ++c)
        {
            out[c].position = corners[c];
            // The positions are in camera space, so one fixed normal along z serves every
            // particle.
            out[c].normal = Vector3f(0.0f, 0.0f, 1.0f);
            out[c].color = particle.color;
            out[c].u = uv[c][0];
            out[c].v = uv[c][1];
        }
    }
    // The chunk must be closed before DrawChunk uses it; the count matches what BeginChunk was
    // asked for.
    vbo->EndChunk(chunk, std::uint32_t(4 * count), 0);

    const Matrix4x4f savedView = view;
    Matrix4x4f identity;
    identity.SetIdentity();
    // The corners already include the view transform, and leaving the old matrix in place would
    // apply it twice.
    device.SetViewMatrix(identity);
    if (ShaderPropertyBlock* properties = GetCustomPropertyBlock())
        device.ApplyShaderPropertyBlock(*properties);
    VertexFormat* format = GetVertexFormatManager().FindOrCreateForChannels(kVertexChannelMask);
    // Asks only for channels that are both in the source map and available in the format. A
    // missing format gives a null declaration.
    VertexDeclaration* declaration =
        format != nullptr ? format->GetVertexDeclaration(channels.GetSourceMap() & format->GetAvailableChannels())
                          : nullptr;
    vbo->DrawChunk(chunk, channels, declaration, 0, 0, 0, 0, 0);
    // Draws that follow depend on the camera's matrix, so it must be put back after the chunk is
    // drawn.
    device.SetViewMatrix(savedView);
}

namespace
{
// Returns null when memory runs out. The object is built in place with the same label that its
// memory was allocated under.
Object* CreateLegacyParticleRenderer(MemoryLabel label, ObjectCreationMode mode)
{
    void* memory = MemoryAllocate(sizeof(ParticleRenderer), label, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return ::new (memory) ParticleRenderer(label, mode);
}

void RegisterLegacyParticleRendererClass()
{
    // The base class comes first because the next call names it as the parent.
    EnsureClassRegistered(Renderer::kClassID);
    RegisterClassInfo(ParticleRenderer::kClassID, Renderer::kClassID, "ParticleRenderer", sizeof(ParticleRenderer),
                      &CreateLegacyParticleRenderer, false, true);
}

// Built during static initialisation, it ties the class ID to the registration function above; the
// remaining arguments are left null.
const EngineClassRegistration s_LegacyParticleRenderer(ParticleRenderer::kClassID,
                                                       &RegisterLegacyParticleRendererClass, nullptr, nullptr,
                                                       nullptr);
} // namespace
