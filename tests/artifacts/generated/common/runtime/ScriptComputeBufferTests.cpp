// OrvixEngine.ComputeBuffer from script code over its native bodies and the
// device's buffer calls: creation, data in whole elements of the marshalled
// size, counters, disposal, and a buffer the collector finalises, whose
// device buffer must go on the main thread, not on the finaliser thread.
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/Vector4.h"
#include "tests/artifacts/generated/common/runtime/ScriptGraphicsSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::ComputeBufferType;
using OrvixEngine::Vector4;
using ScriptComputeBuffer = OrvixEngine::ComputeBuffer;

// The device ID of the buffer's first "create" call.
std::string CreatedID(const std::string& createCall)
{
    return createCall.substr(7, createCall.find(' ', 7) - 7);
}

class ScriptComputeBufferTest : public ::testing::Test
{
protected:
    void TearDown() override { ComputeBuffer::DestroyQueued(); }

    InstalledScriptGraphicsDevice m_Installed;
    ScriptGraphicsDevice& m_Device = m_Installed.device;
};

TEST_F(ScriptComputeBufferTest, DataArrivesInWholeElementsOfTheMarshalledSize)
{
    auto* buffer = ScriptNew<ScriptComputeBuffer>(2, 16, ComputeBufferType::Default);
    ASSERT_NE(buffer->nativeBuffer, nullptr);
    auto* three = ScriptArrayNew<Vector4>(3);
    // Three 16-byte elements into a buffer of two: only whole elements, 32 bytes.
    buffer->SetData(three);
    auto* bytes = ScriptArrayNew<std::uint8_t>(20);
    // 20 one-byte elements: one whole 16-byte stride.
    buffer->SetData(bytes);
    EXPECT_EQ(Raised([&] { buffer->SetData(nullptr); }),
              "System.NullReferenceException: Object reference not set to an instance of an object.");
    EXPECT_EQ(Raised([&] { buffer->InternalSetData(nullptr, 4); }), "System.NullReferenceException: data");

    const std::vector<std::string> calls = m_Device.ComputeCalls();
    ASSERT_EQ(calls.size(), 3u);
    const std::string id = CreatedID(calls[0]);
    EXPECT_EQ(calls[0], "create " + id + " 2x16 type 0");
    EXPECT_EQ(calls[1], "data " + id + " 32");
    EXPECT_EQ(calls[2], "data " + id + " 16");
    buffer->Dispose();
}

TEST_F(ScriptComputeBufferTest, NegativeCountOrStrideRaisesAndMakesNoBuffer)
{
    const struct
    {
        std::int32_t count;
        std::int32_t stride;
        const char* message;
    } cases[] = {
        {-1, 16, "(count -1, stride 16)"},
        {4, -4, "(count 4, stride -4)"},
        {INT32_MIN, INT32_MIN, "(count -2147483648, stride -2147483648)"},
    };
    for (const auto& c : cases)
    {
        auto* buffer = ScriptAllocate<ScriptComputeBuffer>();
        EXPECT_EQ(Raised([&] { buffer->Ctor(c.count, c.stride, ComputeBufferType::Default); }),
                  std::string("System.ArgumentException: ComputeBuffer count and stride must not be negative ") +
                      c.message + ".");
        EXPECT_EQ(buffer->nativeBuffer, nullptr);
        buffer->Dispose();
    }
    EXPECT_TRUE(m_Device.ComputeCalls().empty());
    EXPECT_EQ(ComputeBuffer::GetFirstLive(), nullptr);
}

TEST_F(ScriptComputeBufferTest, ReleaseFreesTheBufferOnceAndLaterDataRaisesGetRef)
{
    auto* buffer = ScriptNew<ScriptComputeBuffer>(1, 4, ComputeBufferType::Default);
    buffer->Release();
    EXPECT_EQ(buffer->nativeBuffer, nullptr);
    buffer->Release();
    buffer->Dispose();
    EXPECT_EQ(Raised([&] { buffer->SetData(ScriptArrayNew<float>(1)); }), "System.NullReferenceException: GetRef");
    const std::vector<std::string> calls = m_Device.ComputeCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], "destroy " + CreatedID(calls[0]));
}

TEST_F(ScriptComputeBufferTest, CountersAreCopiedFromAppendAndCounterBuffers)
{
    auto* plain = ScriptNew<ScriptComputeBuffer>(4, 4, ComputeBufferType::Default);
    auto* append = ScriptNew<ScriptComputeBuffer>(4, 4, ComputeBufferType::Append);
    auto* counter = ScriptNew<ScriptComputeBuffer>(4, 4, ComputeBufferType::Counter);
    auto* arguments = ScriptNew<ScriptComputeBuffer>(4, 4, ComputeBufferType::Default);
    const std::vector<std::string> created = m_Device.ComputeCalls();
    ASSERT_EQ(created.size(), 4u);
    ScriptComputeBuffer::CopyCount(plain, arguments, 0);
    ScriptComputeBuffer::CopyCount(append, arguments, 4);
    ScriptComputeBuffer::CopyCount(counter, arguments, 8);
    ScriptComputeBuffer::CopyCount(append, nullptr, 0);
    const std::vector<std::string> calls = m_Device.ComputeCalls();
    ASSERT_EQ(calls.size(), 6u);
    const std::string target = CreatedID(created[3]);
    EXPECT_EQ(calls[4], "count " + CreatedID(created[1]) + "->" + target + "@4");
    EXPECT_EQ(calls[5], "count " + CreatedID(created[2]) + "->" + target + "@8");
    for (ScriptComputeBuffer* buffer : {plain, append, counter, arguments})
        buffer->Dispose();
}

// Makes a buffer in a frame of its own and drops it, so nothing in the
// test's frame keeps it reachable.
__attribute__((noinline)) void MakeAndDropComputeBuffer()
{
    ScriptNew<ScriptComputeBuffer>(8, 4, ComputeBufferType::Default);
}

// Before, the finaliser destroyed the GL buffer and unlinked the engine's
// live list from the finaliser thread, without a context and racing the
// main thread. ThreadSanitizer sees that race on the live list.
TEST_F(ScriptComputeBufferTest, AFinalisedBufferIsReleasedOnTheMainThreadAtTheNextFrame)
{
    MakeAndDropComputeBuffer();
    for (int attempt = 0; attempt < 10 && ComputeBuffer::GetQueuedCount() == 0 && m_Device.DestroyThreads().empty();
         ++attempt)
    {
        ScriptGCCollect();
        ScriptGCWaitForPendingFinalizers();
    }
    ASSERT_EQ(ComputeBuffer::GetQueuedCount(), 1u) << "finalised and queued";
    EXPECT_TRUE(m_Device.DestroyThreads().empty()) << "nothing released off the main thread";

    CallPlayerLoopHook(GetPlayerLoopHooks().destroyQueuedComputeBuffers);
    EXPECT_EQ(ComputeBuffer::GetQueuedCount(), 0u);
    const std::vector<ThreadId> threads = m_Device.DestroyThreads();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], GetCurrentThreadID());
    EXPECT_EQ(ComputeBuffer::GetFirstLive(), nullptr);
}
} // namespace
