// What every kind's commands share at run time: the objects of class fields,
// the array behind an array or list field, and the GUIStyle hook.
#include "Runtime/Mono/ScriptSerialization/ScriptCommandRunner.h"

#include "Runtime/Mono/ScriptSerialization/ScriptArrayAccessor.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"

#include <gtest/gtest.h>

using namespace SerializationTests;

namespace
{
// Reports a missing field by name but still returns the null, since the fatal gtest checks work
// only in functions that return void.
ScriptingFieldPtr FieldOf(ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
    EXPECT_NE(nullptr, field) << name;
    return field;
}

TEST(ScriptCommandRunner, ANullClassFieldGetsAConstructedObjectStoredOnlyWhenAsked)
{
    // The constructor leaves m_Inner null, which is the case under test.
    auto* script = ScriptNew<NullNested>();
    ScriptingFieldPtr field = FieldOf(ScriptClassOf<NullNested>(), "m_Inner");
    const ScriptTransferTarget target{true, script, ScriptClassOf<NullNested>()};

    // With false the caller gets an object to work on while the script's field stays null, as the
    // last check of this group confirms.
    const ScriptTransferTarget loose = GetOrCreateScriptFieldObject(field, target, false);
    ASSERT_NE(nullptr, loose.base);
    EXPECT_TRUE(loose.isObject);
    EXPECT_EQ(ScriptClassOf<Inner>(), loose.klass);
    // Memory that was only allocated would read 0 here; the 5 comes from the constructor.
    EXPECT_EQ(5, static_cast<Inner*>(loose.base)->m_A) << "its constructor ran";
    EXPECT_EQ(nullptr, script->m_Inner);

    const ScriptTransferTarget stored = GetOrCreateScriptFieldObject(field, target, true);
    EXPECT_EQ(script->m_Inner, stored.base);
    // A second call must find the stored object and not replace it, or data already read into it
    // would be lost.
    EXPECT_EQ(stored.base, GetOrCreateScriptFieldObject(field, target, true).base)
        << "an object in the field is the field's";

    // Without an object there is no field to read or to store into, so the result has a null base
    // even though storing was asked for.
    const ScriptTransferTarget noBase{true, nullptr, ScriptClassOf<NullNested>()};
    EXPECT_EQ(nullptr, GetOrCreateScriptFieldObject(field, noBase, true).base);
}

TEST(ScriptArrayAccessor, ArraysAndListsGiveTheirItemsWithTheLengthOrTheCount)
{
    auto* script = ScriptNew<NullArray>();
    const ScriptTransferTarget target{true, script, ScriptClassOf<NullArray>()};
    ScriptingClassPtr klass = ScriptClassOf<NullArray>();

    ScriptArrayAccessor array;
    // Init runs while the field is still null. Get reads the field at each call, so the array
    // assigned later is seen without another Init.
    array.Init(target, FieldOf(klass, "m_Values"));
    EXPECT_TRUE(array.IsArray());
    EXPECT_EQ(ScriptClassOf<std::int32_t>(), array.ElementClass());
    EXPECT_EQ(-1, array.Get().length) << "a null array";
    script->m_Values = ScriptArrayNew<std::int32_t>(4);
    EXPECT_EQ(4, array.Get().length);
    EXPECT_EQ(script->m_Values, array.Get().array);

    // A null list: the holder is a new list, stored with the array and its
    // count only by Set.
    ScriptArrayAccessor list;
    list.Init(target, FieldOf(klass, "m_List"));
    EXPECT_FALSE(list.IsArray());
    EXPECT_EQ(ScriptClassOf<std::int32_t>(), list.ElementClass());
    EXPECT_EQ(nullptr, script->m_List);
    // Room for eight items with only three in use, so the count and the array length cannot be
    // confused.
    ScriptingArrayPtr items = ScriptingArrayNew(ScriptClassOf<std::int32_t>(), 8);
    list.Set({items, 3});
    ASSERT_NE(nullptr, script->m_List);
    EXPECT_EQ(items, script->m_List->m_Items);
    EXPECT_EQ(3, script->m_List->get_Count());
    const ScriptArraySlot slot = list.Get();
    EXPECT_EQ(items, slot.array);
    EXPECT_EQ(3, slot.length) << "the count, not the item array's length";
}

class GUIStyleHook : public EngineValueTest
{
};

TEST_F(GUIStyleHook, AfterDeserializeRunsWhereTheClassHasIt)
{
    // The counter is static and outlives single tests, so it is reset before the first call.
    CountingStyle::s_Calls = 0;
    InvokeGUIStyleAfterDeserialize(ScriptNew<CountingStyle>());
    EXPECT_EQ(1, CountingStyle::s_Calls);
    // Neither a style class without the method nor a null object is an error; both calls do
    // nothing and the count stays at 1.
    InvokeGUIStyleAfterDeserialize(ScriptNew<OrvixEngine::GUIStyle>());
    InvokeGUIStyleAfterDeserialize(nullptr);
    EXPECT_EQ(1, CountingStyle::s_Calls);
}
} // namespace
