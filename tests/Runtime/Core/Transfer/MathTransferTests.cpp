/*
 * Checks the stored form of math types, colours, gradients and animation curves. Values are
 * written with WriteValue, or their bytes are spelled out by hand, and then read by the native,
 * byte-swapping and converting readers, which have to agree. The type tree is inspected as well,
 * because the converting reader relies on its type names, versions and flags. The curve cases also
 * cover keys that lie in a separate resource image while the main stream holds only their count
 * and offset.
 */
#include "Runtime/Core/Transfer/TransferMath.h"

#include "Runtime/Core/Transfer/ResourceImage.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The fields take 8, 12, 16, 16, 16, 24, 64, 16 and 4 bytes in transfer order. The offsets used in
// the test depend on this order, so a field that is inserted or moved changes them.
struct MathValues
{
    Vector2f v2{1, 2};
    Vector3f v3{3, 4, 5};
    Vector4f v4{6, 7, 8, 9};
    Quaternionf rotation{0.5f, -0.5f, 0.5f, -0.5f};
    Rectf rect{1, 2, 30, 40};
    AABB bounds{Vector3f(1, 1, 1), Vector3f(2, 3, 4)};
    Matrix4x4f matrix;
    ColorRGBAf color{0.25f, 0.5f, 0.75f, 1.0f};
    ColorRGBA32 packed{10, 20, 30, 40};

    MathValues()
    {
        // Gives the sixteen elements distinct values from 0.5 to 15.5, so that an element stored
        // in the wrong place shows up.
        for (int i = 0; i < 16; ++i)
            matrix[i] = static_cast<float>(i) + 0.5f;
    }
    static const char* GetTypeString() { return "MathValues"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
        transfer.Transfer(v4, "v4");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(color, "color");
        transfer.Transfer(packed, "packed");
    }
    bool operator==(const MathValues& other) const
    {
        for (int i = 0; i < 16; ++i)
        {
            if (matrix[i] != other.matrix[i])
                return false;
        }
        // The rotation is compared by its x and w components only, which are its first and last
        // stored values.
        return v2 == other.v2 && v3 == other.v3 && v4 == other.v4 &&
               rotation.x == other.rotation.x && rotation.w == other.rotation.w &&
               rect == other.rect && bounds == other.bounds && color == other.color &&
               packed == other.packed;
    }
};

TEST(MathTransfer, ValueTypesDescribeTheirFieldsAndRoundTripInEveryReader)
{
    MathValues source;
    const TypeTree tree = GenerateTree(source);
    const TypeTreeCursor root = tree.Root();
    EXPECT_STREQ("Vector3f", root.FindChildByPath("v3").Type());
    EXPECT_EQ(12, root.FindChildByPath("v3").GetNode().m_ByteSize);
    EXPECT_STREQ("Quaternionf", root.FindChildByPath("rotation").Type());
    EXPECT_STREQ("height", root.FindChildByPath("rect").Children().Last().Name());
    EXPECT_STREQ("Vector3f", root.FindChildByPath("bounds.m_Extent").Type());
    EXPECT_STREQ("Matrix4x4f", root.FindChildByPath("matrix").Type());
    EXPECT_EQ(64, root.FindChildByPath("matrix").GetNode().m_ByteSize);
    EXPECT_STREQ("ColorRGBA", root.FindChildByPath("color").Type());
    const TypeTreeCursor packed = root.FindChildByPath("packed");
    EXPECT_STREQ("ColorRGBA", packed.Type());
    // Both colour types are named "ColorRGBA" in the tree. Version 2 and the single "rgba" child
    // mark the packed form, as opposed to the four floats.
    EXPECT_EQ(2, packed.GetNode().m_Version);
    EXPECT_STREQ("unsigned int", packed.FindChildByPath("rgba").Type());

    const std::vector<std::uint8_t> bytes = WriteValue(source);
    // Row 1, column 2 is stored as "e12", the seventh value.
    float e12 = 0.0f;
    // The fields before the matrix take 92 bytes and six floats precede e12, so it starts at byte
    // 116.
    std::memcpy(&e12, bytes.data() + 8 + 12 + 16 + 16 + 16 + 24 + 6 * 4, 4);
    EXPECT_EQ(source.matrix.Get(1, 2), e12);
    // The packed colour is its four bytes in memory order.
    EXPECT_EQ((std::vector<std::uint8_t>{10, 20, 30, 40}),
              std::vector<std::uint8_t>(bytes.end() - 4, bytes.end()));

    MathValues native, swapped, converted;
    // A new MathValues already holds the same contents as source, so packed is replaced here to
    // keep its initial 10, 20, 30, 40 from passing for a value that was read.
    native.packed = swapped.packed = converted.packed = ColorRGBA32();
    ReadValue<BinaryReader>(bytes, native);
    EXPECT_TRUE(source == native);
    const std::vector<std::uint8_t> swappedBytes = SwappedCopy(tree, bytes);
    ReadValue<SwappedBinaryReader>(swappedBytes, swapped);
    EXPECT_TRUE(source == swapped) << "colour bytes keep their stored order";
    ReadConverting(swappedBytes, tree, converted, kTransferSwapEndianness);
    EXPECT_TRUE(source == converted);
}

