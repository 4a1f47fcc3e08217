// The procedural-texture engine of our own: packages written word by word,
// linked, computed on the calling thread, with UID collisions, formats,
// fixed inputs, image inputs and refused input.
#include "Platform/ProceduralEngine/ProceduralEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{
// Copies the float's bit pattern with memcpy, which is well defined where a pointer cast would
// break aliasing rules. 1.0f gives 0x3F800000, so floats can sit among the integers passed to
// Words().
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Lays each word out low byte first by shifting, so the bytes come out the same whatever the
// host's byte order: 0x474B504F becomes 4F 50 4B 47, which reads "OPKG".
std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t word : words)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    return bytes;
}

// Colour input 7 (4 floats: 0.2, 0.4, 0.6, 1), size input 8 (log2 8 x 4),
// image input 9; output 20 the colour, 21 the fade, 22 the image.
const std::vector<std::uint8_t>& Package()
{
    // Built once and shared by the tests, so a test that needs damaged data edits a copy. An input
    // takes seven words, UID and type first and its four default values last; an output takes
    // three: UID, rule and the UID of the input it reads. The two counts must match the records
    // that follow, or the linker refuses the package.
    static const std::vector<std::uint8_t> package = Words({
        0x474B504F, 1, 3,                                                 // "OPKG", version, inputs
        7, 3, 0, Bits(0.2f), Bits(0.4f), Bits(0.6f), Bits(1.0f),         // colour
        8, 8, 1, 3, 2, 0, 0,                                              // size
        9, 5, 0, 0, 0, 0, 0,                                              // image
        3,                                                                // outputs
        20, 0, 7,                                                         //
        21, 1, 7,                                                         //
        22, 2, 9,                                                         //
    });
    return package;
}

// One finished output as Completed() recorded it. Read the pixels from bytes: the buffer pointer
// inside texture has already been freed by the time a test looks at it.
struct Computed
{
    std::uint32_t uid;
    SubstanceTexture texture;
    std::vector<std::uint8_t> bytes;
};

// File-scope because the engine takes plain function pointers, which cannot capture the fixture.
// SetUp empties this and s_Collisions, so results do not leak from one test into the next.
std::vector<Computed> s_Outputs;
std::vector<std::uint32_t> s_Collisions;
// Not cleared by SetUp. A test that computes an image output fills it first with at least width x
// height x 4 bytes, since ImageNeeded() copies that many without looking at the vector's size.
std::vector<std::uint8_t> s_ImagePixels; // what the image callback hands over

