// The access layer's objects, strings, arrays, classes, fields, methods and
// GC handles, with their null and failure rules.
#include "MonoTestClasses.h"
#include "Platform/ScriptRuntime/BaseLibrary/ArrayListHashtable.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MonoTests;

namespace
{
// Searches one image and one namespace, so a name that is not there gives null instead of a class
// from elsewhere; NamesHierarchyAndQueries relies on that with "Nothing".
ScriptingClassPtr FindTestClass(const char* name)
{
    return FindScriptingClass("MonoTests.dll", "MonoTests", name);
}

TEST(ScriptingStrings, Utf8RoundTripsIncludingSurrogatePairsAndNull)
{
    // The texts cover UTF-8 sequences of one to four bytes, the empty string and an embedded NUL.
    // The last one needs the explicit length 3, because std::string built from a bare literal
    // would stop at the NUL and hold just "a".
    const std::string texts[] = {"",
                                 "plain",
                                 "caf\xC3\xA9",
                                 "\xE2\x82\xAC 5",
                                 "\xF0\x9F\x8E\xB5 beat",
                                 std::string("a\0b", 3)};
    for (const std::string& text : texts)
    {
        // The length is passed along so that "a\0b" arrives with all three characters; a call that
        // measured the text by its terminator would lose the "b".
        ScriptingStringPtr string = ScriptingStringNewLength(text.data(), text.size());
        EXPECT_EQ(text, ScriptingStringToUTF8(string)) << text;
    }
    // A character outside the Basic Multilingual Plane: two units in the
    // managed string, one 4-byte sequence in UTF-8.
    ScriptingStringPtr note = ScriptingStringNew("\xF0\x9F\x8E\xB5");
    EXPECT_EQ(2, note->GetLength());
    EXPECT_EQ(4u, ScriptingStringToUTF8(note).size());

    // Null converts to empty text, so the converted text alone cannot tell a null string from an
    // empty one. A caller that needs the difference has to ask IsNull first.
    EXPECT_EQ("", ScriptingStringToUTF8(nullptr));
    ICallString nullArgument{nullptr};
    EXPECT_TRUE(nullArgument.IsNull());
    EXPECT_EQ("", nullArgument.ToUTF8());
    ICallString argument{ScriptingStringNew("arg")};
    EXPECT_FALSE(argument.IsNull());
    EXPECT_EQ("arg", argument.ToUTF8());
    EXPECT_EQ(argument.str, argument.GetScriptingString());
}

TEST(ScriptingArrays, AddressingLengthAndElementStores)
{
    ScriptingClassPtr intClass = ScriptClassOf<std::int32_t>();
    // An array of length 0 is a real object, not null. GetScriptingArrayLength also takes null and
    // answers 0, so through it the two look alike.
    ScriptingArrayPtr empty = ScriptingArrayNew(intClass, 0);
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, ScriptingArrayGetLength(empty));
    EXPECT_EQ(0, GetScriptingArrayLength(nullptr));

    ScriptingArrayPtr numbers = ScriptingArrayNew(intClass, 4);
    // Element addresses are measured from the start of the array object. The elements begin 32
    // bytes in, so index 3 at 4 bytes each lies at 32 + 3 * 4 = 44.
    char* base = reinterpret_cast<char*>(numbers);
    EXPECT_EQ(base + 32, ScriptingArrayElementAddress(numbers, 0, 4));
    EXPECT_EQ(base + 32 + 12, ScriptingArrayElementAddress(numbers, 3, 4));
    EXPECT_EQ(4, GetScriptingArrayLength(numbers));

