// Display lists and the dynamic vertex buffer of the threaded client, on a
// pumped client over the call log: the bytes a replay and an ended chunk
// write into the main stream, and what the worker plays from them.
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/Core/DynamicVBO.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/DynamicVBO/GenericDynamicVBO.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "tests/Runtime/GfxDevice/Threaded/CallLogDevice.h"
#include "tests/Runtime/GfxDevice/Threaded/ThreadedTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The call log with the playback depth on SetLODFade lines and a dynamic
// vertex buffer over its own buffers.
class ListLogDevice : public CallLogDevice
{
public:
    // Has the signature RegisterGfxDeviceCreator takes, which is how the direct-mode test installs
    // this device. The argument is not used.
    static GfxDevice* Create(int) { return new ListLogDevice(); }
    // Static because the device is made by a creator that receives only an int, so the worker has
    // to be handed over afterwards. ListClient sets it and clears it again; while it is null the
    // logged depth is -1.
    static inline GfxDeviceWorker* s_Worker = nullptr;
    // The buffer's chunks are deleted while the device still logs.
    ~ListLogDevice() override { DeleteDynamicVBO(); }

    void SetLODFade(float fade) override
    {
        // The base call has to come first: the depth is appended to the line it has just logged,
        // giving for example "SetLODFade 0.25 @2".
        CallLogDevice::SetLODFade(fade);
        log.back() += FormatString(" @%d", s_Worker != nullptr ? s_Worker->GetPlaybackDepth() : -1);
    }
    DynamicVBO* CreateDynamicVBO() override
    {
        // The buffer works on the logging device itself, so its vertex writes and draws show up in
        // the same log as the other calls.
        return new GenericDynamicVBO(*this, kGfxBufferUsageDynamic, 0, 0);
    }
};

// A pumped client over ListLogDevice, in which the test thread does the worker's playing. The
// default ring of 64 KB suits the short streams; a test that writes more before pumping has to ask
// for a larger one.
struct ListClient : PumpedClientOf<ListLogDevice>
{
    explicit ListClient(std::uint32_t ringBytes = 64 * 1024) : PumpedClientOf(ringBytes)
    {
        ListLogDevice::s_Worker = client->GetWorker();
        // The global shader state outlives a single client, so it is created only when no earlier
        // test has done so. This destructor does not remove it, and values put in its sheet can
        // still be there for a later test.
        if (GetGlobalShaderState().GetProperties() == nullptr)
            GlobalShaderState::Create();
    }
    // This body runs before the base class is torn down, so the device no longer holds a pointer
    // to the worker by the time the client goes.
    ~ListClient() { ListLogDevice::s_Worker = nullptr; }
    // Runs everything written so far, lists included.
    void PumpAll()
    {
        // The fence goes in behind everything already written, and Submit has to follow it so that
        // the worker can reach it. The loop then plays one command at a time on this thread until
        // that very fence has been passed.
        const std::uint32_t target = client->InsertCPUFence();
        client->Submit();
        GfxDeviceWorker& worker = *client->GetWorker();
        while (worker.GetFencesPassed() != target)
            worker.RunNextCommand();
    }
    // Records what record does; the list or null.
    ThreadedDisplayList* Record(const std::function<void(GfxDeviceClient&)>& record,
                                bool* kept = nullptr)
    {
        // EXPECT is used because ASSERT cannot return from a method with a result. EndRecording
        // also plays the new list once, so the main stream already holds one replay when this
        // returns. A list that is returned carries one reference, which the caller has to release.
        EXPECT_TRUE(client->BeginRecording());
        record(*client);
        GfxDisplayList* list = nullptr;
        const bool reusable = client->EndRecording(list, GetGlobalShaderState());
        if (kept != nullptr)
            *kept = reusable;
        return static_cast<ThreadedDisplayList*>(list);
    }
    const std::vector<std::string>& Log() { return real->log; }
};

// Dereferences the sheet without a check, so the global shader state must exist first;
// constructing a ListClient sees to that.
Glintform::PropertySheet& GlobalSheet()
{
    return *GetGlobalShaderState().GetProperties();
}

