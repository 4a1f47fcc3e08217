/*
 * Checks how vertex data is laid out in streams, converted on resize, copied, exposed through
 * channel pointers, byte-swapped and serialized. The tests plant and inspect values in the raw
 * block through Read and Write, which work out addresses from the stream and channel records, so a
 * wrong layout shows up as a wrong value. ReadRecord and WriteRecord run the same data through the
 * binary transfer code and hand-written fixtures. The test fixture routes error messages into
 * s_Errors, which starts empty for each of its tests, so a test can require an exact error or
 * none.
 */
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One bit per channel, at the position of the channel's number, so sets combine with |. Position
// is channel 0 and colour channel 2, which makes kVertex | kColor equal 5, the value the stored
// records below begin with.
constexpr std::uint32_t kVertex = 1u << kShaderChannelVertex;
constexpr std::uint32_t kNormal = 1u << kShaderChannelNormal;
constexpr std::uint32_t kColor = 1u << kShaderChannelColor;
constexpr std::uint32_t kUV0 = 1u << kShaderChannelTexCoord0;
constexpr std::uint32_t kTangent = 1u << kShaderChannelTangent;

// Lives at file scope because the log hook is a plain function that has no test object to write
// to.
std::vector<std::string> s_Errors;
void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode, std::int32_t)
{
    // Other modes are dropped, so a warning or plain message can't upset a test that compares the
    // error list exactly.
    if (mode == kLogModeError)
        s_Errors.emplace_back(message);
}

class VertexDataTest : public ::testing::Test
{
protected:
    // The hook goes in last, so messages logged while the engine base starts are not counted
    // against the test.
    void SetUp() override
    {
        StartEngineBaseForTests();
        s_Errors.clear();
        SetLogMessageHook(CollectLog);
    }
    // Without this the hook would stay installed for tests that don't use this fixture, and would
    // go on filling s_Errors.
    void TearDown() override { SetLogMessageHook(nullptr); }
};

const VertexChannelFormats& Defaults()
{
    return GetDefaultVertexChannelFormats();
}

// Takes a copy of the defaults, so the change to one channel stays out of the shared table. Format
// and dimension are narrowed to a byte and must fit in 0 to 255.
VertexChannelFormats With(int channel, int format, int dimension)
{
    VertexChannelFormats formats = Defaults();
    formats.format[channel] = static_cast<std::uint8_t>(format);
    formats.dimension[channel] = static_cast<std::uint8_t>(dimension);
    return formats;
}

// The address is stream offset + vertex * stride + channel offset + component * sizeof(T). With
// position and colour in one stream, colour of vertex 1 is at 0 + 1 * 16 + 12 = 28. T must have
// the width of the stored component, and neither the channel's presence nor the vertex range is
// checked. memcpy avoids any demand on the alignment of the address.
template <class T> T Read(const VertexData& data, int channel, std::uint32_t vertex, int component)
{
    const ChannelInfo& info = data.GetChannel(channel);
    const StreamInfo& stream = data.GetStream(info.stream);
    T value;
    std::memcpy(&value,
                data.GetDataPtr() + stream.offset + vertex * stream.stride + info.offset + component * sizeof(T),
                sizeof(T));
    return value;
}

// Uses the same address as Read. Callers name T explicitly, because it sets how many bytes are
// written: a bare 0 would deduce int and overwrite four bytes where a colour component has one.
template <class T> void Write(VertexData& data, int channel, std::uint32_t vertex, int component, T value)
{
    const ChannelInfo& info = data.GetChannel(channel);
    const StreamInfo& stream = data.GetStream(info.stream);
    std::memcpy(data.GetDataPtr() + stream.offset + vertex * stream.stride + info.offset + component * sizeof(T),
                &value, sizeof(T));
}