    ScriptingClassPtr widgetClass = FindTestClass("Widget");
    ScriptingArrayPtr widgets = ScriptingArrayNew(widgetClass, 2);
    ScriptingObjectPtr widget = ScriptingObjectNew(widgetClass);
    // The object store and the pointer store further down must be interchangeable: both are read
    // back through ScriptingArrayGetElementPtr and have to give the same widget.
    ScriptingArraySetElementObject(widgets, 1, widget);
    EXPECT_EQ(widget, ScriptingArrayGetElementPtr(widgets, 1));
    // This helper takes no element size and steps by 8 bytes, even on an int array: 32 + 1 * 8 =
    // 40. Just the address is compared; nothing is read through it.
    EXPECT_EQ(base + 32 + 8, ScriptingArrayPtrElementAddress(numbers, 1));
    ScriptingArraySetElementPtr(widgets, 0, widget);
    EXPECT_EQ(widget, ScriptingArrayGetElementPtr(widgets, 0));

    // Array classes are compared by pointer, so asking for the one-dimensional Widget array class
    // must give the very class the allocated array carries.
    ScriptingClassPtr arrayClass = ScriptingClassGetArrayClass(widgetClass, 1);
    EXPECT_EQ(arrayClass, ScriptingObjectGetClass(widgets));
    // The element size is that of a slot, not of the object behind it: 8 for references to Widget,
    // 4 for int values stored inline.
    EXPECT_EQ(8, ScriptingArrayClassGetElementSize(arrayClass));
    EXPECT_EQ(4, ScriptingArrayClassGetElementSize(ScriptingClassGetArrayClass(intClass, 1)));
    EXPECT_EQ(widgets, ScriptingObjectToArray(widgets));
}

TEST(ScriptingArrays, StringVectorsBecomeStringArrays)
{
    // An empty vector, plain names, and a mix of an empty string, an embedded NUL and non-ASCII
    // text. The last row shows that elements are converted with their lengths.
    const std::vector<std::string> cases[] = {
        {},
        {"Fastest", "Fast", "Simple"},
        {"", std::string("a\0b", 3), "\xC3\xA9t\xC3\xA9"},
    };
    ScriptingClassPtr stringClass = FindScriptingClass("mscorlib.dll", "System", "String");
    for (const std::vector<std::string>& strings : cases)
    {
        ScriptingArrayPtr array = StringVectorToScriptArray(strings);
        // An empty vector must still give an array. The assertion also guards the class and length
        // queries below, which use the pointer.
        ASSERT_NE(nullptr, array);
        // The array has to be a string array by its exact class; an object array holding the same
        // strings would fail here.
        EXPECT_EQ(ScriptingClassGetArrayClass(stringClass, 1), ScriptingObjectGetClass(array));
        // A fatal check, because the loop indexes the script array by the vector's size and would
        // run past a shorter array.
        ASSERT_EQ(static_cast<std::int32_t>(strings.size()), ScriptingArrayGetLength(array));
        for (std::size_t i = 0; i < strings.size(); ++i)
            EXPECT_EQ(strings[i],
                      ScriptingStringToUTF8(static_cast<ScriptingStringPtr>(
                          ScriptingArrayGetElementPtr(array, static_cast<std::int32_t>(i)))))
                << i;
    }
}

TEST(ScriptingArrays, NegativeLengthReachesTheCallerAsOverflowException)
{
    // A script exception crosses native code as a C++ exception of the wrapper type. ScriptCatch
    // then looks for the wanted script class inside it, and the null check below fails if the
    // exception was of another kind.
    try
    {
        ScriptingArrayNew(ScriptClassOf<float>(), -3);
        // FAIL records the failure and returns from the test. It throws nothing, so the handler
        // below cannot mistake it for the expected exception.
        FAIL() << "no exception";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* overflow = ScriptCatch<System::OverflowException>(wrapper);
        ASSERT_NE(nullptr, overflow);
        EXPECT_EQ("Arithmetic operation resulted in an overflow.",
                  ScriptingStringToUTF8(overflow->get_Message()));
    }
}

