// Kind D: the trees generated for the sample classes against a golden dump
// (Fixtures/ScriptTypeTrees.txt, checked by hand against the layout tables),
// the effects generation has and has not, and the converting reader walking
// a generated tree over the bytes kind A wrote for the same object.
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"

#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Core/Transfer/Kinds/TypeTreeGenerator.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Runtime/Mono/MonoTestReports.h"
#include "tests/Support/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
// A script component's tree as its transfer would start it: a "Base" root,
// then the script's fields.
void GenerateScriptTree(TypeTree& tree, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                        ScriptCache* cache)
{
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptFields(generator, instance, klass, cache);
    generator.TypeTreeEndNode();
}

// One line per node below the root: indentation by depth, name, type, byte
// size, meta flags, then the version when it is not 1 and "array".
std::string DumpScriptTree(const TypeTree& tree)
{
    std::string text;
    for (int i = 1; i < static_cast<int>(tree.Nodes().size()); ++i)
    {
        const TypeTreeCursor node(&tree, i);
        const TypeTreeNode& stored = node.GetNode();
        text += std::string(static_cast<std::size_t>(stored.m_Depth - 1) * 2, ' ');
        text += FormatString("%s %s %d 0x%x", node.Name(), node.Type(), stored.m_ByteSize,
                             stored.m_MetaFlag);
        if (stored.m_Version != 1)
            text += FormatString(" v%d", stored.m_Version);
        if (stored.m_IsArray != 0)
            text += " array";
        text += "\n";
    }
    return text;
}

// The dump of a class's tree, generated through the cache and through a
// list built for the transfer (the two must agree).
template <class T> std::string DumpTreeOf(T* instance)
{
    TestScriptCache record(ScriptClassOf<T>());
    TypeTree cached;
    GenerateScriptTree(cached, instance, ScriptClassOf<T>(), record.Get());
    TypeTree built;
    GenerateScriptTree(built, instance, ScriptClassOf<T>(), nullptr);
    const std::string dump = DumpScriptTree(cached);
    EXPECT_EQ(dump, DumpScriptTree(built));
    return dump;
}

class ScriptTypeTreeTest : public EngineValueTest
{
};

TEST_F(ScriptTypeTreeTest, TreesOfTheSampleClassesMatchTheGoldenDump)
{
    std::string actual;
    actual += "== TreeScalars\n" + DumpTreeOf(ScriptNew<TreeScalars>());
    actual += "== TreeArrays\n" + DumpTreeOf(ScriptNew<TreeArrays>());
    actual += "== TreeStructs\n" + DumpTreeOf(ScriptNew<TreeStructs>());
    actual += "== TreeEngineValues\n" + DumpTreeOf(ScriptNew<TreeEngineValues>());
    actual += "== TreeNesting\n" + DumpTreeOf(ScriptNew<TreeNesting>());

    // The fixture without its comment lines.
    std::string expected;
    std::istringstream fixture(ReadTestFile("Fixtures/ScriptTypeTrees.txt"));
    for (std::string line; std::getline(fixture, line);)
    {
        if (!line.empty() && line[0] != '#')
            expected += line + "\n";
    }
    EXPECT_EQ(expected, actual);
}

// Arrays describe one element whatever they hold; a list like an array.
TEST_F(ScriptTypeTreeTest, ArrayContentsAndListOrArrayDoNotChangeTheTree)
{
    auto* empty = ScriptNew<TreeNesting>();
    auto* filled = ScriptNew<TreeNesting>();
    filled->m_Pairs = ScriptArrayNew<Pair>(3);
    filled->m_Inners = ScriptArrayNew<Inner*>(1);
    EXPECT_EQ(DumpTreeOf(empty), DumpTreeOf(filled));
    EXPECT_EQ(nullptr, empty->m_Pairs) << "a null array stays null";

    TypeTree tree;
    GenerateScriptTree(tree, ScriptNew<TreeArrays>(), ScriptClassOf<TreeArrays>(), nullptr);
    const TypeTreeCursor list = tree.Root().FindChildByPath("m_PointList");
    const TypeTreeCursor array = tree.Root().FindChildByPath("m_Points");
    ASSERT_TRUE(list && array);
    EXPECT_TRUE(AreTypeTreesEqual(list.Children(), array.Children()));
    EXPECT_STREQ("vector", list.Type());
    EXPECT_STREQ("vector", array.Type());
}

