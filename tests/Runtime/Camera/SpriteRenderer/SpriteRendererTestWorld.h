// The sprite renderer tests' world: the mesh-component tests' world with a
// device that records the dynamic batches (and runs them through the real
// batching into its memory buffers), keeps the vertices of each single draw,
// hands out CPU fences, and helpers for sprites of given sizes.
#pragma once

#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"

#include <cstring>
#include <vector>

// Keeps the bytes of every chunk as it is ended.
class SpriteCapturingVBO : public GenericDynamicVBO
{
public:
    explicit SpriteCapturingVBO(GfxDevice& device) : GenericDynamicVBO(device, 1, 0, 0) {}
    // Copies the chunk before passing it on, while the handle's memory is still open for it. Each
    // call overwrites the copy, so after several chunks only the last one can be examined.
    void EndChunk(ChunkHandle& handle, std::uint32_t vertices, std::uint32_t indices) override
    {
        // A handle without a record gives stride 0, and then no vertex bytes are copied.
        const std::uint32_t stride = handle.record != nullptr ? handle.record->stride : 0;
        lastStride = stride;
        // The length is vertices times stride, for example 3 * 24 = 72 bytes, widened first so the
        // product can't overflow 32 bits.
        lastVertices.assign(static_cast<const std::uint8_t*>(handle.vertexData),
                            static_cast<const std::uint8_t*>(handle.vertexData) + std::size_t(vertices) * stride);
        lastIndices.assign(handle.indexData, handle.indexData + indices);
        GenericDynamicVBO::EndChunk(handle, vertices, indices);
    }
    std::uint32_t lastStride = 0;
    std::vector<std::uint8_t> lastVertices;
    std::vector<std::uint16_t> lastIndices;
};

// Each batching override notes its arguments and then calls the mesh test device, so recording
// doesn't replace the real work. Begin adds a Batch and the later calls write to the newest one,
// so a sprite or an end without a begin before it would touch an empty vector.
class SpriteTestDevice : public MeshRendererTestDevice
{
public:
    // One run between begin and end. fenceAfter stays 0 until a fence is inserted after the batch
    // began.
    struct Batch
    {
        std::uint32_t stride = 0;
        std::size_t maxVertices = 0;
        std::size_t maxIndices = 0;
        std::vector<std::uint32_t> spriteIndexCounts;
        std::vector<std::uint32_t> colours;
        std::uint32_t fenceAfter = 0;
        bool ended = false;
    };
    std::vector<Batch> batches;
    // Starts at 1, which leaves 0 to mean "no fence" in Batch. Tests may set it to a number they
    // can recognise later.
    std::uint32_t nextFence = 1;

    // Empties the records but leaves nextFence alone, so fence numbers keep rising from test to
    // test. The buffer's last captured chunk also stays until the next one replaces it.
    void ResetSprites()
    {
        Reset();
        batches.clear();
        waited.clear();
    }
    // Capture's cast relies on this override: the device's dynamic buffer is made here and so has
    // the capturing type.
    DynamicVBO* CreateDynamicVBO() override { return new SpriteCapturingVBO(*this); }
    SpriteCapturingVBO& Capture() { return *static_cast<SpriteCapturingVBO*>(GetDynamicVBO()); }

    void BeginDynamicBatching(const ChannelAssigns& channels, std::uint32_t channelMask, std::uint32_t stride,
                              VertexDeclaration* declaration, std::size_t maxVertices, std::size_t maxIndices,
                              GfxPrimitiveType topology) override
    {
        Batch batch;
        batch.stride = stride;
        batch.maxVertices = maxVertices;
        batch.maxIndices = maxIndices;
        batches.push_back(batch);
        MeshRendererTestDevice::BeginDynamicBatching(channels, channelMask, stride, declaration, maxVertices,
                                                     maxIndices, topology);
    }
    void DynamicBatchSprite(const Matrix4x4f* matrix, const SpriteBatchSource* sprite, std::uint32_t vertexCount,
                            const std::uint16_t* indices, std::uint32_t indexCount, std::uint32_t flags) override
    {
        batches.back().spriteIndexCounts.push_back(indexCount);
        batches.back().colours.push_back(sprite->colour);
        MeshRendererTestDevice::DynamicBatchSprite(matrix, sprite, vertexCount, indices, indexCount, flags);
    }
    void EndDynamicBatching(TransformType type) override
    {
        batches.back().ended = true;
        MeshRendererTestDevice::EndDynamicBatching(type);
    }
    std::vector<std::uint32_t> waited;