TEST(ScriptingClasses, ValueSizesFollowTheElementTypeCode)
{
    // The size is what a field or an array element of the type takes, not the size of a boxed
    // object. The code is the element type number used in CLI metadata.
    struct Case
    {
        ScriptingClassPtr klass;
        std::int32_t size;
        int code;
    };
    // String and Object have codes of their own (0x0E and 0x1C), while Widget gets the general
    // class code 0x12 and Point the value type code 0x11. References take 8 bytes whatever they
    // point to, and void takes none.
    const Case cases[] = {
        {ScriptClassOf<bool>(), 1, 0x02},
        {ScriptClassOf<std::uint8_t>(), 1, 0x05},
        {ScriptClassOf<char16_t>(), 2, 0x03},
        {ScriptClassOf<std::int32_t>(), 4, 0x08},
        {ScriptClassOf<float>(), 4, 0x0C},
        {ScriptClassOf<std::int64_t>(), 8, 0x0A},
        {ScriptClassOf<System::String>(), 8, 0x0E},
        {ScriptClassOf<System::Object>(), 8, 0x1C},
        {FindTestClass("Widget"), 8, 0x12},
        {FindTestClass("Point"), 8, 0x11},
        {ScriptClassOf<ScriptArray<float>>(), 8, 0x1D},
        {ScriptClassOf<void>(), 0, 0x01},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.size, ScriptingClassValueSize(c.klass)) << c.klass->name;
        EXPECT_EQ(c.code, ScriptingTypeGetTypeEnum(ScriptingClassGetType(c.klass)))
            << c.klass->name;
    }
    // The instance size counts the object header too: 16 bytes of header plus the 8 bytes of the
    // value give 24 for a boxed Point.
    EXPECT_EQ(24, ScriptingClassGetInstanceSize(FindTestClass("Point")));
}

TEST(ScriptingClasses, NamesHierarchyAndQueries)
{
    ScriptingClassPtr widget = FindTestClass("Widget");
    ScriptingClassPtr special = FindTestClass("SpecialWidget");
    ASSERT_NE(nullptr, widget);
    EXPECT_EQ(nullptr, FindTestClass("Nothing"));
    EXPECT_STREQ("Widget", ScriptingClassGetName(widget));
    EXPECT_STREQ("MonoTests", ScriptingClassGetNamespace(widget));
    EXPECT_STREQ("MonoTests.dll", ScriptingClassGetImageName(widget));
    EXPECT_EQ(widget,
              ScriptingClassFromName(ScriptingClassGetImage(widget), "MonoTests", "Widget"));
    // Parent means the base class and declaring class the enclosing one. Widget is not nested, so
    // its declaring class is null, and System.Object ends the chain of bases with a null parent.
    EXPECT_EQ(widget, ScriptingClassGetParent(special));
    EXPECT_EQ(nullptr, ScriptingClassGetDeclaringClass(widget));
    EXPECT_EQ(nullptr, ScriptingClassGetParent(ScriptClassOf<System::Object>()));
    EXPECT_STREQ("mscorlib.dll", ScriptingGetCorlibImage()->name);

    // A class counts as a subclass of itself here, unlike in .NET's Type.IsSubclassOf. Callers
    // that want a strict subclass must compare the two pointers as well.
    EXPECT_TRUE(ScriptingClassIsSubclassOf(widget, widget));
    EXPECT_TRUE(ScriptingClassIsSubclassOf(special, widget));
    EXPECT_FALSE(ScriptingClassIsSubclassOf(widget, special));
    // Value types reach System.Object through their bases too, so this query cannot serve to tell
    // reference types from value types.
    EXPECT_TRUE(
        ScriptingClassIsSubclassOf(FindTestClass("Point"), ScriptClassOf<System::Object>()));

    EXPECT_TRUE(ScriptingClassIsValueType(FindTestClass("Point")));
    EXPECT_FALSE(ScriptingClassIsValueType(widget));
    EXPECT_FALSE(ScriptingClassIsEnum(widget));
    EXPECT_TRUE(ScriptingClassIsAbstract(ScriptClassOf<System::Attribute>()));
    EXPECT_FALSE(ScriptingClassIsInterface(widget));
    EXPECT_FALSE(ScriptingClassIsGeneric(widget));
    EXPECT_EQ(nullptr, ScriptingClassGetEnumBaseType(widget));

    // The type name includes the namespace, while ScriptingClassGetName gives the bare name. The
    // text belongs to the caller and goes back through ScriptingFree.
    char* name = ScriptingTypeGetName(ScriptingClassGetType(special));
    EXPECT_STREQ("MonoTests.SpecialWidget", name);
    ScriptingFree(name);
}

