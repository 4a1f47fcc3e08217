// The attribute classes and the engine's reflection helpers over script
// classes that carry them: required components, single-instance components,
// edit-mode scripts and invoke by name.
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/AttributeHelperEngine.h"
#include "Scripts/OrvixEngine/GUILayoutStack.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/SetupCoroutine.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace AttributeTests
{
using OrvixEngine::MonoBehaviour;
using System::String;

// Declares small component hierarchies, registers them with the script runtime along with their
// attributes, and queries them through the engine's reflection helpers. The C++ structs carry no
// attributes themselves: a helper sees only what the registration blocks further down declare, so
// parent and attribute there must agree with the struct's base and the comment above it. Later
// tests invoke methods by name on a receiver that records what reached it, and check the values,
// equality and text of the attribute classes. Expected results depend on how deep a class sits
// below MonoBehaviour and which of its bases are marked, so changing a hierarchy changes the
// answers.
struct Wheel : OrvixEngine::Component
{
};
struct Seat : OrvixEngine::Component
{
};
// [ComponentRequirement(typeof(Wheel))] class Car : MonoBehaviour
struct Car : MonoBehaviour
{
};
// class Vehicle : MonoBehaviour {}
// [ComponentRequirement(typeof(Wheel))] class Bike : Vehicle
// [ComponentRequirement(typeof(Seat), typeof(Wheel))] class Tandem : Bike
struct Vehicle : MonoBehaviour
{
};
struct Bike : Vehicle
{
};
struct Tandem : Bike
{
};

// [SingleComponent] class Rigid : MonoBehaviour; [SingleComponent] class
// Heavy : Rigid; class Anvil : Heavy.
struct Rigid : MonoBehaviour
{
};
struct Heavy : Rigid
{
};
struct Anvil : Heavy
{
};

// [EditModeScript] class Gizmo : MonoBehaviour; class Arrow : Gizmo.
struct Gizmo : MonoBehaviour
{
};
struct Arrow : Gizmo
{
};

// Target for the calls by name. Its fields record what ran: a counter for the method without
// arguments and the last object passed to the one that takes an argument.
struct Receiver : MonoBehaviour
{
    std::int32_t m_Pings;
    System::Object* m_Last;

    void Ping() { ++m_Pings; }
    System::Object* Echo(System::Object* value)
    {
        m_Last = value;
        return value;
    }
    // Static, so it is reachable through InvokeStatic but must not be found when looked up on an
    // instance.
    static std::int32_t Twice(std::int32_t value) { return value * 2; }
    // Bound to the engine (never called here): marked by its registration.
    void Native() {}
};

// Builds the attribute object for a registration, passing the constructor one type object for each
// T in order. With Seat and Wheel it calls the two-type constructor, with Wheel alone the one-type
// constructor. The function's address is what gets registered, so the type list has to be fixed at
// compile time.
template <class A, class... T> System::Object* MakeRequirement()
{
    return ScriptNew<A>(ScriptTypeObjectOf<T>()...);
}

namespace
{
constexpr const char* kTestImage = "AttributeTests.dll";
using OrvixEngine::ComponentRequirementAttribute;

ORVIX_SCRIPT_CLASS(Wheel, kTestImage, "AttributeTests")
{
    builder.Parent<OrvixEngine::Component>();
}
ORVIX_SCRIPT_CLASS(Seat, kTestImage, "AttributeTests")
{
    builder.Parent<OrvixEngine::Component>();
}
ORVIX_SCRIPT_CLASS(Car, kTestImage, "AttributeTests")
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<ComponentRequirementAttribute>(
        &MakeRequirement<ComponentRequirementAttribute, Wheel>);
}
ORVIX_SCRIPT_CLASS(Vehicle, kTestImage, "AttributeTests")
{
    builder.Parent<MonoBehaviour>();
}
ORVIX_SCRIPT_CLASS(Bike, kTestImage, "AttributeTests")
{
    builder.Parent<Vehicle>();
    builder.Attribute<ComponentRequirementAttribute>(
        &MakeRequirement<ComponentRequirementAttribute, Wheel>);
}
ORVIX_SCRIPT_CLASS(Tandem, kTestImage, "AttributeTests")
{
    builder.Parent<Bike>();
    // Seat comes before Wheel here, and the expected list in the required components test depends
    // on that order.
    builder.Attribute<ComponentRequirementAttribute>(
        &MakeRequirement<ComponentRequirementAttribute, Seat, Wheel>);
}
ORVIX_SCRIPT_CLASS(Rigid, kTestImage, "AttributeTests")
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::SingleComponentAttribute>();
}
ORVIX_SCRIPT_CLASS(Heavy, kTestImage, "AttributeTests")
{
    builder.Parent<Rigid>();
    // Marked again although its parent Rigid already is, so that the search from Anvil meets two
    // marked classes and has to choose between them.
    builder.Attribute<OrvixEngine::SingleComponentAttribute>();
}
ORVIX_SCRIPT_CLASS(Anvil, kTestImage, "AttributeTests")
{
    // Carries no attribute of its own, so whatever is found for it comes from its bases.
    builder.Parent<Heavy>();
}
ORVIX_SCRIPT_CLASS(Gizmo, kTestImage, "AttributeTests")
{
    builder.Parent<MonoBehaviour>();
    builder.Attribute<OrvixEngine::EditModeScriptAttribute>();
}
ORVIX_SCRIPT_CLASS(Arrow, kTestImage, "AttributeTests")
{
    // Left unmarked on purpose: the edit-mode query must reach Gizmo to answer true for it.
    builder.Parent<Gizmo>();
}
ORVIX_SCRIPT_CLASS(Receiver, kTestImage, "AttributeTests")
{
    builder.Parent<MonoBehaviour>();
    ORVIX_FIELDS(m_Pings, m_Last);
    // Registered on its own because it needs the private flag, which lets the test show that
    // invoking by name reaches private methods too.
    builder.Method<&Receiver::Ping>("Ping", kScriptMethodPrivate);
    ORVIX_METHODS(Echo, Twice);
    // This registration is what puts the native binding marker on the method; Echo, registered as
    // an ordinary method, does not get it.
    ORVIX_BINDING_METHODS(Native);
}