// Generation reads nothing and calls no callback, but a null nested class of
// a live instance gets a constructed instance that stays; leaf fields record
// their offsets inside the instance.
TEST_F(ScriptTypeTreeTest, NullNestedClassGetsAnInstanceAndNoCallbackRuns)
{
    auto* nesting = ScriptNew<TreeNesting>();
    DumpTreeOf(nesting);
    ASSERT_NE(nullptr, nesting->m_Inner);
    EXPECT_EQ(5, nesting->m_Inner->m_A);

    Receiver::s_BeforeCalls = 0;
    Receiver::s_AfterCalls = 0;
    DumpTreeOf(ScriptNew<Receiver>());
    EXPECT_EQ(0, Receiver::s_BeforeCalls);
    EXPECT_EQ(0, Receiver::s_AfterCalls);

    auto* scalars = ScriptNew<TreeScalars>();
    TypeTree tree;
    TypeTreeGenerator generator(tree, kTransferNoFlags);
    generator.SetSecondRange(scalars, sizeof(TreeScalars));
    generator.TypeTreeAddNode("Base", "MonoBehaviour", nullptr, kMetaFlagNone);
    TransferScriptFields(generator, scalars, ScriptClassOf<TreeScalars>(), nullptr);
    generator.TypeTreeEndNode();
    const auto offsetOf = [scalars](const void* field)
    {
        return static_cast<std::int32_t>(static_cast<const char*>(field) -
                                         reinterpret_cast<const char*>(scalars)) |
               static_cast<std::int32_t>(kCommonStringOffsetBit);
    };
    EXPECT_EQ(offsetOf(&scalars->a), tree.Root().FindChildByPath("a").GetByteOffset());
    EXPECT_EQ(offsetOf(&scalars->c), tree.Root().FindChildByPath("c").GetByteOffset());
}

// The converting reader positions each stored field by walking the nodes
// before it: it finds the tail (after one field of every kind, with
// contents that leave the stream unaligned) only when every node's size,
// array form and align mark describe what kind A wrote.
TEST_F(ScriptTypeTreeTest, ConvertingReaderWalksTheTreeOverTheWrittenBytes)
{
    auto* script = ScriptNew<WalkScript>();
    script->m_Flag = true;
    script->m_Letter = u'q';
    script->m_Signed = -3;
    script->m_Short = 300;
    script->m_Long = -5;
    script->m_Text = ScriptStringNew("odd");
    script->m_Bytes = ScriptArrayNew<std::uint8_t>(5);
    script->m_Flags = ScriptArrayNew<bool>(3);
    script->m_Shorts = ScriptArrayNew<std::int16_t>(3);
    script->m_Names = ScriptArrayNew<String*>(2);
    script->m_Names->At(0) = ScriptStringNew("a");
    script->m_Names->At(1) = ScriptStringNew("bcdef");
    script->m_Points = ScriptNew<List<OrvixEngine::Vector3>>(4);
    script->m_Points->Add(OrvixEngine::Vector3());
    script->m_Curve = ScriptNew<OrvixEngine::AnimationCurve>();
    script->m_Style = ScriptNew<OrvixEngine::GUIStyle>();
    static_cast<GUIStyle*>(GetWrappedEngineValue(script->m_Style))->m_Name = "label!";
    script->m_Targets = ScriptArrayNew<Prop*>(2);
    script->m_Pairs = ScriptArrayNew<Pair>(2);
    script->m_Inners = ScriptArrayNew<Inner*>(3);
    script->m_Tail = 0x0BADF00D;

    const std::vector<std::uint8_t> written =
        WriteFieldsToBytes(script, ScriptClassOf<WalkScript>(), nullptr);
    TypeTree tree;
    GenerateScriptTree(tree, script, ScriptClassOf<WalkScript>(), nullptr);

    dynamic_array<std::uint8_t> stream(kMemTempAlloc);
    stream.assign(written.data(), written.data() + written.size());
    MemoryCacheReader cacheReader(stream);
    ReportRecorder reports;
    ConvertingReader reader(kTransferNoFlags, kMemTempAlloc);
    reader.BeginReading(cacheReader, tree.Root(), 0, stream.size());
    reader.ConvertingReadField("Base", "MonoBehaviour", nullptr, 0);
    std::int32_t tail = 0;
    reader.Transfer(tail, "m_Tail");
    reader.ConvertingReadEndField();
    reader.EndReading();
    // The tail is the last word written.
    EXPECT_EQ(0x0BADF00D, tail);
    EXPECT_EQ("", reports.Messages());
}
} // namespace
