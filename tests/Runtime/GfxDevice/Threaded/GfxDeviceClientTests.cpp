// The client and its worker thread over the recording back end: creation,
// the frame, fence, ownership and statistics protocols, and shut-down.
#include "Runtime/GfxDevice/Core/DynamicBatching.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Core/SkinningJobs.h"
#include "Runtime/GfxDevice/Images/Image.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "tests/Runtime/GfxDevice/Threaded/ThreadedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace
{
// Drives a GfxDeviceClient made by CreateClientGfxDevice over a recording device and checks both
// what the client answers and what the device recorded. The tests mostly build a ClientOnMain,
// call the client on the main thread, then call Sync so the worker has caught up before the
// recorded counts are read. One table-driven test pairs command ids with the calls that write them
// and compares the set with kThreadedCommandIds, and a stress loop pushes 20000 fences through a
// live worker. The threading mode, the last recording device and LastGfxCommand outlive a single
// client, so tests set or check them explicitly.
Matrix4x4f Identity()
{
    Matrix4x4f m;
    m.SetIdentity();
    return m;
}

// Owns the device that CreateClientGfxDevice returned and deletes it at scope end. Do not copy it:
// both copies would delete the same pointer.
struct ClientOnMain
{
    // Does not check the result, because one test expects the creation to answer null. Tests that
    // need a device assert on the pointer themselves.
    explicit ClientOnMain(std::uint32_t flags)
    {
        // Comes first so that the creation on the next line finds the recording back end in place.
        InstallRecordingThreadableDevice();
        device = CreateClientGfxDevice(kGfxRendererOpenGLES3x, flags);
    }
    // Deleting null does nothing, so the test with a failed creation can leave scope normally.
    ~ClientOnMain() { delete device; }
    // The cast is unchecked. It holds only when the creation made a client, not when it returned
    // the real device or null.
    GfxDeviceClient& Client() { return *static_cast<GfxDeviceClient*>(device); }
    // Waits until the worker has run everything written so far.
    void Sync() { Client().WaitOnCPUFence(Client().InsertCPUFence()); }
    GfxDevice* device = nullptr;
};
} // namespace

// Both bits are set, so the real-device bit has to win over the threaded one. The result is then
// the recording device itself, which is why the test compares pointers and does not call Client().
TEST(CreateClientGfxDevice, RealDeviceBitMakesNoClientAndPrintsNothing)
{
    // Constructed before the client, since the line looked for would be printed during creation.
    ThreadedConsoleCapture console;
    ClientOnMain made(kGfxCreateRealDevice | kGfxCreateThreaded);
    ASSERT_NE(made.device, nullptr);
    EXPECT_EQ(made.device, RecordingThreadableDevice::Last());
    EXPECT_EQ(console.Text().find("creating device client"), std::string::npos);
}

// Creation with a worker passes the real device between two threads. The test checks the handovers
// by count and by the thread that made the last call.
TEST(CreateClientGfxDevice, ThreadedClientStartsItsWorkerAndHandsTheDeviceBack)
{
    ThreadedConsoleCapture console;
    ClientOnMain made(kGfxCreateThreaded);
    ASSERT_NE(made.device, nullptr);
    EXPECT_NE(console.Text().find("GfxDevice: creating device client; threaded=1"),
              std::string::npos);
    // The mode is 1 with a worker thread, 2 for a client without one, and 0 after a failed
    // creation, as the tests below expect.
    EXPECT_EQ(GetGfxThreadingMode(), 1);
    GfxDeviceClient& client = made.Client();
    EXPECT_TRUE(client.GetWorker()->HasThread());
    EXPECT_TRUE(client.IsSerializing());
    EXPECT_EQ(client.GetRenderer(), kGfxRendererOpenGLES3x);
    // The fields read next are written on the worker. Waiting on a fence puts those writes before
    // the reads.
    made.Sync();
    RecordingThreadableDevice* real = RecordingThreadableDevice::Last();
    // The worker took the device (true), the creating thread told it false
    // inside an ownership pair, and the worker has it again.
    EXPECT_EQ(real->renderThreadActive, (std::vector<bool>{true, false}));
    // Three acquires: the worker at its start, the creating thread for its ownership pair, then
    // the worker again.
    EXPECT_EQ(real->acquireCount, 3);
    EXPECT_EQ(real->releaseCount, 3);
    // The last call is the worker's, so the device did not stay with the creating thread.
    EXPECT_NE(real->lastCallThread, std::this_thread::get_id());
}