TEST(ScriptingClasses, SystemTypeObjectsAndAttributes)
{
    ScriptingClassPtr tagged = FindTestClass("Tagged");
    ScriptingObjectPtr type = ScriptingClassToSystemType(tagged);
    ASSERT_NE(nullptr, type);
    EXPECT_EQ(type, ScriptingClassToSystemType(tagged)) << "one type object per class";
    EXPECT_EQ(tagged, ScriptingClassFromSystemType(type));
    EXPECT_EQ(nullptr, ScriptingClassToSystemType(nullptr));
    EXPECT_EQ(nullptr, ScriptingClassFromSystemType(nullptr));
    EXPECT_EQ(nullptr, ScriptingClassFromSystemType(ScriptingObjectNew(tagged)))
        << "an object that is no System.Type";

    ScriptingClassPtr tag = FindTestClass("TagAttribute");
    ScriptingClassPtr subTag = FindTestClass("SubTagAttribute");
    EXPECT_TRUE(ScriptingClassHasAttribute(tagged, subTag));
    EXPECT_FALSE(ScriptingClassHasAttribute(tagged, tag)) << "derived attributes do not count";
    ScriptingFieldPtr field = ScriptingClassGetField(tagged, "m_Field");
    ASSERT_NE(nullptr, field);
    EXPECT_TRUE(ScriptingFieldHasAttribute(field, tag));
    EXPECT_STREQ("m_Field", ScriptingFieldGetName(field));
    EXPECT_EQ(tagged, ScriptingFieldGetParent(field));
    // The offset is counted from the start of the object, header included, so a field placed first
    // in a class has offset 16 and not 0.
    EXPECT_EQ(16, ScriptingFieldGetOffset(field));
    EXPECT_EQ(0x08, ScriptingTypeGetTypeEnum(ScriptingFieldGetType(field)));
    EXPECT_TRUE(ScriptingFieldFlagsArePublic(ScriptingFieldGetFlags(field)));
    // Access is a number in the low bits, not a set of flags. 0x16 & 0xF leaves 6, the metadata
    // value for public, whereas 0x1 stays 1 and is not public.
    EXPECT_FALSE(ScriptingFieldFlagsArePublic(0x1));
    EXPECT_TRUE(ScriptingFieldFlagsArePublic(0x16)) << "only the low four bits count";
}