void* Allocate(std::size_t size, std::size_t alignment)
{
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up: 10
    // bytes at alignment 16 become 16. Memory from here is given back with std::free in
    // Completed().
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

// Sums the bytes of a chain of four-byte texels, halving each side per level but stopping at 1.
// For 8 x 4 and 4 levels that is 32 + 8 + 2 + 1 = 43 texels, or 172 bytes.
std::size_t ChainBytes(int width, int height, int levels)
{
    std::size_t total = 0;
    for (int level = 0; level < levels; ++level)
    {
        total += std::size_t(width) * height * 4;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
    }
    return total;
}

void Completed(SubstanceHandle*, std::uint32_t uid, std::size_t, const SubstanceTexture& texture)
{
    // A mipmapCount of 0 stands for the full chain, so the levels are counted by halving until
    // both sides are 1: 8 x 4, 4 x 2, 2 x 1, 1 x 1 gives 4. Other counts are taken as they are.
    int levels = 1;
    if (texture.mipmapCount == 0)
        for (int w = texture.width, h = texture.height; w > 1 || h > 1; w = std::max(w / 2, 1), h = std::max(h / 2, 1))
            ++levels;
    else
        levels = texture.mipmapCount;
    const auto* bytes = static_cast<const std::uint8_t*>(texture.buffer);
    // The pixels must be copied before the free below, because this callback owns the buffer and
    // gives it up here.
    s_Outputs.push_back({uid, texture, std::vector<std::uint8_t>(bytes, bytes + ChainBytes(texture.width, texture.height, levels))});
    std::free(texture.buffer);
}

void ImageNeeded(SubstanceHandle*, const SubstanceTextureInputDesc& input, std::uint8_t* pixels)
{
    std::memcpy(pixels, s_ImagePixels.data(), std::size_t(input.width) * input.height * 4);
}

void Collision(std::uint32_t kind, std::uint32_t oldUID, std::uint32_t newUID)
{
    // Stored flat, three numbers per call, so a test can compare the whole sequence, order
    // included, with one vector.
    s_Collisions.insert(s_Collisions.end(), {kind, oldUID, newUID});
}

// One channel record: R, G, B, A each from (output, channel), levels flag.
std::vector<std::uint8_t> Channels(std::uint32_t output, std::uint32_t levels, float first = 0.0f, float second = 0.0f)
{
    // Each channel takes four words: source output, channel, then the values that 0 and 1 map to.
    // Passing 1 and 0 therefore inverts a channel. Alpha keeps 0 and 1 whatever the caller passes.
    // With a levels flag of 0 the pairs have no effect, which is why the defaults 0 and 0 do not
    // turn a colour black.
    return Words({output, 0, Bits(first), Bits(second), output, 1, Bits(first), Bits(second), output, 2, Bits(first),
                  Bits(second), output, 3, Bits(0.0f), Bits(1.0f), levels});
}

// Gives each test one engine context and one empty linker. A test pushes packages, selects or
// formats outputs, calls LinkAndOpen(), sets inputs and then calls Compute(), in that order; the
// results arrive in s_Outputs.
class ProceduralEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Outputs.clear();
        s_Collisions.clear();
        ProceduralEngineFailNext("", 0);
        SubstanceContextCallbacks callbacks;
        callbacks.allocate = &Allocate;
        callbacks.outputCompleted = &Completed;
        callbacks.inputImageNeeded = &ImageNeeded;
        ASSERT_EQ(0u, substanceContextInit(&m_Context, callbacks));
        ASSERT_EQ(0u, substanceLinkerContextInit(&m_LinkerContext, kProceduralLinkerVersion, 27));
        ASSERT_EQ(0u, substanceLinkerContextSetCallback(m_LinkerContext, kProceduralLinkerCallbackUIDCollision, &Collision));
        ASSERT_EQ(0u, substanceLinkerHandleInit(&m_Linker, m_LinkerContext));
    }
    void TearDown() override
    {
        // The handle goes first because it was opened on m_Context and over m_Linked, and the
        // linker goes before the context it was made from. Tests that stop before LinkAndOpen()
        // have no handle to release.
        if (m_Handle != nullptr)
            substanceHandleRelease(m_Handle);
        substanceLinkerHandleRelease(m_Linker);
        substanceLinkerContextRelease(m_LinkerContext);
        substanceContextRelease(m_Context);
        ProceduralEngineFailNext("", 0);
    }

    // Links what was pushed and opens a handle over a copy of the data.
    void LinkAndOpen()
    {
        const void* data = nullptr;
        std::size_t size = 0;
        ASSERT_EQ(0u, substanceLinkerHandleLink(m_Linker, &data, &size));
        // Whole 64-bit words give the copy the 8-byte alignment that substanceHandleInit insists
        // on. As a member, the copy also outlives the handle, which TearDown releases. The handle
        // still gets the exact size in bytes, not the rounded one.
        m_Linked.assign(reinterpret_cast<const std::uint64_t*>(data),
                        reinterpret_cast<const std::uint64_t*>(data) + (size + 7) / 8);
        ASSERT_EQ(0u, substanceHandleInit(&m_Handle, m_Context, m_Linked.data(), size, nullptr));
    }
    // Queues a single output and runs it through to the end; Completed() has been called by the
    // time this returns. An ASSERT that fails in here leaves only this helper, so tests check
    // s_Outputs.size() before they index it.
    void Compute(std::uint32_t uid)
    {
        ASSERT_EQ(0u, substanceHandlePushOutputs(m_Handle, kProceduralPushOutputs, &uid, 1, 0));
        ASSERT_EQ(0u, substanceHandleStart(m_Handle, 0));
        ASSERT_EQ(0u, substanceHandleFlush(m_Handle));
    }

    SubstanceContext* m_Context = nullptr;
    SubstanceLinkerContext* m_LinkerContext = nullptr;
    SubstanceLinkerHandle* m_Linker = nullptr;
    SubstanceHandle* m_Handle = nullptr;
    std::vector<std::uint64_t> m_Linked;
};
} // namespace