// Copies the bytes out instead of casting the pointer, so the offset need not be aligned for a
// float.
float FloatAt(const std::uint8_t* bytes, std::size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

// Reads a pointer in the width of the build. The tests look for it 8 bytes after the start of a
// command: a 4-byte id, then padding up to pointer alignment.
const void* PointerAt(const std::uint8_t* bytes, std::size_t offset)
{
    const void* value = nullptr;
    std::memcpy(&value, bytes + offset, sizeof(value));
    return value;
}

// A GLSL program reading two floats and a matrix that no material holds.
struct PatchedProgram
{
    static constexpr std::int32_t kA = 23001, kB = 23002, kM = 23003;
    PatchedProgram()
    {
        // The two floats become float patches and the matrix a matrix patch when a list is
        // recorded. A replay writes _A before _B, which the replay test relies on when it reads
        // offsets 16 and 20.
        params.AddVectorParam("_A", kA, 0, kGpuValueFloat, 1, -1, nullptr);
        params.AddVectorParam("_B", kB, 1, kGpuValueFloat, 1, -1, nullptr);
        params.AddMatrixParam("_M", kM, 2, kGpuValueFloat, 4, 4, -1, nullptr);
    }
    void Set(GfxDevice& device)
    {
        // Only slot 1 gets the program and its parameters, and all property sheets stay null, so
        // the values can come only from the global sheet. The program and the parameters are
        // members, and the tests keep this object alive until their last pump is done.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, &program};
        const GpuProgramParameters* sets[kShaderTypeCount] = {nullptr, &params};
        const Glintform::PropertySheet* sheets[kShaderTypeCount] = {};
        device.SetShadersMainThread(programs, sets, sheets);
    }
    GpuProgram program{kShaderImplGLSL};
    GpuProgramParameters params;
};

// An identity matrix with x in element 12, which lies at byte 12 * 4 = 48 of the matrix. The
// replay test finds it there, and the 1 of element 15 at byte 60.
Matrix4x4f ShiftedX(float x)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.m_Data[12] = x;
    return m;
}
} // namespace

TEST(ThreadedDisplayList, AListWithoutPatchesReplaysAsItsIdAndAnAlignedPointer)
{
    ListClient pumped;
    ThreadedDisplayList* list = pumped.Record(
        [](GfxDeviceClient& c)
        {
            c.SetWireframe(true);
            c.SetIntegerHint(7);
        });
    ASSERT_NE(list, nullptr);
    // Played once by EndRecording, then once more.
    list->Call(GetGlobalShaderState());
    const std::uint8_t* bytes = pumped.Bytes();
    // Without patches a replay takes 16 bytes: a 4-byte id, 4 bytes of padding and the 8-byte
    // pointer. Two replays therefore start at 0 and 16, and whatever follows them starts at 32.
    for (std::size_t at : {0u, 16u})
    {
        EXPECT_EQ(WordAt(bytes, at), 10109u) << at;
        EXPECT_EQ(PointerAt(bytes, at + 8), list) << at;
    }
    pumped.PumpAll();
    EXPECT_EQ(WordAt(bytes, 32), 10074u) << "the fence follows the second replay";
    EXPECT_EQ(pumped.Log(), (std::vector<std::string>{"SetWireframe 1", "SetIntegerHint 7",
                                                      "SetWireframe 1", "SetIntegerHint 7"}));
    EXPECT_EQ(pumped.client->GetWorker()->GetPlaybackDepth(), 0);
    // Both plays have returned their references by now, which leaves the one that Record handed
    // out.
    EXPECT_EQ(list->GetRefCount(), 1);
    list->Release();
}

