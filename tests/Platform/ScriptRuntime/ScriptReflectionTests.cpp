// FieldInfo, MethodInfo and PropertyInfo: which members a query finds,
// reading and writing through them, invoking, and their failure paths.
#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "TestClasses.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace ReflectionTests
{
using System::String;

// Carries no data; the attribute queries below only need to find instances of it by class.
struct TaggedAttribute : System::Attribute
{
};

// [Tagged] class Walker { public int m_Lives; private float m_Secret; public Vec2 m_Where;
//   public string m_Title; public static int s_Made; [Tagged] virtual string Describe();
//   int Lives { get; set; } string Title { get; } int Add(int, int); static string Greet(string);
//   private int Rest(); }
struct Walker : System::Object
{
    std::int32_t m_Lives;
    // Public to C++, yet private to reflection: the access a query sees comes from the
    // registration below.
    float m_Secret;
    Tests::Vec2 m_Where;
    String* m_Title;
    // Shared by the whole process, so the value 9 written by the field test stays after it.
    static inline std::int32_t s_Made = 0;

    ORVIX_VIRTUAL(Describe) String* Describe_Impl() { return ORVIX_STR("walker"); }
    std::int32_t get_Lives() { return m_Lives; }
    void set_Lives(std::int32_t lives)
    {
        // Gives the invoke tests a method that raises by itself, which lets them tell a failure
        // inside the method from a refused call. Zero is accepted.
        if (lives < 0)
            ScriptRaiseArgumentOutOfRange("value");
        m_Lives = lives;
    }
    // There is no set_Title, which is what makes the Title property read-only.
    String* get_Title() { return m_Title; }
    std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
    static String* Greet(String* name) { return String::Concat("hi ", name); }
    // Changes the object as well as returning: on a fresh object m_Lives goes from 0 to 1, and the
    // result is 1.
    std::int32_t Rest() { return ++m_Lives; }
};

struct Runner : Walker
{
    std::int32_t m_Speed;
    // Takes the place of Walker's body once ORVIX_OVERRIDES registers it, so a Describe taken from
    // Walker answers "runner" on a Runner.
    String* Describe_Impl() { return ORVIX_STR("runner"); }
};
} // namespace ReflectionTests

using namespace ReflectionTests;
using namespace System::Reflection;
using System::String;