dynamic_array<std::uint8_t> ToArray(const std::vector<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> array;
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

// The byte order follows from the Reader type, so the flag can't disagree with it. True requires
// that reading stops exactly at the end of the bytes and stayed inside the window, so leftover
// bytes count as a failure just as missing ones do.
template <class Reader> bool ReadRecord(VertexData& data, const std::vector<std::uint8_t>& bytes)
{
    const dynamic_array<std::uint8_t> array = ToArray(bytes);
    MemoryCacheReader cache(array);
    Reader reader(Reader::IsSwapped() ? kTransferSwapEndianness : kTransferNoFlags, kMemDefault);
    reader.BeginReading(cache, 0, array.size());
    reader.Transfer(data, "m_VertexData");
    return reader.EndReading() == array.size() && !reader.GetWindow().IsOutOfBounds();
}

// Writes with no flags, so the result can be compared byte for byte with an unswapped fixture. The
// checks are EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value.
std::vector<std::uint8_t> WriteRecord(VertexData& data)
{
    dynamic_array<std::uint8_t> bytes;
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(kTransferNoFlags);
    EXPECT_TRUE(writer.BeginWriting(cache));
    writer.Transfer(data, "m_VertexData");
    EXPECT_TRUE(writer.EndWriting());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}
} // namespace

TEST_F(VertexDataTest, LayoutPacksChannelsInStreamsOnSixteenByteBoundaries)
{
    struct Case
    {
        const char* name;
        std::uint32_t channels;
        VertexStreamMasks masks;
        std::uint32_t vertexCount;
        // Indexed by channel number. Entries for channels outside the mask are left zero and are
        // not compared.
        std::uint32_t offsets[kShaderChannelCount];
        std::uint32_t streamOffsets[2];
        std::uint32_t strides[2];
        std::uint32_t dataSize;
    };
    // In the first case the stride is 12 + 12 + 4 + 8 = 36, so ten vertices take 360 bytes. In the
    // second, stream 1 holds colour and uv, 12 bytes a vertex, and ends at 80 + 3 * 12 = 116. With
    // no vertices the strides are still worked out, while the size is 0.
    const Case cases[] = {
        {"one stream", kVertex | kNormal | kColor | kUV0, kDefaultStreamMasks, 10, {0, 12, 24, 28}, {0, 0}, {36, 0},
         360},
        // Stream 1 starts at 72 rounded up to 80; the size is not rounded.
        {"two streams", kVertex | kNormal | kColor | kUV0, kSkinnedStreamMasks, 3, {0, 12, 0, 4}, {0, 80}, {24, 12},
         116},
        {"no vertices", kVertex | kColor, kSkinnedStreamMasks, 0, {0, 0, 0}, {0, 0}, {12, 4}, 0},
    };
    for (const Case& c : cases)
    {
        VertexData data;
        data.BuildLayout(c.vertexCount, c.channels, 0, c.masks, Defaults());
        EXPECT_EQ(data.GetChannelMask(), c.channels) << c.name;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if ((c.channels & (1u << channel)) != 0)
            {
                EXPECT_EQ(data.GetChannel(channel).offset, c.offsets[channel]) << c.name << " channel " << channel;
            }
        }
        for (int s = 0; s < 2; ++s)
        {
            EXPECT_EQ(data.GetStream(s).offset, c.streamOffsets[s]) << c.name << " stream " << s;
            EXPECT_EQ(data.GetStream(s).stride, c.strides[s]) << c.name << " stream " << s;
        }
        EXPECT_EQ(data.GetDataSize(), c.dataSize) << c.name;
        // The vertex size is the sum of the strides and leaves out the padding between streams: 24
        // + 12 = 36 in the two-stream case.
        EXPECT_EQ(data.GetVertexSize(), std::uint64_t(c.strides[0] + c.strides[1])) << c.name;
        EXPECT_EQ(data.GetDataPtr(), nullptr) << c.name << ": layout alone allocates nothing";
    }
}

