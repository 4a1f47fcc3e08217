// The device-operation commands of the threaded client: a scene drawn through
// the client and its worker thread reaches the real device as the same calls
// as the scene drawn on the device directly; the records' edge cases on a
// pumped client.
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "tests/Runtime/GfxDevice/Threaded/CallLogDevice.h"
#include "tests/Runtime/GfxDevice/Threaded/ThreadedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Checks that calls made through the threaded client arrive at the real device unchanged. Three
// scene functions take a plain GfxDevice, so ExpectSameCallsAsDirect can compare the threaded
// client with the device used directly. The other tests mostly use a pumped client: the test
// writes through the client, may look at the raw bytes in the stream, then calls Pump with the
// exact number of commands and compares the device's call log. Too low a count leaves commands
// unread, so a change in what an operation writes also changes the counts here.
Matrix4x4f Translation(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[12] = x;
    return m;
}

// Leaves the job record untouched, so what the log shows comes from the scheduling calls alone.
void NoJob(void*) {}

// Program stages set the way the pass code does: from prepared values on a
// threadable device, else through the main-thread operation.
void SetShaders(GfxDevice& device, GpuProgram* program, const GpuProgramParameters* params)
{
    // The program sits in slot 1 alone. The remaining slots of the three arrays are null.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, program};
    const GpuProgramParameters* sets[kShaderTypeCount] = {nullptr, params};
    const Glintform::PropertySheet* sheets[kShaderTypeCount] = {};
    SetShadersOnDevice(device, programs, sets, sheets);
}