    // Tells the coming number without using it up. With nextFence at 41 this answers 41, the next
    // InsertCPUFence also returns 41, and from then on both give 42.
    std::uint32_t GetNextCPUFence() override { return nextFence; }
    // Doesn't block; it only notes which fence was asked for.
    void WaitOnCPUFence(std::uint32_t fence) override { waited.push_back(fence); }
    std::uint32_t InsertCPUFence() override
    {
        // Marks the newest batch even when it has already ended, and a later fence replaces the
        // mark. Without batches there is nothing to mark, as after single draws.
        if (!batches.empty())
            batches.back().fenceAfter = nextFence;
        return nextFence++;
    }
};

// Made on first use and never deleted, so it outlives the tests that hold pointers to it. Its
// state is shared by them all, which is why SetUp resets it.
inline SpriteTestDevice& SpriteDevice()
{
    static SpriteTestDevice* s_Device = new SpriteTestDevice();
    return *s_Device;
}

class SpriteRendererWorld : public MeshRendererWorld
{
protected:
    void SetUp() override
    {
        MeshRendererWorld::SetUp();
        // Set after the base's set-up, so that this device is the one in place; both device
        // pointers lead to it.
        SetGfxDevice(&SpriteDevice());
        SetRealGfxDevice(&SpriteDevice());
        SpriteDevice().ResetSprites();
        // Must come before SetColorSpace, which builds its table from this copy.
        m_SavedServices = GetShaderTextureServices();
        SetColorSpace(0);
    }
    void TearDown() override
    {
        // Puts the original services back while the base's world still stands, so the replaced
        // colour space answer doesn't reach other tests.
        SetShaderTextureServices(m_SavedServices);
        MeshRendererWorld::TearDown();
    }

    // 0 gamma, 1 linear, as the player settings answer.
    void SetColorSpace(int space)
    {
        // Kept in a static because the lambda captures nothing. Only this one entry of the saved
        // services is replaced.
        s_ColorSpace = space;
        ShaderTextureServices services = m_SavedServices;
        services.getActiveColorSpace = [] { return s_ColorSpace; };
        SetShaderTextureServices(services);
    }

    SpriteRenderer& MakeSpriteRenderer(const char* name = "Sprite")
    {
        return ComponentOf<SpriteRenderer>(MakeGameObject(name, {"Transform", "SpriteRenderer"}));
    }
    // A sprite whose mesh has the counts (its vertices all at the origin,
    // its indices all 0); bounds from a 100 x 50 pixel rectangle.
    static Sprite& MakeSpriteOfSize(std::uint32_t vertexCount, std::uint32_t indexCount)
    {
        // Fills the render data directly instead of through Initialize, so any pair of counts is
        // possible, even ones no real sprite would have. No texture is set here.
        Sprite& sprite = *NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
        SpriteRenderData& data = sprite.GetRenderData();
        data.vertices.resize(vertexCount);
        for (SpriteVertex& vertex : data.vertices)
        {
            vertex.pos = Vector3f(0.0f, 0.0f, 0.0f);
            vertex.uv = Vector2f(0.0f, 0.0f);
        }
        data.indices.resize(indexCount, 0);
        return sprite;
    }
    static Texture2D& MakeTexture(int width, int height)
    {
        Texture2D& texture = *NewTexture2DObject(kAfterLoadCreatedAtRuntime, kMemTexture);
        // An EXPECT, because an ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(texture.InitTexture(width, height, kTexFormatRGBA32, 0, 1, -1, 0));
        return texture;
    }

    static inline int s_ColorSpace = 0;
    ShaderTextureServices m_SavedServices;
};