TEST_F(VertexDataTest, AddingColourKeepsPositionsAndZeroFillsColours)
{
    VertexData data;
    // The z values 1.5, 2.5 and 3.5 differ per vertex, so positions moved with the old stride of
    // 12 instead of the new 16 would be noticed.
    data.Resize(3, kVertex, 0, kDefaultStreamMasks, Defaults());
    for (std::uint32_t v = 0; v < 3; ++v)
        Write<float>(data, kShaderChannelVertex, v, 2, 1.5f + v);
    // Only colour is named here, yet positions must survive: the mask adds channels to those
    // already present.
    data.Resize(3, kColor, 0, kDefaultStreamMasks, Defaults());
    EXPECT_EQ(data.GetStream(0).stride, 16);
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 12);
    for (std::uint32_t v = 0; v < 3; ++v)
    {
        EXPECT_EQ(Read<float>(data, kShaderChannelVertex, v, 2), 1.5f + v);
        EXPECT_EQ(Read<std::uint32_t>(data, kShaderChannelColor, v, 0), 0u);
    }
    // The 16 bytes past the data stay zero.
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(data.GetDataPtr()[data.GetDataSize() + i], 0);
}

TEST_F(VertexDataTest, ResizeConvertsChannelsByTheFormatRules)
{
    struct Case
    {
        const char* name;
        int fromFormat, fromDimension;
        std::vector<std::uint32_t> input; // raw component values, by format width
        int toFormat, toDimension;
        std::vector<float> expectedFloats; // for a Float target
        std::vector<int> expectedBytes;    // for a byte target (signed when SNorm8)
    };
    // Carries a float's bit pattern in an integer, so one input table can serve float, half and
    // byte formats.
    const auto bits = [](float f) {
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    // Signed bytes scale by 127 and unsigned ones by 255, after clamping: 0.5 gives 63.5, rounded
    // to 64, or 127.5, rounded to 128, while -2 becomes -127 or 0. Back the other way, 0x81 is
    // -127 and gives -1. The half inputs are one, negative zero, infinity and the smallest
    // denormal, 2^-24. Components dropped by a smaller dimension vanish, and added ones are zero.
    const Case cases[] = {
        {"float to snorm8", kVertexFormatFloat, 2, {bits(0.5f), bits(-2.0f)}, kVertexFormatByte, 2, {}, {64, -127}},
        {"float to unorm8", kVertexFormatFloat, 2, {bits(0.5f), bits(-2.0f)}, kVertexFormatColor, 2, {}, {128, 0}},
        {"snorm8 to float", kVertexFormatByte, 2, {0x81, 0x00}, kVertexFormatFloat, 2, {-1.0f, 0.0f}, {}},
        {"unorm8 to float", kVertexFormatColor, 2, {255, 0}, kVertexFormatFloat, 2, {1.0f, 0.0f}, {}},
        {"half to float", kVertexFormatFloat16, 4, {0x3C00, 0x8000, 0x7C00, 0x0001}, kVertexFormatFloat, 4,
         {1.0f, -0.0f, INFINITY, std::ldexp(1.0f, -24)}, {}},
        {"dimension 4 to 2", kVertexFormatFloat, 4, {bits(1), bits(2), bits(3), bits(4)}, kVertexFormatFloat, 2,
         {1.0f, 2.0f}, {}},
        {"dimension 2 to 4", kVertexFormatFloat, 2, {bits(1), bits(2)}, kVertexFormatFloat, 4,
         {1.0f, 2.0f, 0.0f, 0.0f}, {}},
        {"unorm8 dimension 4 to float 2", kVertexFormatColor, 4, {0, 255, 255, 255}, kVertexFormatFloat, 2,
         {0.0f, 1.0f}, {}},
    };
    for (const Case& c : cases)
    {
        // Channel TEXCOORD1 between VERTEX and a trailing TANGENT, so offsets shift on conversion.
        const int channel = kShaderChannelTexCoord1;
        VertexData data;
        data.Resize(2, kVertex | kTangent | (1u << channel), 0, kDefaultStreamMasks,
                    With(channel, c.fromFormat, c.fromDimension));
        const int width = GetVertexFormatSize(c.fromFormat);
        for (std::uint32_t v = 0; v < 2; ++v)
        {
            // The tangent follows the converted channel, so it has to move when that channel
            // changes size. The 7 is lost if it is copied from or to the wrong offset.
            Write<float>(data, kShaderChannelTangent, v, 3, 7.0f);
            // The stream's offset can be left out because stream 0 starts at the beginning of the
            // block.
            std::uint8_t* element = data.GetDataPtr() + v * data.GetStream(0).stride + data.GetChannel(channel).offset;
            // Copies the first width bytes of each 32-bit input, which are its low bytes on a
            // little-endian host: 0x3C00 is stored as a half, 255 as one byte.
            for (std::size_t i = 0; i < c.input.size(); ++i)
                std::memcpy(element + i * width, &c.input[i], width);
        }
        // Names just the channel under test. Position and tangent are carried over with their
        // default formats.
        data.Resize(2, 1u << channel, 0, kDefaultStreamMasks, With(channel, c.toFormat, c.toDimension));
        EXPECT_EQ(data.GetChannel(channel).format, c.toFormat) << c.name;
        for (std::uint32_t v = 0; v < 2; ++v)
        {
            EXPECT_EQ(Read<float>(data, kShaderChannelTangent, v, 3), 7.0f) << c.name;
            for (std::size_t i = 0; i < c.expectedFloats.size(); ++i)
            {
                const float got = Read<float>(data, channel, v, static_cast<int>(i));
                EXPECT_EQ(got, c.expectedFloats[i]) << c.name << " component " << i;
                // Negative zero compares equal to zero, so the sign needs its own check for the
                // half input 0x8000.
                EXPECT_EQ(std::signbit(got), std::signbit(c.expectedFloats[i])) << c.name << " component " << i;
            }
            for (std::size_t i = 0; i < c.expectedBytes.size(); ++i)
            {
                const std::uint8_t raw = Read<std::uint8_t>(data, channel, v, static_cast<int>(i));
                // The same byte means different numbers by format: 0x81 is -127 as a signed byte
                // and 129 as an unsigned one.
                const int got = c.toFormat == kVertexFormatByte ? static_cast<std::int8_t>(raw) : raw;
                EXPECT_EQ(got, c.expectedBytes[i]) << c.name << " component " << i;
            }
        }
    }
    EXPECT_TRUE(s_Errors.empty());
}

// Two channels fail to convert, uint32 to float and half to unsigned byte. Four vertices each
// still give two messages in total, not eight.
TEST_F(VertexDataTest, ConversionWithoutARuleIsReportedOncePerChannelAndLeftZero)
{
    VertexData data;
    VertexChannelFormats formats = With(kShaderChannelTexCoord0, kVertexFormatUInt32, 1);
    formats.format[kShaderChannelTexCoord1] = kVertexFormatFloat16;
    data.Resize(4, kVertex | kUV0 | (1u << kShaderChannelTexCoord1), 0, kDefaultStreamMasks, formats);
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        // A nonzero input tells a cleared target from a raw copy: the bits of 99 would read back
        // as a tiny float, not as 0.
        Write<std::uint32_t>(data, kShaderChannelTexCoord0, v, 0, 99);
        Write<std::uint16_t>(data, kShaderChannelTexCoord1, v, 0, 0x3C00);
    }
    VertexChannelFormats target = With(kShaderChannelTexCoord0, kVertexFormatFloat, 1);
    target.format[kShaderChannelTexCoord1] = kVertexFormatColor;
    data.Resize(4, kUV0 | (1u << kShaderChannelTexCoord1), 0, kDefaultStreamMasks, target);
    EXPECT_EQ(s_Errors, (std::vector<std::string>(2, "Unsupported conversion of vertex formats")));
    for (std::uint32_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(Read<float>(data, kShaderChannelTexCoord0, v, 0), 0.0f);
        EXPECT_EQ(Read<std::uint8_t>(data, kShaderChannelTexCoord1, v, 0), 0);
    }
}

