// The command-stream writer against hand-written streams (every command at
// its byte offsets, the trailing property block, the plug-in event's 8-byte
// body), and the per-event lists' references.
#include "Runtime/Camera/RenderEvents/RenderEventLists.h"
#include "Runtime/Camera/RenderEvents/RenderingCommandBuffer.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
using Words = std::vector<std::uint32_t>;

// Turns a float into its bit pattern, so floats and integers can stand in one list of expected
// words and be compared exactly.
std::uint32_t F(float value)
{
    return std::bit_cast<std::uint32_t>(value);
}

// Two 16-bit fields in one word, the first in the low half.
std::uint32_t Shorts(int low, int high)
{
    // Going through 16 bits first keeps a negative low field from spilling its sign into the high
    // half: Shorts(-1, 0) is 0x0000FFFF, and Shorts(2, -1) is 0xFFFF0002.
    return (std::uint32_t(std::uint16_t(low))) | (std::uint32_t(std::uint16_t(high)) << 16);
}

constexpr std::uint32_t kMinusOne = 0xFFFFFFFFu;

Words StreamWords(const RenderingCommandBuffer& buffer)
{
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can't be used in a function that
    // returns a value.
    EXPECT_EQ(buffer.GetStreamSize() % 4, 0u);
    Words words(buffer.GetStreamSize() / 4);
    std::memcpy(words.data(), buffer.GetStreamData(), buffer.GetStreamSize());
    return words;
}

// Sixteen different values in storage order, so a transposed matrix or a swapped element shows up
// in the comparison. Counting(1) holds 1 to 16.
Matrix4x4f Counting(float first)
{
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = first + float(i);
    return matrix;
}

// Has to count the same way as Counting: it is the expected image of that matrix in the stream.
Words CountingWords(float first)
{
    Words words;
    for (int i = 0; i < 16; ++i)
        words.push_back(F(first + float(i)));
    return words;
}

Words Join(std::initializer_list<Words> parts)
{
    Words all;
    for (const Words& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Needed only for its address, since these tests write streams and never run them.
void RecordPlugin(int) {}

struct BufferHandle
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Stream");
    ~BufferHandle() { buffer->Release(); }
};
} // namespace

TEST(RenderingCommandStream, MixedRecordsMatchTheHandWrittenStream)
{
    BufferHandle handle;
    RenderingCommandBuffer& buffer = *handle.buffer;
    // Four words, 16 bytes. The last two arguments share a word, with the -1 in its high half.
    buffer.DrawRenderer(7, 9, 2, -1);

    // The last field is where an entry's data starts: the first takes words 0 to 3, so the second
    // begins at word 4, which makes five values in all.
    const ShaderPropertyBlockDesc descs[2] = {{100, 1, 4, 0, 0, 1, 0}, {101, 1, 1, 0, 0, 1, 4}};
    const std::uint32_t values[5] = {F(0.25f), F(0.5f), F(0.75f), F(1.0f), F(2.0f)};
    buffer.DrawMesh(Counting(1.0f), 11, 12, 1, 0, {descs, 2, values, 5});

    // One identifier of each kind. As instance ID, type and name they are (21, 0, -1), (0, 0, 33)
    // and (0, 2, -1).
    const RenderTargetIdentifier colors[3] = {RenderTargetIdentifier::Texture(21),
                                              RenderTargetIdentifier::Temporary(33),
                                              RenderTargetIdentifier::Builtin(2)};
    buffer.SetRenderTargets(colors, 3, RenderTargetIdentifier::Texture(23), 1, 4);
    // The command word falls at byte 280, so its body would start at 284. The callback pointer
    // needs 8-byte alignment, hence a zero word of padding and a body at 288.
    buffer.IssuePluginEvent(&RecordPlugin, 77);
    buffer.Blit(RenderTargetIdentifier::Temporary(55), RenderTargetIdentifier::Builtin(2));
    buffer.ReleaseTemporaryRT(55);

    // The callback's address differs from run to run, so its two words are taken from the function
    // itself. This relies on 8-byte function pointers.
    std::uint32_t pointer[2];
    void (*callback)(int) = &RecordPlugin;
    std::memcpy(pointer, &callback, sizeof(pointer));

    // The offsets follow from the sizes. The mesh record starts at 16; its body at 20 has 64
    // matrix bytes and five words, reaching 104; two 16-byte entries and five values then end at
    // 156. The colour targets are stored as three columns of eight, first the IDs, then the types,
    // then the names, with unused places zero.
    const Words expected = Join({
        // 0: draw renderer
        {0, 7, 9, Shorts(2, -1)},
        // 16: draw mesh, body at 20, property block at 104
        {1}, CountingWords(1.0f), {11, 12, Shorts(1, 0), 2, 5},
        {100, 0x00000401, 1, 0, 101, 0x00000101, 1, 4},
        {F(0.25f), F(0.5f), F(0.75f), F(1.0f), F(2.0f)},
        // 156: set render targets, body at 160
        {5, 3, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, kMinusOne, 33, kMinusOne, 0, 0, 0, 0, 0},
        {23, 0, kMinusOne, 1, 4},
        // 280: plug-in event, body at the next 8-byte boundary (288)
        {14, 0, pointer[0], pointer[1], 77, 0},
        // 304: blit, body at 308
        {6, 0, 0, 55, 0, 2, kMinusOne, 0, Shorts(-1, 0)},
        // 340: release temporary
        {9, 55},
    });
    EXPECT_EQ(StreamWords(buffer), expected);
}