// Covers the two clients that have no worker thread: one that still drives a real device, and one
// that has neither a worker nor a device behind it.
TEST(CreateClientGfxDevice, ClientWithoutThreadAndClientOnly)
{
    {
        ThreadedConsoleCapture console;
        ClientOnMain made(0);
        ASSERT_NE(made.device, nullptr);
        EXPECT_NE(console.Text().find("threaded=0"), std::string::npos);
        // A client without a thread has a mode of its own, 2, so code that asks can tell it from
        // both the threaded and the direct case.
        EXPECT_EQ(GetGfxThreadingMode(), 2);
        EXPECT_FALSE(made.Client().GetWorker()->HasThread());
        // With no thread there is nothing to wait for, so both fence calls answer 0. A threaded
        // client numbers its first fence 1.
        EXPECT_EQ(made.Client().InsertCPUFence(), 0u);
        EXPECT_EQ(made.Client().GetNextCPUFence(), 0u);
        made.Client().BeginFrame();
        made.Client().PresentFrame(nullptr);
        // Read without a Sync: when there is no worker, the present has reached the device by the
        // time the call returns.
        EXPECT_EQ(RecordingThreadableDevice::Last()->presentCount, 1);
    }
    // The earlier client was destroyed when its scope closed, so the two do not exist at the same
    // time.
    ClientOnMain alone(kGfxCreateClientOnly);
    ASSERT_NE(alone.device, nullptr);
    EXPECT_EQ(alone.Client().GetWorker(), nullptr);
    EXPECT_EQ(alone.Client().GetRealDevice(), nullptr);
    // The constructor asks for the GLES3x renderer, but with no real device behind it the client
    // reports the null renderer.
    EXPECT_EQ(alone.Client().GetRenderer(), kGfxRendererNull);
    // No real device exists to ask, so this is the client's own starting value.
    EXPECT_EQ(alone.Client().GetIntegerHint(), 1);
}

// A threaded creation that gets no real device must leave neither a client nor a changed mode
// behind.
TEST(CreateClientGfxDevice, NoRealDeviceAnswersNullAndResetsTheMode)
{
    // Armed before ClientOnMain, whose constructor installs the recording device. The request to
    // fail has to survive that installation.
    RecordingThreadableDevice::FailNextCreation();
    ClientOnMain made(kGfxCreateThreaded);
    EXPECT_EQ(made.device, nullptr);
    // The threaded flag would otherwise give 1. Code that reads the mode later must not believe a
    // worker exists.
    EXPECT_EQ(GetGfxThreadingMode(), 0);
}

// Uses a client-only device, so every answer below has to come from the client's own copies: there
// is no real device that could supply it.
TEST(GfxDeviceClient, QueriesAreAnsweredFromClientCopies)
{
    ClientOnMain made(kGfxCreateClientOnly);
    GfxDeviceClient& client = made.Client();
    EXPECT_FALSE(client.IsScissorEnabled());
    // Setting a rectangle also switches the scissor on. There is no separate enable call, and
    // DisableScissor below is the way back.
    client.SetScissorRect(GfxRectInt{1, 2, 3, 4});
    EXPECT_TRUE(client.IsScissorEnabled());
    EXPECT_EQ(client.GetScissorRect(), (GfxRectInt{1, 2, 3, 4}));
    client.DisableScissor();
    EXPECT_FALSE(client.IsScissorEnabled());
    client.SetViewport(GfxRectInt{5, 6, 7, 8});
    EXPECT_EQ(client.GetViewport(), (GfxRectInt{5, 6, 7, 8}));
    client.SetWireframe(true);
    client.SetSRGBWrite(true);
    EXPECT_TRUE(client.GetWireframe());
    EXPECT_TRUE(client.GetSRGBWrite());

    Matrix4x4f world;
    world.SetIdentity();
    // World moves along element 12 and view along element 13, so each element of the product shows
    // which matrix contributed to it.
    world.m_Data[12] = 5.0f;
    client.SetWorldMatrix(world);
    Matrix4x4f view;
    view.SetIdentity();
    view.m_Data[13] = 2.0f;
    // The view resets the world matrix: world-view is the view alone.
    client.SetViewMatrix(view);
    // The 5 set through SetWorldMatrix is gone. Callers therefore have to set the view first and
    // the world matrix after it.
    EXPECT_EQ(client.GetWorldViewMatrix().m_Data[12], 0.0f);
    EXPECT_EQ(client.GetWorldViewMatrix().m_Data[13], 2.0f);
    client.SetWorldMatrix(world);
    // With the world matrix set again after the view, the product carries both moves: 5 from the
    // world here and still 2 from the view.
    EXPECT_EQ(client.GetWorldViewMatrix().m_Data[12], 5.0f);
    EXPECT_EQ(client.GetWorldMatrix().m_Data[12], 5.0f);
    EXPECT_EQ(client.GetViewMatrix().m_Data[13], 2.0f);
}

// Fence numbers start at 1 and are compared with the worker's count of passed fences. The test
// covers a number that is too high, a pending one and one that has passed.
TEST(GfxDeviceClient, CPUFences)
{
    ThreadedConsoleCapture console;
    ClientOnMain made(kGfxCreateThreaded);
    GfxDeviceClient& client = made.Client();
    // A fence not inserted yet is refused without waiting.
    client.WaitOnCPUFence(client.GetNextCPUFence());
    EXPECT_NE(console.Text().find("CPU fence is invalid or very old!"), std::string::npos);
    // Asking for the next number above did not use it up, so the first inserted fence is still 1.
    const std::uint32_t fence = client.InsertCPUFence();
    EXPECT_EQ(fence, 1u);
    client.WaitOnCPUFence(fence);
    // One fence was inserted and its wait has returned, so the count is exactly 1.
    EXPECT_EQ(client.GetWorker()->GetFencesPassed(), 1u);
    // A passed fence returns at once, though its semaphore count was taken.
    client.WaitOnCPUFence(fence);
    // A wait that needed one signal per call would hang by now, since a single fence gave a single
    // signal.
    client.WaitOnCPUFence(fence);
}

