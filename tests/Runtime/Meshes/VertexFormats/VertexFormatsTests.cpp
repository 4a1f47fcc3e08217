/*
 * Checks how mesh vertex layouts become formats, and how a format and a channel mask become a
 * device declaration. A layout goes through VertexFormatManager to get a VertexFormat; asked for a
 * declaration, that format merges its own channels with an additional format's and the device's
 * defaults, and passes the resulting layout to a device. The device doubles record or cache what
 * they are asked, so tests can compare layout bytes and count requests. The fixture makes its
 * recording device current for each test.
 */
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Meshes/VertexFormats/VertexFormat.h"
#include "Runtime/Meshes/VertexFormats/VertexFormatManager.h"
#include "tests/Support/CountingGfxDevice.h"
#include "tests/Runtime/Meshes/VertexFormats/Fixtures/Layouts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
// The parameter is a reference to an array of exactly 32 bytes, so a fixture of another size does
// not compile. The bytes are eight channel records of four: stream, offset, format, dimension.
VertexChannelLayout Layout(const std::uint8_t (&bytes)[32])
{
    VertexChannelLayout layout;
    std::memcpy(&layout, bytes, sizeof(layout));
    return layout;
}

// Hands out one declaration per call and keeps the layouts it was asked for.
class RecordingDevice : public CountingDevice
{
public:
    std::vector<VertexChannelLayout> asked;
    // Held by unique_ptr so that the pointers handed out stay valid when the vector reallocates.
    // The declarations live until the device is destroyed.
    std::vector<std::unique_ptr<VertexDeclaration>> made;

    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        asked.push_back(layout);
        made.push_back(std::make_unique<VertexDeclaration>(layout));
        return made.back().get();
    }
};

// A device that keeps its declarations in its own cache and destroys them
// with itself, as the GLES device does.
class CachingDevice : public CountingDevice
{
public:
    // Cleared while m_Cache is still whole, so a virtual call made by Clear() reaches the
    // overrides below. From the base class's destructor it no longer would, and m_Made would
    // already be gone.
    ~CachingDevice() override { m_Cache.Clear(); }
    VertexDeclaration* GetVertexDeclaration(const VertexChannelLayout& layout) override
    {
        return m_Cache.GetVertexDeclaration(layout);
    }

private:
    class Cache : public VertexDeclarationCache
    {
    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override
        {
            m_Made.push_back(std::make_unique<VertexDeclaration>(layout));
            return m_Made.back().get();
        }
        void DestroyVertexDeclaration(VertexDeclaration* declaration) override
        {
            std::erase_if(m_Made, [&](const std::unique_ptr<VertexDeclaration>& made) {
                return made.get() == declaration;
            });
        }

    private:
        std::vector<std::unique_ptr<VertexDeclaration>> m_Made;
    };
    Cache m_Cache;
};

class VertexFormats : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are global and outlive the test, so TearDown puts this mask back for whichever
        // test runs next.
        m_SavedMask = GetDeviceCaps().deviceDefaultChannelMask;
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        GetDeviceCaps().deviceDefaultChannelMask = m_SavedMask;
    }

    // Declared before the manager and so destroyed after it: the formats go before the
    // declarations this device made for them.
    RecordingDevice device;
    VertexFormatManager manager;

private:
    std::int32_t m_SavedMask = 0;
};

constexpr std::uint32_t kPos = 1u << kShaderChannelVertex;
constexpr std::uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr std::uint32_t kColor = 1u << kShaderChannelColor;
constexpr std::uint32_t kUv0 = 1u << kShaderChannelTexCoord0;
constexpr std::uint32_t kUv1 = 1u << kShaderChannelTexCoord1;
constexpr std::uint32_t kTangent = 1u << kShaderChannelTangent;
} // namespace

