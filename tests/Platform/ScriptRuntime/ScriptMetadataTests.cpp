/*
 * Checks the descriptions the runtime keeps of its classes: lookup by image and name, subclass
 * tests, methods, fields, attributes, sizes, type names and type objects. Many tests start from
 * ScriptClassOf, which turns a C++ type into its class record, and compare what the lookups return
 * with that record by address. Larger sets of cases sit in tables that one loop walks, with the
 * names streamed into the failure message. Some tests go on to use what a record says, by calling
 * a method through its invoker or reading a field at its offset, so the records are held against
 * real objects too.
 */
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "TestClasses.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tests;

namespace
{
// Every class record holds two types, one by value and one by reference, and byRef picks the
// second, whose name ends in an ampersand. The returned buffer belongs to the caller, so it is
// copied before it is freed.
std::string TypeName(const ScriptClass* klass, bool byRef = false)
{
    char* name = ScriptTypeGetName(byRef ? &klass->byrefType : &klass->byvalType);
    std::string result = name;
    ScriptRuntimeFree(name);
    return result;
}

TEST(ScriptMetadata, ClassesAreFoundByImageNamespaceAndName)
{
    ScriptImage* tests = ScriptFindImage("Tests.dll");
    // Stops here if the image is missing, since the lookups below need it.
    ASSERT_NE(nullptr, tests);
    EXPECT_EQ(ScriptClassOf<Square>(), ScriptClassFromName(tests, "Tests", "Square"));
    EXPECT_EQ(nullptr, ScriptClassFromName(tests, "Tests", "Missing"));
    EXPECT_EQ(nullptr, ScriptClassFromName(tests, "System", "Square")) << "namespace counts";
    // The right namespace and name in the wrong image also find nothing.
    EXPECT_EQ(nullptr, ScriptClassFromName(ScriptGetCorlibImage(), "Tests", "Square"));
    EXPECT_EQ(ScriptClassOf<System::String>(), ScriptFindClass("System", "String"));
    EXPECT_EQ(ScriptGetCorlibImage(), ScriptGetImage(0)) << "the core library comes first";
    EXPECT_STREQ("mscorlib.dll", ScriptGetCorlibImage()->name);
    EXPECT_EQ(nullptr, ScriptFindImage("Nope.dll"));
    EXPECT_STREQ("ZOLVAC Root Domain", ScriptDomainGetName(ScriptDomainGet()));
}

TEST(ScriptMetadata, SubclassTestsCoverClassesInterfacesObjectAndArrays)
{
    struct Case
    {
        ScriptClass* klass;
        ScriptClass* other;
        bool expected;
    };
    // Each row asks whether the first class counts as the second. An interface counts as
    // System.Object although it has no base class of its own. Arrays of references follow their
    // elements in one direction: Square[] is a Shape[], but not the reverse. Arrays of values do
    // not, so int[] is no uint[] even though the elements have the same size.
    const Case cases[] = {
        {ScriptClassOf<Square>(), ScriptClassOf<Square>(), true},
        {ScriptClassOf<Square>(), ScriptClassOf<Shape>(), true},
        {ScriptClassOf<Shape>(), ScriptClassOf<Square>(), false},
        {ScriptClassOf<Square>(), ScriptClassOf<Circle>(), false},
        {ScriptClassOf<Square>(), ScriptClassOf<IResizable>(), true},
        {ScriptClassOf<Shape>(), ScriptClassOf<IResizable>(), false},
        {ScriptClassOf<IResizable>(), ScriptClassOf<System::Object>(), true},
        {ScriptClassOf<Vec2>(), ScriptClassOf<System::Object>(), true},
        {ScriptClassOf<Vec2>(), ScriptClassOf<System::ValueType>(), true},
        {ScriptClassOf<Mode>(), ScriptClassOf<System::Enum>(), true},
        {ScriptClassOf<std::int32_t>(), ScriptClassOf<System::ValueType>(), true},
        {ScriptClassOf<ScriptArray<Square*>>(), ScriptClassOf<ScriptArray<Shape*>>(), true},
        {ScriptClassOf<ScriptArray<Shape*>>(), ScriptClassOf<ScriptArray<Square*>>(), false},
        {ScriptClassOf<ScriptArray<std::int32_t>>(), ScriptClassOf<System::Array>(), true},
        {ScriptClassOf<ScriptArray<std::int32_t>>(), ScriptClassOf<ScriptArray<std::uint32_t>>(),
         false},
        {ScriptClassOf<DerivedMarkerAttribute>(), ScriptClassOf<System::Attribute>(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, ScriptClassIsSubclassOf(c.klass, c.other))
            << TypeName(c.klass) << " of " << TypeName(c.other);
}

TEST(ScriptMetadata, MethodLookupWalksBasesAndHonoursTheFlags)
{
    ScriptClass* derived = ScriptClassOf<LookupDerived>();
    ScriptClass* base = ScriptClassOf<LookupBase>();
    struct Case
    {
        const char* name;
        // -1 accepts any number of parameters.
        int parameterCount;
        int flags;
        ScriptClass* declaringClass; // null: not found
        int parameterCountFound;
    };
    // The search starts at LookupDerived each time and moves to LookupBase when nothing there
    // fits. For Make with the static and parameterless flags, the derived method has one parameter
    // and is passed over, so the base's is found. Without the parameterless flag the derived one
    // wins. Names are case-sensitive, which is why "run" finds nothing.
    const Case cases[] = {
        // The derived Run(int) hides the base Run(int); Run() is the base's.
        {"Run", 1, 0, derived, 1},
        {"Run", 0, 0, base, 0},
        // Any count: the first declared in the most derived class.
        {"Run", -1, 0, derived, 1},
        {"OnlyInBase", -1, 0, base, 0},
        {"OnlyInBase", -1, kScriptMethodSearchThisClassOnly, nullptr, 0},
        {"Make", -1, kScriptMethodSearchStaticOnly, derived, 1},
        {"Make", -1, kScriptMethodSearchStaticOnly | kScriptMethodSearchParameterless, base, 0},
        {"Make", -1, kScriptMethodSearchInstanceOnly, nullptr, 0},
        {"Run", -1, kScriptMethodSearchParameterless, base, 0},
        {"run", -1, 0, nullptr, 0},
        {"Missing", -1, 0, nullptr, 0},
    };
    for (const Case& c : cases)
    {
        const ScriptMethod* method =
            ScriptClassFindMethod(derived, c.name, c.parameterCount, c.flags);
        if (c.declaringClass == nullptr)
        {
            EXPECT_EQ(nullptr, method) << c.name << " flags " << c.flags;
            // A row that expects no method ends here, so its last column is not looked at.
            continue;
        }
        // Has to stop the test, because the next lines read through the pointer.
        ASSERT_NE(nullptr, method) << c.name << " flags " << c.flags;
        EXPECT_EQ(c.declaringClass, method->klass) << c.name << " flags " << c.flags;
        EXPECT_EQ(c.parameterCountFound, method->parameterCount) << c.name;
    }
}

TEST(ScriptMetadata, MethodRecordsCarryTypesAndInvokers)
{
    ScriptMethod* run = ScriptClassFindMethod(ScriptClassOf<LookupDerived>(), "Run", 1, 0);
    ASSERT_NE(nullptr, run);
    EXPECT_EQ(kScriptTypeI4, run->returnType->code);
    EXPECT_EQ(kScriptTypeI4, run->parameters[0]->code);
    EXPECT_EQ(0, run->flags & kScriptMethodStatic);
    LookupDerived* target = ScriptNew<LookupDerived>();
    std::int32_t argument = 5;
    // An invoker takes an array of pointers to the argument values, not the values themselves, and
    // hands its result back boxed.
    void* arguments[] = {&argument};
    System::Object* boxed = run->invoker(run, target, arguments);
    EXPECT_EQ(105, ScriptUnbox<std::int32_t>(boxed));

    ScriptMethod* lengthSquared =
        ScriptClassFindMethod(ScriptClassOf<Vec2>(), "LengthSquared", 0, 0);
    ASSERT_NE(nullptr, lengthSquared);
    // 3 * 3 + 4 * 4 = 25, which a float holds exactly, so comparing for equality is sound.
    Vec2 value{3.0f, 4.0f};
    EXPECT_EQ(25.0f, ScriptUnbox<float>(lengthSquared->invoker(lengthSquared, &value, nullptr)))
        << "value-type targets are the raw value";
}

TEST(ScriptMetadata, FieldsHaveRealOffsetsCountingTheHeader)
{
    ScriptClass* annotated = ScriptClassOf<Annotated>();
    // Stops on a wrong count, since the fields are then read by index from 0 to 3.
    ASSERT_EQ(4, annotated->fieldCount);
    EXPECT_STREQ("m_Value", annotated->fields[0].name);
    // Offsets count from the start of the object, so the first field comes after a 16-byte header.
    // In the same way the y of Vec2, behind one four-byte float, is at 20.
    EXPECT_EQ(16, annotated->fields[0].offset);
    EXPECT_EQ(kScriptTypeI4, annotated->fields[0].type->code);
    EXPECT_EQ(kScriptFieldPublic, annotated->fields[0].flags & kScriptFieldAccessMask);
    EXPECT_EQ(kScriptFieldPrivate, annotated->fields[1].flags & kScriptFieldAccessMask);
    EXPECT_EQ(kScriptTypeString, annotated->fields[1].type->code);
    EXPECT_EQ(kScriptTypeSzArray, annotated->fields[2].type->code);
    EXPECT_NE(0, annotated->fields[3].flags & kScriptFieldStatic);
    // A static field has no place inside an instance, and -1 marks that.
    EXPECT_EQ(-1, annotated->fields[3].offset);

    Annotated* object = ScriptAllocate<Annotated>();
    object->m_Value = 9;
    const ScriptField* field = ScriptClassGetField(annotated, "m_Value");
    ASSERT_NE(nullptr, field);
    // Adds the offset to the object's own address with no correction for the header, and must meet
    // the 9 written through the C++ member.
    EXPECT_EQ(9, *reinterpret_cast<std::int32_t*>(reinterpret_cast<char*>(object) + field->offset));
    // Fields of a value type count the header too.
    EXPECT_EQ(20, ScriptClassGetField(ScriptClassOf<Vec2>(), "y")->offset);
    // Inherited fields are found through the base.
    EXPECT_EQ(ScriptClassOf<Shape>(),
              ScriptClassGetField(ScriptClassOf<Square>(), "m_Scale")->parent);
    EXPECT_EQ(nullptr, ScriptClassGetField(annotated, "m_Missing"));
}

TEST(ScriptMetadata, AttributesMatchTheirExactClassOnly)
{
    ScriptClass* annotated = ScriptClassOf<Annotated>();
    EXPECT_TRUE(ScriptAttributesContain(annotated->attributes, ScriptClassOf<MarkerAttribute>()));
    EXPECT_FALSE(
        ScriptAttributesContain(annotated->attributes, ScriptClassOf<DerivedMarkerAttribute>()));
    // This field carries the derived attribute, so asking for the base attribute must fail: the
    // match is by exact class and does not walk the bases.
    ScriptAttributeList& fieldAttributes = annotated->fields[0].attributes;
    EXPECT_TRUE(ScriptAttributesContain(fieldAttributes, ScriptClassOf<DerivedMarkerAttribute>()));
    EXPECT_FALSE(ScriptAttributesContain(fieldAttributes, ScriptClassOf<MarkerAttribute>()))
        << "a derived attribute does not count as its base";
    ScriptMethod* act = ScriptClassFindMethod(annotated, "Act", 0, 0);
    EXPECT_TRUE(ScriptAttributesContain(act->attributes, ScriptClassOf<MarkerAttribute>()));

    auto* objects = static_cast<ScriptArray<System::Object*>*>(
        ScriptAttributesGetObjects(annotated->attributes));
    ASSERT_EQ(1, objects->Length());
    EXPECT_EQ(ScriptClassOf<MarkerAttribute>(), objects->At(0)->GetClass());
    // A second call returns the same array and not an equal copy, so callers share it.
    EXPECT_EQ(objects, ScriptAttributesGetObjects(annotated->attributes)) << "built once";
}

TEST(ScriptMetadata, ValueSizesAndTypeNames)
{
    struct Case
    {
        ScriptClass* klass;
        std::int32_t size;
        const char* name;
    };
    // The size is what a variable of the type takes up. Value types give their raw size without a
    // header: Vec2 is two floats, 8 bytes, and Mode is as large as its underlying int, 4. Classes,
    // strings and arrays give 8, the size of the reference, however large the object is.
    const Case cases[] = {
        {ScriptClassOf<bool>(), 1, "System.Boolean"},
        {ScriptClassOf<char16_t>(), 2, "System.Char"},
        {ScriptClassOf<std::int32_t>(), 4, "System.Int32"},
        {ScriptClassOf<double>(), 8, "System.Double"},
        {ScriptClassOf<void*>(), 8, "System.IntPtr"},
        {ScriptClassOf<void>(), 0, "System.Void"},
        {ScriptClassOf<Mode>(), 4, "Tests.Mode"},
        {ScriptClassOf<Vec2>(), 8, "Tests.Vec2"},
        {ScriptClassOf<Square>(), 8, "Tests.Square"},
        {ScriptClassOf<System::String>(), 8, "System.String"},
        {ScriptClassOf<ScriptArray<Vec2>>(), 8, "Tests.Vec2[]"},
        {ScriptClassOf<System::Collections::Generic::List<std::int32_t>>(), 8,
         "System.Collections.Generic.List`1[System.Int32]"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.size, ScriptClassValueSize(c.klass)) << c.name;
        // TypeName returns a std::string, so this compares the text and not the pointers.
        EXPECT_EQ(c.name, TypeName(c.klass)) << c.name;
    }
    EXPECT_EQ("Tests.Vec2&", TypeName(ScriptClassOf<Vec2>(), true));
    // For an enum, elementClass is the underlying integer class.
    EXPECT_EQ(ScriptClassOf<std::int32_t>(), ScriptClassOf<Mode>()->elementClass);
    EXPECT_TRUE(ScriptClassOf<Mode>()->isEnum);
}

TEST(ScriptMetadata, TypeObjectsAreOnePerClassAndMapBack)
{
    System::Type* type = ScriptClassGetSystemType(ScriptClassOf<Square>());
    ASSERT_NE(nullptr, type);
    // Both routes must give the same object, so type objects can be compared by address.
    EXPECT_EQ(type, ScriptTypeObjectOf<Square>());
    EXPECT_EQ(ScriptClassOf<Square>(), ScriptClassFromSystemType(type));
    // Null passes through in both directions without raising.
    EXPECT_EQ(nullptr, ScriptClassGetSystemType(nullptr));
    EXPECT_EQ(nullptr, ScriptClassFromSystemType(nullptr));
    EXPECT_TRUE(System::String::Equals(ORVIX_STR("Tests.Square"), type->ToString()));
}

TEST(ScriptMetadata, GenericListKeepsItsItemsArrayInTheFirstInstanceField)
{
    using IntList = System::Collections::Generic::List<std::int32_t>;
    ScriptClass* klass = ScriptClassOf<IntList>();
    // The class name carries the number of type parameters but not the arguments; those appear in
    // the full type name.
    EXPECT_STREQ("List`1", klass->name);
    EXPECT_EQ(ScriptGetCorlibImage(), klass->image);
    // Guards the reads of fields 1 and 2 below.
    ASSERT_GE(klass->fieldCount, 3);
    EXPECT_STREQ("_items", klass->fields[1].name) << "the second declared field";
    // 16 is the first place behind the header, so the field declared before this one takes no room
    // in the instance. The reference is 8 bytes wide, which puts the next field at 24.
    EXPECT_EQ(16, klass->fields[1].offset);
    EXPECT_EQ(24, klass->fields[2].offset) << "the count follows";

    IntList* list = ScriptNew<IntList>();
    // Adds 0, 1, 4 and so on up to 81. Removing the 0 and inserting -1 in its place moves the
    // other nine items down and up again, so the count is 10 and index 9 still holds 81.
    for (std::int32_t i = 0; i < 10; ++i)
        list->Add(i * i);
    list->RemoveAt(0);
    list->Insert(0, -1);
    EXPECT_EQ(10, list->get_Count());
    EXPECT_EQ(-1, list->get_Item(0));
    EXPECT_EQ(81, list->get_Item(9));
    // An index equal to the count is already out of range.
    EXPECT_THROW(list->get_Item(10), ZolvacExceptionWrapper);
    // The array is as long as the count, whatever room the items array has to spare.
    EXPECT_EQ(10, list->ToArray()->Length());
}
} // namespace
