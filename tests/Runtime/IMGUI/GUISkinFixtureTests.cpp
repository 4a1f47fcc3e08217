// A GUI skin stored by hand (Fixtures/GUISkin.hex): 20 slot styles, two
// custom styles of which one is named "BUTTON", and its settings, read by
// the binary reader and by the converting reader under the current field
// names and under the former "customStyles".
#include "IMGUITestSupport.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/Kinds/BinaryReader.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/BinaryReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Scripts/OrvixEngine/IMGUI/GUISkin.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "Scripts/OrvixEngine/ScriptableObject.h"
#include "tests/Support/HexFixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::GUISkin;
using OrvixEngine::GUIStyle;

// Loads the same stored bytes into a new skin through two readers and checks both results with one
// shared list of expectations. The binary reader takes the fields straight from the stream, so the
// bytes must follow the order of the skin's own fields. The converting reader is also given a type
// tree that StoredTree generates from the skin's class, and the renamed node makes it resolve a
// field by its old name. The bytes are the same in every run; what differs is the reader and the
// names in the tree.
class GUISkinFixture : public IMGUITest
{
protected:
    static GUISkin* NewSkin() { return OrvixEngine::ScriptableObject::CreateInstance<GUISkin>(); }

    // The skin's stored tree, the custom styles' node renamed for the former
    // name set.
    static TypeTree StoredTree(GUISkin* skin, bool formerNames)
    {
        TypeTree tree;
        TypeTreeGenerator generator(tree, kTransferNoFlags);
        // The script fields need a parent node, and the converting test opens a node of this same
        // name and type before it reads them.
        generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
        TransferScriptFields(generator, skin, ScriptClassOf<GUISkin>(), nullptr);
        generator.TypeTreeEndNode();
        bool renamed = false;
        // With formerNames false the condition fails at once, so the tree keeps its generated
        // names and renamed stays false, as the check below expects.
        for (int i = 0; formerNames && i < static_cast<int>(tree.Nodes().size()); ++i)
        {
            const TypeTreeCursor node(&tree, i);
            if (std::strcmp(node.Name(), "m_CustomStyles") == 0)
            {
                tree.SetName(node, "customStyles");
                renamed = true;
            }
        }
        // If no node were called m_CustomStyles, the rename would silently do nothing and the
        // former-name run would just repeat the current one. This check makes that case fail.
        EXPECT_EQ(formerNames, renamed);
        return tree;
    }

    // A failed ASSERT leaves this helper but not the calling test. The ASSERT lines guard the
    // pointers and the array length before those are used.
    static void ExpectTheStoredSkin(GUISkin* skin)
    {
        ASSERT_NE(nullptr, skin->get_customStyles());
        ASSERT_EQ(2, skin->get_customStyles()->Length());
        GUIStyle* shadow = skin->get_customStyles()->At(0);
        GUIStyle* gauge = skin->get_customStyles()->At(1);
        ASSERT_NE(nullptr, shadow);
        ASSERT_NE(nullptr, gauge);
        EXPECT_EQ("BUTTON", ScriptStringToUTF8(shadow->get_name()));
        EXPECT_EQ(40.0f, shadow->get_fixedHeight());
        EXPECT_EQ((Color{1.0f, 0.0f, 0.0f, 1.0f}), shadow->get_normal()->get_textColor());
        EXPECT_EQ(12.0f, gauge->get_fixedHeight());
        EXPECT_EQ("scrollView", ScriptStringToUTF8(skin->m_scrollView->get_name()));

        OrvixEngine::GUISettings* settings = skin->get_settings();
        ASSERT_NE(nullptr, settings);
        EXPECT_TRUE(settings->get_doubleClickSelectsWord());
        EXPECT_FALSE(settings->get_tripleClickSelectsLine());
        EXPECT_EQ((Color{1.0f, 0.5f, 0.0f, 1.0f}), settings->get_cursorColor());
        EXPECT_EQ(0.0f, settings->get_cursorFlashSpeed()) << "a stored 0: no blinking";
        EXPECT_EQ((Color{0.25f, 0.25f, 1.0f, 1.0f}), settings->get_selectionColor());

        // Apply comes before the lookups by name. "button" finds the style stored as "BUTTON", so
        // the lookup ignores case, while get_button still returns the slot's own style.
        skin->Apply();
        EXPECT_EQ(shadow, skin->FindStyle(ORVIX_STR("button")))
            << "the custom style shadows the slot";
        EXPECT_EQ(skin->m_button, skin->get_button());
        EXPECT_NE(shadow, skin->get_button());
        EXPECT_EQ(gauge, skin->FindStyle(ORVIX_STR("GAUGE")));
    }
};

TEST_F(GUISkinFixture, TheBinaryReaderReadsTheStoredSkin)
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/GUISkin.hex");
    GUISkin* skin = NewSkin();
    ASSERT_NE(nullptr, skin);
    dynamic_array<std::uint8_t> stream(kMemTempAlloc);
    stream.assign(bytes.data(), bytes.data() + bytes.size());
    MemoryCacheReader cacheReader(stream);
    BinaryReader reader(kTransferNoFlags, kMemTempAlloc, nullptr);
    reader.BeginReading(cacheReader, 0, stream.size());
    TransferScriptFields(reader, skin, ScriptClassOf<GUISkin>(), nullptr);
    // The count must equal the fixture's length, so a field left out or read with the wrong size
    // can show up even where no value is checked.
    EXPECT_EQ(bytes.size(), reader.EndReading());
    ExpectTheStoredSkin(skin);
}

TEST_F(GUISkinFixture, TheConvertingReaderReadsItUnderBothFieldNameSets)
{
    const std::vector<std::uint8_t> bytes = ReadHexFixture("Fixtures/GUISkin.hex");
    for (const bool formerNames : {false, true})
    {
        SCOPED_TRACE(formerNames ? "former names" : "current names");
        GUISkin* skin = NewSkin();
        ASSERT_NE(nullptr, skin);
        const TypeTree tree = StoredTree(skin, formerNames);
        dynamic_array<std::uint8_t> stream(kMemTempAlloc);
        stream.assign(bytes.data(), bytes.data() + bytes.size());
        MemoryCacheReader cacheReader(stream);
        ConvertingReader reader(kTransferNoFlags, kMemTempAlloc, nullptr);
        reader.BeginReading(cacheReader, tree.Root(), 0, stream.size());
        // Reading starts at the tree's root, the Base node, so that node is entered before its
        // fields are read and left again before EndReading.
        reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptFields(reader, skin, ScriptClassOf<GUISkin>(), nullptr);
        reader.ConvertingReadEndField();
        EXPECT_EQ(bytes.size(), reader.EndReading());
        ExpectTheStoredSkin(skin);
    }
}
} // namespace
