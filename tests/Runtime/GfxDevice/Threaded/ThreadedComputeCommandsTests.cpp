// The threaded client's statistics, plug-in events, compute, null-geometry
// draws, stereo calls, names and displays: a scene of them reaches the real
// device as the same calls through the worker as directly; the records' edge
// cases on a pumped client; the invalid-state recovery and the labels the
// client's objects are allocated under.
#include "Runtime/Base/Memory/BaseAllocator.h"
#include "Runtime/Base/Memory/MemoryRouter.h"
#include "Runtime/GfxDevice/Core/DeviceResourceReload.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/RenderSurface.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "tests/Runtime/GfxDevice/Threaded/CallLogDevice.h"
#include "tests/Runtime/GfxDevice/Threaded/ThreadedTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
using PumpedLogClient = PumpedClientOf<CallLogDevice>;

// A sum of the ids received, not a count of calls, so a call that arrives with the wrong id
// changes the total too.
int s_EventsSeen = 0;
void CountEvent(int id)
{
    s_EventsSeen += id;
}

// Runs against any device; what the device is asked to do goes to its log, and what comes back to
// the caller goes into answers. Both are compared between the ways of running, so a value is
// pushed only where the caller really has to receive it.
void DrawComputeScene(GfxDevice& d, std::vector<std::string>& answers)
{
    d.IssuePluginEvent(5);
    d.InvokeExternalRenderCallback(&CountEvent, 6);
    d.CreateComputeBuffer(3, 16, 4, 1);
    // Six bytes do not fill a whole number of 4-byte words, so writer and reader must agree on the
    // padding or the next command is read from the wrong place.
    const std::uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    d.SetComputeBufferData(3, bytes, sizeof(bytes));
    // Several chunks.
    std::vector<std::uint8_t> large(10000);
    // i * 13 repeats every 256 bytes, so on its own it would look the same at each multiple of
    // 4096. The second term tells those blocks apart: byte 0 is 0, byte 4096 is 1 and byte 8192 is
    // 2, so blocks swapped or repeated at that distance would show.
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<std::uint8_t>(i * 13 + i / 4096);
    d.SetComputeBufferData(3, large.data(), large.size());
    // Zeroed first, and formatted right after the call, so the read has to be complete when
    // GetComputeBufferData returns. A read that was merely queued would leave zeros here.
    std::uint8_t back[4] = {};
    d.GetComputeBufferData(3, back, sizeof(back));
    answers.push_back(FormatString("get %d %d", back[0], back[3]));
    d.CopyComputeBufferCount(3, 4, 8);
    d.SetRandomWriteTargetTexture(1, 9);
    d.SetRandomWriteTargetBuffer(2, 3);
    d.ClearRandomWriteTargets();

    // sizeof counts the terminating zero, so seven bytes of code are passed.
    const char code[] = "kernel";
    ComputeProgramHandle program =
        d.CreateComputeProgram(reinterpret_cast<const std::uint8_t*>(code), sizeof(code));
    // The resolve call writes into the caller's objects, so the threaded client has to wait for
    // its result. The kernel and the constant buffers are sized beforehand, while the parameters
    // start empty and are filled by the call.
    ComputeKernelResources kernel;
    kernel.buffers.resize(2);
    std::vector<ComputeConstantBuffer> constantBuffers(1);
    std::vector<ComputeParameter> parameters;
    d.ResolveComputeProgramResources(program, kernel, constantBuffers, parameters, true);
    answers.push_back(FormatString("resolved %zu %d", parameters.size(),
                                   parameters.empty() ? 0 : parameters[0].nameID));
    // The two buffers split the 48 bytes of constants below without a gap: 16 bytes from offset 0,
    // then 32 bytes from offset 16.
    const int sizes[2] = {16, 32};
    ComputeConstantBufferHandle buffers[2] = {};
    d.CreateComputeConstantBuffers(2, sizes, buffers);
    std::uint8_t constants[48];
    for (int i = 0; i < 48; ++i)
        constants[i] = static_cast<std::uint8_t>(i);
    const int offsets[2] = {0, 16};
    const int bindPoints[2] = {0, 1};
    d.UpdateComputeConstantBuffers(2, buffers, 3, sizeof(constants), constants, sizes, offsets,
                                   bindPoints);

    // Each list is a count followed by parallel arrays, and entry i of every array describes the
    // same binding. The arrays are locals of the caller, so a queued command needs their contents
    // rather than their addresses.
    const TextureID textures[1] = {9};
    const std::int32_t dimensions[1] = {2};
    const std::uint32_t units[1] = {3};
    const std::uint32_t samplers[1] = {0x10000};
    ComputeTextureList textureList{1, textures, dimensions, units, samplers};
    const ComputeBufferID reads[2] = {3, 4};
    const std::int32_t bindings[2] = {1, 2};
    const ComputeCounterBinding counters[2] = {{5, 8}, {-1, -1}};
    ComputeReadBufferList readList{2, reads, bindings, counters};
    const ComputeBufferID writes[1] = {4};
    const TextureID writeTextures[1] = {0};
    const std::uint32_t indexWords[1] = {2};
    // The write list passes null for its last array where the read list passes counters, so both
    // forms of the optional array go through the stream.
    ComputeWriteTargetList writeList{1, writes, writeTextures, indexWords, nullptr};
    d.UpdateComputeResources(textureList, readList, writeList);
    d.BindComputeProgram(program);
    d.DispatchComputeProgram(program, 4, 2, 1);
    d.DrawNullGeometry(kPrimitiveTriangles, 3, 2);
    d.DrawNullGeometryIndirect(kPrimitiveLines, 3, 16);

    // A null between two live handles must keep its place, so that the count of three still
    // matches the entries. The array holds copies, so it is these entries the call clears, not the
    // ones in buffers.
    ComputeConstantBufferHandle destroyed[3] = {buffers[0], nullptr, buffers[1]};
    d.DestroyComputeConstantBuffers(3, destroyed);
    d.DestroyComputeProgram(program);
    // Records whether destroying the program cleared the caller's own variable, which has to come
    // out the same for each way of running.
    answers.push_back(FormatString("program %d", program == nullptr));
    d.DestroyComputeBuffer(3);

    // Four different arguments, and call 12 placed before call 11, make a swapped or misrouted
    // command visible in the log.
    d.SetStereoTarget(1);
    d.StereoDeviceCall10(2);
    d.StereoDeviceCall12(3);
    d.StereoDeviceCall11(4);

    // An ordinary name and an empty one, which still has its terminating zero to carry.
    d.SetTextureName(3, "albedo");
    d.SetTextureName(4, "");
    RenderSurfaceBase* surface = d.CreateRenderColorSurface(5, 8, 8, 1, 1, 2, 0, 0);
    d.SetRenderSurfaceName(surface, "target");
    VertexBuffer* vertices = d.CreateVertexBuffer();
    d.SetVertexBufferName(vertices, "vertices of a mesh");
    IndexBuffer* indices = d.CreateIndexBuffer();
    d.SetIndexBufferName(indices, "idx");
    // A null object with a real name: the name must travel even though there is no program to
    // attach it to.
    d.SetGpuProgramName(nullptr, "program");
    // The objects are deleted only after their names were set. The commands keep that order in the
    // stream, so the worker still finds each object alive when it names it.
    d.DestroyRenderSurface(surface);
    d.DeleteVertexBuffer(vertices);
    d.DeleteIndexBuffer(indices);
    // The client's own answers (1 for the display, the caller's entries
    // nulled) are the records' table's.
    d.SetActiveDisplay(2);
}

} // namespace