TEST_F(VertexDataTest, ZeroVerticesFreeTheBlockAndKeepTheLayout)
{
    VertexData data;
    data.Resize(5, kVertex | kColor, 0, kDefaultStreamMasks, Defaults());
    ASSERT_NE(data.GetDataPtr(), nullptr);
    // A zero count releases the memory, while the channel mask and the stride stay as they were,
    // even though the mask passed in is empty.
    data.Resize(0, 0, 0, kDefaultStreamMasks, Defaults());
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetChannelMask(), kVertex | kColor);
    EXPECT_EQ(data.GetStream(0).stride, 16);
    EXPECT_EQ(data.GetDataSize(), 0u);
}

TEST_F(VertexDataTest, GrowingAnUnchangedSingleStreamKeepsDataAndZeroesNewVertices)
{
    VertexData data;
    data.Resize(2, kVertex, 0, kDefaultStreamMasks, Defaults());
    Write<float>(data, kShaderChannelVertex, 1, 0, 4.0f);
    // An empty mask adds no channel, so this changes the vertex count alone. The block grows from
    // 24 to 480 bytes, and the 38 new vertices must not show leftover memory.
    data.Resize(40, 0, 0, kDefaultStreamMasks, Defaults());
    EXPECT_EQ(Read<float>(data, kShaderChannelVertex, 1, 0), 4.0f);
    for (std::uint32_t v = 2; v < 40; ++v)
        EXPECT_EQ(Read<float>(data, kShaderChannelVertex, v, 0), 0.0f);
    // One vertex leaves 12 bytes of data. The 4.0 of the old vertex 1 stood in bytes 12 to 15, so
    // the padding check fails if shrinking merely lowers the count.
    data.Resize(1, 0, 0, kDefaultStreamMasks, Defaults());
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(data.GetDataPtr()[12 + i], 0) << "padding after shrinking, byte " << i;
}