// Every forwarded operation once, with the objects the device made.
void DrawScene(GfxDevice& d)
{
    d.InvalidateState();
    d.SetIntegerHint(3);
    d.Clear(7, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), 0.5f, 5);
    // True and not false, because the client writes nothing when the flag does not change and it
    // starts out false.
    d.SetInvertProjectionMatrix(true);
    d.BlendBarrier();
    GfxBlendState blend;
    const DeviceBlendState* blendState = d.CreateBlendState(blend);
    d.SetBlendState(blendState);
    // Creates from the same descriptor again. The client answers with the entry it already has, so
    // the device must see the same state set twice.
    d.SetBlendState(d.CreateBlendState(blend));
    d.SetDepthState(d.CreateDepthState(GfxDepthState()));
    d.SetStencilState(d.CreateStencilState(GfxStencilState()), 9);
    d.SetRasterState(d.CreateRasterState(GfxRasterState()));
    d.SetSRGBWrite(true);
    d.SetUserBackfaceMode(true);
    d.SetForceCullMode(2);
    d.SetWireframe(true);
    d.SetWorldMatrix(Translation(1));
    d.SetViewMatrix(Translation(2));
    d.SetProjectionMatrix(Translation(3));
    d.SetLODFade(0.5f);
    d.SetInvertFrontFace(true);
    d.SetViewport({1, 2, 3, 4});
    d.SetScissorRect({5, 6, 7, 8});
    d.DisableScissor();
    const GfxTextureBinding bindings[2] = {{0, 0, 11}, {1, 0, 12}};
    d.SetTextures(kShaderFragment, 2, bindings);
    // A count of 0 with a null array has to pass through as well as the real bindings above.
    d.SetTextures(kShaderVertex, 0, nullptr);
    d.SetTextureParams(11, 2, 1, 0, 4, 0.5f, true, 1);
    ShaderPropertyBlock block;
    block.AddFloat(77, 2.5f);
    d.ApplyShaderPropertyBlock(block);
    GpuProgram program(kShaderImplGLSL);
    GpuProgramParameters params;
    params.AddVectorParam("_Fade", 12345, 0, kGpuValueFloat, 1, -1, nullptr);
    SetShaders(d, &program, &params);
    d.DestroySubProgram(nullptr);
    d.RegisterConstantBuffer(7, 64);

    // Read as little-endian 16-bit values these are the six indices 0, 1, 2, 2, 1, 3, two
    // triangles that share an edge.
    const std::uint8_t indices[12] = {0, 0, 1, 0, 2, 0, 2, 0, 1, 0, 3, 0};
    const std::uint8_t vertices[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    IndexBuffer* ib = d.CreateIndexBuffer();
    d.UpdateIndexBuffer(ib, 0, 6, sizeof(indices), indices, 0);
    VertexBuffer* vb = d.CreateVertexBuffer();
    d.UpdateVertexBuffer(vb, 1, 2, sizeof(vertices), vertices, 0);
    VertexBuffer* vb2 = d.CreateVertexBuffer();
    // Null data gives the buffer its 16 bytes without contents. This has to come before the
    // partial write below, which is checked against that size.
    d.UpdateVertexBuffer(vb2, 2, 1, sizeof(vertices), nullptr, 0);
    // Writes bytes 4 to 11, within the 16 bytes set just above. A range past the end would be
    // refused by the worker and be missing from the log.
    auto* write = static_cast<std::uint8_t*>(d.BeginVertexBufferWrite(vb2, 4, 8));
    // A failed ASSERT returns from DrawScene at once, so the memset does not run on a null block.
    ASSERT_NE(write, nullptr);
    std::memset(write, 0xAB, 8);
    d.EndVertexBufferWrite(vb2, 8);
    // Bytes 2 to 5 of the 12 index bytes, so here too the offset is not zero.
    auto* indexWrite = static_cast<std::uint8_t*>(d.BeginIndexBufferWrite(ib, 2, 4));
    ASSERT_NE(indexWrite, nullptr);
    std::memset(indexWrite, 0x07, 4);
    d.EndIndexBufferWrite(ib, 4);
    VertexChannelLayout layout{};
    layout.channels[0].format = 1;
    layout.channels[0].dimension = 3;
    VertexDeclaration* declaration = d.GetVertexDeclaration(layout);
    // Two streams with different strides, so a swap or a shared stride would show in the logged
    // draw.
    const VertexStreamSource streams[2] = {{vb, 16}, {vb2, 8}};
    DrawBuffersRange range;
    range.vertexCount = 3;
    range.firstVertex = 1;
    ChannelAssigns channels;
    channels.Bind(0, 0);
    d.DrawBuffers(ib, streams, 2, &range, 1, declaration, channels);
    // The same range without an index buffer and with one stream, which covers the null handle and
    // the shorter stream list.
    d.DrawBuffers(nullptr, streams, 1, &range, 1, declaration, channels);

    SkinningJobOutput output;
    // Value-initialised, so the fields not set below are zero and do not bring stray values into
    // the comparison.
    SkinningJobRecord job{};
    job.fence = 5;
    job.output = &output;
    job.vertexBuffer = vb2;
    d.ScheduleSkinningJobs(NoJob, &job, 1);
    ChunkHandle chunk;
    d.ScheduleSkinningJobsWithArg(NoJob, &job, 1, kPrimitiveTriangles, chunk);
    d.CompleteAllSkinningJobs();
    d.ResetDynamicResources();
    d.AddBatchStats(1, 2, 3);
    // Opens the batch. The mesh, vertex-group and sprite calls below belong between this and
    // EndDynamicBatching.
    d.BeginDynamicBatching(channels, 3, 16, declaration, 64, 96, kPrimitiveTriangles);
    BatchVertexSource source;
    source.data = vertices;
    const std::uint16_t batchIndices[3] = {4, 5, 6};
    d.DynamicBatchMesh(Translation(4), source, 1, 2, batchIndices, 3, 1);
    // Two groups of different kinds with 4 and 8 vertices. Their sum, 12, is the total passed in
    // the call below.
    BatchVertexGroup groups[2];
    groups[0].kind = 1;
    groups[0].vertexCount = 4;
    groups[1].kind = 2;
    groups[1].vertexCount = 8;
    const std::uint32_t words[3] = {31, 32, 33};
    d.DynamicBatchVertexGroups(groups, 2, words, 3, 12, 18);
    SpriteBatchSource sprite;
    const Matrix4x4f spriteMatrix = Translation(5);
    d.DynamicBatchSprite(&spriteMatrix, &sprite, 4, batchIndices, 3, 2);
    d.EndDynamicBatching(1);
    d.AddDrawStats(4, 5, 6);
    d.IncrementSetPassCalls();
    d.ReleaseSharedMeshData(nullptr);

    GPUSkinPoseBuffer* pose = d.CreateGPUSkinPoseBuffer();
    const Matrix4x4f poses[3] = {Translation(6), Translation(7), Translation(8)};
    d.UpdateSkinPoseBuffer(pose, poses, 3);
    // Has to hold at once on both devices. On the threaded one the worker may not have run the
    // update yet.
    EXPECT_EQ(pose->GetBoneCapacity(), 3);
    d.SkinOnGPU({vb, 16}, vb2, pose, vb, 4, 2, 3, true);
    d.DeleteGPUSkinPoseBuffer(pose);

    // Colour and depth are both 64 x 32, because unequal sizes make SetRenderTargets report a
    // mismatch.
    RenderSurfaceBase* color = d.CreateRenderColorSurface(5, 64, 32, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = d.CreateRenderDepthSurface(6, 64, 32, 1, 2, 1, 0);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.cubemapFace = 3;
    d.SetRenderTargets(setup);
    // Moves the targets to the back buffer, so the two surfaces are no longer bound when they are
    // resolved, discarded and destroyed below.
    setup.color[0] = d.GetBackBufferColorSurface();
    setup.depth = d.GetBackBufferDepthSurface();
    // Back to -1, the value a default setup carries, after face 3 above. Both cases therefore
    // appear in the log.
    setup.cubemapFace = -1;
    d.SetRenderTargets(setup);
    d.ResolveColorSurface(color, color);
    d.ResolveDepthIntoTexture(color, nullptr);
    d.DiscardContents(color);
    RenderSurfaceBase* copy = d.AllocRenderSurface(true);
    d.CopyRenderSurface(copy, color);
    d.DeallocRenderSurface(copy);
    d.DestroyRenderSurface(color);
    // DestroyRenderSurface takes the handle by reference and clears it, so the caller cannot go on
    // using the dead surface.
    EXPECT_EQ(color, nullptr);
    d.DestroyRenderSurface(depth);
    d.DeleteIndexBuffer(ib);
    d.DeleteVertexBuffer(vb);
    d.DeleteVertexBuffer(vb2);
}

// A client with a live worker over the call-logging device, for tests that need the real thread.
// Call Sync before reading the log, because the worker is the one adding to it.
struct ThreadedLogClient
{
    ThreadedLogClient()
    {
        CallLogDevice::Install();
        device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded);
        // Taken after the creation, since that is what makes the device.
        real = CallLogDevice::Made();
    }
    // Deletes the client alone. The logged device is not deleted here as well, because this struct
    // does not own it.
    ~ThreadedLogClient() { delete device; }
    GfxDeviceClient& Client() { return *static_cast<GfxDeviceClient*>(device); }
    void Sync() { Client().WaitOnCPUFence(Client().InsertCPUFence()); }
    GfxDevice* device = nullptr;
    // Not owned, and not to be used once the client has been deleted.
    CallLogDevice* real = nullptr;
};