TEST(ThreadedComputeCommands, ComputeEventsNamesAndDisplaysReachTheRealDeviceAsDirect)
{
    // The counter is a global that outlives a test run, so it is cleared before the scene adds to
    // it.
    s_EventsSeen = 0;
    ExpectSameCallsAsDirect(DrawComputeScene);
    // The callback ran once per way, on whichever thread owned the device.
    EXPECT_EQ(s_EventsSeen, 18);
}

// Each row writes its commands to an empty stream and a wireframe command follows as a marker. The
// marker's position checks how many bytes were written, and its arrival at the real device checks
// that the reader consumed just as many.
TEST(ThreadedComputeCommands, RecordsKeepTheStreamInStep)
{
    // Static, so the lambdas below can use it without capturing anything.
    static const std::uint8_t kBytes[4] = {1, 2, 3, 4};
    struct Row
    {
        const char* name;
        // Called with an empty stream and its first byte, so the offsets checked inside count from
        // the start of the row's own first record.
        std::function<void(GfxDeviceClient&, const std::uint8_t* stream)> write;
        // Bytes taken by the row's commands together, which is where the marker begins; 0 means
        // that nothing was written.
        std::uint32_t markerOffset;
        // How many commands the pump has to run for the row, not counting the marker.
        int commands;
        // The calls expected in the real device's log, again without the marker.
        std::vector<std::string> realCalls;
    };
    const Row rows[] = {
        // Id, buffer, size at 8, then length 4, one chunk, marker 1234.
        {"4-byte compute data, still streamed",
         [](GfxDeviceClient& c, const std::uint8_t* s)
         {
             // The bytes 1, 2, 3, 4 read as one little-endian word give 0x04030201. The closing
             // 1234 fills bytes 24 to 27, so the next record starts at 28.
             c.SetComputeBufferData(3, kBytes, 4);
             EXPECT_EQ(WordAt(s, 8), 4u);
             EXPECT_EQ(WordAt(s, 16), 4u);
             EXPECT_EQ(WordAt(s, 20), 0x04030201u);
             EXPECT_EQ(WordAt(s, 24), 1234u);
         },
         28,
         1,
         {"SetComputeBufferData 3 01020304"}},
        {"empty texture name: length 1 and one zeroed word",
         [](GfxDeviceClient& c, const std::uint8_t* s)
         {
             // The length counts the terminating zero, hence 1 for an empty name. That single byte
             // at 12 is padded to a word, which puts the next record at 16.
             c.SetTextureName(5, "");
             EXPECT_EQ(WordAt(s, 8), 1u);
             EXPECT_EQ(s[12], 0);
         },
         16,
         1,
         {"SetTextureName 5 \"\""}},
        {"surface name after an 8-aligned record",
         [](GfxDeviceClient& c, const std::uint8_t* s)
         {
             // The length 3 is "ab" and its terminator, and the comparison covers all three bytes.
             // Rounded up to a word they end at 24 + 4 = 28.
             c.SetRenderSurfaceName(nullptr, "ab");
             EXPECT_EQ(WordAt(s, 16), 3u);
             EXPECT_EQ(std::memcmp(s + 24, "ab", 3), 0);
         },
         28,
         1,
         {"SetRenderSurfaceName null \"ab\""}},
        // No textures, one read buffer: its counter starts at byte 20.
        {"a 64-bit counter at a multiple of 4, not of 8",
         [](GfxDeviceClient& c, const std::uint8_t* s)
         {
             // The counter's two words lie at 20 and 24. A reader that rounded 20 up to 24 before
             // taking the pair would lose step with the writer.
             const ComputeBufferID reads[1] = {3};
             const std::int32_t bindings[1] = {1};
             const ComputeCounterBinding counters[1] = {{2, 8}};
             c.UpdateComputeResources(ComputeTextureList(),
                                      ComputeReadBufferList{1, reads, bindings, counters},
                                      ComputeWriteTargetList());
             EXPECT_EQ(WordAt(s, 20), 2u);
             EXPECT_EQ(WordAt(s, 24), 8u);
         },
         32,
         1,
         {"UpdateComputeResources 0 | 1 3/1/2/8 | 0"}},
        {"17 entries refused, nothing written",
         [](GfxDeviceClient& c, const std::uint8_t*)
         {
             // One more than the 16 entries a record carries. A refused call must write nothing at
             // all, not a shortened list, because the marker is expected at offset 0. The zeroed
             // arrays double as several arguments since their contents are not used.
             int sizes[17] = {};
             ComputeConstantBufferHandle handles[17] = {};
             c.CreateComputeConstantBuffers(17, sizes, handles);
             EXPECT_EQ(handles[0], nullptr);
             c.DestroyComputeConstantBuffers(17, handles);
             c.UpdateComputeConstantBuffers(17, handles, 1, 0, nullptr, sizes, sizes, sizes);
             const TextureID textures[17] = {};
             const std::uint32_t words[17] = {};
             // The three lists go over the limit in separate calls, so each one's own check is
             // what refuses the call.
             c.UpdateComputeResources(ComputeTextureList{17, textures, textures, words, words},
                                      ComputeReadBufferList(), ComputeWriteTargetList());
             c.UpdateComputeResources(ComputeTextureList(),
                                      ComputeReadBufferList{17, textures, textures, nullptr},
                                      ComputeWriteTargetList());
             c.UpdateComputeResources(
                 ComputeTextureList(), ComputeReadBufferList(),
                 ComputeWriteTargetList{17, textures, textures, words, nullptr});
         },
         0,
         0,
         {}},
        {"null handles and buffer 0 write nothing",
         [](GfxDeviceClient& c, const std::uint8_t*)
         {
             // None of these leaves a command behind. The resolve must also return without waiting
             // for an answer, since no command was sent that could produce one.
             ComputeProgramHandle none = nullptr;
             c.DestroyComputeProgram(none);
             ComputeKernelResources kernel;
             std::vector<ComputeConstantBuffer> buffers;
             std::vector<ComputeParameter> parameters;
             c.ResolveComputeProgramResources(nullptr, kernel, buffers, parameters, false);
             c.BindComputeProgram(none);
             c.DispatchComputeProgram(none, 1, 1, 1);
             c.UpdateComputeConstantBuffers(0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr);
             c.DestroyComputeBuffer(0);
         },
         0,
         0,
         {}},
        {"a null constant buffer entry is destroyed as null",
         [](GfxDeviceClient& c, const std::uint8_t*)
         {
             const int size = 16;
             ComputeConstantBufferHandle made = nullptr;
             // The handle can be used as soon as the call returns, although the real buffer cb1 is
             // made only when the commands are pumped.
             c.CreateComputeConstantBuffers(1, &size, &made);
             ComputeConstantBufferHandle handles[2] = {made, nullptr};
             c.DestroyComputeConstantBuffers(2, handles);
             EXPECT_EQ(handles[0], nullptr);
         },
         40,
         2,
         {"CreateComputeConstantBuffers 1 16:cb1", "DestroyComputeConstantBuffers 2 cb1 null"}},
        // The dispatch carries the cell, so a caller's variable reassigned
        // before the worker runs still dispatches the created program.
        {"a program created and dispatched at once",
         [](GfxDeviceClient& c, const std::uint8_t*)
         {
             // The length 4 leaves out the terminator, so the log shows just 6b65726e, the bytes
             // of "kern".
             ComputeProgramHandle program =
                 c.CreateComputeProgram(reinterpret_cast<const std::uint8_t*>("kern"), 4);
             {
                 ComputeProgramHandle local = program;
                 c.DispatchComputeProgram(local, 1, 2, 3);
                 local = nullptr;
             }
             c.DestroyComputeProgram(program);
         },
         72,
         3,
         {"CreateComputeProgram 6b65726e cs1", "DispatchComputeProgram cs1 1 2 3",
          "DestroyComputeProgram cs1"}},
        {"the callback pointer 8-aligned after the id",
         [](GfxDeviceClient& c, const std::uint8_t*)
         { c.InvokeExternalRenderCallback(nullptr, 4); },
         20,
         1,
         {"InvokeExternalRenderCallback null 4"}},
        {"the display answer is 1, not the device's",
         [](GfxDeviceClient& c, const std::uint8_t*) { EXPECT_EQ(c.SetActiveDisplay(2), 1); },
         8,
         1,
         {"SetActiveDisplay 2"}},
        {"null-geometry draws",
         [](GfxDeviceClient& c, const std::uint8_t*)
         {
             // Each draw takes four words, its id and three arguments, so two draws end at 2 * 16
             // = 32.
             c.DrawNullGeometry(kPrimitiveTriangles, 6, 1);
             c.DrawNullGeometryIndirect(kPrimitiveTriangles, 7, 32);
         },
         32,
         2,
         {"DrawNullGeometry 0 6 1", "DrawNullGeometryIndirect 0 7 32"}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Takes the messages that refused calls print.
        ThreadedConsoleCapture console;
        // A new client for each row, so its stream starts at byte 0 and its log is empty.
        PumpedLogClient pumped;
        row.write(*pumped.client, pumped.Bytes());
        pumped.client->SetWireframe(true);
        // Read before pumping, so this checks the writer alone: the wireframe command's id must
        // stand right behind the row's last byte.
        EXPECT_EQ(WordAt(pumped.Bytes(), row.markerOffset), 10094u);
        // The extra one is the marker. A row that wrote nothing still pumps it, so the log
        // comparison never runs on an empty log.
        pumped.Pump(row.commands + 1);
        std::vector<std::string> expected = row.realCalls;
        expected.push_back("SetWireframe 1");
        EXPECT_EQ(pumped.real->log, expected);
    }
}

TEST(ThreadedComputeCommands, MoreThanSixteenEntriesAreReported)
{
    ThreadedConsoleCapture console;
    // Once with a worker thread and once with the client calling the device directly; the limit
    // holds for both.
    for (const std::uint32_t flags : {std::uint32_t(kGfxCreateThreaded), 0u})
    {
        // Has to come before the device is created, so that the client is given a logging device,
        // which Made() then returns.
        CallLogDevice::Install();
        std::unique_ptr<GfxDevice> device(CreateClientGfxDevice(kGfxRendererOpenGLES3x, flags));
        const TextureID textures[17] = {};
        const std::uint32_t words[17] = {};
        device->UpdateComputeResources(ComputeTextureList{17, textures, textures, words, words},
                                       ComputeReadBufferList(), ComputeWriteTargetList());
        auto& client = static_cast<GfxDeviceClient&>(*device);
        // Waits until everything submitted has run; only then is an empty search of the log
        // conclusive.
        client.WaitOnCPUFence(client.InsertCPUFence());
        EXPECT_EQ(CallLogDevice::Made()->From("UpdateComputeResources").size(), 0u);
    }
    EXPECT_NE(console.Text().find(
                  "UpdateComputeResources (textures): 17 entries, at most 16 are carried"),
              std::string::npos);
}

// The main thread's part of the statistics stays the client's, the render
// thread's comes from the real device; each side's frame time leaves out the
// time it waited on the stream.
TEST(ThreadedComputeCommands, StatisticsKeepEachThreadsPartAndLeaveOutStreamWaits)
{
    PumpedLogClient pumped;
    GfxDeviceClient& client = *pumped.client;
    GfxDeviceStats& real = pumped.real->GetFrameStats();
    // Different values on the two sides show where each counter ends up: draw.calls should become
    // the real device's 5, while extra[0] should stay the client's 3 and not turn into 9.
    real.GetCounters().draw.calls = 5;
    real.GetCounters().extra[0] = 9;
    client.GetFrameStats().GetCounters().extra[0] = 3;
    // The figures need two rounds of synchronizing and pumping here, because the two sides
    // exchange them through the stream.
    client.SynchronizeStats();
    pumped.Pump(1);
    client.SynchronizeStats();
    pumped.Pump(1);
    EXPECT_EQ(client.GetFrameStats().GetCounters().draw.calls, 5);
    EXPECT_EQ(client.GetFrameStats().GetCounters().extra[0], 3);

    // The client's own part is saved, restored and reset at once: 4 is saved, overwritten with 0,
    // back to 4, then 0 after the reset, all before anything is pumped. The real device follows
    // with the three commands pumped below.
    client.GetFrameStats().GetCounters().extra[1] = 4;
    client.SaveFrameStats();
    client.GetFrameStats().GetCounters().extra[1] = 0;
    client.RestoreFrameStats();
    EXPECT_EQ(client.GetFrameStats().GetCounters().extra[1], 4);
    client.ResetFrameStats();
    EXPECT_EQ(client.GetFrameStats().GetCounters().extra[1], 0);
    pumped.Pump(3);
    // These three are the whole log, so the earlier synchronizing made no logged call on the real
    // device.
    EXPECT_EQ(pumped.real->log,
              (std::vector<std::string>{"SaveFrameStats", "RestoreFrameStats", "ResetFrameStats"}));
    EXPECT_EQ(real.GetCounters().draw.calls, 0);

    auto* backColor = static_cast<ThreadedRenderSurface*>(client.GetBackBufferColorSurface());
    // Set to rendered so that the change made by BeginFrameStats shows; the client clears it in
    // the call itself, before the pump.
    backColor->contentsState = kSurfaceContentsRendered;
    client.BeginFrameStats();
    EXPECT_EQ(backColor->contentsState, kSurfaceContentsNone);
    pumped.Pump(1);
    EXPECT_TRUE(real.IsTimerRunning());
    // Waits counted while the frame ran: 500 s writing, 1000 s reading.
    client.GetMainStream().SetWriterWaitTime(500.0);
    client.GetMainStream().SetReaderWaitTime(1000.0);
    client.EndFrameStats();
    pumped.Pump(1);
    EXPECT_FALSE(real.IsTimerRunning());
    EXPECT_LT(client.GetFrameStats().GetAccumulatedTime(), -499.0f);
    EXPECT_LT(real.GetRenderThreadTime(), -999.0f);
    // The real device's time goes to the render thread's figure only; its accumulated time stays
    // untouched.
    EXPECT_EQ(real.GetAccumulatedTime(), 0.0f);
}

// Recovery: the frame is ended and begun again around the real device's
// own recovery, which runs inside an ownership pair.
TEST(ThreadedComputeCommands, HandleInvalidStateEndsAndBeginsTheFrameAroundTheRecovery)
{
    // Static, because a lambda must capture nothing to convert to the plain function pointer that
    // the callback list takes.
    static int s_Released = 0;
    auto release = [] { ++s_Released; };
    RegisterGlobalCallback(GetDeviceResourceCallbacks().releaseRenderTextures,
                           static_cast<DeviceResourceCallbackFunction>(release));
    struct Row
    {
        // The first two fields are set on the real device, the third says whether the test begins
        // a frame first, and the rest is what must come of it. framesBegun includes the test's own
        // BeginFrame, so 2 means that the recovery began another.
        bool valid;
        bool recovers;
        bool insideFrame;
        bool answer;
        std::vector<std::string> calls;
        int framesBegun;
        int released;
    };
    // A valid device is left alone. An invalid one has its render textures released even if
    // recovery then fails. The frame is begun again only when recovery succeeds, and outside a
    // frame there is nothing to end or begin, so the count stays 0.
    const Row rows[] = {
        {true, true, true, true, {}, 1, 0},
        {false, true, true, true, {"EndFrame", "HandleInvalidState"}, 2, 1},
        {false, false, true, false, {"EndFrame", "HandleInvalidState"}, 1, 1},
        {false, true, false, true, {"HandleInvalidState"}, 0, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.valid << row.recovers << row.insideFrame);
        s_Released = 0;
        CallLogDevice::Install();
        std::unique_ptr<GfxDevice> device(
            CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
        auto& client = static_cast<GfxDeviceClient&>(*device);
        CallLogDevice* real = CallLogDevice::Made();
        if (row.insideFrame)
            client.BeginFrame();
        // The worker must have finished before this thread reads the log's length and changes the
        // real device's flags; otherwise the start-up and BeginFrame commands could still be
        // running.
        client.WaitOnCPUFence(client.InsertCPUFence());
        const std::size_t before = real->log.size();
        real->valid = row.valid;
        real->recovers = row.recovers;
        EXPECT_EQ(client.HandleInvalidState(), row.answer);
        // The answer comes back before a newly begun frame is certain to have run, so the counts
        // are read after a second fence.
        client.WaitOnCPUFence(client.InsertCPUFence());
        // Skips what was logged while the device was being set up.
        EXPECT_EQ(std::vector<std::string>(real->log.begin() + long(before), real->log.end()),
                  row.calls);
        EXPECT_EQ(real->beginFrameCount, row.framesBegun);
        EXPECT_EQ(s_Released, row.released);
    }
    // The callback list is global, so the entry has to be removed or later tests would still call
    // it.
    UnregisterGlobalCallback(GetDeviceResourceCallbacks().releaseRenderTextures,
                             static_cast<DeviceResourceCallbackFunction>(release));
}

// A flush wakes a waiting worker without publishing; the worker goes back
// to waiting and runs what was written once it is submitted.
TEST(ThreadedComputeCommands, AWorkerWokenByFlushesRunsTheCommandsSubmittedLater)
{
    CallLogDevice::Install();
    std::unique_ptr<GfxDevice> device(
        CreateClientGfxDevice(kGfxRendererOpenGLES3x, kGfxCreateThreaded));
    auto& client = static_cast<GfxDeviceClient&>(*device);
    CallLogDevice* real = CallLogDevice::Made();
    // Leaves the worker with nothing to do, so the flushes below meet a waiting thread.
    client.WaitOnCPUFence(client.InsertCPUFence());
    // Written but not yet submitted; the fence after the flushes is what publishes it.
    client.SetStereoTarget(1);
    for (int i = 0; i < 100; ++i)
        client.FlushCommands();
    client.WaitOnCPUFence(client.InsertCPUFence());
    EXPECT_EQ(real->log.back(), "SetStereoTarget 1");
}

// The client is allocated under "GfxDevice"; its streams, proxies, write
// blocks and compute cells under "GfxThread", and freed again.
TEST(ThreadedComputeCommands, ClientObjectsAreAllocatedUnderTheirLabels)
{
    BaseAllocator* device = GetMemoryRouter().GetAllocator(kMemGfxDevice);
    BaseAllocator* thread = GetMemoryRouter().GetAllocator(kMemGfxThread);
    ASSERT_NE(device, nullptr);
    ASSERT_NE(thread, nullptr);
    // Other objects may already live under these labels, so the checks compare with these starting
    // counts rather than with zero.
    const std::int32_t devices = device->GetAllocationCount();
    const std::int32_t beforeClient = thread->GetAllocationCount();
    {
        // The inner scope destroys the client before the last two checks, which expect both counts
        // back at their starting values.
        PumpedLogClient pumped;
        GfxDeviceClient& client = *pumped.client;
        EXPECT_GT(device->GetAllocationCount(), devices);
        // The two recording streams and the worker's four playback streams.
        EXPECT_GE(thread->GetAllocationCount(), beforeClient + 6);
        const std::int32_t threads = thread->GetAllocationCount();
        IndexBuffer* indices = client.CreateIndexBuffer();
        VertexBuffer* vertices = client.CreateVertexBuffer();
        GPUSkinPoseBuffer* pose = client.CreateGPUSkinPoseBuffer();
        ComputeProgramHandle program = client.CreateComputeProgram(nullptr, 0);
        const int size = 16;
        ComputeConstantBufferHandle constants = nullptr;
        client.CreateComputeConstantBuffers(1, &size, &constants);
        // One allocation for each of the five objects, made during the call itself, since nothing
        // has been pumped yet.
        EXPECT_EQ(thread->GetAllocationCount(), threads + 5);
        // Beginning a write adds one block to hold the data until the worker has taken it.
        client.BeginVertexBufferWrite(vertices, 0, 16);
        EXPECT_EQ(thread->GetAllocationCount(), threads + 6);
        client.EndVertexBufferWrite(vertices, 0);
        client.DeleteIndexBuffer(indices);
        client.DeleteVertexBuffer(vertices);
        client.DeleteGPUSkinPoseBuffer(pose);
        client.DestroyComputeProgram(program);
        client.DestroyComputeConstantBuffers(1, &constants);
        // Runs the queued creations, the write and the deletions; afterwards the five objects and
        // the write block are gone from the count.
        pumped.Pump(10);
        EXPECT_EQ(thread->GetAllocationCount(), threads);
    }
    EXPECT_EQ(device->GetAllocationCount(), devices);
    EXPECT_EQ(thread->GetAllocationCount(), beforeClient);
}

namespace
{
// Globals, because the callback receives only an int and has no other way to reach the device and
// the program.
GfxDevice* s_DestroyingDevice = nullptr;
GpuProgram* s_ProgramToDestroy = nullptr;
// Run by the thread that owns the real device, as a sub-program deleted by
// its command is.
void DestroyProgramOnTheOwner(int)
{
    // Goes through the client although it runs on the owning thread. Waiting for the worker here
    // would be the worker waiting for itself, and would never end.
    s_DestroyingDevice->DestroyGpuProgram(s_ProgramToDestroy);
}
} // namespace

// Programs are made by the thread that owns the real device, which the
// caller waits for; the caller gets the real device's program.
TEST(ThreadedComputeCommands, GpuProgramsAreMadeByTheDevicesOwnerAndReturnedToTheCaller)
{
    for (const std::uint32_t flags : {std::uint32_t(kGfxCreateThreaded), 0u})
    {
        SCOPED_TRACE(flags != 0 ? "threaded" : "client, direct");
        CallLogDevice::Install();
        std::unique_ptr<GfxDevice> device(CreateClientGfxDevice(kGfxRendererOpenGLES3x, flags));
        CallLogDevice* real = CallLogDevice::Made();
        CreateGpuProgramOutput output;
        GpuProgram* program = device->CreateGpuProgram(std::string("!!GLES3 text"), output);
        // Stops the test before back() is called on an empty log.
        ASSERT_FALSE(real->log.empty());
        EXPECT_EQ(real->log.back(), "CreateGpuProgram \"!!GLES3 text\" " + real->Name(program));
        EXPECT_NE(program, nullptr);
        // With a worker the program is made on another thread, without one on this thread, so the
        // two sides must be equal in both runs.
        EXPECT_EQ(real->programThread == std::this_thread::get_id(), flags == 0);
        // Destroyed on this thread after the worker has run what came
        // before, which may still draw with it.
        device->SetStereoTarget(1);
        // Returns only after the worker has run the stereo command, which is why the log can be
        // read next without a fence.
        device->DestroyGpuProgram(program);
        const std::vector<std::string> last(real->log.end() - 2, real->log.end());
        EXPECT_EQ(last, (std::vector<std::string>{"SetStereoTarget 1",
                                                  "DestroyGpuProgram " + real->Name(program)}));
        // The owner destroys at once, without waiting on itself.
        s_DestroyingDevice = device.get();
        s_ProgramToDestroy = device->CreateGpuProgram(std::string("second"), output);
        // The callback runs wherever the real device is owned: on the worker in the threaded run,
        // on this thread in the direct one.
        device->InvokeExternalRenderCallback(&DestroyProgramOnTheOwner, 0);
        device->WaitOnCPUFence(device->InsertCPUFence());
        EXPECT_EQ(real->log.back(), "DestroyGpuProgram " + real->Name(s_ProgramToDestroy));
    }
}