TEST_F(VertexDataTest, CopyFromKeepsTheMaskedChannelsOnly)
{
    VertexData source;
    // In this layout uv follows colour in stream 1. A copy without colour therefore can't take the
    // stream as one block, but must pick uv out by the source's stride and offset. The uv channel
    // also has to stay in stream 1.
    source.Resize(3, kVertex | kColor | kUV0, 0, kSkinnedStreamMasks, Defaults());
    Write<float>(source, kShaderChannelTexCoord0, 2, 1, 9.0f);
    Write<float>(source, kShaderChannelVertex, 2, 1, 5.0f);
    VertexData copy(source, kVertex | kUV0);
    EXPECT_EQ(copy.GetChannelMask(), kVertex | kUV0);
    EXPECT_EQ(copy.GetChannel(kShaderChannelTexCoord0).stream, 1);
    EXPECT_EQ(Read<float>(copy, kShaderChannelTexCoord0, 2, 1), 9.0f);
    EXPECT_EQ(Read<float>(copy, kShaderChannelVertex, 2, 1), 5.0f);
    // With every channel kept, the copy matches the source byte for byte, including the gap
    // between the streams.
    VertexData whole(source, kAllShaderChannelsMask);
    EXPECT_EQ(std::memcmp(whole.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()), 0);
}

TEST_F(VertexDataTest, ChannelPointersFollowTheFormatRule)
{
    VertexData data;
    data.Resize(4, kVertex | kColor, 0, kDefaultStreamMasks, Defaults());
    const VertexChannelPointer color = data.GetChannelPointer(kShaderChannelColor, kVertexFormatColor, 4);
    EXPECT_EQ(color.pointer, data.GetDataPtr() + 12);
    EXPECT_EQ(color.stride, 16u);
    // The end pointer is the start plus count * stride, 4 * 16 = 64 bytes on, so it still carries
    // the channel's offset of 12. A loop can step by the stride until it meets it.
    EXPECT_EQ(data.GetChannelEndPointer(kShaderChannelColor, kVertexFormatColor, 4).pointer,
              data.GetDataPtr() + 12 + 64);
    // Both failures give a null pointer, but the stride tells them apart: 0 when the channel
    // exists in another format, 1 when it is absent.
    const VertexChannelPointer wrongFormat = data.GetChannelPointer(kShaderChannelColor, kVertexFormatFloat, 4);
    EXPECT_EQ(wrongFormat.pointer, nullptr);
    EXPECT_EQ(wrongFormat.stride, 0u);
    const VertexChannelPointer absent = data.GetChannelPointer(kShaderChannelNormal, kVertexFormatFloat, 3);
    EXPECT_EQ(absent.pointer, nullptr);
    EXPECT_EQ(absent.stride, 1u);
    // Position is stored with three components, so asking for four is refused although the format
    // matches.
    EXPECT_EQ(data.GetChannelPointer(kShaderChannelVertex, kVertexFormatFloat, 4).pointer, nullptr);
}