// A pumped client over the call log: the test plays the worker.
using PumpedLogClient = PumpedClientOf<CallLogDevice>;

// Texture uploads of every kind, the texture hooks, frames and the
// read-backs; the answers the caller gets are added to the lines.
void DrawTextureScene(GfxDevice& d, std::vector<std::string>& answers)
{
    // Opens the frame that EndFrame closes further down. Without it the client's EndFrame would
    // write no command.
    d.BeginFrame();
    const std::uint8_t texel[4] = {1, 2, 3, 4};
    d.UploadTexture2D(21, 2, texel, sizeof(texel), 1, 1, 4, 1, 0, 0, 0);
    // Differs from the upload above in the argument after the four sizes: 1 here makes the client
    // send a pointer to the texels instead of copying them into the stream. The array therefore
    // has to stay alive until the worker has read it.
    d.UploadTexture2D(22, 2, texel, sizeof(texel), 1, 1, 4, 1, 1, 2, 1);
    // Above half of the main ring: streamed in chunks.
    std::vector<std::uint8_t> large(6u << 20);
    // The pattern differs from one 4096-byte block to the next: byte 0 is 0, and byte 4096 is 4096
    // * 7 + 1, which is 1 in 8 bits. A neighbouring block put in the wrong place would therefore
    // show.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    // 1024 * 1536 texels at 4 bytes make 6291456 bytes, exactly the 6 MiB of the vector.
    d.UploadTexture2D(23, 2, large.data(), large.size(), 1024, 1536, 4, 1, 0, 0, 0);
    d.UploadTextureSubData2D(21, texel, sizeof(texel), 0, 1, 2, 1, 1, 4, 1);
    // Six faces of 4 bytes. The first nine bytes are set and the rest are zero.
    const std::uint8_t faces[24] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
    d.UploadTextureCube(24, faces, sizeof(faces), 4, 1, 4, 1, 0, 1);
    d.UploadTextureCube(25, faces, sizeof(faces), 4, 1, 4, 1, 1, 0);
    // Uses the first 8 of the 24 bytes: two slices of one 4-byte texel.
    d.UploadTexture3D(26, faces, 8, 1, 1, 2, 4, 1, 0);
    d.UploadTexture3D(27, faces, 8, 1, 1, 2, 4, 1, 1);
    // The handle needs more than 32 bits, so a record that cut it to 32 would change the logged
    // value.
    d.RegisterNativeTexture(28, 0x123456789, 3);
    d.UnregisterNativeTexture(28);
    // The answer comes from the real device, so the client has to wait for the worker before it
    // can return. It is kept in the answers and compared along with the calls.
    const TextureQueryAnswer answer = d.TextureQueryHook(21, 1, 2, 3, 4, 5);
    answers.push_back(FormatString("query %d %d", answer.first, answer.second));
    d.TextureDataHook(21, 1, 2, 3, texel, sizeof(texel), 9);
    // The same hook with neither data nor size, so the record must tell that case apart from the
    // one above.
    d.TextureDataHook(21, 4, 5, 6, nullptr, 0, 9);
    RenderSurfaceBase* color = d.CreateRenderColorSurface(29, 8, 8, 1, 1, 2, 0, 0);
    d.NotifySurfaceRendered(color, 2, 1);
    // A null surface is passed on as null and must not be followed as if it were one of the
    // client's own surfaces.
    d.NotifySurfaceRendered(nullptr, 4, 0);
    d.GrabIntoRenderTexture(color, nullptr, 1, 2, 3, 4);
    d.GrabIntoRenderTexture(nullptr, nullptr, 0, 0, 8, 8);
    // Destroyed after its last use in the grab above. The remaining calls of the scene no longer
    // refer to it.
    d.DestroyRenderSurface(color);
    d.DeleteTexture(21);
    d.SetGlobalDepthBias(0.5f, 2.0f);
    d.EndFrame();
    d.FinishRendering();
    for (int x : {0, 1})
    {
        // Two pixels of 4 bytes. The first and the last byte go into the answer, so a partly
        // copied result would show.
        std::uint8_t pixels[8] = {};
        const bool captured = d.CaptureScreenshot(x, 0, 2, 1, pixels);
        // The success flag is recorded together with the pixels, so a refused capture has to be
        // refused in the same way through the client.
        answers.push_back(FormatString("screenshot %d %d %d", captured, pixels[0], pixels[7]));
        std::uint8_t image[16] = {};
        // 2 x 2 pixels with a row of 8 bytes fill the 16-byte array exactly.
        ImageReference reference(2, 2, 8, kTexFormatRGBA32, image);
        const bool read = d.ReadbackImage(reference, x, 1, 2, 2, 0, 0);
        answers.push_back(FormatString("readback %d %d", read, image[0]));
    }
    int context = 0;
    d.RestoreBackendState(&context);
}