// Writes four floats under the type string and field name that PackedColorHolder reads, so only
// the form of the colour differs between the two.
struct FloatColorHolder
{
    ColorRGBAf color{1.0f, 0.5f, 0.0f, 2.0f};
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color, "key");
    }
};

struct PackedColorHolder
{
    ColorRGBA32 color;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color, "key");
    }
};

TEST(MathTransfer, PackedColourStoredAsFourFloatsIsConverted)
{
    FloatColorHolder stored;
    const TypeTree tree = GenerateTree(stored);
    PackedColorHolder read;
    ReadConverting(WriteValue(stored), tree, read);
    // Each float is clamped to the range 0 to 1 and scaled to a byte: 0.5 gives 127.5 and rounds
    // up to 128, while 2.0 is held at 255 instead of wrapping.
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 255), read.color);
}

struct GradientHolder
{
    Gradient gradient;
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gradient, "m_Gradient");
    }
};

TEST(GradientTransfer, KeysTimesAndCountsRoundTripAndTheTreeMarksKeysVersion2)
{
    GradientHolder source;
    source.gradient.m_NumColorKeys = 3;
    source.gradient.m_Keys[2] = ColorRGBA32(1, 2, 3, 4);
    // 40000 is above 32767, so a time handled as a signed 16-bit number would come back wrong.
    source.gradient.m_ColorTimes[2] = 40000;
    const TypeTree tree = GenerateTree(source);
    const TypeTreeCursor gradient = tree.Root().Children();
    EXPECT_STREQ("GradientNEW", gradient.Type());
    EXPECT_EQ(2, gradient.FindChildByPath("key7").GetNode().m_Version);
    EXPECT_STREQ("UInt16", gradient.FindChildByPath("atime0").Type());
    // The last of the two one-byte counts carries the alignment flag, which accounts for the two
    // padding bytes in the size checked below: 32 for keys, 32 for times, 2 for counts and 2 for
    // padding, 68 in all.
    EXPECT_EQ(kMetaFlagAlignBytes, gradient.FindChildByPath("m_NumAlphaKeys").GetNode().m_MetaFlag);
    const std::vector<std::uint8_t> bytes = WriteValue(source);
    EXPECT_EQ(8u * 4 + 16 * 2 + 2 + 2, bytes.size());

    GradientHolder read;
    ReadValue<BinaryReader>(bytes, read);
    EXPECT_EQ(3, read.gradient.m_NumColorKeys);
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), read.gradient.m_Keys[2]);
    EXPECT_EQ(40000, read.gradient.m_ColorTimes[2]);
}