// Flattens a type array into one comparable string, with a space after each entry, the last
// included. A null array gives "(null)" and a null element gives "null", so a missing result and
// an empty slot stay distinguishable.
std::string TypeNames(ScriptArray<System::Type*>* types)
{
    if (types == nullptr)
        return "(null)";
    std::string names;
    for (std::int32_t i = 0; i < types->Length(); ++i)
        names += (types->At(i) != nullptr ? Text(types->At(i)->get_Name()) : "null") + " ";
    return names;
}

using OrvixEngine::AttributeHelperEngine;

TEST(AttributeHelperEngine, RequiredComponentsOfADirectSubclassComeAsTheAttributesThreeTypes)
{
    // Car derives directly from MonoBehaviour and names one type, so the result keeps three slots
    // with the last two null.
    EXPECT_EQ("Wheel null null ",
              TypeNames(AttributeHelperEngine::GetRequiredComponents(ScriptTypeObjectOf<Car>())));
    // Bike has Vehicle between it and MonoBehaviour, so the result is a list of just the types
    // set: one entry, with no null padding.
    EXPECT_EQ("Wheel ",
              TypeNames(AttributeHelperEngine::GetRequiredComponents(ScriptTypeObjectOf<Bike>())))
        << "further down, only the types that are set";
    // Seat and Wheel come from Tandem itself and the second Wheel from Bike, so duplicates are
    // kept rather than merged.
    EXPECT_EQ("Seat Wheel Wheel ",
              TypeNames(AttributeHelperEngine::GetRequiredComponents(ScriptTypeObjectOf<Tandem>())))
        << "the class's own first, then its bases'";
    // A class with no requirement on itself or its bases gives a null array, not an empty one, and
    // so does a null type. Callers have to test for null before reading the length.
    EXPECT_EQ("(null)", TypeNames(AttributeHelperEngine::GetRequiredComponents(
                            ScriptTypeObjectOf<Vehicle>())));
    EXPECT_EQ("(null)", TypeNames(AttributeHelperEngine::GetRequiredComponents(nullptr)));
}

TEST(AttributeHelperEngine, SingleComponentAndEditModeQueriesWalkTheBasesBelowMonoBehaviour)
{
    System::Type* rigid = ScriptTypeObjectOf<Rigid>();
    // From Anvil the bases are Heavy and then Rigid, both marked. The search goes on past Heavy
    // and returns Rigid.
    EXPECT_EQ(rigid, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(
                         ScriptTypeObjectOf<Anvil>()))
        << "the most basic marked class, not the nearest";
    // The search includes the class it starts from: Rigid is its own answer.
    EXPECT_EQ(rigid, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(rigid));
    EXPECT_EQ(nullptr, AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion(
                           ScriptTypeObjectOf<Car>()));

    // Arrow is true only through its base Gizmo, which is true by its own attribute. Anvil has
    // marked bases too, but with a different attribute, so it stays false.
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(ScriptTypeObjectOf<Arrow>()));
    EXPECT_TRUE(AttributeHelperEngine::CheckIsEditorScript(ScriptTypeObjectOf<Gizmo>()));
    EXPECT_FALSE(AttributeHelperEngine::CheckIsEditorScript(ScriptTypeObjectOf<Anvil>()));
}