// Immediate mode with and without channel assignments, and the shape built
// from the client's own immediate operations.
void DrawImmediateScene(GfxDevice& d, std::vector<std::string>&)
{
    d.ImmediateBegin(kPrimitiveTriangles, nullptr);
    // Colour, normal and texture coordinates come before the vertex, because a vertex takes the
    // values that are current when it is issued.
    d.ImmediateColor(1, 0.5f, 0.25f, 1);
    d.ImmediateNormal(0, 0, 1);
    d.ImmediateTexCoordAll(0.5f, 0.5f, 0);
    d.ImmediateTexCoord(1, 0.25f, 0.75f, 0);
    d.ImmediateVertex(1, 2, 3);
    d.ImmediateEnd();
    ChannelAssigns channels;
    channels.Bind(0, 0);
    channels.Bind(2, 1);
    // This time with explicit channel assignments, which the client sends as extra data behind the
    // command. The null case above sends none.
    d.ImmediateBegin(kPrimitiveQuads, &channels);
    d.ImmediateVertex(4, 5, 6);
    d.ImmediateEnd();
    d.ImmediateShape(0, 0, 0, 1, 0);
}

} // namespace

TEST(ThreadedCommands, SceneReachesTheRealDeviceAsTheSameCallsAsDirect)
{
    // Wraps DrawScene in the two-argument form the helper calls. This scene adds no answers of its
    // own and relies on the call log.
    ExpectSameCallsAsDirect([](GfxDevice& d, std::vector<std::string>&) { DrawScene(d); });
}

// Compares the values handed back to the caller as well as the calls, so a read-back that loses
// its result on the way fails here.
TEST(ThreadedCommands, TexturesFramesAndReadBacksReachTheRealDeviceAsDirect)
{
    ExpectSameCallsAsDirect(DrawTextureScene);
}

TEST(ThreadedCommands, ImmediateModeReachesTheRealDeviceAsDirect)
{
    ExpectSameCallsAsDirect(DrawImmediateScene);
}

// The client keeps one entry per descriptor, and a second creation from an equal descriptor must
// write no command.
TEST(ThreadedCommands, StateObjectsAreMadeOncePerDescriptor)
{
    PumpedLogClient pumped;
    GfxBlendState blend;
    blend.srcBlend = 5;
    const DeviceBlendState* first = pumped.client->CreateBlendState(blend);
    // Runs the creation, so the second lookup finds an entry the worker has already dealt with.
    pumped.Pump(1);
    const DeviceBlendState* second = pumped.client->CreateBlendState(blend);
    EXPECT_EQ(first, second);
    pumped.client->SetBlendState(second);
    // 10009 with the entry, then 10013 with the same entry, nothing between.
    const std::uint8_t* bytes = pumped.Bytes();
    // The id takes bytes 0 to 3 and the entry pointer, aligned to 8, takes bytes 8 to 15. The next
    // command therefore starts at 16 and its own pointer at 24.
    EXPECT_EQ(WordAt(bytes, 0), 10009u);
    EXPECT_EQ(WordAt(bytes, 16), 10013u);
    // Both commands carry the same entry pointer, so the worker fills and later binds the same
    // object.
    EXPECT_EQ(0, std::memcmp(bytes + 8, bytes + 24, 8));
    // One command is enough. Had the second creation written anything, this would run that instead
    // and the log would stay empty.
    pumped.Pump(1);
    EXPECT_EQ(pumped.real->log, (std::vector<std::string>{"SetBlendState blend1"}));
}

TEST(ThreadedCommands, StencilReferenceAfterARecordEndingAtTheRingEndStartsTheRing)
{
    // A small ring, so that the end can be reached in a short loop.
    constexpr std::uint32_t kRing = 64 * 1024;
    PumpedLogClient pumped(kRing);
    const DeviceStencilState* state = pumped.client->CreateStencilState(GfxStencilState());
    pumped.Pump(1);
    // The creation took 16 bytes; fences until the id lands 12 bytes before
    // the end, so the 8-aligned pointer ends exactly at the ring's end.
    for (std::uint32_t i = 0; i < (kRing - 16 - 12) / 4; ++i)
    {
        // Each fence is a bare 4-byte id, which makes it a handy step. (65536 - 16 - 12) / 4 =
        // 16377 fences bring the write position from 16 to 65524.
        pumped.client->InsertCPUFence();
        // Consumes each fence at once, so the ring does not fill up while the position moves on.
        pumped.Pump(1);
    }
    pumped.client->SetStencilState(state, 0x1234);
    // The id fills bytes 65524 to 65527 and the pointer 65528 to 65535. Nothing is left for the
    // reference value.
    EXPECT_EQ(WordAt(pumped.Bytes(), kRing - 12), 10015u);
    // The reference is a reservation of its own, so it moves to the start of the ring instead of
    // being split off from unread space.
    EXPECT_EQ(WordAt(pumped.Bytes(), 0), 0x1234u);
    pumped.client->SetWireframe(true);
    pumped.Pump(2);
    // The worker made the same jump: it logs 0x1234 as 4660 and still reads the following command
    // correctly.
    EXPECT_EQ(pumped.real->From("SetStencilState"),
              (std::vector<std::string>{"SetStencilState stencil1 4660", "SetWireframe 1"}));
}

