// The GUI records' transfers: the type tree names the serialized layout, the
// reader reads what the writer wrote, and the remapper visits every
// reference (eight backgrounds, then the font).
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Fills a style so that a mixed-up field shows: each group of numbers has its own range, and
// neighbouring bools differ. The tests below repeat some of these values as literals (107, 200,
// -4), so a change here has to be carried over there. m_ClipOffset is left alone, since only the
// round trip needs it.
GUIStyle MakeDistinctStyle()
{
    GUIStyle style;
    style.m_Name = "label";
    // The order of this array decides the IDs: m_Normal gets 100 and m_OnFocused, at index 7, gets
    // 107. The remapper test expects them ascending, so the order here has to match the
    // transfer's.
    GUIStyleState* states[] = {&style.m_Normal,   &style.m_Hover,    &style.m_Active,
                               &style.m_Focused,  &style.m_OnNormal, &style.m_OnHover,
                               &style.m_OnActive, &style.m_OnFocused};
    for (int i = 0; i < 8; ++i)
    {
        states[i]->m_Background.instanceID = 100 + i;
        // Only red differs between the states, by 0.1 a step.
        states[i]->m_TextColor = ColorRGBAf(0.1f * float(i), 0.5f, 0.25f, 1.0f);
    }
    style.m_Border = RectOffset{1, 2, 3, 4};
    style.m_Margin = RectOffset{5, 6, 7, 8};
    style.m_Padding = RectOffset{9, 10, 11, 12};
    style.m_Overflow = RectOffset{-1, -2, -3, -4};
    style.m_Font.instanceID = 200;
    style.m_Alignment = 8;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 3;
    style.m_ContentOffset = Vector2f(2.0f, 3.0f);
    style.m_FixedWidth = 10.0f;
    style.m_FixedHeight = 20.0f;
    style.m_FontSize = 16;
    style.m_FontStyle = 2;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}

// Runs the generator's transfer over a default style and compares names, types and order in one
// go, so a field that is added, moved or retyped fails here.
TEST(GUIStyleRecord, TypeTreeNamesTheSerializedFieldsInTheirOrder)
{
    TypeTree tree;
    GUIStyle style;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.Transfer(style, "Base");

    std::vector<std::string> fields;
    // Walks the root's direct children only; what lies inside a state or a RectOffset is not in
    // this list and is sampled further down.
    for (TypeTreeCursor child = tree.Root().Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + " " + child.Type());
    // m_ClipOffset is absent, which the round trip below relies on. m_FontSize and m_FontStyle
    // come straight after m_Font, ahead of m_Alignment.
    const std::vector<std::string> expected = {"m_Name string",
                                               "m_Normal GUIStyleState",
                                               "m_Hover GUIStyleState",
                                               "m_Active GUIStyleState",
                                               "m_Focused GUIStyleState",
                                               "m_OnNormal GUIStyleState",
                                               "m_OnHover GUIStyleState",
                                               "m_OnActive GUIStyleState",
                                               "m_OnFocused GUIStyleState",
                                               "m_Border RectOffset",
                                               "m_Margin RectOffset",
                                               "m_Padding RectOffset",
                                               "m_Overflow RectOffset",
                                               "m_Font PPtr<Font>",
                                               "m_FontSize int",
                                               "m_FontStyle int",
                                               "m_Alignment int",
                                               "m_WordWrap bool",
                                               "m_RichText bool",
                                               "m_TextClipping int",
                                               "m_ImagePosition int",
                                               "m_ContentOffset Vector2f",
                                               "m_FixedWidth float",
                                               "m_FixedHeight float",
                                               "m_StretchWidth bool",
                                               "m_StretchHeight bool"};
    EXPECT_EQ(expected, fields);

    // One level deeper: a state holds its texture reference first and its text colour second.
    const TypeTreeCursor normal = tree.Root().FindChildByPath("m_Normal");
    ASSERT_TRUE(normal);
    EXPECT_STREQ("PPtr<Texture2D>", normal.Children().Type());
    EXPECT_STREQ("m_TextColor", normal.Children().Next().Name());
    const TypeTreeCursor border = tree.Root().FindChildByPath("m_Border");
    ASSERT_TRUE(border);
    EXPECT_EQ(4, border.CountChildren());
    EXPECT_STREQ("m_Bottom", border.Children().Last().Name());
}