namespace
{
ORVIX_SCRIPT_CLASS(TaggedAttribute, "Tests.dll", "ReflectionTests")
{
    builder.Parent<System::Attribute>();
}
// The order of registration matters: the tests compare whole lists of names, and fields and
// methods come back in the order they are added here. With no Parent call, the base type is
// System.Object.
ORVIX_SCRIPT_CLASS(Walker, "Tests.dll", "ReflectionTests")
{
    builder.Attribute<TaggedAttribute>();
    ORVIX_FIELDS(m_Lives);
    // Kept apart from the public fields so that default queries leave m_Secret out and only
    // BindingFlags::NonPublic finds it.
    ORVIX_PRIVATE_FIELDS(m_Secret);
    ORVIX_FIELDS(m_Where, m_Title);
    ORVIX_STATIC_FIELDS(s_Made);
    ORVIX_VIRTUALS(Describe);
    builder.Attribute<TaggedAttribute>(); // on the class, not the method
    ORVIX_METHODS(get_Lives, set_Lives, get_Title, Add, Greet);
    // Registered by hand because it needs the private flag; it is missing from GetMethods() but
    // can be reached with BindingFlags::NonPublic.
    builder.Method<&Walker::Rest>("Rest", kScriptMethodPrivate);
}
ORVIX_SCRIPT_CLASS(Runner, "Tests.dll", "ReflectionTests")
{
    // This link is what lets queries on Runner go on to Walker's fields, accessors and attributes.
    builder.Parent<Walker>();
    ORVIX_FIELDS(m_Speed);
    ORVIX_OVERRIDES(Describe);
}

// Puts a space after each name, the last one included, so expected lists end in a space and an
// empty result is "". The order is kept, which makes the comparisons check it too.
template <class Info> std::string Names(ScriptArray<Info*>* infos)
{
    std::string names;
    for (std::int32_t i = 0; i < infos->Length(); ++i)
        names += Text(infos->At(i)->get_Name()) + " ";
    return names;
}

// Packs the values into the object array that Invoke and InvokeMember take. Value types must be
// boxed by the caller; a null entry stays null and stands for the parameter's default value.
ScriptArray<System::Object*>* Arguments(std::initializer_list<System::Object*> values)
{
    auto* arguments = ScriptArrayNew<System::Object*>(static_cast<std::int32_t>(values.size()));
    std::int32_t i = 0;
    for (System::Object* value : values)
        arguments->At(i++) = value;
    return arguments;
}

// Walker has a field of each kind and Runner adds one of its own, so the same queries on both
// types show what access, static and DeclaredOnly each leave out.
TEST(ScriptReflection, FieldQueriesFollowAccessStaticAndInheritance)
{
    System::Type* walker = ScriptTypeObjectOf<Walker>();
    System::Type* runner = ScriptTypeObjectOf<Runner>();
    // Without flags a query returns public fields, instance and static alike; m_Secret is skipped
    // although it was registered second.
    EXPECT_EQ("m_Lives m_Where m_Title s_Made ", Names(walker->GetFields()));
    EXPECT_EQ("m_Speed m_Lives m_Where m_Title ", Names(runner->GetFields()))
        << "own fields first, base statics not flattened";
    EXPECT_EQ("m_Secret ", Names(walker->GetFields(BindingFlags::NonPublic | BindingFlags::Instance)));
    EXPECT_EQ("", Names(runner->GetFields(BindingFlags::NonPublic | BindingFlags::Instance)))
        << "a base's private field is not the derived type's";
    // DeclaredOnly cuts the three public instance fields that come from Walker and leaves m_Speed.
    EXPECT_EQ("m_Speed ", Names(runner->GetFields(BindingFlags::Public | BindingFlags::Instance |
                                                  BindingFlags::DeclaredOnly)));
    // A lookup that finds nothing returns null and raises nothing; the same name is found once the
    // flags ask for private fields.
    EXPECT_EQ(nullptr, walker->GetField(ORVIX_STR("m_Secret")));
    FieldInfo* secret =
        walker->GetField(ORVIX_STR("m_Secret"), BindingFlags::NonPublic | BindingFlags::Instance);
    ASSERT_NE(nullptr, secret);
    EXPECT_TRUE(secret->get_IsPrivate());
    EXPECT_EQ(ScriptTypeObjectOf<float>(), secret->get_FieldType());
    // The query started at Runner, but the field still names Walker as the class that declares it.
    EXPECT_EQ(walker, runner->GetField(ORVIX_STR("m_Lives"))->get_DeclaringType());
}

// Writes through FieldInfo and checks the C++ members directly, then reads back through GetValue,
// so a fault in one direction can't hide behind the other.
TEST(ScriptReflection, FieldValuesReadAndWriteBoxed)
{
    auto* runner = ScriptNew<Runner>();
    System::Type* type = ScriptTypeObjectOf<Runner>();
    FieldInfo* lives = type->GetField(ORVIX_STR("m_Lives"));
    FieldInfo* where = type->GetField(ORVIX_STR("m_Where"));
    FieldInfo* title = type->GetField(ORVIX_STR("m_Title"));
    FieldInfo* made = ScriptTypeObjectOf<Walker>()->GetField(ORVIX_STR("s_Made"));

    lives->SetValue(runner, ScriptBoxValue(std::int32_t{3}));
    where->SetValue(runner, ScriptBoxValue(Tests::Vec2{1.5f, -2.0f}));
    title->SetValue(runner, ORVIX_STR("Ada"));
    // A static field belongs to no object, so the target is null here and in the GetValue below.
    made->SetValue(nullptr, ScriptBoxValue(std::int32_t{9}));
    EXPECT_EQ(3, runner->m_Lives);
    EXPECT_EQ(-2.0f, runner->m_Where.y);
    EXPECT_EQ("Ada", Text(runner->m_Title));
    EXPECT_EQ(9, Walker::s_Made);
    EXPECT_EQ(3, ScriptUnbox<std::int32_t>(lives->GetValue(runner)));
    EXPECT_EQ(1.5f, ScriptUnbox<Tests::Vec2>(where->GetValue(runner)).x);
    EXPECT_EQ(9, ScriptUnbox<std::int32_t>(made->GetValue(nullptr)));
    where->SetValue(runner, nullptr);
    // Storing null in a value-type field clears it, which takes x from 1.5 back to 0.
    EXPECT_EQ(0.0f, runner->m_Where.x) << "null is the default value";

    // A missing target and a target of the wrong class differ for fields: null raises
    // TargetException, while an object without the field raises ArgumentException. For methods
    // both raise TargetException.
    EXPECT_EQ("System.Reflection.TargetException", RaisedClass([&] { lives->GetValue(nullptr); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { lives->SetValue(runner, ORVIX_STR("three")); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { title->SetValue(runner, ScriptBoxValue(std::int32_t{1})); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { lives->GetValue(ScriptNew<Tests::Accumulator>()); }))
        << "an object without the field";
    // A member of a script enum appears as a literal static field: it can be read without a
    // target, but writing to it is refused.
    FieldInfo* on = ScriptTypeObjectOf<Tests::Mode>()->GetField(ORVIX_STR("On"));
    ASSERT_NE(nullptr, on);
    EXPECT_TRUE(on->get_IsLiteral());
    EXPECT_EQ(Tests::Mode::On, ScriptUnbox<Tests::Mode>(on->GetValue(nullptr)));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { on->SetValue(nullptr, ScriptBoxValue(Tests::Mode::Off)); }));
}

// Covers the call itself first, then the refusals made before the method runs, and last an
// exception raised by the method, which arrives wrapped.
TEST(ScriptReflection, MethodsInvokeWithVirtualDispatchAndWrapWhatTheyRaise)
{
    auto* runner = ScriptNew<Runner>();
    System::Type* walker = ScriptTypeObjectOf<Walker>();
    // Describe leads because the virtuals were registered before the other methods. Rest is absent
    // because it is private.
    EXPECT_EQ("Describe get_Lives set_Lives get_Title Add Greet Equals GetHashCode ToString ",
              Names(walker->GetMethods()))
        << "no constructors; System.Object's public methods last";
    const std::string runnerMethods = Names(ScriptTypeObjectOf<Runner>()->GetMethods());
    // When the first and the last occurrence are at the same position, the name is not listed
    // twice.
    EXPECT_EQ(runnerMethods.find("Describe"), runnerMethods.rfind("Describe"))
        << "an override hides the method it overrides: " << runnerMethods;

    MethodInfo* describe = walker->GetMethod(ORVIX_STR("Describe"));
    EXPECT_TRUE(describe->get_IsVirtual());
    // The MethodInfo comes from Walker, but the object decides which body runs. Null arguments are
    // enough for a method without parameters.
    EXPECT_EQ("runner", Text(static_cast<String*>(describe->Invoke(runner, nullptr))));
    MethodInfo* add = walker->GetMethod(ORVIX_STR("Add"));
    EXPECT_EQ(2, add->GetParameterCount());
    EXPECT_EQ(ScriptTypeObjectOf<std::int32_t>(), add->get_ReturnType());
    System::Object* sum = add->Invoke(
        runner, Arguments({ScriptBoxValue(std::int32_t{2}), ScriptBoxValue(std::int32_t{3})}));
    EXPECT_EQ(5, ScriptUnbox<std::int32_t>(sum));
    // The null becomes 0 for the int parameter, so the sum is 0 + 3.
    EXPECT_EQ(3, ScriptUnbox<std::int32_t>(
                     add->Invoke(runner, Arguments({nullptr, ScriptBoxValue(std::int32_t{3})}))))
        << "null is the default value";
    MethodInfo* greet = walker->GetMethod(ORVIX_STR("Greet"));
    EXPECT_TRUE(greet->get_IsStatic());
    EXPECT_EQ("hi Bo",
              Text(static_cast<String*>(greet->Invoke(nullptr, Arguments({ORVIX_STR("Bo")})))));

    // One argument for two parameters is refused by count; in the next check the count is right,
    // and the string in an int position is refused by type.
    EXPECT_EQ("System.Reflection.TargetParameterCountException",
              RaisedClass([&] { add->Invoke(runner, Arguments({ScriptBoxValue(1)})); }));
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { add->Invoke(runner, Arguments({ORVIX_STR("1"), nullptr})); }));
    EXPECT_EQ("System.Reflection.TargetException",
              RaisedClass([&] { describe->Invoke(nullptr, nullptr); }));
    EXPECT_EQ("System.Reflection.TargetException",
              RaisedClass([&] { describe->Invoke(ScriptNew<Tests::Accumulator>(), nullptr); }));
    MethodInfo* setLives = walker->GetMethod(ORVIX_STR("set_Lives"));
    // Caught by hand because the inner exception matters too: the outer one only says that the
    // call failed, and the setter's own ArgumentOutOfRangeException sits inside it.
    try
    {
        setLives->Invoke(runner, Arguments({ScriptBoxValue(std::int32_t{-1})}));
        FAIL() << "the setter refuses a negative count";
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        System::Exception* outer = wrapper.GetException();
        EXPECT_NE(nullptr, ScriptAs<TargetInvocationException>(outer));
        // Stops the test here if nothing is inside, since the next line works on the inner
        // exception.
        ASSERT_NE(nullptr, outer->get_InnerException());
        EXPECT_NE(nullptr, ScriptAs<System::ArgumentOutOfRangeException>(outer->get_InnerException()));
    }
}