TEST(ThreadedCommands, ShaderRecordIs120BytesFollowedByEachStagesValues)
{
    PumpedLogClient pumped;
    GpuProgram program(kShaderImplGLSL);
    GpuProgramParameters params;
    params.AddVectorParam("_Fade", 12345, 0, kGpuValueFloat, 1, -1, nullptr);
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
    const GpuProgramParameters* sets[kShaderTypeCount] = {nullptr, &params};
    const Glintform::PropertySheet* sheets[kShaderTypeCount] = {};
    pumped.client->SetShadersMainThread(programs, sets, sheets);
    // Without any value bytes the offset check further down would say nothing about the data
    // behind the record.
    ASSERT_GT(params.GetValueSize(), 0);
    // Rounds up to a multiple of 4, as the stream does: 4 stays 4, and 5 would become 8.
    const std::uint32_t valueBytes = (static_cast<std::uint32_t>(params.GetValueSize()) + 3) & ~3u;

    const std::uint8_t* bytes = pumped.Bytes();
    EXPECT_EQ(WordAt(bytes, 0), 10030u);
    SetShadersRecord record;
    // The record starts at 8 and not at 4, since its pointers need 8-byte alignment. It is copied
    // out so that the raw bytes can be read as a struct.
    std::memcpy(&record, bytes + 8, sizeof(record));
    EXPECT_EQ(record.programs[0], nullptr);
    EXPECT_EQ(record.programs[1], &program);
    EXPECT_EQ(record.params[1], &params);
    // The empty slot announces 0 bytes, so the worker must read no values for it.
    EXPECT_EQ(record.valueSizes[0], 0);
    EXPECT_EQ(record.valueSizes[1], params.GetValueSize());
    // The values follow the record; the next command follows the values.
    pumped.client->SetWireframe(false);
    // With 4 bytes of values, for example, the next id would be at 8 + 120 + 4 = 132.
    EXPECT_EQ(WordAt(bytes, 8 + 120 + valueBytes), 10094u);
    // One GLSL program in slot 1 counts as active for both the vertex and the fragment stage. The
    // client knows this before the worker has run.
    EXPECT_TRUE(pumped.client->IsShaderStageActive(kShaderVertex));
    EXPECT_TRUE(pumped.client->IsShaderStageActive(kShaderFragment));
    EXPECT_FALSE(pumped.client->IsShaderStageActive(0));
    pumped.Pump(2);
    // Checked with ASSERT because the next lines index into the log.
    ASSERT_EQ(pumped.real->log.size(), 2u);
    EXPECT_NE(pumped.real->log[0].find("="), std::string::npos) << pumped.real->log[0];
    EXPECT_EQ(pumped.real->log[1], "SetWireframe 0");
}

// The test never pumps, so no command has run and the answers can only be the client's own copies.
TEST(ThreadedCommands, ClientCopiesAnswerBeforeTheWorkerRuns)
{
    PumpedLogClient pumped;
    GfxDeviceClient& client = *pumped.client;
    client.SetWorldMatrix(Translation(4));
    EXPECT_EQ(client.GetWorldMatrix().m_Data[12], 4.0f);
    client.SetViewMatrix(Translation(2));
    // Setting the view resets the world matrix.
    EXPECT_EQ(client.GetWorldMatrix().m_Data[12], 0.0f);
    EXPECT_EQ(client.GetViewMatrix().m_Data[12], 2.0f);
    client.SetScissorRect({1, 2, 3, 4});
    // The scissor state follows from the last call alone: setting a rectangle turns it on and
    // DisableScissor turns it off.
    EXPECT_TRUE(client.IsScissorEnabled());
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());
    // An unchanged inversion flag writes nothing.
    const std::size_t before = client.GetMainStream().GetCurrentSize();
    // False is already the starting value, so the call returns without taking space in the stream.
    client.SetInvertProjectionMatrix(false);
    EXPECT_EQ(client.GetMainStream().GetCurrentSize(), before);
    // Confirms that none of the answers above needed a call on the real device.
    EXPECT_TRUE(pumped.real->log.empty());
}