// A gradient written in the other byte order: every 32-bit word reversed,
// the packed key colours included, and every 16-bit time.
TEST(GradientTransfer, ByteSwappedReadsSwapTheKeyWordsLikeEveryOtherWord)
{
    std::vector<std::uint8_t> bytes;
    // Key 0 is written as 4, 3, 2, 1 and has to be read as 1, 2, 3, 4. Unlike the packed colour in
    // MathValues, which keeps its byte order, gradient keys are swapped as whole words.
    for (int key = 0; key < 8; ++key)
        bytes.insert(bytes.end(), {std::uint8_t(4 * key + 4), std::uint8_t(4 * key + 3),
                                   std::uint8_t(4 * key + 2), std::uint8_t(4 * key + 1)});
    // 40000 is 0x9C40, so the high byte comes first. Adding up to 15 only reaches 0x9C4F, which
    // means the high byte stays the same for all sixteen times.
    for (int time = 0; time < 16; ++time)
        bytes.insert(bytes.end(), {0x9C, std::uint8_t(0x40 + time)}); // 40000 + time
    // The counts are single bytes, so the byte order does not affect them.
    bytes.insert(bytes.end(), {3, 4, 0, 0}); // counts, alignment
    GradientHolder shape;
    const TypeTree tree = GenerateTree(shape);

    GradientHolder swapped, converted;
    ReadValue<SwappedBinaryReader>(bytes, swapped);
    ReadConverting(bytes, tree, converted, kTransferSwapEndianness);
    for (const GradientHolder* read : {&swapped, &converted})
    {
        for (int key = 0; key < 8; ++key)
        {
            const ColorRGBA32 expected(std::uint8_t(4 * key + 1), std::uint8_t(4 * key + 2),
                                       std::uint8_t(4 * key + 3), std::uint8_t(4 * key + 4));
            EXPECT_EQ(expected, read->gradient.m_Keys[key]) << key;
        }
        EXPECT_EQ(40002, read->gradient.m_ColorTimes[2]);
        // The eight colour times are stored before the eight alpha times, so alpha time 7 is entry
        // 15 and reads as 40015.
        EXPECT_EQ(40015, read->gradient.m_AlphaTimes[7]);
        EXPECT_EQ(3, read->gradient.m_NumColorKeys);
        EXPECT_EQ(4, read->gradient.m_NumAlphaKeys);
    }
}

TEST(GradientTransfer, TooFewKeysAreRepairedAfterEveryRead)
{
    GradientHolder source;
    // Both counts are below the two keys a gradient needs. Key 1 and its time get values that
    // differ from the repaired ones, so the checks below can only pass if the repair overwrites
    // them.
    source.gradient.m_NumColorKeys = 1;
    source.gradient.m_NumAlphaKeys = 0;
    source.gradient.m_Keys[0] = ColorRGBA32(9, 8, 7, 6);
    source.gradient.m_Keys[1] = ColorRGBA32(0, 0, 0, 0);
    source.gradient.m_ColorTimes[1] = 300;
    const TypeTree tree = GenerateTree(source);
    const std::vector<std::uint8_t> bytes = WriteValue(source);
    GradientHolder native, swapped, converted;
    ReadValue<BinaryReader>(bytes, native);
    ReadValue<SwappedBinaryReader>(SwappedCopy(tree, bytes), swapped);
    ReadConverting(bytes, tree, converted);
    for (const GradientHolder* read : {&native, &swapped, &converted})
    {
        EXPECT_EQ(2, read->gradient.m_NumColorKeys);
        EXPECT_EQ(2, read->gradient.m_NumAlphaKeys);
        // The second key takes the colour of the first, and the two times move to the ends of the
        // 16-bit range, 0 and 65535, which gives a constant colour over the whole gradient.
        EXPECT_EQ(ColorRGBA32(9, 8, 7, 6), read->gradient.m_Keys[1]);
        EXPECT_EQ(0, read->gradient.m_ColorTimes[0]);
        EXPECT_EQ(65535, read->gradient.m_ColorTimes[1]);
        EXPECT_EQ(65535, read->gradient.m_AlphaTimes[1]);
    }
}
} // namespace