TEST(RenderingCommandStream, EveryOtherCommandAtItsOffsets)
{
    struct Case
    {
        const char* name;
        std::function<void(RenderingCommandBuffer&)> write;
        Words expected;
    };
    // The procedural draws end in two zeros, the entry and word counts of an empty property block;
    // the mesh draw with a block has 2 and 5 there. The -2 given to the temporary is written as it
    // is, so the writer doesn't resolve it.
    const Case cases[] = {
        {"draw procedural",
         [](RenderingCommandBuffer& b) { b.DrawProcedural(Counting(0.0f), 12, -1, 3, 600, 2); },
         Join({{2}, CountingWords(0.0f), {12, kMinusOne, 3, 600, 2, 0, 0}})},
        {"draw procedural indirect",
         [](RenderingCommandBuffer& b) { b.DrawProceduralIndirect(Counting(0.0f), 12, 1, 0, 40, 16); },
         Join({{3}, CountingWords(0.0f), {12, 1, 0, 40, 16, 0, 0}})},
        {"set render target",
         [](RenderingCommandBuffer& b) { b.SetRenderTarget(RenderTargetIdentifier::Temporary(8), 2, 5); },
         {4, 0, 0, 8, 2, 5}},
        {"clear render target",
         [](RenderingCommandBuffer& b) { b.ClearRenderTarget(3, ColorRGBAf{1, 0.5f, 0, 1}, 0.75f, 9); },
         {7, F(1), F(0.5f), F(0), F(1), 3, F(0.75f), 9}},
        {"get temporary",
         [](RenderingCommandBuffer& b) { b.GetTemporaryRT(44, 256, -2, 7, 24, 1, 2, 4); },
         {8, 44, 256, std::uint32_t(-2), 7, 24, 1, 2, 4}},
        {"global float", [](RenderingCommandBuffer& b) { b.SetGlobalFloat(5, 1.5f); }, {10, 5, F(1.5f)}},
        {"global vector",
         [](RenderingCommandBuffer& b) { b.SetGlobalVector(6, Vector4f(1, 2, 3, 4)); },
         {11, 6, F(1), F(2), F(3), F(4)}},
        {"global matrix",
         [](RenderingCommandBuffer& b) { b.SetGlobalMatrix(7, Counting(3.0f)); },
         Join({{12, 7}, CountingWords(3.0f)})},
        {"global texture",
         [](RenderingCommandBuffer& b) { b.SetGlobalTexture(8, RenderTargetIdentifier::Builtin(3)); },
         {13, 8, 0, 3, kMinusOne}},
    };
    for (const Case& c : cases)
    {
        // A fresh buffer for each case, so every record starts at offset 0 and no alignment
        // padding depends on what came before.
        BufferHandle handle;
        c.write(*handle.buffer);
        EXPECT_EQ(StreamWords(*handle.buffer), c.expected) << c.name;
    }
}