TEST_F(VertexDataTest, ExternalViewConvertsIntoACallersArray)
{
    VertexData data;
    data.Resize(2, kColor, 0, kDefaultStreamMasks, Defaults());
    // Resize leaves the colours zero; this turns them into the default, all components 255.
    // Clearing the first component of vertex 1 afterwards gives the conversion both ends of the
    // range to map, 255 to 1.0 and 0 to 0.0.
    data.FillNewVertices(0, 2, kColor);
    Write<std::uint8_t>(data, kShaderChannelColor, 1, 0, 0);
    float colors[2][4] = {};
    VertexData view;
    // The view describes the caller's array as a single float channel with a stride of 4 * 4 = 16,
    // so the conversion writes straight into colors. The array must outlive the view's use.
    view.InitExternalView(colors, 2, kShaderChannelColor, kVertexFormatFloat, 4);
    EXPECT_EQ(view.GetStream(0).stride, 16);
    ConvertVertexChannels(2, kColor, data, view);
    EXPECT_EQ(colors[0][0], 1.0f);
    EXPECT_EQ(colors[1][0], 0.0f);
    EXPECT_EQ(colors[1][3], 1.0f);
}

TEST_F(VertexDataTest, SwapEndianReversesFloatAndHalfComponentsOnly)
{
    VertexChannelFormats formats = With(kShaderChannelTexCoord0, kVertexFormatFloat16, 2);
    VertexData data;
    data.Resize(2, kVertex | kColor | kUV0, 0, kDefaultStreamMasks, formats);
    for (std::uint32_t v = 0; v < 2; ++v)
    {
        // The patterns are written as integers so that the exact bytes are known, whatever float
        // they would form.
        Write<std::uint32_t>(data, kShaderChannelVertex, v, 0, 0x11223344);
        Write<std::uint32_t>(data, kShaderChannelColor, v, 0, 0xAABBCCDD);
        Write<std::uint16_t>(data, kShaderChannelTexCoord0, v, 1, 0x5566);
    }
    // Swapping goes by component width: four bytes for the float position, two for the half uv.
    // Colour components are single bytes and have no order to reverse, so 0xAABBCCDD stays.
    data.SwapEndian();
    for (std::uint32_t v = 0; v < 2; ++v)
    {
        EXPECT_EQ(Read<std::uint32_t>(data, kShaderChannelVertex, v, 0), 0x44332211u);
        EXPECT_EQ(Read<std::uint32_t>(data, kShaderChannelColor, v, 0), 0xAABBCCDDu);
        EXPECT_EQ(Read<std::uint16_t>(data, kShaderChannelTexCoord0, v, 1), 0x6655);
    }
}