// Asks for output 20 in RGBA8 under a new UID and computes that UID. No select call is needed for
// an output made by SetOutputFormat.
TEST_F(ProceduralEngineTest, AFormattedOutputComputesItsColourAtTheSizeInputWithItsMipChain)
{
    ASSERT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(m_Linker, Package().data(), Package().size()));
    std::uint32_t formatted = 0;
    const std::vector<std::uint8_t> channels = Channels(20, 0);
    // The 0 after the format is the mip count and means the full chain; the image test below
    // passes 1 and gets the base level alone.
    ASSERT_EQ(0u, substanceLinkerHandleSetOutputFormat(m_Linker, &formatted, kProceduralEngineFormatRGBA8, 0, 2,
                                                       channels.data()));
    // 22 is the highest UID in the package, so a larger one cannot clash with an input or output
    // already there.
    EXPECT_GT(formatted, 22u) << "a UID of its own";
    LinkAndOpen();
    Compute(formatted);

    ASSERT_EQ(1u, s_Outputs.size());
    const Computed& out = s_Outputs[0];
    EXPECT_EQ(formatted, out.uid);
    // The size input holds log2 values: 3 and 2 give 8 x 4.
    EXPECT_EQ(8, out.texture.width);
    EXPECT_EQ(4, out.texture.height);
    EXPECT_EQ(0, out.texture.mipmapCount) << "the full chain was asked for";
    ASSERT_EQ(ChainBytes(8, 4, 4), out.bytes.size());
    for (std::size_t texel = 0; texel < out.bytes.size() / 4; ++texel)
    {
        // The default colour scaled to bytes: 0.2, 0.4, 0.6 and 1 times 255. The loop runs over
        // the smaller levels too, as a constant colour must survive the halving.
        EXPECT_EQ((std::vector<std::uint8_t>{51, 102, 153, 255}),
                  std::vector<std::uint8_t>(out.bytes.begin() + std::ptrdiff_t(texel * 4),
                                            out.bytes.begin() + std::ptrdiff_t(texel * 4 + 4)))
            << "texel " << texel;
    }
    EXPECT_EQ(1u, ProceduralEngineComputationCount(m_Handle));
}

// The size is fixed in the linker before linking, while the colour stays open and is set on the
// handle. The fade output then has to show the new colour at the fixed size.
TEST_F(ProceduralEngineTest, InputsSetOnTheHandleChangeTheNextComputationAndFixedInputsStayConstant)
{
    ASSERT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(m_Linker, Package().data(), Package().size()));
    // Log2 again, so the fixed size is 2 x 2.
    const std::int32_t size[4] = {1, 1, 0, 0};
    ASSERT_EQ(0u, substanceLinkerHandleFixInputValue(m_Linker, 8, size));
    ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(m_Linker, kProceduralLinkerSelectSelect, 21));
    LinkAndOpen();

    SubstanceInputDesc desc{};
    ASSERT_EQ(0u, substanceHandleGetInputDesc(m_Handle, 0, &desc));
    EXPECT_EQ(7u, desc.uid);
    EXPECT_EQ(3u, desc.type);
    // The three inputs have indices 0 to 2, so 3 is the first one past the end. Fixing input 8 did
    // not make the list longer or renumber the colour.
    EXPECT_EQ(kProceduralEngineErrorIndex, substanceHandleGetInputDesc(m_Handle, 3, &desc));

    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Inputs on a handle are addressed by position, not by UID: 0 is the colour, UID 7. The type
    // that follows must match the input's own, here 3.
    ASSERT_EQ(0u, substanceHandleSetInput(m_Handle, kProceduralSetInputValue, 0, 3, red, nullptr));
    // Would give 32 x 32. The call is accepted although the input is fixed, but the value has no
    // effect on the output.
    const std::int32_t bigger[4] = {5, 5, 0, 0};
    ASSERT_EQ(0u, substanceHandleSetInput(m_Handle, kProceduralSetInputValue, 1, 8, bigger, nullptr));
    Compute(21);
    ASSERT_EQ(1u, s_Outputs.size());
    const Computed& fade = s_Outputs[0];
    EXPECT_EQ(2, fade.texture.width) << "the fixed size wins";
    EXPECT_EQ(2, fade.texture.height);
    EXPECT_EQ(1, fade.texture.mipmapCount);
    // Rows from the bottom: a quarter, then three quarters of red.
    EXPECT_EQ(64, fade.bytes[0]);
    // Start of the second row: 2 texels x 4 bytes x row 1. The rows are taken at their centres,
    // 0.25 and 0.75, and 63.75 and 191.25 round to 64 and 191.
    EXPECT_EQ(191, fade.bytes[2 * 4 * 1]);
    EXPECT_EQ(0, fade.bytes[1]);
    EXPECT_EQ(255, fade.bytes[3]);
}