TEST(RenderingCommandStream, MoreThanEightColourTargetsKeepsEight)
{
    BufferHandle handle;
    RenderTargetIdentifier colors[10];
    for (int i = 0; i < 10; ++i)
        colors[i] = RenderTargetIdentifier::Texture(100 + i);
    handle.buffer->SetRenderTargets(colors, 10, RenderTargetIdentifier::Builtin(2));
    const Words words = StreamWords(*handle.buffer);
    // The record's size is fixed: command, count, three columns of eight and five closing words
    // make 31. Ten targets stored in full would have made it longer. The check also guards the
    // indexing below.
    ASSERT_EQ(words.size(), 31u);
    EXPECT_EQ(words[1], 8u);
    // Words 2 to 9 hold the IDs, so word 9 is the eighth target, 100 + 7. Targets 108 and 109 are
    // dropped.
    EXPECT_EQ(words[9], 107u) << "the eighth colour target";
}

TEST(RenderEventLists, EntriesHoldReferencesAndTheLastOneFreesTheBuffer)
{
    RenderEventLists* camera = CreateRenderEventLists(kCameraRenderEventCount);
    RenderEventLists* light = CreateRenderEventLists(kLightRenderEventCount);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetEventCount(), 23);
    EXPECT_EQ(light->GetEventCount(), 4);
    // Asking for no events gives null and not an empty set of lists.
    EXPECT_EQ(CreateRenderEventLists(0), nullptr);

    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create("Shared");
    // The same buffer may stand at several events and in several sets of lists, and each entry
    // counts as one reference.
    EXPECT_TRUE(camera->Add(10, buffer));
    EXPECT_TRUE(camera->Add(20, buffer));
    EXPECT_TRUE(light->Add(0, buffer));
    // With 23 events the last valid index is 22. A refused Add must take no reference, or the
    // count checked below would be above 4: the creator's and three entries.
    EXPECT_FALSE(camera->Add(23, buffer));
    EXPECT_FALSE(light->Add(-1, buffer));
    EXPECT_FALSE(camera->Add(0, nullptr));
    // An index out of range gives null, whereas a valid event without buffers gives an empty list,
    // as event 20 does after the removal.
    EXPECT_EQ(camera->GetList(23), nullptr);
    EXPECT_EQ(buffer->GetRefCount(), 4);

    camera->Remove(20, buffer);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    EXPECT_TRUE(camera->GetList(20)->empty());

    // Drops the entries with their references but keeps the lists themselves, which can still be
    // asked for afterwards.
    ReleaseRenderEventBuffers(*camera);
    EXPECT_TRUE(camera->GetList(10)->empty());
    // What remains is the creator's reference and the light's entry.
    EXPECT_EQ(buffer->GetRefCount(), 2);

    buffer->Release(); // the creator's reference: the light's list keeps it alive
    EXPECT_EQ(buffer->GetRefCount(), 1);
    EXPECT_EQ(light->GetList(0)->front(), buffer);
    // The light's lists go with the last reference (LeakSanitizer checks it).
    DestroyRenderEventLists(light);
    DestroyRenderEventLists(camera);
    // Null is accepted, so a caller can pass on what CreateRenderEventLists(0) returned without
    // checking it.
    DestroyRenderEventLists(nullptr);
}