TEST(ScriptingMethods, LookupThroughBasesAndEnumeration)
{
    ScriptingClassPtr special = FindTestClass("SpecialWidget");
    // A name only the base class declares is found there...
    ScriptingMethodHandle scale = ScriptingClassFindMethod(special, "Scale", -1);
    ASSERT_FALSE(scale.IsNull());
    EXPECT_EQ(FindTestClass("Widget"), ScriptingMethodGetClass(scale.method));
    EXPECT_EQ(nullptr, scale.reserved);
    // ...unless the search stays in the class.
    EXPECT_TRUE(
        ScriptingClassFindMethodWithFlags(special, "Scale", -1, kScriptingMethodThisClassOnly)
            .IsNull());
    // Sum is static and declared in Widget. The instance filter therefore rejects it, while the
    // static filter finds it through the base class, so filters and the walk up the bases combine.
    EXPECT_TRUE(ScriptingClassFindMethodWithFlags(special, "Sum", 2, kScriptingMethodInstanceOnly)
                    .IsNull());
    EXPECT_FALSE(
        ScriptingClassFindMethodWithFlags(special, "Sum", 2, kScriptingMethodStaticOnly).IsNull());
    EXPECT_TRUE(ScriptingClassFindMethod(special, "Scale", 2).IsNull()) << "count mismatch";

    dynamic_array<ScriptingMethodHandle> methods;
    // The list holds Widget's own methods without those inherited from System.Object, in a fixed
    // order with the constructor first. The indices below depend on that order, so adding or
    // moving a method of Widget changes them.
    ScriptingClassGetMethods(FindTestClass("Widget"), methods);
    ASSERT_EQ(4u, methods.size());
    EXPECT_STREQ(".ctor", ScriptingMethodGetName(methods[0].method));
    EXPECT_STREQ("Fail", ScriptingMethodGetName(methods[3].method));
    const ScriptingMethodPtr sum = methods[2].method;
    EXPECT_FALSE(ScriptingMethodIsInstance(sum));
    EXPECT_EQ(2, ScriptingMethodGetParamCount(sum));
    EXPECT_EQ(0x08, ScriptingTypeGetTypeEnum(ScriptingMethodGetParamType(sum, 1)));
    // Parameter indices start at 0. Sum has two parameters, so index 2 is the first one out of
    // range and gives null.
    EXPECT_EQ(nullptr, ScriptingMethodGetParamType(sum, 2));
    EXPECT_EQ(0x08, ScriptingTypeGetTypeEnum(ScriptingMethodGetReturnType(sum)));
}