// Ownership nests by depth: the outermost acquire and the outermost release write a command, and
// the inner pair writes none.
TEST(GfxDeviceClient, NestedOwnershipWritesOneCommandEachWay)
{
    ClientOnMain made(kGfxCreateThreaded);
    GfxDeviceClient& client = made.Client();
    // Lets the handovers of the creation finish, so the baselines below do not move under the
    // test.
    made.Sync();
    RecordingThreadableDevice* real = RecordingThreadableDevice::Last();
    const int acquires = real->acquireCount;
    const int releases = real->releaseCount;
    // Two acquires take the depth to 2, and only the first has to fetch the device from the
    // worker.
    client.AcquireThreadOwnership();
    client.AcquireThreadOwnership();
    EXPECT_FALSE(client.IsSerializing());
    // Calls now go straight to the real device on this thread.
    client.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // Read without a Sync, because the call ran on this thread instead of going through the
    // command stream.
    EXPECT_EQ(real->clearCount, 1);
    EXPECT_EQ(real->lastCallThread, std::this_thread::get_id());
    client.ReleaseThreadOwnership();
    // The first release lowers the depth from 2 to 1, so this thread still owns the device.
    EXPECT_FALSE(client.IsSerializing());
    client.ReleaseThreadOwnership();
    EXPECT_TRUE(client.IsSerializing());
    // The worker's acquire for the second command runs on the worker. Without this wait the count
    // could still be one short.
    made.Sync();
    // One 10121 (worker releases, main acquires), one 10120 (main releases,
    // worker acquires).
    EXPECT_EQ(real->acquireCount - acquires, 2);
    EXPECT_EQ(real->releaseCount - releases, 2);
}

// The client may run at most one frame ahead, so BeginFrame waits for an earlier present. The test
// has no timeout of its own: a lost signal shows up as a hang.
TEST(GfxDeviceClient, PresentsArePacedToOneFrameInFlight)
{
    ClientOnMain made(kGfxCreateThreaded);
    GfxDeviceClient& client = made.Client();
    for (int frame = 0; frame < 5; ++frame)
    {
        client.BeginFrame();
        client.PresentFrame(nullptr);
    }
    // Two presents without BeginFrame: the next BeginFrame waits for the
    // first only, and must not hang on the second.
    client.PresentFrame(nullptr);
    // Here two presents are outstanding since the last BeginFrame. This call may use up one of
    // them and has to return.
    client.BeginFrame();
    client.PresentFrame(nullptr);
    made.Sync();
    RecordingThreadableDevice* real = RecordingThreadableDevice::Last();
    // Five presents in the loop, one extra and one final make 7. Five BeginFrame calls in the loop
    // and one after it make 6.
    EXPECT_EQ(real->presentCount, 7);
    EXPECT_EQ(real->beginFrameCount, 6);
}

// Statistics travel one step late: a SynchronizeStats call asks the worker for numbers, and the
// following call makes them visible on the client.
TEST(GfxDeviceClient, StatisticsArriveWithTheNextSynchronize)
{
    ClientOnMain made(kGfxCreateThreaded);
    GfxDeviceClient& client = made.Client();
    RecordingThreadableDevice* real = RecordingThreadableDevice::Last();
    // The counter is raised on the real device itself, so this thread has to own that device while
    // doing it.
    client.AcquireThreadOwnership();
    real->IncrementSetPassCalls();
    client.ReleaseThreadOwnership();
    client.SynchronizeStats();
    // Makes sure the worker has answered the first request, so that what decides the outcome is
    // the missing second call and not timing.
    made.Sync();
    // The answer exists by now, but the client's copy still holds the old value until the next
    // SynchronizeStats.
    EXPECT_EQ(client.GetFrameStats().GetCounters().setPassCalls, 0);
    client.SynchronizeStats();
    EXPECT_EQ(client.GetFrameStats().GetCounters().setPassCalls,
              real->GetFrameStats().GetCounters().setPassCalls);
    // Two zero counters would also pass the equality above. This check rules that out.
    EXPECT_GT(client.GetFrameStats().GetCounters().setPassCalls, 0);
}