TEST(ThreadedDisplayList, ReplaysCarryEachKindsFreshValuesAndRestoreStagesAndStencil)
{
    ListClient pumped;
    // The values have to be in the sheet before recording, because EndRecording writes the first
    // replay with whatever the sheet holds at that moment.
    GlobalSheet().SetFloat(Glintform::FastPropertyName{PatchedProgram::kA}, 1.5f);
    GlobalSheet().SetMatrix(Glintform::FastPropertyName{PatchedProgram::kM}, ShiftedX(3.0f));
    PatchedProgram program;
    ThreadedDisplayList* list = pumped.Record(
        [&](GfxDeviceClient& c)
        {
            program.Set(c);
            c.SetGlobalStencilBits(5);
        });
    ASSERT_NE(list, nullptr);
    const DisplayListPatches& patches = list->GetPatches();
    // _A and _B are the two floats and _M the matrix. The stencil bits need no patch; they are
    // part of the state that a replay restores.
    EXPECT_EQ(patches[kPatchFloat].size(), 2u);
    EXPECT_EQ(patches[kPatchVector].size(), 0u);
    EXPECT_EQ(patches[kPatchMatrix].size(), 1u);

    // Outside the list the stages and the stencil bits change...
    pumped.client->SetShadersMainThread(nullptr, nullptr, nullptr);
    pumped.client->SetGlobalStencilBits(0);
    EXPECT_FALSE(pumped.client->IsShaderStageActive(kShaderFragment));
    GlobalSheet().SetFloat(Glintform::FastPropertyName{PatchedProgram::kA}, 2.5f);
    GlobalSheet().SetMatrix(Glintform::FastPropertyName{PatchedProgram::kM}, ShiftedX(4.0f));
    // Nothing has been pumped yet, so the checks that follow see the client's own state: Call
    // updates it at once, without waiting for the worker to play the list.
    list->Call(GetGlobalShaderState());
    // ...and the replay puts the list's back.
    EXPECT_TRUE(pumped.client->IsShaderStageActive(kShaderVertex));
    EXPECT_TRUE(pumped.client->IsShaderStageActive(kShaderFragment));
    EXPECT_EQ(pumped.client->GetGlobalStencilBits(), 5);

    // The first replay: id, pointer, an 8-byte reservation of the two floats
    // (_B is in no sheet: 0), then the 64-byte matrix.
    const std::uint8_t* bytes = pumped.Bytes();
    EXPECT_EQ(WordAt(bytes, 0), 10109u);
    EXPECT_EQ(PointerAt(bytes, 8), list);
    EXPECT_EQ(FloatAt(bytes, 16), 1.5f);
    EXPECT_EQ(FloatAt(bytes, 20), 0.0f);
    // The matrix starts at 16 + 8 = 24, so these two reads are its elements 12 and 15. It ends at
    // 24 + 64 = 88, where the command that clears the shaders begins.
    EXPECT_EQ(FloatAt(bytes, 24 + 48), 3.0f);
    EXPECT_EQ(FloatAt(bytes, 24 + 60), 1.0f);
    EXPECT_EQ(WordAt(bytes, 88), 10030u) << "the next command follows the matrix";

    pumped.PumpAll();
    std::vector<std::string> shaders;
    for (const std::string& line : pumped.Log())
        if (line.rfind("SetShadersThreadable", 0) == 0)
            shaders.push_back(line);
    // Each play binds the values of its replay: 1.5 then 2.5 for _A.
    ASSERT_EQ(shaders.size(), 3u);
    // The three lines are the first replay, the clearing call between the replays and the second
    // replay, so the list's own bindings are at 0 and 2. The log shows floats as bits: 3fc00000 is
    // 1.5 and 40200000 is 2.5.
    EXPECT_NE(shaders[0].find("=3fc00000"), std::string::npos) << shaders[0];
    EXPECT_NE(shaders[2].find("=40200000"), std::string::npos) << shaders[2];
    list->Release();
}