// Reading and then writing must reproduce the fixture exactly, so the test covers the stored
// channel records, counts and padding as well as the values.
TEST_F(VertexDataTest, EightRecordsReadAndWriteTheHandWrittenBytes)
{
    const std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/VertexData8.hex");
    VertexData data;
    ASSERT_TRUE(ReadRecord<BinaryReader>(data, fixture));
    EXPECT_EQ(data.GetChannelMask(), kVertex | kColor);
    EXPECT_EQ(data.GetVertexCount(), 2u);
    EXPECT_EQ(Read<float>(data, kShaderChannelVertex, 1, 2), 6.0f);
    EXPECT_EQ(Read<std::uint32_t>(data, kShaderChannelColor, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(WriteRecord(data), fixture);
}

TEST_F(VertexDataTest, ConvertingReaderReadsTheRecordByItsTypeTree)
{
    // The tree is produced by running the transfer of an empty record through the generator, so it
    // lists the fields in the order the transfer code visits them.
    TypeTree tree;
    {
        TypeTreeGenerator generator(tree, kTransferNoFlags);
        VertexData described;
        generator.TypeTreeAddNode("Base", "VertexData", nullptr, kMetaFlagNone);
        described.Transfer(generator);
        generator.TypeTreeEndNode();
    }
    const char* names[] = {"m_CurrentChannels", "m_VertexCount", "m_Channels", "m_DataSize"};
    const char* types[] = {"unsigned int", "unsigned int", "vector", "TypelessData"};
    // Fatal on purpose: the loop below steps through four children and relies on their being
    // there.
    ASSERT_EQ(tree.Root().CountChildren(), 4);
    TypeTreeCursor field = tree.Root().Children();
    for (int i = 0; i < 4; ++i, field = field.Next())
    {
        EXPECT_STREQ(field.Name(), names[i]);
        EXPECT_STREQ(field.Type(), types[i]);
    }

    const dynamic_array<std::uint8_t> array = ToArray(ReadHexFixture("Fixtures/VertexData8.hex"));
    MemoryCacheReader cache(array);
    ConvertingReader reader(kTransferNoFlags, kMemDefault);
    reader.BeginReading(cache, tree.Root(), 0, array.size());
    VertexData data;
    // The record is the root of the tree, so its field is opened and closed by hand around the
    // direct call to Transfer. The two calls must stay paired.
    reader.ConvertingReadField("Base", "VertexData", nullptr, 0);
    data.Transfer(reader);
    reader.ConvertingReadEndField();
    reader.EndReading();
    EXPECT_EQ(data.GetChannelMask(), kVertex | kColor);
    // Two vertices of 12 + 4 bytes. The check is fatal because the read after it needs vertex 1 to
    // exist.
    ASSERT_EQ(data.GetDataSize(), 32u);
    EXPECT_EQ(Read<float>(data, kShaderChannelVertex, 1, 0), 4.0f);
}

// The size field is at byte 44: three 4-byte counts, then eight 4-byte channel records, 12 + 32.
// Only counts and sizes are checked afterwards, since the block itself was left in its original
// order.
TEST_F(VertexDataTest, SwappedReaderReadsBigEndianCountsAndRecords)
{
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/VertexData8.hex");
    // Reverse the three counts and the size; records are bytes and the block is raw.
    for (std::size_t at : {0, 4, 8, 44})
        std::reverse(fixture.begin() + at, fixture.begin() + at + 4);
    VertexData data;
    ASSERT_TRUE(ReadRecord<SwappedBinaryReader>(data, fixture));
    EXPECT_EQ(data.GetChannelMask(), kVertex | kColor);
    EXPECT_EQ(data.GetVertexCount(), 2u);
    EXPECT_EQ(data.GetDataSize(), 32u);
}

// The sixth record has index 5, which is uv2 in the eight-channel numbering. It must be moved to
// the tangent channel instead, leaving uv2 and uv3 absent. Its offset is 12 for position plus 4
// for colour.
TEST_F(VertexDataTest, SixRecordsKeepTangentsInChannelSeven)
{
    VertexData data;
    ASSERT_TRUE(ReadRecord<BinaryReader>(data, ReadHexFixture("Fixtures/VertexData6.hex")));
    EXPECT_EQ(data.GetChannelMask(), kVertex | kColor | kTangent);
    EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord2));
    EXPECT_FALSE(data.HasChannel(kShaderChannelTexCoord3));
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).dimension, 4);
    EXPECT_EQ(data.GetChannel(kShaderChannelTangent).offset, 16);
    EXPECT_EQ(Read<float>(data, kShaderChannelTangent, 0, 3), -1.0f);
    EXPECT_EQ(Read<std::uint32_t>(data, kShaderChannelColor, 0, 0), 0x44332211u);
}

TEST_F(VertexDataTest, StoredOffsetsAreRecomputedByTheLayoutRule)
{
    std::vector<std::uint8_t> fixture = ReadHexFixture("Fixtures/VertexData8.hex");
    // Skips 12 bytes of counts and two 4-byte records, then the stream byte, reaching index 21.
    // The stored offset becomes 32, and reading must still give 12, the size of the position
    // before it.
    fixture[12 + 2 * 4 + 1] = 0x20; // COLOR record's offset
    VertexData data;
    ASSERT_TRUE(ReadRecord<BinaryReader>(data, fixture));
    EXPECT_EQ(data.GetChannel(kShaderChannelColor).offset, 12);
}