// Every id the client writes, through a real client and worker: each is
// handled (no report) and leaves both sides in step for the next.
TEST(GfxDeviceClient, EveryCommandIsHandledInStep)
{
    ThreadedConsoleCapture console;
    // One row per command id. A row's call may write further commands as well, such as the destroy
    // that cleans up after a create.
    struct Row
    {
        // Nothing in the test ties this number to what the call really writes, so the two have to
        // be kept matching by hand.
        std::uint32_t id;
        std::function<void(GfxDeviceClient&)> write;
    };
    // The rows run in this order on one client and some depend on earlier ones. The row for 10121
    // takes ownership and the row for 10120 gives it back, so nothing may come between them.
    // Likewise 10081 ends the batch that 10080 leaves open, and 10145 destroys the buffer made by
    // 10144.
    const std::vector<Row> rows = {
        {10069, [](GfxDeviceClient& c) { c.BeginFrame(); }},
        {10071, [](GfxDeviceClient& c) { c.PresentFrame(nullptr); }},
        {10074, [](GfxDeviceClient& c) { c.InsertCPUFence(); }},
        {10091, [](GfxDeviceClient& c) { c.SynchronizeStats(); }},
        {10121, [](GfxDeviceClient& c) { c.AcquireThreadOwnership(); }},
        {10120, [](GfxDeviceClient& c) { c.ReleaseThreadOwnership(); }},
        {10095, [](GfxDeviceClient&) {}}, // the destructor's quit
        {10001, [](GfxDeviceClient& c) { c.InvalidateState(); }},
        {10003, [](GfxDeviceClient& c) { c.SetIntegerHint(2); }},
        {10004, [](GfxDeviceClient& c) { c.Clear(1, ColorRGBAf(), 1, 0); }},
        {10005, [](GfxDeviceClient& c) { c.SetUserBackfaceMode(true); }},
        {10006, [](GfxDeviceClient& c) { c.SetForceCullMode(1); }},
        {10007,
         [](GfxDeviceClient& c) { c.SetInvertProjectionMatrix(!c.GetInvertProjectionMatrix()); }},
        {10008, [](GfxDeviceClient& c) { c.BlendBarrier(); }},
        {10009, [](GfxDeviceClient& c) { c.CreateBlendState(GfxBlendState()); }},
        {10010, [](GfxDeviceClient& c) { c.CreateDepthState(GfxDepthState()); }},
        {10011, [](GfxDeviceClient& c) { c.CreateStencilState(GfxStencilState()); }},
        {10012, [](GfxDeviceClient& c) { c.CreateRasterState(GfxRasterState()); }},
        {10013, [](GfxDeviceClient& c) { c.SetBlendState(c.CreateBlendState(GfxBlendState())); }},
        {10014, [](GfxDeviceClient& c) { c.SetDepthState(c.CreateDepthState(GfxDepthState())); }},
        {10015, [](GfxDeviceClient& c) { c.SetStencilState(nullptr, 3); }},
        {10016,
         [](GfxDeviceClient& c) { c.SetRasterState(c.CreateRasterState(GfxRasterState())); }},
        {10017, [](GfxDeviceClient& c) { c.SetSRGBWrite(true); }},
        {10018, [](GfxDeviceClient& c) { c.SetWorldMatrix(Identity()); }},
        {10019, [](GfxDeviceClient& c) { c.SetViewMatrix(Identity()); }},
        {10020, [](GfxDeviceClient& c) { c.SetProjectionMatrix(Identity()); }},
        {10021, [](GfxDeviceClient& c) { c.SetLODFade(0.5f); }},
        {10022, [](GfxDeviceClient& c) { c.SetInvertFrontFace(true); }},
        {10023,
         [](GfxDeviceClient& c) {
             c.SetViewport({0, 0, 4, 4});
         }},
        {10024,
         [](GfxDeviceClient& c) {
             c.SetScissorRect({0, 0, 4, 4});
         }},
        {10025, [](GfxDeviceClient& c) { c.DisableScissor(); }},
        {10026, [](GfxDeviceClient& c) { c.SetTextures(kShaderFragment, 0, nullptr); }},
        {10027, [](GfxDeviceClient& c) { c.SetTextureParams(1, 2, 1, 0, 1, 0, false, 0); }},
        {10028, [](GfxDeviceClient& c) { c.ApplyShaderPropertyBlock(ShaderPropertyBlock()); }},
        {10029,
         [](GfxDeviceClient& c)
         {
             CreateGpuProgramOutput output;
             c.DestroyGpuProgram(c.CreateGpuProgram(std::string(), output));
         }},
        {10030, [](GfxDeviceClient& c) { c.SetShadersMainThread(nullptr, nullptr, nullptr); }},
        {10031, [](GfxDeviceClient& c) { c.DestroySubProgram(nullptr); }},
        {10032, [](GfxDeviceClient& c) { c.RegisterConstantBuffer(1, 16); }},
        {10033, [](GfxDeviceClient& c) { c.CompleteAllSkinningJobs(); }},
        {10034,
         [](GfxDeviceClient& c) { c.CompleteSkinningJob(c.GetSkinningFences().Allocate()); }},
        {10035, [](GfxDeviceClient& c) { c.ScheduleSkinningJobs(nullptr, nullptr, 0); }},
        {10036,
         [](GfxDeviceClient& c)
         {
             ChunkHandle chunk;
             c.ScheduleSkinningJobsWithArg(nullptr, nullptr, 0, kPrimitiveTriangles, chunk);
         }},
        {10037, [](GfxDeviceClient& c)
         { c.BeginDynamicBatching(ChannelAssigns(), 0, 0, nullptr, 0, 0, kPrimitiveTriangles); }},
        {10038, [](GfxDeviceClient& c) { c.AddBatchStats(1, 2, 3); }},
        {10039, [](GfxDeviceClient& c)
         { c.DynamicBatchMesh(Identity(), BatchVertexSource(), 0, 0, nullptr, 0, 0); }},
        {10040,
         [](GfxDeviceClient& c) { c.DynamicBatchVertexGroups(nullptr, 0, nullptr, 0, 0, 0); }},
        {10041,
         [](GfxDeviceClient& c) { c.DynamicBatchSprite(nullptr, nullptr, 0, nullptr, 0, 0); }},
        {10042, [](GfxDeviceClient& c) { c.EndDynamicBatching(0); }},
        {10043, [](GfxDeviceClient& c) { c.AddDrawStats(1, 2, 3); }},
        {10044, [](GfxDeviceClient& c) { c.IncrementSetPassCalls(); }},
        {10045, [](GfxDeviceClient& c) { c.ReleaseSharedMeshData(nullptr); }},
        {10046, [](GfxDeviceClient& c) { c.ReleaseSharedTextureData(nullptr); }},
        {10047, [](GfxDeviceClient& c) { c.ReleaseAsyncCommandArg(nullptr); }},
        {10048, [](GfxDeviceClient& c) { c.DeleteGPUSkinPoseBuffer(c.CreateGPUSkinPoseBuffer()); }},
        {10049, [](GfxDeviceClient& c) { c.DeleteGPUSkinPoseBuffer(c.CreateGPUSkinPoseBuffer()); }},
        {10050,
         [](GfxDeviceClient& c)
         {
             GPUSkinPoseBuffer* pose = c.CreateGPUSkinPoseBuffer();
             const Matrix4x4f bone = Identity();
             // The matrix is a local that is gone before the Sync after this row, so the row
             // relies on the data having been taken when the call returns.
             c.UpdateSkinPoseBuffer(pose, &bone, 1);
             c.DeleteGPUSkinPoseBuffer(pose);
         }},
        {10051, [](GfxDeviceClient& c)
         { c.SkinOnGPU(VertexStreamSource(), nullptr, nullptr, nullptr, 0, 1, 1, true); }},
        {10052,
         [](GfxDeviceClient& c)
         {
             RenderSurfaceBase* s = c.CreateRenderColorSurface(0, 4, 4, 1, 1, 2, 0, 0);
             // Takes the handle by reference and clears it, so the surface has to be held in a
             // named variable.
             c.DestroyRenderSurface(s);
         }},
        {10053,
         [](GfxDeviceClient& c)
         {
             RenderSurfaceBase* s = c.CreateRenderDepthSurface(0, 4, 4, 1, 2, 1, 0);
             c.DestroyRenderSurface(s);
         }},
        {10054,
         [](GfxDeviceClient& c)
         {
             RenderSurfaceBase* s = c.AllocRenderSurface(true);
             c.DestroyRenderSurface(s);
         }},
        {10055,
         [](GfxDeviceClient& c)
         {
             RenderSurfaceBase* s = c.AllocRenderSurface(true);
             c.DiscardContents(s);
             // Gives the surface back through the other path, which takes the pointer by value.
             // That is why other rows can nest the allocation inside this call.
             c.DeallocRenderSurface(s);
         }},
        {10056, [](GfxDeviceClient& c) { c.SetRenderTargets(RenderTargetSetup()); }},
        {10057, [](GfxDeviceClient& c) { c.ResolveColorSurface(nullptr, nullptr); }},
        {10058, [](GfxDeviceClient& c) { c.ResolveDepthIntoTexture(nullptr, nullptr); }},
        {10094, [](GfxDeviceClient& c) { c.SetWireframe(true); }},
        // Without a real dynamic buffer the client begins no chunk; the
        // worker consumes a shipped chunk it cannot fill.
        {10106,
         [](GfxDeviceClient& c)
         {
             // Writes the command by hand in the order the worker reads it: id, record, vertex
             // bytes, index bytes. A missing or extra piece would make the worker take the next id
             // from the wrong place.
             CommandStreamBuffer& s = c.GetCurrentStream();
             s.WriteValue(std::uint32_t(10106));
             s.WriteValue(DynamicChunkEndRecord{4, 1, 1, kPrimitiveTriangles, nullptr});
             const std::uint32_t vertex = 0;
             const std::uint16_t index = 0;
             s.WriteStreamingData(&vertex, 4, 4, kBufferDataChunkBytes);
             s.WriteStreamingData(&index, 2, 4, kBufferDataChunkBytes);
             // The hand-written words did not go through one of the client's own operations, so
             // the row submits them itself.
             c.Submit();
         }},
        {10107,
         [](GfxDeviceClient& c)
         {
             CommandStreamBuffer& s = c.GetCurrentStream();
             s.WriteValue(std::uint32_t(10107));
             // A zeroed draw record without streamed data behind it, unlike the chunk end above.
             s.WriteValue(DynamicChunkDrawRecord{});
             c.Submit();
         }},
        {10109,
         [](GfxDeviceClient& c)
         {
             // A failed ASSERT in a lambda leaves only the lambda. The remaining rows would still
             // run.
             ASSERT_TRUE(c.BeginRecording());
             // Issued while recording, so it becomes the content of the display list and gives the
             // playback below a command to run.
             c.SetWireframe(false);
             GfxDisplayList* list = nullptr;
             ASSERT_TRUE(c.EndRecording(list, GetGlobalShaderState()));
             // Playing the list is what writes the command. Recording alone would not cover it.
             list->Call(GetGlobalShaderState());
             // The worker holds its own references while it plays.
             static_cast<ThreadedDisplayList*>(list)->Release();
         }},
        {10110, [](GfxDeviceClient&) {}}, // with 10109
        {10096, [](GfxDeviceClient& c) { c.DeleteIndexBuffer(c.CreateIndexBuffer()); }},
        {10097,
         [](GfxDeviceClient& c)
         {
             IndexBuffer* b = c.CreateIndexBuffer();
             const std::uint16_t data[2] = {1, 2};
             // Two 16-bit indices make the 4 bytes passed here.
             c.UpdateIndexBuffer(b, 0, 2, 4, data, 0);
             c.DeleteIndexBuffer(b);
         }},
        {10098,
         [](GfxDeviceClient& c)
         {
             IndexBuffer* b = c.CreateIndexBuffer();
             // Begin hands out a block that the caller fills, and the matching End sends it.
             // Writing into the block after End would be too late.
             std::memset(c.BeginIndexBufferWrite(b, 0, 4), 0, 4);
             c.EndIndexBufferWrite(b, 4);
             c.DeleteIndexBuffer(b);
         }},
        {10099, [](GfxDeviceClient& c) { c.DeleteIndexBuffer(c.CreateIndexBuffer()); }},
        {10100, [](GfxDeviceClient& c) { c.DeleteVertexBuffer(c.CreateVertexBuffer()); }},
        {10101,
         [](GfxDeviceClient& c)
         {
             VertexBuffer* b = c.CreateVertexBuffer();
             const std::uint32_t data[2] = {1, 2};
             c.UpdateVertexBuffer(b, 0, 1, 8, data, 0);
             c.DeleteVertexBuffer(b);
         }},
        {10102,
         [](GfxDeviceClient& c)
         {
             VertexBuffer* b = c.CreateVertexBuffer();
             std::memset(c.BeginVertexBufferWrite(b, 0, 4), 0, 4);
             c.EndVertexBufferWrite(b, 4);
             c.DeleteVertexBuffer(b);
         }},
        {10103, [](GfxDeviceClient& c) { c.DeleteVertexBuffer(c.CreateVertexBuffer()); }},
        {10104,
         [](GfxDeviceClient& c)
         {
             VertexChannelLayout layout{};
             // The row for 10003 set the hint to 2, so this gives 1 + (2 & 3) = 3. The mask keeps
             // the dimension between 1 and 4 whatever the hint is.
             layout.channels[0].dimension = static_cast<std::uint8_t>(1 + (c.GetIntegerHint() & 3));
             c.SetIntegerHint(c.GetIntegerHint() + 1);
             c.GetVertexDeclaration(layout);
         }},
        {10105, [](GfxDeviceClient& c)
         { c.DrawBuffers(nullptr, nullptr, 0, nullptr, 0, nullptr, ChannelAssigns()); }},
        {10108, [](GfxDeviceClient& c) { c.ResetDynamicResources(); }},
        {10117, [](GfxDeviceClient& c) { c.DeallocRenderSurface(c.AllocRenderSurface(false)); }},
        {10118,
         [](GfxDeviceClient& c)
         {
             RenderSurfaceBase* a = c.AllocRenderSurface(true);
             RenderSurfaceBase* b = c.AllocRenderSurface(true);
             // Both surfaces are allocated in this row and freed after the copy, so the row leaves
             // nothing behind for later ones.
             c.CopyRenderSurface(a, b);
             c.DeallocRenderSurface(a);
             c.DeallocRenderSurface(b);
         }},
        {10119, [](GfxDeviceClient& c) { c.DeallocRenderSurface(c.AllocRenderSurface(true)); }},
        {10059, [](GfxDeviceClient& c) { c.NotifySurfaceRendered(nullptr, 2, 0); }},
        {10060, [](GfxDeviceClient& c) { c.RegisterNativeTexture(7, 0x1234, 1); }},
        {10061, [](GfxDeviceClient& c) { c.UnregisterNativeTexture(7); }},
        {10062,
         [](GfxDeviceClient& c)
         {
             const std::uint8_t texel[4] = {1, 2, 3, 4};
             c.UploadTexture2D(7, 2, texel, 4, 1, 1, 4, 1, 0, 0, 0);
         }},
        {10063,
         [](GfxDeviceClient& c)
         {
             const std::uint8_t texel[4] = {1, 2, 3, 4};
             c.UploadTextureSubData2D(7, texel, 4, 0, 0, 0, 1, 1, 4, 0);
         }},
        {10064,
         [](GfxDeviceClient& c)
         {
             // Six cube faces of one 4-byte texel each: 6 * 4 = 24 bytes.
             const std::uint8_t texels[24] = {};
             c.UploadTextureCube(8, texels, 24, 4, 1, 4, 1, 0, 0);
         }},
        {10065,
         [](GfxDeviceClient& c)
         {
             // A volume of 1 x 1 x 2 texels at 4 bytes each: 8 bytes.
             const std::uint8_t texels[8] = {};
             c.UploadTexture3D(9, texels, 8, 1, 1, 2, 4, 1, 0);
         }},
        {10066, [](GfxDeviceClient& c) { c.DeleteTexture(7); }},
        {10067, [](GfxDeviceClient& c) { c.TextureQueryHook(7, 1, 2, 3, 4, 5); }},
        {10068, [](GfxDeviceClient& c) { c.TextureDataHook(7, 1, 2, 3, nullptr, 16, 4); }},
        {10070,
         [](GfxDeviceClient& c)
         {
             // EndFrame writes no command outside a frame, so a frame has to be opened first for
             // the row to cover its id.
             c.BeginFrame();
             c.EndFrame();
         }},
        {10073, [](GfxDeviceClient& c) { c.FinishRendering(); }},
        {10075, [](GfxDeviceClient& c) { c.ImmediateVertex(1, 2, 3); }},
        {10076, [](GfxDeviceClient& c) { c.ImmediateNormal(1, 2, 3); }},
        {10077, [](GfxDeviceClient& c) { c.ImmediateColor(1, 2, 3, 4); }},
        {10078, [](GfxDeviceClient& c) { c.ImmediateTexCoordAll(1, 2, 3); }},
        {10079, [](GfxDeviceClient& c) { c.ImmediateTexCoord(1, 1, 2, 3); }},
        {10080,
         [](GfxDeviceClient& c)
         {
             ChannelAssigns channels;
             c.ImmediateBegin(kPrimitiveTriangles, &channels);
             c.ImmediateEnd();
             // Left open on purpose for the next row, whose ImmediateEnd closes it.
             c.ImmediateBegin(kPrimitiveQuads, nullptr);
         }},
        {10081, [](GfxDeviceClient& c) { c.ImmediateEnd(); }},
        {10092, [](GfxDeviceClient& c) { c.SetGlobalDepthBias(1, 2); }},
        {10082,
         [](GfxDeviceClient& c)
         {
             std::uint8_t pixel[4] = {};
             // The worker's result goes into a local array, so the call must not return before the
             // pixels are written.
             c.CaptureScreenshot(0, 0, 1, 1, pixel);
         }},
        {10083,
         [](GfxDeviceClient& c)
         {
             std::uint8_t pixel[4] = {};
             ImageReference image(1, 1, 4, kTexFormatRGBA32, pixel);
             c.ReadbackImage(image, 0, 0, 1, 1, 0, 0);
         }},
        {10084, [](GfxDeviceClient& c) { c.GrabIntoRenderTexture(nullptr, nullptr, 0, 0, 1, 1); }},
        {10085, [](GfxDeviceClient& c) { c.RestoreBackendState(nullptr); }},
        {10086, [](GfxDeviceClient& c) { c.ResetFrameStats(); }},
        {10087, [](GfxDeviceClient& c) { c.BeginFrameStats(); }},
        {10088, [](GfxDeviceClient& c) { c.EndFrameStats(); }},
        {10089, [](GfxDeviceClient& c) { c.SaveFrameStats(); }},
        {10090, [](GfxDeviceClient& c) { c.RestoreFrameStats(); }},
        {10131, [](GfxDeviceClient& c) { c.IssuePluginEvent(3); }},
        {10132, [](GfxDeviceClient& c) { c.InvokeExternalRenderCallback(nullptr, 3); }},
        {10133,
         [](GfxDeviceClient& c)
         {
             // Three bytes are not a multiple of 4, so the next command is found only if both
             // sides skip the same padding.
             const std::uint8_t bytes[3] = {1, 2, 3};
             c.SetComputeBufferData(1, bytes, 3);
         }},
        {10134,
         [](GfxDeviceClient& c)
         {
             std::uint8_t bytes[4] = {};
             c.GetComputeBufferData(1, bytes, 4);
         }},
        {10135, [](GfxDeviceClient& c) { c.CopyComputeBufferCount(1, 2, 4); }},
        {10136, [](GfxDeviceClient& c) { c.SetRandomWriteTargetTexture(0, 3); }},
        {10137, [](GfxDeviceClient& c) { c.SetRandomWriteTargetBuffer(0, 1); }},
        {10138, [](GfxDeviceClient& c) { c.ClearRandomWriteTargets(); }},
        {10139,
         [](GfxDeviceClient& c)
         {
             // Five bytes, again not a multiple of 4. This program then goes through resolve,
             // bind, dispatch and destroy, which covers the ids marked as belonging to this row.
             ComputeProgramHandle program =
                 c.CreateComputeProgram(reinterpret_cast<const std::uint8_t*>("abcde"), 5);
             ComputeKernelResources kernel;
             std::vector<ComputeConstantBuffer> buffers;
             std::vector<ComputeParameter> parameters;
             c.ResolveComputeProgramResources(program, kernel, buffers, parameters, false);
             c.BindComputeProgram(program);
             c.DispatchComputeProgram(program, 1, 1, 1);
             c.DestroyComputeProgram(program);
         }},
        {10140, [](GfxDeviceClient& c)
         {
             // Creation with no code and size 0 still has to give a handle that can be destroyed.
             ComputeProgramHandle program = c.CreateComputeProgram(nullptr, 0);
             c.DestroyComputeProgram(program);
         }},
        {10141, [](GfxDeviceClient&) {}}, // with 10139
        {10142,
         [](GfxDeviceClient& c)
         {
             const int sizes[2] = {16, 32};
             ComputeConstantBufferHandle handles[2] = {};
             c.CreateComputeConstantBuffers(2, sizes, handles);
             const std::uint8_t data[48] = {};
             // The buffers hold 16 and 32 bytes, so the second starts at 16 and the data ends at
             // 16 + 32 = 48, the size passed below.
             const int offsets[2] = {0, 16};
             const int binds[2] = {0, 1};
             c.UpdateComputeConstantBuffers(2, handles, 3, 48, data, sizes, offsets, binds);
             c.DestroyComputeConstantBuffers(2, handles);
         }},
        {10143, [](GfxDeviceClient&) {}}, // with 10142
        {10144, [](GfxDeviceClient& c) { c.CreateComputeBuffer(1, 4, 4, 0); }},
        {10145, [](GfxDeviceClient& c) { c.DestroyComputeBuffer(1); }},
        {10146, [](GfxDeviceClient&) {}}, // with 10142
        {10147, [](GfxDeviceClient&) {}}, // with 10139
        {10148,
         [](GfxDeviceClient& c)
         {
             const std::int32_t ids[1] = {1};
             const std::uint32_t words[1] = {0};
             // One entry in each of the three lists, with the same small arrays serving for
             // several of their columns.
             c.UpdateComputeResources(ComputeTextureList{1, ids, ids, words, words},
                                      ComputeReadBufferList{1, ids, ids, nullptr},
                                      ComputeWriteTargetList{1, ids, ids, words, nullptr});
         }},
        {10149, [](GfxDeviceClient&) {}}, // with 10139
        {10150, [](GfxDeviceClient& c) { c.DrawNullGeometry(kPrimitiveTriangles, 3, 1); }},
        {10151, [](GfxDeviceClient& c) { c.DrawNullGeometryIndirect(kPrimitiveTriangles, 1, 0); }},
        {10154, [](GfxDeviceClient& c) { c.SetStereoTarget(1); }},
        {10155, [](GfxDeviceClient& c) { c.StereoDeviceCall10(1); }},
        {10156, [](GfxDeviceClient& c) { c.StereoDeviceCall12(1); }},
        {10157, [](GfxDeviceClient& c) { c.StereoDeviceCall11(1); }},
        {10158, [](GfxDeviceClient& c) { c.SetTextureName(1, "name"); }},
        {10159, [](GfxDeviceClient& c) { c.SetRenderSurfaceName(nullptr, "a"); }},
        {10160, [](GfxDeviceClient& c) { c.SetVertexBufferName(nullptr, "abc"); }},
        {10161, [](GfxDeviceClient& c) { c.SetIndexBufferName(nullptr, "abcd"); }},
        {10162, [](GfxDeviceClient& c) { c.SetGpuProgramName(nullptr, ""); }},
        {10163, [](GfxDeviceClient& c) { c.SetActiveDisplay(1); }},
    };
    std::set<std::uint32_t> covered;
    for (const Row& row : rows)
        covered.insert(row.id);
    // Compares in both directions: an id added to kThreadedCommandIds without a row fails, and so
    // does a row whose id is not in the list.
    EXPECT_EQ(covered, std::set<std::uint32_t>(std::begin(kThreadedCommandIds),
                                               std::end(kThreadedCommandIds)));

    for (int round = 0; round < 3; ++round)
    {
        // Made inside the loop, so each round also runs creation and the destructor's quit, and
        // starts from fresh client state.
        ClientOnMain made(kGfxCreateThreaded);
        for (const Row& row : rows)
        {
            row.write(made.Client());
            // Waits after every row. The fence is itself a command, so a row that left the stream
            // out of step is met here and not many rows later.
            made.Sync();
        }
    }
    EXPECT_EQ(console.Text().find("not handled"), std::string::npos);
    // The last client is already destroyed, and its destructor's quit is the last command run.
    // Reading the value here relies on the destructor having waited for the worker.
    EXPECT_EQ(LastGfxCommand.load(), 10095u);
}