// Writes a style, reads it into a fresh one and writes that again. Comparing the two byte runs
// covers the serialized fields without needing an equality operator on GUIStyle.
TEST(GUIStyleRecord, ReaderReadsWhatTheWriterWroteExceptTheClipOffset)
{
    GUIStyle written = MakeDistinctStyle();
    // Non-zero on purpose: were the offset ever serialized, the last check would find (5, 5) in
    // the style that was read.
    written.m_ClipOffset = Vector2f(5.0f, 5.0f);
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacheWriter(bytes);
    BinaryWriter writer(kTransferNoFlags);
    ASSERT_TRUE(writer.BeginWriting(cacheWriter));
    writer.Transfer(written, "Base");
    ASSERT_TRUE(writer.EndWriting());
    EXPECT_EQ(0u, bytes.size() % 4) << "the record ends aligned";

    GUIStyle read;
    MemoryCacheReader cacheReader(bytes);
    BinaryReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cacheReader, 0, bytes.size());
    reader.Transfer(read, "Base");
    // The reader has to end exactly where the writer stopped; a field that only one of them
    // handles would shift this count.
    EXPECT_EQ(bytes.size(), reader.EndReading());

    written.m_ClipOffset = Vector2f();
    GUIStyle expected = written;
    dynamic_array<std::uint8_t> again(kMemTempAlloc);
    MemoryCacheWriter againWriter(again);
    BinaryWriter rewriter(kTransferNoFlags);
    ASSERT_TRUE(rewriter.BeginWriting(againWriter));
    rewriter.Transfer(read, "Base");
    ASSERT_TRUE(rewriter.EndWriting());
    // A field that the writer leaves out would still give equal bytes, so the lines after this one
    // also look at single values.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
              std::vector<std::uint8_t>(again.begin(), again.end()));
    EXPECT_EQ(expected.m_Name, read.m_Name);
    EXPECT_EQ(107, read.m_OnFocused.m_Background.instanceID);
    EXPECT_EQ(-4, read.m_Overflow.m_Bottom);
    EXPECT_FALSE(read.m_RichText);
    EXPECT_TRUE(read.m_StretchHeight);
    EXPECT_EQ(Vector2f(), read.m_ClipOffset);
}

// Adds 1000 to each ID, so an answer cannot be mistaken for the ID that was sent, and keeps the
// sent IDs in call order.
class OffsetIDs : public GenerateIDFunctor
{
public:
    std::int32_t GenerateInstanceID(std::int32_t instanceID, TransferMetaFlags) override
    {
        seen.push_back(instanceID);
        return instanceID + 1000;
    }
    std::vector<std::int32_t> seen;
};

TEST(GUIStyleRecord, RemapperVisitsTheBackgroundsThenTheFontAndWritesBack)
{
    GUIStyle style = MakeDistinctStyle();
    OffsetIDs functor;
    // The last argument turns on write-back; without it the functor would still be asked, but the
    // style would keep its IDs.
    PPtrRemapper remapper(kTransferNoFlags, functor, true);
    remapper.Transfer(style, "Base");
    EXPECT_EQ((std::vector<std::int32_t>{100, 101, 102, 103, 104, 105, 106, 107, 200}),
              functor.seen);
    // The first and the last reference visited stand for the rest: 100 became 1100, and the font's
    // 200 became 1200.
    EXPECT_EQ(1100, style.m_Normal.m_Background.instanceID);
    EXPECT_EQ(1200, style.m_Font.instanceID);
}
} // namespace