// Commands a replay cannot repeat: a texture upload, and a dynamic chunk
// whose record lives only until its frame ends.
TEST(ThreadedDisplayList, ARecordingThatCannotBeRepeatedIsPlayedOnceAndNotKept)
{
    const std::uint8_t texel[4] = {1, 2, 3, 4};
    const struct
    {
        // The start of the log line that counts as one run of the case.
        const char* line;
        std::function<void(GfxDeviceClient&)> record;
    } cases[] = {
        {"UploadTexture2D 41",
         [&](GfxDeviceClient& c) { c.UploadTexture2D(41, 2, texel, 4, 1, 1, 4, 1, 0, 0, 0); }},
        {"DrawBuffers",
         [](GfxDeviceClient& c)
         {
             DynamicVBO* vbo = c.GetDynamicVBO();
             ChunkHandle chunk;
             // ASSERT returns from the lambda alone, not from the test. The chunk is 3 vertices of
             // 4 bytes, hence the 12 bytes cleared below.
             ASSERT_TRUE(vbo->BeginChunk(4, 3, 0, kPrimitiveTriangles, chunk));
             std::memset(chunk.vertexData, 0, 12);
             vbo->EndChunk(chunk, 3, 0);
             vbo->DrawChunk(chunk, ChannelAssigns(), nullptr, 0, 0, 0, 0, 0);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ListClient pumped;
        // Starts as true so that the false expected below must have come from EndRecording.
        bool kept = true;
        ThreadedDisplayList* list = pumped.Record(c.record, &kept);
        EXPECT_FALSE(kept);
        EXPECT_EQ(list, nullptr);
        // There is no list to release or call, yet the recorded commands still have to reach the
        // device exactly once.
        pumped.PumpAll();
        int runs = 0;
        for (const std::string& line : pumped.Log())
            runs += line.rfind(c.line, 0) == 0 ? 1 : 0;
        EXPECT_EQ(runs, 1);
    }
}

TEST(ThreadedDisplayList, ANestedListPlaysAtDepthTwoAndReturnsToTheOuterList)
{
    ListClient pumped;
    // The inner list is played on its own when its recording ends, at depth 1. That accounts for
    // the "@1" line in front of the two plays of the outer list.
    ThreadedDisplayList* inner = pumped.Record([](GfxDeviceClient& c) { c.SetLODFade(0.25f); });
    ASSERT_NE(inner, nullptr);
    ThreadedDisplayList* outer = pumped.Record(
        [&](GfxDeviceClient& c)
        {
            c.SetWireframe(true);
            // Called while the outer list is open, so the call is recorded into the outer list and
            // plays between its two wireframe commands.
            inner->Call(GetGlobalShaderState());
            c.SetWireframe(false);
        });
    ASSERT_NE(outer, nullptr);
    outer->Call(GetGlobalShaderState());
    pumped.PumpAll();
    const std::vector<std::string> played = {"SetWireframe 1", "SetLODFade 0.25 @2",
                                             "SetWireframe 0"};
    std::vector<std::string> expected = {"SetLODFade 0.25 @1"};
    expected.insert(expected.end(), played.begin(), played.end());
    expected.insert(expected.end(), played.begin(), played.end());
    EXPECT_EQ(pumped.Log(), expected);
    // The outer list keeps the inner one alive; the plays have given back
    // their references.
    EXPECT_EQ(inner->GetRefCount(), 2);
    EXPECT_EQ(outer->GetRefCount(), 1);
    // Releasing the outer list destroys it and drops the reference it held on the inner one, whose
    // count goes from 2 to 1.
    outer->Release();
    EXPECT_EQ(inner->GetRefCount(), 1);
    inner->Release();
}

// Each list calls the one recorded before it. When the fifth plays, it is at depth 1, the fourth
// at 2, the third at 3 and the second at 4, so the first would need depth 5 and is refused.
TEST(ThreadedDisplayList, AFifthLevelIsRefusedAndTheStreamStaysInStep)
{
    ThreadedConsoleCapture console;
    ListClient pumped;
    PatchedProgram program;
    std::vector<ThreadedDisplayList*> lists;
    lists.push_back(pumped.Record(
        [&](GfxDeviceClient& c)
        {
            // The first list has patches on purpose: their values follow its pointer in the
            // caller's data. If a refused play left them unread, the second list's next command
            // would be read from the wrong place.
            program.Set(c);
            c.SetLODFade(0.5f);
        }));
    for (int level = 2; level <= 5; ++level)
    {
        ThreadedDisplayList* below = lists.back();
        lists.push_back(pumped.Record(
            [&](GfxDeviceClient& c)
            {
                below->Call(GetGlobalShaderState());
                c.SetIntegerHint(level);
            }));
        ASSERT_NE(lists.back(), nullptr);
        // Levels 2 to 4 are played and their log dropped. The play of level 5 stays in the stream,
        // so the console can be checked both before and after the worker reaches it.
        if (level < 5)
        {
            pumped.PumpAll();
            pumped.real->log.clear();
        }
    }
    // The depth is judged when the worker plays the lists, so recording the fifth level prints no
    // message by itself.
    EXPECT_EQ(console.Text().find("nested deeper"), std::string::npos);
    // The first level's program values are consumed, the list is not played
    // and each level's own command still runs, then the main stream's.
    pumped.client->SetWireframe(true);
    pumped.PumpAll();
    // The hints run from 2 up to 5 because each list calls the one below before giving its own
    // hint. SetLODFade and the shader binding of the first list are absent.
    EXPECT_EQ(pumped.Log(),
              (std::vector<std::string>{"SetIntegerHint 2", "SetIntegerHint 3", "SetIntegerHint 4",
                                        "SetIntegerHint 5", "SetWireframe 1"}));
    EXPECT_NE(console.Text().find("Display list nested deeper than 4 levels is not played"),
              std::string::npos);
    EXPECT_EQ(pumped.client->GetWorker()->GetPlaybackDepth(), 0);
    // The refused play gave its reference back: only the owner and the
    // second level hold the first.
    EXPECT_EQ(lists[0]->GetRefCount(), 2);
    // Goes from the outermost list inwards, so each release also drops the reference held on the
    // list below.
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        (*it)->Release();
}

TEST(ThreadedDisplayList, ASecondBeginRecordingIsRefusedAndChangesNothing)
{
    ThreadedConsoleCapture console;
    ListClient pumped;
    ASSERT_TRUE(pumped.client->BeginRecording());
    pumped.client->SetIntegerHint(3);
    EXPECT_FALSE(pumped.client->BeginRecording());
    EXPECT_NE(console.Text().find("BeginRecording called while a display list is being recorded"),
              std::string::npos);
    // Lands in the recording that was already open. Both hints in the log show that the refused
    // call neither closed nor emptied it.
    pumped.client->SetIntegerHint(4);
    GfxDisplayList* list = nullptr;
    ASSERT_TRUE(pumped.client->EndRecording(list, GetGlobalShaderState()));
    EXPECT_FALSE(pumped.client->IsRecording());
    pumped.PumpAll();
    EXPECT_EQ(pumped.Log(), (std::vector<std::string>{"SetIntegerHint 3", "SetIntegerHint 4"}));
    // Without a recording open, EndRecording answers false and null.
    GfxDisplayList* none = list;
    // The argument goes in non-null, so the null checked next shows that EndRecording clears it
    // even when it fails. The real list is still held by the other variable.
    EXPECT_FALSE(pumped.client->EndRecording(none, GetGlobalShaderState()));
    EXPECT_EQ(none, nullptr);
    static_cast<ThreadedDisplayList*>(list)->Release();
}

// Operations that wait for an answer run at once while a list is recorded
// and are not in it: program creation and a read-back, by the threaded
// client and by the client in direct mode.
TEST(ThreadedDisplayList, WaitingOperationsWhileRecordingRunAtOnceAndAreNotInTheList)
{
    for (const std::uint32_t flags : {std::uint32_t(kGfxCreateThreaded), 0u})
    {
        SCOPED_TRACE(flags != 0 ? "threaded" : "client, direct");
        if (GetGlobalShaderState().GetProperties() == nullptr)
            GlobalShaderState::Create();
        // The log device has to be installed before the client is created, because the client's
        // real device is made during creation; only then can Made hand it out.
        CallLogDevice::Install();
        std::unique_ptr<GfxDevice> device(CreateClientGfxDevice(kGfxRendererOpenGLES3x, flags));
        auto& client = static_cast<GfxDeviceClient&>(*device);
        CallLogDevice* real = CallLogDevice::Made();
        ASSERT_TRUE(client.BeginRecording());
        client.SetIntegerHint(9);
        CreateGpuProgramOutput output;
        GpuProgram* program = client.CreateGpuProgram(std::string("!!GLES3 listed"), output);
        // The log can be read without a fence here: CreateGpuProgram returns only once the real
        // device has answered. The hint recorded earlier is not in front of it, since it is still
        // waiting in the list.
        ASSERT_FALSE(real->log.empty());
        const std::string made = "CreateGpuProgram \"!!GLES3 listed\" " + real->Name(program);
        EXPECT_EQ(real->log.back(), made);
        std::uint8_t pixel[4] = {};
        client.CaptureScreenshot(0, 0, 1, 1, pixel);
        EXPECT_EQ(real->log.back(), "CaptureScreenshot 0 0 1 1");
        EXPECT_TRUE(client.IsRecording());
        GfxDisplayList* list = nullptr;
        ASSERT_TRUE(client.EndRecording(list, GetGlobalShaderState()));
        list->Call(GetGlobalShaderState());
        // With the threaded client the worker plays on its own thread, so the log may be read only
        // after this fence has passed.
        client.WaitOnCPUFence(client.InsertCPUFence());
        // Comparing just the last four lines leaves out anything logged earlier. The hint appears
        // twice: once from EndRecording and once from Call.
        const std::vector<std::string> last(real->log.end() - 4, real->log.end());
        EXPECT_EQ(last, (std::vector<std::string>{made, "CaptureScreenshot 0 0 1 1",
                                                  "SetIntegerHint 9", "SetIntegerHint 9"}));
        client.DestroyGpuProgram(program);
        static_cast<ThreadedDisplayList*>(list)->Release();
    }
}

namespace
{
// The room asked for in BeginChunk beside the counts given to EndChunk.
struct ChunkCase
{
    const char* name;
    std::uint32_t maxVertices, maxIndices, vertices, indices;
};
} // namespace

TEST(ThreadedDynamicVBO, EmptyChunksWriteNoCommandAndDrawNothing)
{
    // Both cases end with nothing to draw. In the second, four vertices are written, but the chunk
    // was begun with indices and has none.
    const ChunkCase cases[] = {
        {"no vertices", 4, 0, 0, 0},
        {"indices asked for, none written", 4, 4, 4, 0},
    };
    for (const ChunkCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ListClient pumped;
        DynamicVBO* vbo = pumped.client->GetDynamicVBO();
        ASSERT_NE(vbo, nullptr);
        ChunkHandle chunk;
        ASSERT_TRUE(vbo->BeginChunk(16, c.maxVertices, c.maxIndices, kPrimitiveTriangles, chunk));
        ASSERT_NE(chunk.record, nullptr);
        vbo->EndChunk(chunk, c.vertices, c.indices);
        vbo->DrawChunk(chunk, ChannelAssigns(), nullptr, 0, 0, 0, 0, 0);
        pumped.client->SetWireframe(true);
        // The wireframe command is the first word of the stream, so neither EndChunk nor DrawChunk
        // has written anything before it.
        EXPECT_EQ(WordAt(pumped.Bytes(), 0), 10094u);
        pumped.PumpAll();
        EXPECT_EQ(pumped.Log(), std::vector<std::string>{"SetWireframe 1"});
    }
}

TEST(ThreadedDynamicVBO, ADrawWithZeroCountsDrawsTheReleasedCountsOfARealChunk)
{
    ListClient pumped;
    DynamicVBO* vbo = pumped.client->GetDynamicVBO();
    ChunkHandle chunk;
    // Room for 6 vertices; 3 written: the real chunk is made for 3.
    ASSERT_TRUE(vbo->BeginChunk(4, 6, 0, kPrimitiveTriangles, chunk));
    const std::uint32_t words[3] = {0x11, 0x22, 0x33};
    std::memcpy(chunk.vertexData, words, sizeof(words));
    vbo->EndChunk(chunk, 3, 0);
    vbo->DrawChunk(chunk, ChannelAssigns(), nullptr, 0, 0, 0, 0, 0);
    const std::uint8_t* bytes = pumped.Bytes();
    EXPECT_EQ(WordAt(bytes, 0), 10106u);
    DynamicChunkEndRecord end;
    // The record starts at 8, not 4, because it holds a pointer and is aligned for it after the
    // 4-byte id.
    std::memcpy(&end, bytes + 8, sizeof(end));
    EXPECT_EQ(end.stride, 4);
    EXPECT_EQ(end.vertexCount, 3);
    EXPECT_EQ(end.indexCount, 0);
    EXPECT_EQ(end.record, chunk.record);
    pumped.PumpAll();
    std::string written, drawn;
    for (const std::string& line : pumped.Log())
    {
        if (line.rfind("EndVertexBufferWrite", 0) == 0)
            written = line;
        if (line.rfind("DrawBuffers", 0) == 0)
            drawn = line;
    }
    // 3 vertices of 4 bytes make 12; a buffer made for the 6 asked for would have shown 24. The
    // draw's zero counts are likewise replaced by the 3 vertices released.
    EXPECT_NE(written.find(" 12 "), std::string::npos) << written;
    EXPECT_NE(drawn.find(FormatString("[%d 0 3]", int(kPrimitiveTriangles))), std::string::npos)
        << drawn;
}

TEST(ThreadedDynamicVBO, TenThousandVerticesStreamIn78ChunksOf4096BytesAndOneOf512)
{
    // The chunk's 320000 bytes are all written before anything is pumped, so the default ring of
    // 64 KB would not hold them.
    ListClient pumped(1u << 20);
    DynamicVBO* vbo = pumped.client->GetDynamicVBO();
    ChunkHandle chunk;
    ASSERT_TRUE(vbo->BeginChunk(32, 10000, 0, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertexData, 0x5A, 320000);
    vbo->EndChunk(chunk, 10000, 0);
    const std::uint8_t* bytes = pumped.Bytes();
    // The record, the byte count, then each chunk followed by its marker.
    EXPECT_EQ(WordAt(bytes, 32), 320000u);
    // The data starts right after the 4-byte count at 32. Since 78 * 4096 = 319488, 512 bytes
    // remain for the last piece, which has a marker of its own. Each full piece moves the offset
    // on by 4100.
    std::size_t at = 36;
    for (int i = 0; i < 78; ++i)
    {
        at += 4096;
        ASSERT_EQ(WordAt(bytes, at), 1234u) << i;
        at += 4;
    }
    at += 512;
    EXPECT_EQ(WordAt(bytes, at), 1234u);
    vbo->DrawChunk(chunk, ChannelAssigns(), nullptr, 0, 0, 0, 0, 0);
    // The draw command directly follows the last marker, with no padding between them.
    EXPECT_EQ(WordAt(bytes, at + 4), 10107u);
    pumped.PumpAll();
    EXPECT_NE(pumped.Log().back().find(FormatString("[%d 0 10000]", int(kPrimitiveTriangles))),
              std::string::npos)
        << pumped.Log().back();
}

// Not serialising, the client's dynamic buffer is the real one's front: the
// chunk goes to the real device's own, which draws it from its buffers.
TEST(ThreadedDynamicVBO, TheClientInDirectModeForwardsToTheRealDynamicBuffer)
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, ListLogDevice::Create);
    std::unique_ptr<GfxDevice> device(CreateClientGfxDevice(kGfxRendererOpenGLES3x, 0));
    auto& client = static_cast<GfxDeviceClient&>(*device);
    auto* real = static_cast<ListLogDevice*>(client.GetRealDevice());
    DynamicVBO* vbo = client.GetDynamicVBO();
    ASSERT_NE(vbo, nullptr);
    // The client hands out a buffer object of its own, not the real device's, even though the
    // calls end up there.
    ASSERT_NE(vbo, real->GetDynamicVBO());
    ChunkHandle chunk;
    ASSERT_TRUE(vbo->BeginChunk(4, 4, 0, kPrimitiveTriangles, chunk));
    // Written straight into the real buffer's memory.
    EXPECT_NE(chunk.vertexData, nullptr);
    std::memset(chunk.vertexData, 0, 12);
    vbo->EndChunk(chunk, 3, 0);
    vbo->DrawChunk(chunk, ChannelAssigns(), nullptr, 0, 0, 0, 0, 0);
    // No pump or fence is needed: in direct mode the draw has reached the real device by the time
    // DrawChunk returns.
    ASSERT_FALSE(real->log.empty());
    EXPECT_NE(real->log.back().find(FormatString("[%d 0 3]", int(kPrimitiveTriangles))),
              std::string::npos)
        << real->log.back();
}

// Counts larger than the room asked for would read past the staging memory.
TEST(ThreadedDynamicVBO, CountsPastTheStagingMemoryAreCutToIt)
{
    ListClient pumped;
    DynamicVBO* vbo = pumped.client->GetDynamicVBO();
    ChunkHandle chunk;
    // Room for 2 vertices of 4 bytes and 3 indices of 2 bytes, which is exactly the 8 and 6 bytes
    // cleared below.
    ASSERT_TRUE(vbo->BeginChunk(4, 2, 3, kPrimitiveTriangles, chunk));
    std::memset(chunk.vertexData, 0, 8);
    std::memset(chunk.indexData, 0, 6);
    // Claims 5 vertices and 9 indices; the record in the stream has to say 2 and 3.
    vbo->EndChunk(chunk, 5, 9);
    DynamicChunkEndRecord end;
    std::memcpy(&end, pumped.Bytes() + 8, sizeof(end));
    EXPECT_EQ(end.vertexCount, 2);
    EXPECT_EQ(end.indexCount, 3);
    // The worker has to get through the cut chunk as well, so that its counts and the data behind
    // them agree.
    pumped.PumpAll();
}
