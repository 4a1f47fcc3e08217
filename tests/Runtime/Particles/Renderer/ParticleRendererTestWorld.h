// The particle renderer tests' world: the mesh-component tests' world with a
// device that keeps its view and world matrices and a dynamic VBO that keeps
// the bytes of every chunk as it ends (and can refuse chunks), a current
// camera, and helpers that make particle systems with renderers and give
// them particles.
#pragma once

#include "Runtime/Camera/Batching/BatchRenderNodes.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Particles/Renderer/Internal/ParticleGeometry.h"
#include "Runtime/Particles/Renderer/ParticleSystemRenderer.h"
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"
#include "tests/Runtime/Particles/System/ParticleSystemTestScene.h"

#include <cstring>
#include <vector>

// Dynamic VBO that records what the renderers ask for and write, while the base class still does
// the real chunk handling. BeginChunk opens a record and EndChunk completes it.
class ParticleCapturingVBO : public GenericDynamicVBO
{
public:
    struct Chunk
    {
        std::uint32_t stride = 0;
        std::int32_t topology = -1;
        std::uint32_t maxVertices = 0;
        std::uint32_t maxIndices = 0;
        std::uint32_t vertexCount = 0;
        std::vector<std::uint8_t> vertices;
        std::vector<std::uint16_t> indices;
    };

    explicit ParticleCapturingVBO(GfxDevice& device) : GenericDynamicVBO(device, 1, 0, 0) {}

    bool BeginChunk(std::uint32_t stride, std::uint32_t maxVertices, std::uint32_t maxIndices, std::int32_t topology,
                    ChunkHandle& handle) override
    {
        // A refused chunk leaves no record and does not reach the base class, so tests can check
        // how a renderer copes with a failed BeginChunk.
        if (refuseChunks)
            return false;
        Chunk chunk;
        chunk.stride = stride;
        chunk.topology = topology;
        chunk.maxVertices = maxVertices;
        chunk.maxIndices = maxIndices;
        chunks.push_back(chunk);
        return GenericDynamicVBO::BeginChunk(stride, maxVertices, maxIndices, topology, handle);
    }
    void EndChunk(ChunkHandle& handle, std::uint32_t vertices, std::uint32_t indices) override
    {
        // Completes the record opened last, so chunks must be ended before the next one begins.
        Chunk& chunk = chunks.back();
        chunk.vertexCount = vertices;
        // The bytes are copied before the base class ends the chunk, because the handle's pointers
        // are only good while it is open. Four vertices with a stride of 52 give 208 bytes.
        chunk.vertices.assign(static_cast<const std::uint8_t*>(handle.vertexData),
                              static_cast<const std::uint8_t*>(handle.vertexData) + std::size_t(vertices) * chunk.stride);
        // Chunks without index data keep an empty index list.
        if (handle.indexData != nullptr)
            chunk.indices.assign(handle.indexData, handle.indexData + indices);
        GenericDynamicVBO::EndChunk(handle, vertices, indices);
    }

    // The quad vertices of a 52-byte chunk.
    static std::vector<ParticleQuadVertex> Quads(const Chunk& chunk)
    {
        // The count comes from the byte size: 208 bytes make 208 / 52 = 4 vertices. The stride is
        // not checked, so a chunk with another vertex layout would be misread. Copying with memcpy
        // avoids reading the byte buffer through a struct pointer.
        std::vector<ParticleQuadVertex> quads(chunk.vertices.size() / sizeof(ParticleQuadVertex));
        std::memcpy(quads.data(), chunk.vertices.data(), quads.size() * sizeof(ParticleQuadVertex));
        return quads;
    }

    std::vector<Chunk> chunks;
    bool refuseChunks = false;
};

class ParticleTestDevice : public MeshRendererTestDevice
{
public:
    DynamicVBO* CreateDynamicVBO() override { return new ParticleCapturingVBO(*this); }
    // The cast holds because CreateDynamicVBO above makes a ParticleCapturingVBO for this device.
    ParticleCapturingVBO& Capture() { return *static_cast<ParticleCapturingVBO*>(GetDynamicVBO()); }
    void SetViewMatrix(const Matrix4x4f& matrix) override { m_View = matrix; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        // The matrix is kept for GetWorldMatrix, and the counter lets tests tell how often a draw
        // set it.
        m_World = matrix;
        ++worldMatrixCount;
    }
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }

    // Returns the shared device to a known state: no recorded chunks, chunks accepted again,
    // statistics cleared and both matrices identity. With an identity view, captured vertex
    // positions can be compared directly with the particle positions. Tests that draw more than
    // once call it between draws so that chunk 0 is the latest one.
    void ResetParticles()
    {
        Reset();
        Capture().chunks.clear();
        Capture().refuseChunks = false;
        GetFrameStats().Reset();
        m_View.SetIdentity();
        m_World.SetIdentity();
    }

private:
    Matrix4x4f m_View;
    Matrix4x4f m_World;
};

inline ParticleTestDevice& ParticleDevice()
{
    // Created on first use and never deleted, so one device serves all tests in the program. Its
    // state outlives a test, which is why SetUp resets it.
    static ParticleTestDevice* s_Device = new ParticleTestDevice();
    return *s_Device;
}

