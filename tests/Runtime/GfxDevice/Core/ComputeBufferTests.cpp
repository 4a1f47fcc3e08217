// The native compute buffer on a device that records the compute calls:
// IDs from the real device, uploads cut to whole strides, counters copied
// only from buffers that have one, and the live list.
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"

#include "tests/Support/CountingGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Turns each recorded call into a short string, so a test can compare both the arguments and the
// order of calls in one vector. Handing out an ID is not recorded.
class ComputeRecordingDevice : public CountingDevice
{
public:
    std::vector<std::string> calls;
    // The first ID is 1, which keeps 0 free for the value a released buffer reports.
    ComputeBufferID CreateComputeBufferID() override { return ++m_LastID; }
    void FreeComputeBufferID(ComputeBufferID id) override { calls.push_back("free " + std::to_string(id)); }
    void CreateComputeBuffer(ComputeBufferID id, std::size_t count, std::size_t stride, std::uint32_t type) override
    {
        calls.push_back("create " + std::to_string(id) + " " + std::to_string(count) + "x" + std::to_string(stride) +
                        " type " + std::to_string(type));
    }
    void DestroyComputeBuffer(ComputeBufferID id) override { calls.push_back("destroy " + std::to_string(id)); }
    // Only the byte count is recorded, since the tests check how much is uploaded and not what.
    void SetComputeBufferData(ComputeBufferID id, const void*, std::size_t bytes) override
    {
        calls.push_back("data " + std::to_string(id) + " " + std::to_string(bytes));
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, std::uint32_t offset) override
    {
        calls.push_back("count " + std::to_string(source) + "->" + std::to_string(destination) + "@" +
                        std::to_string(offset));
    }

private:
    ComputeBufferID m_LastID = 0;
};

class ComputeBufferTest : public ::testing::Test
{
protected:
    // The buffers reach the device through these two global pointers, so both must be set before a
    // test creates one. Buffers local to a test body are destroyed before TearDown, while the
    // device is still installed.
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
    }
    void TearDown() override
    {
        // The pointers are cleared before the fixture destroys m_Device, so they do not outlive
        // it.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    ComputeRecordingDevice m_Device;
};
} // namespace

TEST_F(ComputeBufferTest, UploadsAreCutToWholeStridesOfTheBuffer)
{
    ComputeBuffer buffer;
    buffer.Create(10, 16, 0);
    std::vector<std::uint8_t> data(200);
    // The buffer holds 10 * 16 = 160 bytes, which caps the 200 offered. The next upload of 40
    // bytes holds two whole strides, so 32 are sent. A null pointer or a size of zero makes no
    // device call.
    buffer.SetData(data.data(), 200);
    buffer.SetData(data.data(), 40);
    buffer.SetData(nullptr, 40);
    buffer.SetData(data.data(), 0);
    ComputeBuffer noStride;
    noStride.Create(10, 0, 0);
    // With a stride of zero the size comes to zero without a division by it, and the call still
    // reaches the device.
    noStride.SetData(data.data(), 40);
    EXPECT_EQ(m_Device.calls, (std::vector<std::string>{"create 1 10x16 type 0", "data 1 160", "data 1 32",
                                                        "create 2 10x0 type 0", "data 2 0"}));
}

TEST_F(ComputeBufferTest, CountersAreCopiedOnlyFromBuffersThatHaveOne)
{
    ComputeBuffer plain, append, counter, destination;
    plain.Create(4, 4, 0);
    append.Create(4, 4, kComputeBufferAppend);
    counter.Create(4, 4, kComputeBufferCounter);
    destination.Create(4, 4, 0);
    // Drops the four create calls; the IDs 1 to 4 follow the order of creation above.
    m_Device.calls.clear();
    ComputeBuffer::CopyCount(&plain, &destination, 0);
    ComputeBuffer::CopyCount(&append, &destination, 8);
    ComputeBuffer::CopyCount(&counter, &destination, 12);
    // A missing destination makes no device call, even though the source has a counter.
    ComputeBuffer::CopyCount(&append, nullptr, 0);
    counter.Release();
    // The buffer was created with a counter, but after its release there is no device buffer to
    // copy from, so nothing follows the free.
    ComputeBuffer::CopyCount(&counter, &destination, 0);
    EXPECT_EQ(m_Device.calls, (std::vector<std::string>{"count 2->4@8", "count 3->4@12", "destroy 3", "free 3"}));
}

TEST_F(ComputeBufferTest, ReleasedBuffersLeaveTheLiveListAndTakeNoData)
{
    ComputeBuffer first, second;
    first.Create(1, 4, 0);
    second.Create(1, 4, 0);
    // New buffers go to the head of the list, so it runs from newest to oldest. The null end below
    // also means that no buffer from another test is still alive.
    EXPECT_EQ(ComputeBuffer::GetFirstLive(), &second);
    EXPECT_EQ(second.GetNextLive(), &first);
    EXPECT_EQ(first.GetNextLive(), nullptr);
    second.Release();
    EXPECT_EQ(second.GetBufferID(), 0u);
    EXPECT_EQ(ComputeBuffer::GetFirstLive(), &first);
    // Drops the calls made so far, so an empty list afterwards proves that the upload into the
    // released buffer never reached the device.
    m_Device.calls.clear();
    const std::uint32_t word = 7;
    second.SetData(&word, 4);
    EXPECT_TRUE(m_Device.calls.empty());
    first.Release();
    EXPECT_EQ(ComputeBuffer::GetFirstLive(), nullptr);
}