TEST(ThreadedCommands, RefusedAndCheckedRecords)
{
    ThreadedConsoleCapture console;
    // One input that is refused, checked or dropped, with the calls that must still reach the
    // device and the text that must be printed.
    struct Case
    {
        const char* name;
        // Writes through the client; answers the commands to pump.
        std::function<int(GfxDeviceClient&)> write;
        std::vector<std::string> calls;
        // Null means that the case must print nothing at all.
        const char* message;
    };
    VertexBuffer* buffer = nullptr;
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Case> cases = {
        {"five streams: nothing written, nothing drawn",
         [&](GfxDeviceClient& c)
         {
             // One more than a draw can carry. The client refuses before writing, so the worker
             // does not see a half-written record.
             const VertexStreamSource streams[5] = {};
             const std::size_t before = c.GetMainStream().GetCurrentSize();
             c.DrawBuffers(nullptr, streams, 5, nullptr, 0, nullptr, ChannelAssigns());
             EXPECT_EQ(c.GetMainStream().GetCurrentSize(), before);
             // Shows that the stream still works after the refusal. It is also the single command
             // counted by the return value.
             c.SetWireframe(true);
             return 1;
         },
         {"SetWireframe 1"},
         "DrawBuffers: 5 vertex streams, a draw carries at most 4"},
        {"write past the buffer: reported, unchanged, next command read",
         [&](GfxDeviceClient& c)
         {
             buffer = c.CreateVertexBuffer();
             c.UpdateVertexBuffer(buffer, 0, 1, 8, data, 0);
             // Asks for bytes 4 to 11 of a buffer of 8. The client still hands out a block, and
             // the refusal comes from the worker when the command runs.
             void* block = c.BeginVertexBufferWrite(buffer, 4, 8);
             // The block has to be writable in full even though its contents will be thrown away.
             std::memset(block, 0xFF, 8);
             c.EndVertexBufferWrite(buffer, 8);
             c.SetWireframe(true);
             c.DeleteVertexBuffer(buffer);
             // Create, update, write, wireframe and delete make 5. Begin and End together form a
             // single command.
             return 5;
         },
         {"UpdateVertexBuffer vb1 0 1 8 0102030405060708 0", "SetWireframe 1",
          "DeleteVertexBuffer vb1"},
         "Illegal offset/size in BeginWriteVertices()"},
        {"an index write past the buffer",
         [&](GfxDeviceClient& c)
         {
             IndexBuffer* ib = c.CreateIndexBuffer();
             c.UpdateIndexBuffer(ib, 0, 4, 8, data, 0);
             // Bytes 6 to 9 of a buffer of 8, which overruns by 2.
             void* block = c.BeginIndexBufferWrite(ib, 6, 4);
             std::memset(block, 0xFF, 4);
             c.EndIndexBufferWrite(ib, 4);
             c.DeleteIndexBuffer(ib);
             return 4;
         },
         {"UpdateIndexBuffer ib1 0 4 8 0102030405060708 0", "DeleteIndexBuffer ib1"},
         "Illegal offset/size in BeginWriteIndices()"},
        {"a write of 0 bytes and a whole-buffer write",
         [&](GfxDeviceClient& c)
         {
             buffer = c.CreateVertexBuffer();
             // Null data still gives the buffer its size of 8, which the whole-buffer write below
             // depends on.
             c.UpdateVertexBuffer(buffer, 0, 1, 8, nullptr, 0);
             c.BeginVertexBufferWrite(buffer, 0, 4);
             const std::size_t before = c.GetMainStream().GetCurrentSize();
             // Ending with 0 bytes drops the block that Begin handed out, so no command is
             // written.
             c.EndVertexBufferWrite(buffer, 0);
             EXPECT_EQ(c.GetMainStream().GetCurrentSize(), before);
             // Offset and size 0: the block is the buffer's stored size.
             void* whole = c.BeginVertexBufferWrite(buffer, 0, 0);
             // Offset 0 and size 0 gave a block of the buffer's full 8 bytes, so filling 8 is
             // within it.
             std::memset(whole, 0x11, 8);
             c.EndVertexBufferWrite(buffer, 8);
             c.DeleteVertexBuffer(buffer);
             // Create, update, one write and delete. The write of 0 bytes does not count.
             return 4;
         },
         {"UpdateVertexBuffer vb1 0 1 8 nodata 0", "BeginVertexBufferWrite vb1 0 8",
          "EndVertexBufferWrite vb1 8 1111111111111111", "DeleteVertexBuffer vb1"},
         nullptr},
        {"a null colour surface binds the real back buffer",
         [&](GfxDeviceClient& c)
         {
             RenderTargetSetup setup;
             // One colour target is announced but left null, and so is the depth surface. Both
             // have to turn into the real device's back buffer.
             setup.colorCount = 1;
             c.SetRenderTargets(setup);
             return 1;
         },
         {"SetRenderTargets 1 backColor backDepth 0 -1"},
         nullptr},
        {"512 colour over 256 depth: reported, targets set",
         [&](GfxDeviceClient& c)
         {
             RenderTargetSetup setup;
             setup.colorCount = 1;
             setup.color[0] = c.CreateRenderColorSurface(0, 512, 512, 1, 1, 2, 0, 0);
             setup.depth = c.CreateRenderDepthSurface(0, 256, 256, 1, 2, 1, 0);
             // The mismatch is only reported. The targets are still set, so the call stays in the
             // expected log.
             c.SetRenderTargets(setup);
             c.DestroyRenderSurface(setup.color[0]);
             c.DestroyRenderSurface(setup.depth);
             return 5;
         },
         {"Create surface1 color 0 512 512 1 1 2 0 0", "Create surface2 depth 0 256 256 1 2 1 0",
          "SetRenderTargets 1 surface1 surface2 0 -1", "DestroyRenderSurface surface1",
          "DestroyRenderSurface surface2"},
         "Dimensions of color surface does not match dimensions of depth surface"},
        {"a skinning fence that is not pending writes nothing",
         [&](GfxDeviceClient& c)
         {
             const std::size_t before = c.GetMainStream().GetCurrentSize();
             // This number was never allocated by the test, so it is not pending and there is
             // nothing for the worker to complete.
             c.CompleteSkinningJob(0x42);
             EXPECT_EQ(c.GetMainStream().GetCurrentSize(), before);
             return 0;
         },
         {},
         nullptr},
        {"a null surface handle destroys nothing",
         [&](GfxDeviceClient& c)
         {
             RenderSurfaceBase* none = nullptr;
             const std::size_t before = c.GetMainStream().GetCurrentSize();
             // A null handle returns before anything is written, so destroying the same handle
             // twice costs no command.
             c.DestroyRenderSurface(none);
             EXPECT_EQ(c.GetMainStream().GetCurrentSize(), before);
             return 0;
         },
         {},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new client and device for each case, so the names in the log start again at vb1 and
        // surface1.
        PumpedLogClient pumped;
        // The capture runs through all cases, so the length before this one marks where its own
        // text begins.
        const std::size_t consoleBefore = console.Text().size();
        // The call writes first and then answers how many commands to run. A wrong count would
        // show as missing or surplus log lines.
        pumped.Pump(c.write(*pumped.client));
        EXPECT_EQ(pumped.real->log, c.calls);
        const std::string printed = console.Text().substr(consoleBefore);
        if (c.message != nullptr)
            EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        else
            EXPECT_EQ(printed, "");
    }
}

TEST(ThreadedCommands, PoseBufferUpdateReachesTheRealPoseBuffer)
{
    ThreadedLogClient made;
    GfxDeviceClient& client = made.Client();
    GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
    // A new pose buffer has no room yet. The first update gives it its size.
    EXPECT_EQ(pose->GetBoneCapacity(), 0);
    std::vector<Matrix4x4f> poses(40, Translation(0));
    // Only the last matrix differs, so finding its value on the device shows that the whole array
    // arrived.
    poses.back() = Translation(9);
    client.UpdateSkinPoseBuffer(pose, poses.data(), 40);
    // The proxy answers at once, before the worker has run.
    EXPECT_EQ(pose->GetBoneCapacity(), 40);
    made.Sync();
    // The proxy's pointer to the real buffer is filled in on the worker, so it may be read only
    // after the Sync above.
    auto* real = static_cast<ThreadedGPUSkinPoseBuffer*>(pose)->realBuffer;
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->GetBoneCapacity(), 40);
    // The 9 in the expected line comes from the last of the 40 poses.
    EXPECT_EQ(made.real->log.back(), "UpdateSkinPoseBuffer pose1 40 (1 1 9 1)");
    client.DeleteGPUSkinPoseBuffer(pose);
    // The deletion also runs on the worker, so the log has to wait for it.
    made.Sync();
    EXPECT_EQ(made.real->log.back(), "DeleteGPUSkinPoseBuffer pose1");
}