class ParticleRendererWorld : public MeshRendererWorld
{
protected:
    void SetUp() override
    {
        MeshRendererWorld::SetUp();
        // Set after the base SetUp, so that this device is the one in force for the rest of the
        // test.
        SetGfxDevice(&ParticleDevice());
        SetRealGfxDevice(&ParticleDevice());
        ParticleDevice().ResetParticles();
        // A registry that already exists is reused. The flag records that this fixture made one,
        // and TearDown destroys it only in that case.
        if (GetCameraRegistryPtr() == nullptr)
        {
            CreateCameraRegistry();
            m_MadeRegistry = true;
        }
        Orvix::GameObject& cameraObject = MakeGameObject("Camera", {"Transform", "Camera"});
        camera = &ComponentOf<Camera>(cameraObject);
        camera->SetAspect(1.0f);
        GetCameraRegistry().SetCurrentCamera(camera);
    }
    void TearDown() override
    {
        // The current camera is cleared before the base class tears the world down, so the
        // registry does not keep pointing at it. The registry itself goes last.
        if (CameraRegistry* cameras = GetCameraRegistryPtr())
            cameras->SetCurrentCamera(nullptr);
        MeshRendererWorld::TearDown();
        if (m_MadeRegistry)
            DestroyCameraRegistry();
    }

    struct DrawnSystem
    {
        ParticleSystem* system;
        // Null when the system was made without a renderer.
        ParticleSystemRenderer* renderer;
    };

    // A world-space, stopped system without emission on a game object with
    // a particle renderer (or without one), optionally under a parent.
    static ParticleSystem& MakeSystemOn(Orvix::GameObject& gameObject)
    {
        auto& system = *static_cast<ParticleSystem*>(
            Object::CreateByClassID(ParticleSystem::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        system.Reset();
        // The settings are made before the component is attached, so the system joins its game
        // object already stopped, in world space and without emission.
        system.GetMainState().moveWithTransform = false;
        system.GetMainState().playOnAwake = false;
        system.GetModules().emission.rate.scalar = 0.0f;
        // The curve's polynomials are derived from its values, so they are rebuilt after the
        // scalar has changed.
        system.GetModules().emission.rate.BuildPolynomials();
        AttachComponent(gameObject, system);
        return system;
    }
    DrawnSystem MakeDrawnSystem(const char* name, bool withRenderer = true, Transform* parent = nullptr)
    {
        Orvix::GameObject& gameObject = withRenderer ? MakeGameObject(name, {"Transform", "ParticleSystemRenderer"})
                                                     : MakeGameObject(name, {"Transform"});
        if (parent != nullptr)
            gameObject.GetTransform()->SetParent(parent);
        // The system is added after the parent is set, so it is attached in its final place in the
        // hierarchy.
        ParticleSystem& system = MakeSystemOn(gameObject);
        return {&system, withRenderer ? &ComponentOf<ParticleSystemRenderer>(gameObject) : nullptr};
    }

    // A living particle: lifetime 10 s at the given age percent.
    static ParticleRecord Particle(const Vector3f& position, float size, float age = 50.0f)
    {
        ParticleRecord record = MakeParticleRecord(10.0f);
        // lifetime holds the time left, not the time lived: age 50 gives 5 s and age 25 gives 7.5
        // s of the 10 s.
        record.lifetime = 10.0f * (1.0f - age * 0.01f);
        record.position = position;
        record.size = size;
        record.color = ColorRGBA32(10, 20, 30, 40);
        record.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
        // A fixed seed keeps values derived from it the same from run to run.
        record.randomSeed = 7;
        return record;
    }
    // Takes the records by value, so callers can pass a braced list and the system still gets a
    // writable array.
    static void SetParticles(ParticleSystem& system, std::vector<ParticleRecord> records)
    {
        system.SetParticles(records.data(), int(records.size()));
    }
    // count identical particles at the origin.
    static void FillParticles(ParticleSystem& system, int count)
    {
        // Each copy sits at (0, 0, -5) with size 1 and age 50 percent. The count must not be
        // negative, as it is converted to an unsigned size.
        SetParticles(system, std::vector<ParticleRecord>(std::size_t(count), Particle(Vector3f(0, 0, -5), 1.0f)));
    }

    // Every channel a quad or mesh pass could read.
    static ChannelAssigns AllChannels()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelNormal, 1);
        channels.Bind(kShaderChannelColor, 2);
        channels.Bind(kShaderChannelTexCoord0, 3);
        channels.Bind(kShaderChannelTangent, 4);
        return channels;
    }

    // Returns the device's live list, not a copy, so ResetParticles empties what a caller still
    // refers to.
    static std::vector<ParticleCapturingVBO::Chunk>& Chunks() { return ParticleDevice().Capture().chunks; }
    static std::vector<ParticleQuadVertex> Quads(std::size_t chunk = 0)
    {
        // at() throws when nothing was drawn, so a missing chunk fails the test instead of reading
        // out of bounds.
        return ParticleCapturingVBO::Quads(Chunks().at(chunk));
    }

    static void Draw(ParticleSystemRenderer& renderer) { renderer.Render(0, AllChannels()); }
    // The renderers handed to RenderMultiple as the draw-call batcher does.
    static void DrawBatch(const std::vector<ParticleSystemRenderer*>& renderers)
    {
        std::vector<RenderNode> nodes;
        for (ParticleSystemRenderer* renderer : renderers)
        {
            RenderNode node;
            node.worldMatrix.SetIdentity();
            node.renderer = renderer;
            nodes.push_back(node);
        }
        const RenderNodeRun run{nodes.data(), int(nodes.size()), false};
        renderers.front()->RenderMultiple(run, AllChannels());
    }

    Camera* camera = nullptr;
    bool m_MadeRegistry = false;
};