TEST(CurveTransfer, KeysAndWrapModesMatchHandWrittenBytesAndRefreshTheCaches)
{
    AnimationCurve curve;
    const Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 2.0f)};
    curve.AssignKeys(keys, 2);
    // Only the mode after the last key is changed. It is stored as 1, while the mode before the
    // first key keeps its default, stored as 2.
    curve.SetPostInfinity(kCurveWrapRepeat);
    // Count 2, then time/value/inSlope/outSlope per key, then the two modes.
    const std::vector<std::uint8_t> expected = {
        0x02, 0x00, 0x00, 0x00,                                                 // m_Curve size
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x00, // key 0
        0x00, 0x00, 0x00, 0x00,                                                 //
        0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, // key 1
        0x00, 0x00, 0x00, 0x00,                                                 //
        0x02, 0x00, 0x00, 0x00,                                                 // m_PreInfinity
        0x01, 0x00, 0x00, 0x00,                                                 // m_PostInfinity
    };
    EXPECT_EQ(expected, WriteValue(curve));

    AnimationCurve read;
    EXPECT_FLOAT_EQ(0.0f, read.Evaluate(0.5f)); // empty: fills no cache with these keys
    // ReadValue returns the number of bytes consumed. All 44 have to be used: 4 for the count, 2 *
    // 16 for the keys and 2 * 4 for the modes.
    EXPECT_EQ(expected.size(), ReadValue<BinaryReader>(expected, read));
    ASSERT_EQ(2, read.GetKeyCount());
    EXPECT_EQ(kCurveWrapRepeat, read.GetPostInfinity());
    // Time 1.25 lies past the last key at 1, so the result depends on the repeat mode as well as
    // on the keys. Matching the source curve also shows that the earlier evaluation of the empty
    // curve left nothing stale behind.
    EXPECT_FLOAT_EQ(curve.Evaluate(1.25f), read.Evaluate(1.25f));

    const TypeTree tree = GenerateTree(curve);
    const TypeTreeCursor element = tree.Root().FindChildByPath("m_Curve.Array.data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ("Keyframe", element.Type());
}

TEST(CurveTransfer, KeysAnnouncedInTheResourceImageAreReadFromIt)
{
    ResourceImageSet images;
    // The 48 bytes hold 16 bytes that the keys must skip and two keys of four floats each.
    // Starting at a non-zero offset shows that the offset from the stream is applied.
    std::uint8_t* data = images.images[0].Allocate(48, "file.resG");
    // Two keys at offset 16 of the image: (0, 1) and (2, 5).
    const float stored[8] = {0.0f, 1.0f, 0.0f, 0.0f, 2.0f, 5.0f, 0.0f, 0.0f};
    std::memcpy(data + 16, stored, sizeof(stored));
    // Count 2, offset 16, then the two wrap modes.
    const dynamic_array<std::uint8_t> stream =
        ToByteArray({2, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0});
    MemoryCacheReader cache(stream);
    BinaryReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.SetResourceImages(&images);
    reader.BeginReading(cache, 0, stream.size());
    // Announces that the next array lies in image 0. This has to happen before the curve is
    // transferred, because the reader then takes the number after the count as an offset instead
    // of as key data.
    reader.SetPendingResourceImage(0);
    AnimationCurve curve;
    reader.Transfer(curve, "curve");
    // The main stream is used up after its 16 bytes, since the keys themselves are not part of it.
    EXPECT_EQ(stream.size(), reader.EndReading());
    ASSERT_EQ(2, curve.GetKeyCount());
    EXPECT_EQ(2.0f, curve.GetKey(1).time);
    EXPECT_EQ(5.0f, curve.GetKey(1).value);
    EXPECT_EQ(kCurveWrapRepeat, curve.GetPostInfinity());
    // Time 1 is halfway between the keys (0, 1) and (2, 5). With all slopes zero the curve is
    // symmetric there, so it passes through the average, 3.
    EXPECT_FLOAT_EQ(3.0f, curve.Evaluate(1.0f));

    const TypeTree tree = GenerateTree(curve);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    // The flag is masked out because the node may carry other flags that this check does not
    // concern.
    EXPECT_EQ(kMetaFlagNotEditable, tree.Root().FindChildByPath("m_Curve").GetNode().m_MetaFlag & kMetaFlagNotEditable);
}