// Each record takes exactly the bytes the worker reads: a marker command
// written after it lands where expected and is still read as itself.
TEST(ThreadedCommands, TextureAndFrameRecordsKeepTheStreamInStep)
{
    // Static, so lambdas without captures can use it, and so the row that sends a pointer still
    // has valid data when the worker reads it.
    static const std::uint8_t kTexel[4] = {1, 2, 3, 4};
    // Describes the exact size of one record, seen through the place where the command written
    // after it begins.
    struct Row
    {
        const char* name;
        std::function<void(GfxDeviceClient&)> write;
        // Bytes from the start of the stream to the marker's id, which is everything the row
        // wrote, padding included.
        std::uint32_t markerOffset;
        // Commands the row itself writes, without the marker.
        int commands;
        // The one call the device must log for the row, or null when none is expected.
        const char* realCall;
    };
    // The offsets add up from the parts. Deleting a texture is an id and a 4-byte texture number,
    // so 8. The data hook takes 28 bytes, or 32 with its 4 data bytes. Immediate begin is 12
    // bytes, and 12 + 36 = 48 with channels.
    const Row rows[] = {
        {"EndFrame without BeginFrame", [](GfxDeviceClient& c) { c.EndFrame(); }, 0, 0, nullptr},
        {"EndFrame inside a frame",
         [](GfxDeviceClient& c)
         {
             // Opens the frame so that EndFrame is written at all. It makes 4 of the 8 bytes
             // before the marker.
             c.BeginFrame();
             c.EndFrame();
         },
         8, 2, "EndFrame"},
        // Announces no data: the size written is 0.
        {"data hook without data",
         [](GfxDeviceClient& c) { c.TextureDataHook(7, 1, 2, 3, nullptr, 16, 4); }, 28, 1,
         "TextureDataHook 7 1 2 3 nodata 0 4"},
        {"data hook with data",
         [](GfxDeviceClient& c) { c.TextureDataHook(7, 1, 2, 3, kTexel, 4, 4); }, 32, 1,
         "TextureDataHook 7 1 2 3 01020304 4 4"},
        {"2D upload inline",
         [](GfxDeviceClient& c) { c.UploadTexture2D(7, 2, kTexel, 4, 1, 1, 4, 1, 0, 0, 0); }, 48, 1,
         "UploadTexture2D 7 2 01020304 1 1 4 1 0 0 0"},
        {"2D upload by pointer, 8-aligned",
         [](GfxDeviceClient& c) { c.UploadTexture2D(7, 2, kTexel, 4, 1, 1, 4, 1, 1, 0, 0); }, 56, 1,
         "UploadTexture2D 7 2 01020304 1 1 4 1 1 0 0"},
        {"2D upload without data, zeros inline",
         [](GfxDeviceClient& c) { c.UploadTexture2D(7, 2, nullptr, 4, 1, 1, 4, 1, 0, 0, 0); }, 48,
         1, "UploadTexture2D 7 2 00000000 1 1 4 1 0 0 0"},
        {"sub-data",
         [](GfxDeviceClient& c) { c.UploadTextureSubData2D(7, kTexel, 4, 0, 1, 2, 1, 1, 4, 0); },
         44, 1, "UploadTextureSubData2D 7 01020304 0 1 2 1 1 4 0"},
        {"surface rendered", [](GfxDeviceClient& c) { c.NotifySurfaceRendered(nullptr, 2, 3); }, 24,
         1, "NotifySurfaceRendered null 2 3"},
        {"native texture", [](GfxDeviceClient& c) { c.RegisterNativeTexture(7, 99, 2); }, 32, 1,
         "RegisterNativeTexture 7 99 2"},
        {"delete", [](GfxDeviceClient& c) { c.DeleteTexture(7); }, 8, 1, "DeleteTexture 7"},
        {"immediate begin without channels",
         [](GfxDeviceClient& c) { c.ImmediateBegin(kPrimitiveTriangles, nullptr); }, 12, 1,
         "ImmediateBegin 0 defaults"},
        {"immediate begin with channels: 8, then 36",
         [](GfxDeviceClient& c)
         {
             ChannelAssigns channels;
             // Bits 1 and 2 give the two masks, 00000002 and 00000004, in the expected line.
             channels.Bind(2, 1);
             c.ImmediateBegin(kPrimitiveTriangles, &channels);
         },
         48, 1, "ImmediateBegin 0 00000002/00000004 2"},
        {"grab with no colour surface",
         [](GfxDeviceClient& c) { c.GrabIntoRenderTexture(nullptr, nullptr, 1, 2, 3, 4); }, 40, 1,
         "GrabIntoRenderTexture null null 1 2 3 4"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        PumpedLogClient pumped;
        row.write(*pumped.client);
        pumped.client->SetWireframe(true);
        // Looks at the bytes the client wrote before the worker side runs, so a wrong size is told
        // apart from a wrong read.
        EXPECT_EQ(WordAt(pumped.Bytes(), row.markerOffset), 10094u);
        // One more than the row's own commands, for the marker.
        pumped.Pump(row.commands + 1);
        std::vector<std::string> expected;
        if (row.realCall != nullptr)
            expected.push_back(row.realCall);
        expected.push_back("SetWireframe 1");
        // The marker must come last and be read as itself. A record read too short or too long
        // would spoil it even where its own call looks right.
        EXPECT_EQ(pumped.real->log, expected);
    }
}

// The bias and the slope are two 4-byte reservations: with the id and the
// bias filling the ring's last 8 bytes, the slope starts the ring again.
TEST(ThreadedCommands, DepthBiasAtTheRingEndKeepsItsSlopeInTheNextReservation)
{
    // Small enough to be walked to its end with 4-byte fences.
    constexpr std::uint32_t kRing = 64 * 1024;
    PumpedLogClient pumped(kRing);
    // (65536 - 8) / 4 = 16382 fences put the next write at 65528, where there is room for the id
    // and the bias and nothing more.
    for (std::uint32_t i = 0; i < (kRing - 8) / 4; ++i)
    {
        pumped.client->InsertCPUFence();
        pumped.Pump(1);
    }
    pumped.client->SetGlobalDepthBias(0.25f, 3.0f);
    EXPECT_EQ(WordAt(pumped.Bytes(), kRing - 8), 10092u);
    float slope = 0;
    std::memcpy(&slope, pumped.Bytes(), 4);
    // The slope lies at offset 0, so the worker has to make a second read for it, as the client
    // made a second reservation.
    EXPECT_EQ(slope, 3.0f);
    pumped.client->SetWireframe(true);
    // The depth bias and the marker. The marker is found only if the reader moved on correctly
    // from the slope.
    pumped.Pump(2);
    EXPECT_EQ(pumped.real->From("SetGlobalDepthBias"),
              (std::vector<std::string>{"SetGlobalDepthBias 0.25 3", "SetWireframe 1"}));
}

// Operations answered on the client write nothing: the contents states are
// the client's own, presents are immediate when threaded, and the native
// queries are asked inside one ownership pair.
TEST(ThreadedCommands, OperationsWithoutACommandWriteNothing)
{
    PumpedLogClient pumped;
    GfxDeviceClient& client = *pumped.client;
    EXPECT_TRUE(client.IsPresentImmediate());
    RenderSurfaceBase* color = client.AllocRenderSurface(true);
    RenderSurfaceBase* depth = client.AllocRenderSurface(false);
    // Each allocation writes one command. Both run now, so the stream is empty before the targets
    // are set.
    pumped.Pump(2);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    client.SetRenderTargets(setup);
    pumped.Pump(1);
    // Reads the state straight from the client's surface object, so the check does not depend on
    // the worker.
    auto state = [](RenderSurfaceBase* s)
    { return static_cast<ThreadedRenderSurface*>(s)->contentsState; };
    // Marks the surfaces that are bound at this moment, which is why the targets had to be set
    // first.
    client.BeforeDrawCall();
    EXPECT_EQ(state(color), kSurfaceContentsRendered);
    EXPECT_EQ(state(depth), kSurfaceContentsRendered);
    client.ForgetSurfaceContents(depth);
    // Null is accepted and changes neither surface, as the checks below confirm.
    client.ForgetSurfaceContents(nullptr);
    EXPECT_EQ(state(depth), kSurfaceContentsNone);
    EXPECT_EQ(state(color), kSurfaceContentsRendered);
    // Marks both again. The depth surface was cleared above, and without this the next call would
    // have nothing to clear on it.
    client.BeforeDrawCall();
    // Clears the states of the bound targets without being told which they are.
    client.ForgetActiveSurfaceContents();
    EXPECT_EQ(state(color), kSurfaceContentsNone);
    EXPECT_EQ(state(depth), kSurfaceContentsNone);
    EXPECT_EQ(client.GetDefaultHDRRTFormat(), pumped.real->GetDefaultHDRRTFormat());
    client.RealDeviceHook();
    // Nothing was written since the render targets.
    client.SetWireframe(true);
    // Runs exactly one command. If an operation above had written something, that would run
    // instead and the last log line would differ.
    pumped.Pump(1);
    EXPECT_EQ(pumped.real->log.back(), "SetWireframe 1");
    // Unbinds the two surfaces before they are given back, so the client holds no targets that are
    // gone.
    client.SetRenderTargets(RenderTargetSetup());
    client.DeallocRenderSurface(color);
    client.DeallocRenderSurface(depth);
    // The reset of the targets and the two deallocations, so nothing is left unread when the
    // client is destroyed.
    pumped.Pump(3);
}