TEST(SetupCoroutine, InvokesByNameWithOneArgumentOrNone)
{
    auto* receiver = ScriptNew<Receiver>();
    // A null argument means a call with no arguments, and a void method hands back null, so the
    // counter is what proves that Ping ran.
    EXPECT_EQ(nullptr, OrvixEngine::SetupCoroutine::InvokeMember(receiver, ORVIX_STR("Ping"), nullptr));
    EXPECT_EQ(1, receiver->m_Pings) << "null: the private method without arguments";
    String* text = ORVIX_STR("hello");
    EXPECT_EQ(text, OrvixEngine::SetupCoroutine::InvokeMember(receiver, ORVIX_STR("Echo"), text));
    EXPECT_EQ(text, receiver->m_Last);
    // Value types travel boxed both ways: the 4 is boxed for the call and the returned 8 is
    // unboxed for the comparison.
    EXPECT_EQ(8, ScriptUnbox<std::int32_t>(OrvixEngine::SetupCoroutine::InvokeStatic(
                     ScriptTypeObjectOf<Receiver>(), ORVIX_STR("Twice"),
                     ScriptBoxValue(std::int32_t{4}))));
    EXPECT_EQ("System.MissingMethodException", RaisedClass([&] {
                  OrvixEngine::SetupCoroutine::InvokeMember(receiver, ORVIX_STR("Twice"),
                                                            ScriptBoxValue(std::int32_t{4}));
              })) << "a static method is not an instance member";
    // A null receiver raises at the call instead of being treated as a static lookup.
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] {
                  OrvixEngine::SetupCoroutine::InvokeMember(nullptr, ORVIX_STR("Ping"), nullptr);
              }));
}

TEST(AttributeClasses, ValuesEqualityAndText)
{
    using OrvixEngine::DefaultParameterValueAttribute;
    // The two equal values are made by different routes, a literal and a string created at run
    // time, so equality and hash must follow the characters.
    auto* yes = ScriptNew<DefaultParameterValueAttribute>(ORVIX_STR("true"));
    auto* alsoYes = ScriptNew<DefaultParameterValueAttribute>(ScriptStringNew("true"));
    auto* no = ScriptNew<DefaultParameterValueAttribute>(ORVIX_STR("false"));
    // The cast gives the null the type String*, which a bare nullptr would not carry through to
    // the constructor.
    auto* none = ScriptNew<DefaultParameterValueAttribute>(static_cast<String*>(nullptr));
    auto* alsoNone = ScriptNew<DefaultParameterValueAttribute>(static_cast<String*>(nullptr));
    EXPECT_TRUE(yes->Equals(alsoYes));
    EXPECT_EQ(yes->GetHashCode(), alsoYes->GetHashCode());
    EXPECT_EQ(ORVIX_STR("true")->GetHashCode(), yes->GetHashCode()) << "the value's hash";
    EXPECT_FALSE(yes->Equals(no));
    EXPECT_FALSE(yes->Equals(ORVIX_STR("true"))) << "only another of its class";
    // Null is checked from both sides: a null value equals only another null value, and comparing
    // it must not raise.
    EXPECT_FALSE(yes->Equals(none));
    EXPECT_FALSE(none->Equals(yes));
    EXPECT_TRUE(none->Equals(alsoNone));
    // Compares a hash with itself, so it pins no particular number, only that hashing a null value
    // works and is repeatable.
    EXPECT_EQ(none->GetHashCode(), none->GetHashCode());

    using OrvixEngine::TypeRuleAttribute;
    // Built from an enumerator, the attribute's text is the enumerator's name; built from a
    // string, it is that string unchanged.
    EXPECT_EQ("ArgumentArrayType",
              Text(ScriptNew<TypeRuleAttribute>(OrvixEngine::TypeRule::ArgumentArrayType)->ToString()));
    EXPECT_EQ("custom", Text(ScriptNew<TypeRuleAttribute>(ORVIX_STR("custom"))->ToString()));
    // Neither constructor call passes these values, so 8 and 0 are the defaults for the height and
    // the order.
    EXPECT_EQ(8.0f, ScriptNew<OrvixEngine::InspectorSpaceAttribute>()->m_Height);
    EXPECT_EQ(0, ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR("UI/Scroll Rect"))->m_Order);

    System::Reflection::MethodInfo* native =
        ScriptTypeObjectOf<Receiver>()->GetMethod(ORVIX_STR("Native"));
    // Stops the test here if the lookup fails, since the next check goes through the pointer.
    ASSERT_NE(nullptr, native);
    EXPECT_TRUE(native->IsDefined(ScriptTypeObjectOf<OrvixEngine::NativeBindingMarkerAttribute>(), false))
        << "binding methods are marked by their registration";
    EXPECT_FALSE(ScriptTypeObjectOf<Receiver>()->GetMethod(ORVIX_STR("Echo"))->IsDefined(
        ScriptTypeObjectOf<OrvixEngine::NativeBindingMarkerAttribute>(), false));

    auto* stack = ScriptNew<OrvixEngine::GUILayoutStack>();
    stack->Push(yes);
    EXPECT_EQ(yes, stack->Pop());
    // Besides pushing and popping, the layout stack must be registered with the collections stack
    // as its direct script base.
    EXPECT_EQ(ScriptTypeObjectOf<System::Collections::Stack>(),
              ScriptTypeObjectOf<OrvixEngine::GUILayoutStack>()->get_BaseType());
}
} // namespace
} // namespace AttributeTests