// Race it would expose: the client reading the worker's fence count while
// the worker writes it, and present pacing waking on the wrong signal; run
// under ThreadSanitizer.
TEST(GfxDeviceClientStress, FencesPresentsAndStatisticsAgainstTheWorker)
{
    ClientOnMain made(kGfxCreateThreaded);
    GfxDeviceClient& client = made.Client();
    // Starts at 0, so the first wait, at i = 0, asks for fence 0, which has to count as passed.
    std::uint32_t last = 0;
    for (int i = 0; i < 20000; ++i)
    {
        // Fence numbers run one ahead of i: the pass with i = 3 inserts fence 4 and waits for
        // fence 3. Waiting for the previous fence leaves the newest one free to be still pending.
        const std::uint32_t fence = client.InsertCPUFence();
        if (i % 3 == 0)
            client.WaitOnCPUFence(last);
        last = fence;
        // True for i = 0, 50, ... 19950, which is 20000 / 50 = 400 frames, the present count
        // checked at the end.
        if (i % 50 == 0)
        {
            client.BeginFrame();
            client.PresentFrame(nullptr);
            client.SynchronizeStats();
        }
    }
    // The last fence was written after the last present, at i = 19950, so once it has passed the
    // present count is final too.
    client.WaitOnCPUFence(last);
    EXPECT_EQ(client.GetWorker()->GetFencesPassed(), 20000u);
    EXPECT_EQ(RecordingThreadableDevice::Last()->presentCount, 400);
}

// Start-up goes through the client's creation, whose flag bit 2 answers the
// real device: no client, no line, no render thread.
TEST(CreateClientGfxDevice, StartUpStillMakesTheRealDeviceDirectly)
{
    ThreadedConsoleCapture console;
    InstallRecordingThreadableDevice();
    // The mode is kept outside the device and earlier tests change it, so it is cleared before the
    // start-up under test.
    SetGfxThreadingMode(0);
    ASSERT_TRUE(InitializeGfxDevice());
    // The global pointer is the recording device itself, with no client wrapped around it.
    EXPECT_EQ(GetGfxDevicePtr(), RecordingThreadableDevice::Last());
    EXPECT_EQ(console.Text().find("creating device client"), std::string::npos);
    EXPECT_EQ(GetGfxThreadingMode(), 0);
    // No ClientOnMain owns this device, so the test has to take the global device down itself.
    DestroyGfxDevice();
}