// No property is registered anywhere above; Lives and Title come from the names get_Lives,
// set_Lives and get_Title, and are found from Runner although Walker holds the accessors.
TEST(ScriptReflection, PropertiesAreTheAccessorPairs)
{
    auto* runner = ScriptNew<Runner>();
    System::Type* type = ScriptTypeObjectOf<Runner>();
    EXPECT_EQ("Lives Title ", Names(type->GetProperties()));
    PropertyInfo* lives = type->GetProperty(ORVIX_STR("Lives"));
    ASSERT_NE(nullptr, lives);
    EXPECT_TRUE(lives->get_CanRead());
    EXPECT_TRUE(lives->get_CanWrite());
    EXPECT_EQ(ScriptTypeObjectOf<std::int32_t>(), lives->get_PropertyType());
    // Runs set_Lives and then get_Lives, so the value passes through the setter's range check.
    lives->SetValue(runner, ScriptBoxValue(std::int32_t{7}));
    EXPECT_EQ(7, ScriptUnbox<std::int32_t>(lives->GetValue(runner)));
    PropertyInfo* title = type->GetProperty(ORVIX_STR("Title"));
    EXPECT_FALSE(title->get_CanWrite());
    EXPECT_EQ(nullptr, title->GetSetMethod());
    EXPECT_EQ("System.ArgumentException",
              RaisedClass([&] { title->SetValue(runner, ORVIX_STR("x")); }));
    // m_Speed is a field with no accessor methods, so it makes no property.
    EXPECT_EQ(nullptr, type->GetProperty(ORVIX_STR("Speed")));
}