// The callback hears kind, old UID and new UID. Kind is 1 for inputs and 0 for outputs, and the
// new numbers continue from the highest UID in use, inputs first.
TEST_F(ProceduralEngineTest, TheSamePackagePushedTwiceGetsFreshUIDsAndTheCallbackHearsEach)
{
    ASSERT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(m_Linker, Package().data(), Package().size()));
    ASSERT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(m_Linker, Package().data(), Package().size()));
    // Inputs 7, 8, 9 then outputs 20, 21, 22 of the second instance move past 22.
    EXPECT_EQ((std::vector<std::uint32_t>{1, 7, 23, 1, 8, 24, 1, 9, 25, 0, 20, 26, 0, 21, 27, 0, 22, 28}),
              s_Collisions);
    // The second instance's colour output reads its own colour input.
    ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(m_Linker, kProceduralLinkerSelectSelect, 26));
    LinkAndOpen();
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // Index 3 is the colour of the second instance, since its inputs follow the three of the
    // first. Had output 26 kept reading the first instance, its red byte would be 51 rather than
    // 0.
    ASSERT_EQ(0u, substanceHandleSetInput(m_Handle, kProceduralSetInputValue, 3, 3, green, nullptr));
    Compute(26);
    ASSERT_EQ(1u, s_Outputs.size());
    EXPECT_EQ(0, s_Outputs[0].bytes[0]);
    EXPECT_EQ(255, s_Outputs[0].bytes[1]);
}

TEST_F(ProceduralEngineTest, AnImageOutputAsksForItsInputAndTheLevelsRecordRemapsChannels)
{
    ASSERT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(m_Linker, Package().data(), Package().size()));
    std::uint32_t inverted = 0;
    // With the flag set and the pair 1 and 0, a value v comes out as 1 - v.
    const std::vector<std::uint8_t> channels = Channels(22, 1, 1.0f, 0.0f);
    ASSERT_EQ(0u, substanceLinkerHandleSetOutputFormat(m_Linker, &inverted, kProceduralEngineFormatRGBA8, 1, 2,
                                                       channels.data()));
    LinkAndOpen();
    // A 2 x 1 image: black, then white; the 8 x 4 output samples it nearest.
    s_ImagePixels = {0, 0, 0, 255, 255, 255, 255, 255};
    int marker = 0;
    // The image is described only by its size and a pointer. The pixels come later, when computing
    // calls ImageNeeded() for 2 x 1 x 4 = 8 bytes.
    const SubstanceTextureInputDesc image{2, 1, &marker};
    ASSERT_EQ(0u, substanceHandleSetInput(m_Handle, kProceduralSetInputValue, 2, kProceduralInputImage, &image, nullptr));
    Compute(inverted);
    ASSERT_EQ(1u, s_Outputs.size());
    const std::vector<std::uint8_t>& bytes = s_Outputs[0].bytes;
    ASSERT_EQ(8u * 4u * 4u, bytes.size());
    EXPECT_EQ(255, bytes[0]) << "black inverted";
    // Last texel of the first row. Nearest sampling spreads the two image texels over columns 0 to
    // 3 and 4 to 7, so column 7 is the white one.
    EXPECT_EQ(0, bytes[7 * 4]) << "white inverted";
    EXPECT_EQ(255, bytes[3]) << "alpha kept";
}

