// The command lists the builder makes for script classes: which fields are
// in them and in what order, nesting, meta flags, callbacks, the depth limit
// and the unsupported-enum error.
#include "Runtime/Mono/ScriptSerialization/ScriptFieldSelection.h"

#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"
#include "tests/Runtime/Mono/MonoTestReports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SerializationTests;

namespace
{
// One row of the table: a label for failure messages, the class to build for, and the expected
// dump with one string per command, in command order.
struct ListCase
{
    const char* name;
    ScriptingClassPtr klass;
    std::vector<std::string> dump;
};

// Compares the complete dump of each class, so a missing, extra or misplaced command fails as
// surely as a wrong type or flag. The before callback opens a class's commands and the after
// callback closes them, even when no field lies between.
TEST(ScriptCommandList, DumpsMatchForTheTableOfClasses)
{
    // "subs" counts the commands that follow and belong to the nested class or array element. In
    // the Receiver row, subs 3 covers the struct's before callback, its m_Value and its after
    // callback; the last line is the outer class's own callback. The meta values share 0x800:
    // 0x900 adds 0x100 to it, and 0x2000800 adds 0x2000000.
    const std::vector<ListCase> cases = {
        {"private fields only: the callbacks alone",
         ScriptClassOf<PrivateOnly>(),
         {"callback before OnBeforeSerialize", "callback after OnAfterDeserialize"}},
        {"SerializeField on a private field",
         ScriptClassOf<MarkedPrivate>(),
         {"field m_Marked type 8 meta 0x800"}},
        {"SerializePrivateVariables: private fields but not static or readonly ones",
         ScriptClassOf<PrivateVariables>(),
         {"field m_First type 8 meta 0x800", "field m_Second type 12 meta 0x800"}},
        {"static, readonly, not serialized, '.' and delegate fields are absent",
         ScriptClassOf<Refused>(),
         {"field m_Kept type 8 meta 0x800"}},
        {"base fields first",
         ScriptClassOf<DerivedScript>(),
         {"field m_BaseValue type 8 meta 0x800", "field m_DerivedValue type 8 meta 0x800"}},
        {"own type: a reference in an engine object, absent in a plain class",
         ScriptClassOf<SelfScript>(),
         {"reference m_Self type 18 meta 0x800", "nested m_Node SelfNode subs 1",
          "field m_Value type 8 meta 0x800"}},
        {"boolean 0x900, char 0x2000800",
         ScriptClassOf<MetaFlagScript>(),
         {"field m_Flag type 2 meta 0x900", "field m_Letter type 3 meta 0x2000800",
          "field m_Number type 8 meta 0x800"}},
        {"references, arrays and lists",
         ScriptClassOf<ReferenceHolder>(),
         {"reference m_Target type 18 meta 0x800", "reference m_None type 18 meta 0x800",
          "array m_Targets type 18 meta 0x800"}},
        {"a list of integers", ScriptClassOf<IntList>(), {"array m_List type 8 meta 0x800"}},
        {"value structs",
         ScriptClassOf<ValueStructArrays>(),
         {"array m_Points type 17 meta 0x800", "array m_Matrices type 17 meta 0x800",
          "array m_Colors type 17 meta 0x800", "array m_Masks type 17 meta 0x800"}},
        {"an array of a serializable class: the wrapper, then the element commands",
         ScriptClassOf<InnerArray>(),
         {"array m_Items of Inner subs 1", "field m_A type 8 meta 0x800"}},
        {"a nested struct gets its own callbacks",
         ScriptClassOf<Receiver>(),
         {"callback before OnBeforeSerialize", "field m_Value type 8 meta 0x800",
          "nested m_Struct StructReceiver subs 3", "callback before OnBeforeSerialize",
          "field m_Value type 8 meta 0x800", "callback after OnAfterDeserialize",
          "callback after OnAfterDeserialize"}},
    };
    for (const ListCase& test : cases)
    {
        // A class that was not found stops the test here, before a list is built from a null
        // class.
        ASSERT_NE(nullptr, test.klass) << test.name;
        EXPECT_EQ(test.dump, DumpCommands(BuildTestWriteList(test.klass))) << test.name;
    }
}

// Each value struct reaches its own command through the common class table.
TEST(ScriptCommandList, ValueStructFieldsDispatchByTheirClass)
{
    // Dumps print the same type number for different value structs, as the four arrays in the
    // table above show, so this test compares the command functions themselves.
    const ScriptSerializationCommandList list = BuildTestWriteList(ScriptClassOf<ValueStructs>());
    // Follows the order of the commands in the list, since the two are compared index by index.
    const ScriptValueKind expected[] = {
        kScriptValueVector3,    kScriptValueVector2,   kScriptValueVector4, kScriptValueRect,
        kScriptValueQuaternion, kScriptValueMatrix4x4, kScriptValueBounds,  kScriptValueColor,
        kScriptValueColor32,    kScriptValueLayerMask};
    // Must be fatal: the loop indexes both sequences by the size of the expected one.
    ASSERT_EQ(std::size(expected), list.commands.size());
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(BinaryWriteKind::kFieldCommands[expected[i]], list.commands[i].function)
            << list.commands[i].data.name;
}

TEST(ScriptCommandList, CallbackCommandsCarryTheClassesOwnImplementation)
{
    // This class yields no field commands, so index 0 is the before callback and index 1 the after
    // callback.
    const ScriptSerializationCommandList list = BuildTestWriteList(ScriptClassOf<PrivateOnly>());
    ASSERT_EQ(2u, list.commands.size());
    const ScriptFieldCommandData& before = list.commands[0].data;
    const ScriptFieldCommandData& after = list.commands[1].data;
    // The method stored in the command belongs to the script class itself, so the command refers
    // to the implementation the class supplies.
    EXPECT_EQ(ScriptClassOf<PrivateOnly>(), ScriptingMethodGetClass(before.method.method));
    // Exactly one of the two flags is set in each command, and that tells the two directions
    // apart.
    EXPECT_EQ(1, before.beforeSerialize);
    EXPECT_EQ(0, before.afterDeserialize);
    EXPECT_EQ(0, after.beforeSerialize);
    EXPECT_EQ(1, after.afterDeserialize);
    EXPECT_EQ(nullptr, before.field) << "the rest of a callback's data is zero";
}

// Keeps the depth-limit messages in the order they were reported and ignores other reports, so the
// callers can count them exactly.
std::vector<std::string> DepthMessages(const ReportRecorder& recorder)
{
    std::vector<std::string> messages;
    for (const ReportRecorder::Report& report : recorder.Reports())
    {
        if (report.message.find("Serialization depth limit") != std::string::npos)
            messages.push_back(report.message);
    }
    return messages;
}

TEST(ScriptCommandList, ChainNineDeepIsCutAtDepthEightWithOneMessagePerCache)
{
    ReportRecorder recorder;
    // Holds the per-class record that the cached lists hang on; the second request further down
    // uses the same record.
    TestScriptCache record(ScriptClassOf<ChainScript>());
    bool reported = false;
    const ScriptSerializationCommandList* list =
        GetScriptSerializationCache(record.Get(), kTransferKindBinaryWriter, reported);
    ASSERT_NE(nullptr, list);

    std::vector<std::string> expected;
    // Level d contains the nested commands of levels d+1 to 8 and the integers of levels d to 8,
    // which makes (8 - d) + (9 - d) = 2 * (8 - d) + 1. Level 1 therefore has 15 and level 8 only
    // its integer. Each class field precedes the integer of its level, so all nested lines come
    // first and the integers follow from the innermost level outwards, 16 commands in all.
    for (int depth = 1; depth <= 8; ++depth)
        expected.push_back(
            FormatString("nested m_Next Chain%d subs %d", depth, 2 * (8 - depth) + 1));
    // Chain8's own class field is gone; every level keeps its integer.
    for (int depth = 8; depth >= 1; --depth)
        expected.push_back("field m_Depth type 8 meta 0x800");
    EXPECT_EQ(expected, DumpCommands(*list));

    const std::string message =
        "Serialization depth limit exceeded at 'SerializationTests::Chain8'. "
        "There may be an object composition cycle in one or more of your "
        "serialized classes.";
    // Comparing the whole vector also proves that the message came only once.
    EXPECT_EQ(std::vector<std::string>{message}, DepthMessages(recorder));
    // back() needs at least one report, hence the fatal check before the details are read.
    ASSERT_FALSE(recorder.Reports().empty());
    EXPECT_EQ(kLogModeError, recorder.Reports().back().mode);
    EXPECT_EQ(67, recorder.Reports().back().line);
    EXPECT_EQ("", recorder.Reports().back().file);
    EXPECT_EQ(0, recorder.Reports().back().instanceID);

    // The cached list is never built again; a list built for one transfer
    // reports again.
    recorder.Clear();
    bool again = false;
    // The same pointer shows that the stored list was handed out, not an equal one built anew.
    EXPECT_EQ(list, GetScriptSerializationCache(record.Get(), kTransferKindBinaryWriter, again));
    EXPECT_TRUE(DepthMessages(recorder).empty());
    // Builds outside the record, so the depth limit is met once more. The recorder was cleared
    // above, which makes the expected count 1 and not 2.
    BuildTestWriteList(ScriptClassOf<ChainScript>());
    EXPECT_EQ(1u, DepthMessages(recorder).size());
}

TEST(ScriptCommandList, EnumOverI8IsReportedAndAbsentWhileOneOverU1StaysAsOneByte)
{
    // Has to exist before the list is built, because the enum error is reported during the build.
    ReportRecorder recorder;
    const ScriptSerializationCommandList list = BuildTestWriteList(ScriptClassOf<EnumScript>());
    // The unsupported field drops out alone: the field after it is still in the list, so the error
    // does not end the build.
    EXPECT_EQ((std::vector<std::string>{"field m_Byte type 17 meta 0x800",
                                        "field m_After type 8 meta 0x800"}),
              DumpCommands(list));
    ASSERT_EQ(2u, list.commands.size());
    // The type number in the dump does not show the width; the command function does, and it is
    // the one for a single unsigned byte.
    EXPECT_EQ(BinaryWriteKind::kFieldCommands[kScriptValueUInt8], list.commands[0].function);

    ScriptingFieldPtr wide = ScriptingClassGetField(ScriptClassOf<EnumScript>(), "m_Wide");
    ASSERT_EQ(1u, recorder.Reports().size());
    const ReportRecorder::Report& report = recorder.Reports()[0];
    // The first comparison ties the report to the shared formatter, the second pins the literal
    // text, so a change to the formatter alone is noticed too.
    EXPECT_EQ(FormatUnsupportedEnumMessage(wide), report.message);
    EXPECT_EQ("Unsupported enum type 'SerializationTests.WideMode' used for field 'm_Wide' in "
              "class 'EnumScript'",
              report.message);
    EXPECT_EQ(kLogModeError, report.mode);
    EXPECT_EQ(190, report.line);
    EXPECT_EQ(0, report.instanceID);
}

TEST(ScriptCommandList, SerializableClassesAreScriptClassesOfListedAssembliesOnly)
{
    // A class and a struct are both accepted. Each refusal below has its own cause, so dropping
    // one of the conditions fails one particular line.
    EXPECT_TRUE(IsSerializableScriptClass(ScriptClassOf<Inner>()));
    EXPECT_TRUE(IsSerializableScriptClass(ScriptClassOf<StructReceiver>()));
    EXPECT_FALSE(IsSerializableScriptClass(ScriptClassOf<Changed>())) << "not marked serializable";
    EXPECT_FALSE(IsSerializableScriptClass(ScriptClassOf<ByteMode>())) << "an enumeration";
    EXPECT_FALSE(IsSerializableScriptClass(ScriptClassOf<std::int32_t>())) << "the core library";

    // Arrays and lists of the same element type are both recognised, while an ordinary
    // serializable class is not.
    EXPECT_TRUE(IsArrayOrGenericList(ScriptStorageClassOf<ScriptArray<std::int32_t>*>()));
    EXPECT_TRUE(IsArrayOrGenericList(ScriptStorageClassOf<List<std::int32_t>*>()));
    EXPECT_FALSE(IsArrayOrGenericList(ScriptClassOf<Inner>()));
}

TEST(ScriptCommandList, PPtrTypeNameKeepsTheWholeNameOfALongClass)
{
    // The caller supplies the object that stores the name, and a separate one is used for each
    // class.
    ScriptPPtrTypeName shortName;
    EXPECT_STREQ("PPtr<$Inner>", MakeScriptPPtrTypeName(shortName, ScriptClassOf<Inner>()));

    ScriptingClassPtr longClass = ScriptClassOf<LongNamedScript>();
    // Guards the premise of the test: with 200 characters in the class name the full type name is
    // 6 + 200 + 1 = 207 characters, long enough to expose a short fixed buffer.
    ASSERT_EQ(200u, std::string(ScriptingClassGetName(longClass)).size());
    ScriptPPtrTypeName longName;
    const std::string typeName = MakeScriptPPtrTypeName(longName, longClass);
    EXPECT_EQ(std::string("PPtr<$") + ScriptingClassGetName(longClass) + ">", typeName);
    // The returned text and the text read from the storage object must agree, so a caller may use
    // either.
    EXPECT_EQ(typeName, longName.c_str());
}
} // namespace