TEST(ScriptReflection, AttributeQueriesIncludeInheritedOnesOnRequest)
{
    System::Type* runner = ScriptTypeObjectOf<Runner>();
    System::Type* tagged = ScriptTypeObjectOf<TaggedAttribute>();
    // Runner registers no attribute itself; both that appear with true are Walker's.
    EXPECT_EQ(0, runner->GetCustomAttributes(false)->Length());
    ScriptArray<System::Object*>* inherited = runner->GetCustomAttributes(true);
    ASSERT_EQ(2, inherited->Length()) << "Walker carries two";
    EXPECT_NE(nullptr, ScriptAs<TaggedAttribute>(inherited->At(0)));

    auto* annotated = ScriptTypeObjectOf<Tests::Annotated>();
    FieldInfo* value = annotated->GetField(ORVIX_STR("m_Value"));
    EXPECT_TRUE(value->IsDefined(ScriptTypeObjectOf<Tests::MarkerAttribute>(), false))
        << "a subclass of the attribute counts";
    EXPECT_EQ(1, value->GetCustomAttributes(false)->Length());
    MethodInfo* act = annotated->GetMethod(ORVIX_STR("Act"));
    EXPECT_TRUE(act->IsDefined(ScriptTypeObjectOf<Tests::MarkerAttribute>(), true));
    // The query filters by class: this method has a marker attribute but no TaggedAttribute.
    EXPECT_FALSE(act->IsDefined(tagged, true));
}
} // namespace