// The mask 0x21 has bits 0 and 5 set, and the record count is zero. The size 0x1C is 28 bytes,
// which is one vertex of a 12-byte position and a 16-byte tangent.
TEST_F(VertexDataTest, RecordsWithoutChannelArrayUseTheOldChannelBits)
{
    // Bit 5 of the oldest data meant tangents; default formats then apply.
    const std::vector<std::uint8_t> bytes = ParseHexFixture("21000000 01000000 00000000 1C000000"
                                                            "00000000 00000000 00000000 00000000"
                                                            "00000000 00000000 00000000");
    VertexData data;
    ASSERT_TRUE(ReadRecord<BinaryReader>(data, bytes));
    EXPECT_EQ(data.GetChannelMask(), kVertex | kTangent);
    EXPECT_EQ(data.GetStream(0).stride, 28);
    EXPECT_TRUE(s_Errors.empty());
}

TEST_F(VertexDataTest, BadStoredRecordsAreReportedAndLeaveTheRecordEmpty)
{
    struct Case
    {
        const char* name;
        const char* hex;
        const char* error;
    };
    // Numbers are little-endian, so 05000000 is 5. Each record reads stream, offset, format,
    // dimension: 09000003 names stream 9, and C8 in the last place is a dimension of 200.
    const Case cases[] = {
        {"five records", "05000000 01000000 05000000 00000003 00000000 00000000 00000000 00000000 00000000",
         "Unknown shader channel count"},
        // 2 vertices of 16 bytes need 32; 16 stored.
        {"short block",
         "05000000 02000000 08000000 00000003 00000000 000C0204 00000000 00000000 00000000 00000000 00000000"
         "10000000 00000000 00000000 00000000 00000000",
         "Vertex data is smaller than its channel layout needs"},
        {"stream 9", "01000000 01000000 08000000 09000003 00000000 00000000 00000000 00000000 00000000 00000000"
                     "00000000 0C000000 00000000 00000000 00000000",
         "Vertex data has an invalid channel record"},
        {"dimension 200", "01000000 01000000 08000000 000000C8 00000000 00000000 00000000 00000000 00000000"
                          "00000000 00000000 00000000",
         "Vertex data has an invalid channel record"},
    };
    for (const Case& c : cases)
    {
        // Each case must add exactly one message, so those of the case before are dropped first.
        s_Errors.clear();
        VertexData data;
        // The result is ignored because a rejected record need not consume all its bytes. What
        // counts is the state of data and the message.
        ReadRecord<BinaryReader>(data, ParseHexFixture(c.hex));
        EXPECT_EQ(data.GetChannelMask(), 0u) << c.name;
        EXPECT_TRUE(data.GetDataPtr() == nullptr || data.GetDataSize() == 0) << c.name;
        // Fatal, since the next line indexes the first message.
        ASSERT_EQ(s_Errors.size(), 1u) << c.name;
        EXPECT_EQ(s_Errors[0], c.error) << c.name;
    }
}

// Runs without the fixture: these helpers work on plain arrays, so no engine start or log hook is
// set up.
TEST(VertexLayoutHelpers, SingleStreamHelpersAgree)
{
    ChannelInfo records[kShaderChannelCount] = {};
    VertexChannelFormats halfUV = With(kShaderChannelTexCoord0, kVertexFormatFloat16, 2);
    // The first mask and formats override the second for uv0. Two halves take 4 bytes instead of
    // the default 8, so the stride is 12 + 4 + 4 = 20 and uv begins at 16.
    const std::uint32_t merged =
        BuildVertexChannelInfoMerged(kUV0, halfUV, kVertex | kColor | kUV0, Defaults(), records);
    EXPECT_EQ(merged, 12u + 4u + 4u);
    EXPECT_EQ(records[kShaderChannelTexCoord0].format, kVertexFormatFloat16);
    EXPECT_EQ(records[kShaderChannelTexCoord0].offset, 16);
    std::uint32_t offsets[kShaderChannelCount] = {};
    EXPECT_EQ(ComputeVertexStride(kVertex | kColor | kTangent, Defaults(), offsets), 32u);
    EXPECT_EQ(offsets[kShaderChannelTangent], 16u);
    // An empty mask is valid and gives a stride of 0.
    EXPECT_EQ(BuildVertexChannelInfo(0, Defaults(), records), 0u);
}