// Goes through the linker, the handle and the raw data in turn. Each refused call is followed by a
// check or a successful call that shows the object still works.
TEST_F(ProceduralEngineTest, RefusedInputGivesItsCodeAndChangesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> assembly;
    };
    std::vector<std::uint8_t> trailing = Package();
    trailing.push_back(0);
    std::vector<std::uint8_t> truncated(Package().begin(), Package().end() - 4);
    // Each case breaks a package in a way its name gives. The unknown type, for one, sits in a
    // complete seven-word input followed by an output count of 0, so the lengths are right and
    // type 6 is what gets refused.
    const Case cases[] = {
        {"wrong magic", Words({0x474B504E, 1, 0, 0})},
        {"future version", Words({0x474B504F, 2, 0, 0})},
        {"count past the end", Words({0x474B504F, 1, 100})},
        {"unknown input type", Words({0x474B504F, 1, 1, 5, 6, 0, 0, 0, 0, 0, 0})},
        {"unknown rule", Words({0x474B504F, 1, 0, 1, 4, 3, 0})},
        {"a byte too many", trailing},
        {"a word too few", truncated},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kProceduralEngineErrorFormat,
                  substanceLinkerHandlePushAssemblyMemory(m_Linker, c.assembly.data(), c.assembly.size()))
            << c.what;
    const void* data = nullptr;
    std::size_t size = 0;
    // If one of the refused packages had been kept in part, there would be something to link here.
    EXPECT_EQ(kProceduralEngineErrorState, substanceLinkerHandleLink(m_Linker, &data, &size)) << "nothing was pushed";

    ASSERT_EQ(0u, substanceLinkerHandlePushAssemblyMemory(m_Linker, Package().data(), Package().size()));
    std::uint32_t uid = 0;
    const std::vector<std::uint8_t> channels = Channels(20, 0);
    EXPECT_EQ(kProceduralEngineErrorOutputFormat,
              substanceLinkerHandleSetOutputFormat(m_Linker, &uid, 1, 0, 2, channels.data()));
    const std::vector<std::uint8_t> unknown = Channels(99, 0);
    EXPECT_EQ(kProceduralEngineErrorUnknownUID,
              substanceLinkerHandleSetOutputFormat(m_Linker, &uid, kProceduralEngineFormatRGBA8, 0, 2, unknown.data()));
    EXPECT_EQ(kProceduralEngineErrorUnknownUID, substanceLinkerHandleSelectOutputs(m_Linker, 1, 99));
    // The injected code is used up by a single call: the link below returns 77, and the one in
    // LinkAndOpen() then succeeds on the same linker.
    ProceduralEngineFailNext("substanceLinkerHandleLink", 77);
    EXPECT_EQ(77u, substanceLinkerHandleLink(m_Linker, &data, &size)) << "an injected code";
    // Only output 20 is linked. That makes 21, though present in the package, unknown to the
    // handle further down.
    ASSERT_EQ(0u, substanceLinkerHandleSelectOutputs(m_Linker, 1, 20));
    LinkAndOpen();

    const float value[4] = {};
    EXPECT_EQ(kProceduralEngineErrorType, substanceHandleSetInput(m_Handle, 0, 0, 4, value, nullptr));
    EXPECT_EQ(kProceduralEngineErrorIndex, substanceHandleSetInput(m_Handle, 0, 3, 3, value, nullptr));
    // A hint carries no value, so null is accepted here.
    EXPECT_EQ(0u, substanceHandleSetInput(m_Handle, kProceduralSetInputHint, 0, 3, nullptr, nullptr));
    const std::uint32_t missing = 21;
    EXPECT_EQ(kProceduralEngineErrorUnknownUID, substanceHandlePushOutputs(m_Handle, 2, &missing, 1, 0))
        << "not selected";
    const std::uint32_t selected = 20;
    ASSERT_EQ(0u, substanceHandlePushOutputs(m_Handle, kProceduralPushOutputsHint, &selected, 1, 0));
    ASSERT_EQ(0u, substanceHandleStart(m_Handle, 0));
    EXPECT_TRUE(s_Outputs.empty()) << "a hint computes nothing";

    SubstanceHandle* other = nullptr;
    // An array of 64-bit words is aligned, so this input gets past the alignment check and is
    // refused for its content. The next one is the reverse: 4 bytes into aligned data, refused as
    // an argument.
    const std::uint64_t garbage[2] = {0x1234, 0x5678};
    EXPECT_EQ(kProceduralEngineErrorFormat, substanceHandleInit(&other, m_Context, garbage, sizeof(garbage), nullptr));
    const auto* misaligned = reinterpret_cast<const std::uint8_t*>(m_Linked.data()) + 4;
    EXPECT_EQ(kProceduralEngineErrorArgument, substanceHandleInit(&other, m_Context, misaligned, 8, nullptr));
    EXPECT_EQ(nullptr, other);

    std::uint8_t record[112];
    // A different value in each byte, so a shifted, shortened or swapped copy would show in the
    // comparison.
    for (int i = 0; i < 112; ++i)
        record[i] = static_cast<std::uint8_t>(i);
    ASSERT_EQ(0u, substanceHandleSwitchHard(m_Handle, 0, record, nullptr, 0));
    std::uint8_t kept[112];
    ProceduralEngineGetHardResources(m_Handle, kept);
    EXPECT_EQ(0, std::memcmp(record, kept, 112));
}