namespace
{
// InvokeMember looks up and calls in one step. A method of the right name that the arguments don't
// fit counts as not found, so the errors differ from those of MethodInfo::Invoke.
TEST(ScriptReflection, InvokeMemberCallsTheFirstMethodThatTakesTheArguments)
{
    auto* runner = ScriptNew<Runner>();
    System::Type* walker = ScriptTypeObjectOf<Walker>();
    System::Type* type = ScriptTypeObjectOf<Runner>();
    // The kind and the access both narrow the search: this set finds instance methods, private
    // ones included, and leaves out the static Greet.
    const BindingFlags instance = BindingFlags::InvokeMethod | BindingFlags::Public |
                                  BindingFlags::NonPublic | BindingFlags::Instance;
    const BindingFlags statics = BindingFlags::InvokeMethod | BindingFlags::Public |
                                 BindingFlags::NonPublic | BindingFlags::Static;
    EXPECT_EQ("runner", Text(static_cast<String*>(
                            type->InvokeMember(ORVIX_STR("Describe"), instance, nullptr, runner, nullptr))))
        << "null arguments: a parameterless method, dispatched virtually";
    EXPECT_EQ(5, ScriptUnbox<std::int32_t>(type->InvokeMember(
                     ORVIX_STR("Add"), instance, nullptr, runner,
                     Arguments({ScriptBoxValue(std::int32_t{2}), ScriptBoxValue(std::int32_t{3})}))));
    // Asked of Walker, which declares Rest; asked of Runner with the same flags, the first row of
    // the table below expects a MissingMethodException.
    EXPECT_EQ(1, ScriptUnbox<std::int32_t>(
                     walker->InvokeMember(ORVIX_STR("Rest"), instance, nullptr, runner, nullptr)))
        << "a private method of the type itself";
    EXPECT_EQ("hi Bo", Text(static_cast<String*>(walker->InvokeMember(
                           ORVIX_STR("Greet"), statics, nullptr, nullptr, Arguments({ORVIX_STR("Bo")})))));
    // Flags naming no access find public members; naming no kind, both kinds.
    const BindingFlags noAccess = BindingFlags::InvokeMethod | BindingFlags::Instance;
    EXPECT_EQ("runner", Text(static_cast<String*>(type->InvokeMember(
                            ORVIX_STR("Describe"), noAccess, nullptr, runner, nullptr))));
    EXPECT_EQ("System.MissingMethodException",
              RaisedClass(
                  [&]
                  { walker->InvokeMember(ORVIX_STR("Rest"), noAccess, nullptr, runner, nullptr); }))
        << "private stays out";
    EXPECT_EQ("hi Bo", Text(static_cast<String*>(
                           walker->InvokeMember(ORVIX_STR("Greet"), BindingFlags::InvokeMethod,
                                                nullptr, nullptr, Arguments({ORVIX_STR("Bo")})))));

    // One call that must fail: the type to search, the member, the flags, the arguments and the
    // exception class expected.
    struct Refused
    {
        System::Type* type;
        const char* name;
        BindingFlags flags;
        ScriptArray<System::Object*>* arguments;
        const char* raised;
    };
    // One argument or two strings for Add give MissingMethodException here, where Invoke on a
    // MethodInfo gives a count or argument error. The set_Lives row does find its method, so the
    // setter's exception comes back wrapped.
    const Refused cases[] = {
        {type, "Rest", instance, nullptr, "System.MissingMethodException"}, // a base's private one
        {walker, "Greet", instance, Arguments({ORVIX_STR("Bo")}), "System.MissingMethodException"},
        {walker, "Add", instance, Arguments({ScriptBoxValue(std::int32_t{2})}),
         "System.MissingMethodException"},
        {walker, "Add", instance, Arguments({ORVIX_STR("2"), ORVIX_STR("3")}),
         "System.MissingMethodException"},
        {walker, "set_Lives", instance, Arguments({ScriptBoxValue(std::int32_t{-1})}),
         "System.Reflection.TargetInvocationException"},
        {walker, "Add", BindingFlags::Public | BindingFlags::Instance,
         Arguments({nullptr, nullptr}), "System.ArgumentException"}, // no invoke flag
    };
    // The target is the same Runner in each row, even where the search starts at Walker.
    for (const Refused& c : cases)
        EXPECT_EQ(c.raised, RaisedClass([&] {
                      c.type->InvokeMember(ScriptStringNew(c.name), c.flags, nullptr, runner, c.arguments);
                  })) << c.name;
}

TEST(ScriptReflection, BaseTypesAndAttributesOfOneClass)
{
    System::Type* runner = ScriptTypeObjectOf<Runner>();
    EXPECT_EQ(ScriptTypeObjectOf<Walker>(), runner->get_BaseType());
    EXPECT_EQ(ScriptTypeObjectOf<System::Object>(), ScriptTypeObjectOf<Walker>()->get_BaseType());
    // The chain of base types ends with null at System.Object.
    EXPECT_EQ(nullptr, ScriptTypeObjectOf<System::Object>()->get_BaseType());

    System::Type* tagged = ScriptTypeObjectOf<TaggedAttribute>();
    // The same inherit switch as before, now with a class filter: Walker's two attributes show up
    // only with true, and only for a class they derive from or are.
    EXPECT_EQ(0, runner->GetCustomAttributes(tagged, false)->Length());
    EXPECT_EQ(2, runner->GetCustomAttributes(tagged, true)->Length());
    EXPECT_EQ(2, runner->GetCustomAttributes(ScriptTypeObjectOf<System::Attribute>(), true)->Length())
        << "subclasses of the attribute class count";
    EXPECT_EQ(0, runner->GetCustomAttributes(ScriptTypeObjectOf<Tests::MarkerAttribute>(), true)->Length());
}
} // namespace