TEST_F(VertexFormats, EqualLayoutsShareOneFormatAndAnyChangedByteGivesTheNextID)
{
    VertexFormat* first = manager.FindOrCreate(Layout(fixtures::kPosNormalUv0));
    VertexFormat* again = manager.FindOrCreate(Layout(fixtures::kPosNormalUv0));
    VertexFormat* moved = manager.FindOrCreate(Layout(fixtures::kPosNormalUv0Moved));
    EXPECT_EQ(first, again);
    // Each test has a new manager, so IDs start from 1 here. The repeated look-up used up no ID,
    // which is why the moved layout gets 2.
    EXPECT_EQ(first->GetID(), 1u);
    EXPECT_EQ(moved->GetID(), 2u);
    EXPECT_EQ(first->GetAvailableChannels(), kPos | kNormal | kUv0);
    // Formats stay where they are while others are added.
    for (int i = 0; i < 50; ++i)
    {
        VertexChannelLayout other = {};
        other.channels[kShaderChannelVertex] = {0, static_cast<std::uint8_t>(i), 0, 3};
        manager.FindOrCreate(other);
    }
    EXPECT_EQ(manager.FindOrCreate(Layout(fixtures::kPosNormalUv0)), first);
    EXPECT_EQ(first->GetID(), 1u);

    // The single-stream default layout packs channels in channel order.
    VertexFormat* packed = manager.FindOrCreateForChannels(kPos | kNormal | kColor | kUv0);
    EXPECT_EQ(packed, manager.FindOrCreate(Layout(fixtures::kPosNormalColorUv0Packed)));
    EXPECT_EQ(&GetVertexFormatManager(), &GetVertexFormatManager());
}

TEST_F(VertexFormats, StreamCountIsOnePastTheLargestStreamUsed)
{
    VertexChannelLayout empty = {};
    // A zeroed layout names stream 0 throughout, so the count is 1 and not 0.
    EXPECT_EQ(VertexFormat(1, empty, false).GetStreamCount(), 1);
    EXPECT_EQ(VertexFormat(1, Layout(fixtures::kUv0Only), false).GetStreamCount(), 1);
    EXPECT_EQ(VertexFormat(1, Layout(fixtures::kUv1TangentStreams), false).GetStreamCount(), 2);
}