TEST(ScriptingMethods, InvokeReturnsBoxedResultsAndCatchesExceptions)
{
    ScriptingClassPtr widgetClass = FindTestClass("Widget");
    ScriptingObjectPtr widget = ScriptingObjectNew(widgetClass);
    ScriptingExceptionPtr exception = nullptr;
    // ScriptingObjectNew just allocates; the constructor is a step of its own. The value 7 in
    // m_Value shows that it ran.
    ScriptingObjectInvokeDefaultConstructor(widget, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(7, static_cast<Widget*>(widget)->m_Value);

    std::int32_t a = 2;
    std::int32_t b = 40;
    // Value arguments are passed by address, one pointer per parameter. The variables must stay
    // alive until the call returns.
    void* sumArguments[] = {&a, &b};
    ScriptingObjectPtr sum = ScriptingMethodInvoke(ScriptingClassFindMethod(widgetClass, "Sum", 2),
                                                   nullptr, sumArguments, &exception);
    EXPECT_EQ(42, ScriptUnbox<std::int32_t>(sum));
    // Scale works on the 7 that the constructor stored: 7 * 2 = 14.
    void* scaleArguments[] = {&a};
    ScriptingObjectPtr scaled = ScriptingMethodInvoke(
        ScriptingClassFindMethod(widgetClass, "Scale", 1), widget, scaleArguments, &exception);
    EXPECT_EQ(14, ScriptUnbox<std::int32_t>(scaled));

    // A throwing method does not unwind into the caller here: the call returns null and the
    // exception comes back through the last argument. Null alone is no sign of failure, since a
    // void method gives null as well.
    ScriptingObjectPtr failed = ScriptingMethodInvoke(
        ScriptingClassFindMethod(widgetClass, "Fail", 0), widget, nullptr, &exception);
    EXPECT_EQ(nullptr, failed);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("System.ArgumentException: widget failed",
              ScriptingStringToUTF8(exception->ToString()));

    // Calls without a method, or without a target for an instance method, are reported and return
    // null. The capture starts here so that the counts cover just these two mistakes.
    ReportCapture reports;
    EXPECT_EQ(nullptr, ScriptingMethodInvoke({}, nullptr, nullptr, &exception));
    EXPECT_EQ(nullptr, ScriptingMethodInvoke(ScriptingClassFindMethod(widgetClass, "Scale", 1),
                                             nullptr, scaleArguments, &exception));
    EXPECT_EQ(1, reports.CountContaining("null method"));
    EXPECT_EQ(1, reports.CountContaining("called without a target"));
}

TEST(ScriptingObjects, DefaultConstructorsOfClassesAndValueTypes)
{
    ScriptingObjectPtr point = ScriptingObjectNew(FindTestClass("Point"));
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectInvokeDefaultConstructor(point, &exception);
    // The value is copied out of the box after the constructor ran. Had the constructor been given
    // the object's start instead of its data, x and y would not read 1 and 2.
    const Point value = ScriptUnbox<Point>(point);
    EXPECT_EQ(1, value.x) << "the constructor ran on the unboxed value";
    EXPECT_EQ(2, value.y);

    ScriptingObjectPtr throwing = ScriptingObjectNew(FindTestClass("ThrowingCtor"));
    ScriptingObjectInvokeDefaultConstructor(throwing, &exception);
    ASSERT_NE(nullptr, exception);
    EXPECT_EQ("ctor failed", ScriptingStringToUTF8(exception->get_Message()));

    ReportCapture reports;
    // This form has no place to hand an exception back, so it reports the exception itself, in
    // exactly one message.
    ScriptingRunDefaultConstructor(throwing);
    ASSERT_EQ(1u, reports.Messages().size());
    // The text comes from the engine assembly's StackTraceUtility: the class
    // name and the message, then the recorded frames after post-processing,
    // the constructor once, with the position of its raise.
    const std::string& text = reports.Messages()[0];
    // Searching backwards from position 0 can match at the start alone, so this is a test for a
    // prefix.
    EXPECT_EQ(0u, text.rfind("InvalidOperationException: ctor failed\n", 0)) << text;
    EXPECT_NE(std::string::npos, text.find("MonoTests.ThrowingCtor:Ctor() (at ")) << text;
    EXPECT_EQ(std::string::npos, text.find("ThrowingCtor..ctor")) << text;
    ScriptingRunDefaultConstructor(nullptr);
    EXPECT_EQ(1u, reports.Messages().size());
}

TEST(ScriptingObjects, VirtualMethodOfAnObject)
{
    ScriptingClassPtr widgetClass = FindTestClass("Widget");
    ScriptingObjectPtr widget = ScriptingObjectNew(widgetClass);
    // The lookup starts from the declaration in System.Object, and the object's own class then
    // decides which implementation is meant.
    ScriptingMethodHandle toString =
        ScriptingClassFindMethod(ScriptClassOf<System::Object>(), "ToString", 0);
    ScriptingMethodHandle resolved = ScriptingObjectGetVirtualMethod(widget, toString.method);
    EXPECT_EQ(toString.method, resolved.method) << "Widget does not override ToString";
    ScriptingObjectPtr string = ScriptingStringNew("s");
    EXPECT_EQ(ScriptClassOf<System::String>(),
              ScriptingObjectGetVirtualMethod(string, toString.method).method->klass);
}

TEST(ScriptingObjects, VirtualMethodOfAClassWithoutAnInstance)
{
    ScriptingMethodHandle toString =
        ScriptingClassFindMethod(ScriptClassOf<System::Object>(), "ToString", 0);
    EXPECT_EQ(ScriptClassOf<System::String>(),
              ScriptingClassGetVirtualMethod(ScriptClassOf<System::String>(), toString.method)
                  .method->klass);
    // Without an override the declared method itself comes back, so a caller can compare the
    // handles to see whether a class overrides it.
    EXPECT_EQ(toString.method,
              ScriptingClassGetVirtualMethod(FindTestClass("Widget"), toString.method).method);

    // Interface methods through the class's interface table; a class that
    // does not implement the interface gets the interface's own method.
    ScriptingMethodHandle count =
        ScriptingClassFindMethod(ScriptClassOf<System::Collections::IList>(), "get_Count", 0);
    ScriptingMethodPtr implementation =
        ScriptingClassGetVirtualMethod(ScriptClassOf<System::Collections::ArrayList>(),
                                       count.method)
            .method;
    EXPECT_EQ(ScriptClassOf<System::Collections::ArrayList>(),
              ScriptingMethodGetClass(implementation));
    EXPECT_EQ(count.method,
              ScriptingClassGetVirtualMethod(FindTestClass("Widget"), count.method).method);
}

TEST(ScriptingMethods, ValueTypeMethodsRunOnTheValueWhereItLies)
{
    ScriptingClassPtr pointClass = FindTestClass("Point");
    ScriptingMethodHandle constructor = ScriptingClassFindMethod(pointClass, ".ctor", 0);
    // Two elements, of which just the second is constructed. Element 0 keeps its zeros and would
    // show a write to the wrong place.
    ScriptArray<Point>* points = ScriptArrayNew<Point>(2);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvokeOnValue(constructor, &points->At(1), nullptr, &exception);
    EXPECT_EQ(nullptr, exception);
    EXPECT_EQ(0, points->At(0).x);
    EXPECT_EQ(1, points->At(1).x) << "the element itself changed, not a copy";
    EXPECT_EQ(2, points->At(1).y);

    // A method of a reference type is a caller's mistake.
    const ScriptingMethodHandle scale =
        ScriptingClassFindMethod(FindTestClass("Widget"), "Scale", 1);
    // A debug build stops on this mistake, and EXPECT_DEATH runs the call in a child process so
    // that the test itself goes on. A build with NDEBUG reports it and returns null instead.
    Widget* widget = ScriptNew<Widget>();
#ifndef NDEBUG
    EXPECT_DEATH(ScriptingMethodInvokeOnValue(scale, widget, nullptr, &exception), "");
#else
    ReportCapture reports;
    EXPECT_EQ(nullptr, ScriptingMethodInvokeOnValue(scale, widget, nullptr, &exception));
    EXPECT_EQ(1, reports.CountContaining("is no instance method of a value type"));
#endif
}

TEST(ScriptingGenericList, ListItemsAreTheSecondDeclaredField)
{
    ScriptingClassPtr list = ScriptClassOf<System::Collections::Generic::List<float>>();
    EXPECT_TRUE(ScriptingClassIsGenericList(list));
    // The field is found by its place among the declarations, not by its offset. Offset 16 is the
    // first place after the object header, so declaration order and memory order need not agree.
    ScriptingFieldPtr items = ScriptingListItemsField(list);
    ASSERT_NE(nullptr, items);
    EXPECT_STREQ("_items", ScriptingFieldGetName(items));
    EXPECT_EQ(16, ScriptingFieldGetOffset(items));
    EXPECT_FALSE(ScriptingClassIsGenericList(FindTestClass("Widget")));
    EXPECT_EQ(nullptr, ScriptingListItemsField(FindTestClass("Widget")));
}

TEST(ScriptingGCHandles, PinnedHandlesAndTheirNullRules)
{
    ScriptingObjectPtr widget = ScriptingObjectNew(FindTestClass("Widget"));
    // The low three bits of the handle hold its kind, and masking with 7 leaves out the rest of
    // the number.
    const std::uint32_t handle = ScriptingGCHandleNew(widget);
    EXPECT_EQ(4u, handle & 7u) << "pinned";
    EXPECT_EQ(widget, ScriptingGCHandleGetTarget(handle));
    ScriptingGCHandleFree(handle);
    // A freed handle gives null rather than its old object. 0 stands for no handle, and both
    // getting its target and freeing it are allowed.
    EXPECT_EQ(nullptr, ScriptingGCHandleGetTarget(handle));
    EXPECT_EQ(nullptr, ScriptingGCHandleGetTarget(0));
    ScriptingGCHandleFree(0);
    // The test's thread is attached already, so attaching it again returns the same thread object.
    EXPECT_EQ(ScriptingThreadCurrent(), ScriptingThreadAttach(ScriptingDomainGet()));
}
} // namespace