TEST_F(VertexFormats, DeclarationLayouts)
{
    struct Case
    {
        const char* name;
        const std::uint8_t* format;
        const std::uint8_t* additional;
        std::int32_t defaultable;
        std::uint32_t requested;
        // The whole layout is compared, so a channel that is left out must have four zero bytes.
        std::uint8_t expected[32];
    };
    // In the last row the format has one stream and the additional format two: uv1 moves from
    // stream 0 to 0 + 1 = 1, and the default colour goes to 1 + 2 = 3. Default normal and tangent
    // share a stream, at offsets 0 and 4, while colour has its own. Tangent therefore keeps offset
    // 4 even where no normal is requested.
    const Case cases[] = {
        {"uv1 repeats uv0", fixtures::kUv0Only, nullptr, 0, kUv0 | kUv1,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,
          0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"defaultable normal", fixtures::kUv0Only, nullptr, kNormal, kNormal | kUv0,
         {0, 0, 0, 0, 1, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 2,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"normal and tangent share a stream", fixtures::kUv0Only, nullptr, kNormal | kTangent,
         kNormal | kUv0 | kTangent,
         {0, 0, 0, 0, 1, 0, 2, 4, 0, 0, 0, 0, 0, 0, 0, 2,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 2, 4}},
        {"colour and tangent take two streams", fixtures::kPosNormalUv0, nullptr,
         kColor | kTangent, kPos | kColor | kTangent,
         {0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 2, 4, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 4, 2, 4}},
        {"missing and not defaultable is left out", fixtures::kUv0Only, nullptr, kColor,
         kNormal | kUv0,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Only texture coordinates pass the mask on the additional format's behalf.
        {"additional streams follow the format's", fixtures::kPosNormalUv0,
         fixtures::kUv1TangentStreams, 0, kPos | kUv1 | kTangent,
         {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"an additional record wins over a default", fixtures::kPosNormalUv0,
         fixtures::kUv1TangentStreams, kTangent, kPos | kUv1 | kTangent,
         {0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 4}},
        {"defaults go after the additional streams", fixtures::kUv0Only,
         fixtures::kUv1TangentStreams, kColor, kColor | kUv0 | kUv1,
         {0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 4, 0, 0, 0, 2,
          1, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    std::uint32_t id = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetDeviceCaps().deviceDefaultChannelMask = c.defaultable;
        VertexChannelLayout layout;
        // The table holds plain pointers, so Layout(), which needs the array type, cannot be used
        // here.
        std::memcpy(&layout, c.format, sizeof(layout));
        // A new format for each row has no cached declarations, so the request has to reach the
        // device.
        VertexFormat format(id++, layout, false);
        std::unique_ptr<VertexFormat> additional;
        if (c.additional != nullptr)
        {
            std::memcpy(&layout, c.additional, sizeof(layout));
            additional = std::make_unique<VertexFormat>(id++, layout, false);
        }
        const std::size_t before = device.asked.size();
        VertexDeclaration* declaration = format.GetVertexDeclaration(c.requested, additional.get());
        // With exactly one new request, the last entries of asked and made belong to this row.
        ASSERT_EQ(device.asked.size(), before + 1);
        EXPECT_EQ(declaration, device.made.back().get());
        EXPECT_EQ(std::memcmp(&device.asked.back(), c.expected, 32), 0);
    }
}

TEST_F(VertexFormats, EachMaskAndAdditionalFormatAsksTheDeviceOnce)
{
    // Without defaults, colour cannot enter the final mask. If it were defaultable, the requests
    // with kColor below would need a declaration of their own.
    GetDeviceCaps().deviceDefaultChannelMask = 0;
    VertexFormat* format = manager.FindOrCreate(Layout(fixtures::kPosNormalUv0));
    VertexFormat* extra = manager.FindOrCreate(Layout(fixtures::kUv1TangentStreams));
    const std::uint32_t mask = kPos | kNormal | kUv0;

    VertexDeclaration* plain = format->GetVertexDeclaration(mask);
    VertexDeclaration* withExtra = format->GetVertexDeclaration(mask, extra);
    EXPECT_NE(plain, withExtra);
    EXPECT_EQ(device.asked.size(), 2u);
    EXPECT_EQ(format->GetCachedDeclarationCount(), 2u);

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(format->GetVertexDeclaration(mask), plain);
        EXPECT_EQ(format->GetVertexDeclaration(mask, extra), withExtra);
        // A channel the format lacks and the device can't default is masked off
        // before the look-up, so it finds the same entry.
        EXPECT_EQ(format->GetVertexDeclaration(mask | kColor), plain);
    }
    EXPECT_EQ(device.asked.size(), 2u);
}

// A device destroyed and another made (as test programs and a graphics
// reset do): the format must not hand out the destroyed device's declaration.
TEST_F(VertexFormats, ALaterDeviceNeverGetsADestroyedDevicesDeclaration)
{
    VertexFormat* format = manager.FindOrCreate(Layout(fixtures::kPosNormalUv0));
    {
        CachingDevice first;
        SetGfxDevice(&first);
        EXPECT_NE(format->GetVertexDeclaration(kPos), nullptr);
        // Switched while the first device still exists, because the end of this block destroys it
        // with its declarations.
        SetGfxDevice(&device);
    }
    VertexDeclaration* declaration = format->GetVertexDeclaration(kPos);
    ASSERT_EQ(device.asked.size(), 1u);
    EXPECT_EQ(declaration, device.made.back().get());
}

// A device with no declarations of its own (a recording device: "none")
// before the real one, as in a test program whose earlier tests drew on a
// recording device: its "none" stayed kept and the real device's draws went
// out with no declaration, so nothing was drawn. Kept answers belong to the
// device that gave them, whether it is gone or only no longer current.
TEST_F(VertexFormats, AnotherDeviceIsAskedAgainAfterOneThatHadNoDeclaration)
{
    VertexFormat* format = manager.FindOrCreate(Layout(fixtures::kPosNormalUv0));
    {
        CountingDevice withoutDeclarations;
        SetGfxDevice(&withoutDeclarations);
        EXPECT_EQ(format->GetVertexDeclaration(kPos), nullptr);
        SetGfxDevice(&device);
    }
    EXPECT_NE(format->GetVertexDeclaration(kPos), nullptr);
    ASSERT_EQ(device.asked.size(), 1u);

    // Both devices stay alive from here on, so this part covers the switch alone and not
    // destruction.
    RecordingDevice other;
    SetGfxDevice(&other);
    const VertexDeclaration* fromOther = format->GetVertexDeclaration(kPos);
    ASSERT_EQ(other.asked.size(), 1u);
    EXPECT_EQ(fromOther, other.made.back().get());
    SetGfxDevice(&device);
    const VertexDeclaration* fromFirst = format->GetVertexDeclaration(kPos);
    // Going back asks again: the count rises from 1 to 2, so the first device's earlier answer was
    // not reused after the switch.
    ASSERT_EQ(device.asked.size(), 2u);
    EXPECT_EQ(fromFirst, device.made.back().get());
}

TEST_F(VertexFormats, UseRealDeviceAsksTheRenderThreadsDevice)
{
    RecordingDevice real;
    SetRealGfxDevice(&real);
    // The last argument, true, sends the request to the device set by SetRealGfxDevice. The
    // fixture's device is still the current one and must see nothing.
    VertexFormat immediate(1, Layout(fixtures::kPosNormalUv0), true);
    immediate.GetVertexDeclaration(kPos);
    // The pointer is cleared before the local device goes out of scope.
    SetRealGfxDevice(nullptr);
    EXPECT_EQ(real.asked.size(), 1u);
    EXPECT_TRUE(device.asked.empty());
}

TEST_F(VertexFormats, DefaultStreamsFillAtMostTwoSlotsInDeclarationOrder)
{
    GetDeviceCaps().deviceDefaultChannelMask = kNormal | kColor | kTangent;
    MeshBuffers buffers;
    buffers.vertexStreamCount = 1;
    // Position is available, the other three channels are not. Normal takes slot 1 and colour slot
    // 2, while tangent reads from normal's buffer, so the count goes from 1 to 3.
    AddDefaultVertexStreams(buffers, 3, kPos | kNormal | kColor | kTangent, kPos);
    ASSERT_EQ(buffers.vertexStreamCount, 3);
    EXPECT_EQ(buffers.vertexStreams[1].buffer, device.GetDefaultVertexBuffer(1, 3));
    EXPECT_EQ(buffers.vertexStreams[2].buffer, device.GetDefaultVertexBuffer(0, 3));
    EXPECT_NE(buffers.vertexStreams[1].buffer, buffers.vertexStreams[2].buffer);
    // Normal at offset 0 and tangent at offset 4 share each 8-byte element.
    EXPECT_EQ(buffers.vertexStreams[1].stride, 8u);

    // Available or non-defaultable channels take no slot.
    MeshBuffers none;
    // Normal is defaultable but already available, and uv1 is missing but not in the default mask,
    // so neither adds a stream.
    AddDefaultVertexStreams(none, 3, kPos | kNormal | kUv1, kPos | kNormal);
    EXPECT_EQ(none.vertexStreamCount, 0);

    // A full record is left as it is.
    MeshBuffers full;
    full.vertexStreamCount = kMaxMeshBufferStreams;
    // Colour is missing and defaultable, so it would take a slot if one were left.
    AddDefaultVertexStreams(full, 3, kColor, 0);
    EXPECT_EQ(full.vertexStreamCount, kMaxMeshBufferStreams);
}
