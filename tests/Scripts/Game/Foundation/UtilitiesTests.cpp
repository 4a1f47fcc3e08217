// The game's generic helpers: enumeration stepping at the ends and against
// floor and ceiling, array growth and shrinking with every refusal, the
// singleton bases (one instance per closed type, a new object after a scene
// unload) and the shuffled copy and path reader of DataConvert.
#include "Scripts/Game/Foundation/Utilities/ArrayEdit.h"
#include "Scripts/Game/Foundation/Utilities/DataConvert.h"
#include "Scripts/Game/Foundation/Utilities/EnumSteps.h"
#include "Scripts/Game/Foundation/Utilities/Singletons.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace KelvandorUtilityTests
{
// The values run from 0 to 3, so the 9 used in the tests is a valid bit pattern but no listed
// value.
enum class Gear : std::int32_t
{
    Low,
    Mid,
    High,
    Top
};
// Has no values at all, so that First and Last have nothing to give.
enum class NoGear : std::int32_t
{
};

// Counts constructions, so a test sees when the singleton makes one.
struct CountedService : Kelvandor::ClassSingleton<CountedService>
{
    // Never reset, so it counts over the whole process; tests compare it with its value at their
    // start.
    static inline std::int32_t s_Made;
    std::int32_t m_Serial;
    // Each object carries the count at its own construction, so a serial equal to s_Made means
    // that nothing was made after it.
    void Ctor() { m_Serial = ++s_Made; }
};
// A second type on the same base, to show that each closed type has an instance of its own.
struct OtherService : Kelvandor::ClassSingleton<OtherService>
{
    void Ctor() {}
};
struct LazyService : Kelvandor::LazySingleton<LazyService>
{
    void Ctor() {}
};
struct SoloBehaviour : Kelvandor::BehaviourSingleton<SoloBehaviour>
{
};

// A chain for the path reader: Car.Driver.Name.
struct Driver : System::Object
{
    System::String* m_Name;
    std::int32_t m_Age;
    System::String* get_Name() { return m_Name; }
    std::int32_t get_Age() { return m_Age; }
};
struct Car : System::Object
{
    Driver* m_Driver;
    Driver* get_Driver() { return m_Driver; }
};

constexpr const char* kImage = "KelvandorTests.dll";
ORVIX_SCRIPT_CLASS(Gear, kImage, "KelvandorTests")
{
    // EnumSteps goes by the values registered here.
    ORVIX_ENUM_VALUES(Low, Mid, High, Top);
}
ORVIX_SCRIPT_CLASS(NoGear, kImage, "KelvandorTests") {}
ORVIX_SCRIPT_CLASS(CountedService, kImage, "KelvandorTests")
{
    // The parent is the base closed over this very class, so each service registers a different
    // parent.
    builder.Parent<Kelvandor::ClassSingleton<CountedService>>();
    ORVIX_FIELDS(m_Serial);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(OtherService, kImage, "KelvandorTests")
{
    builder.Parent<Kelvandor::ClassSingleton<OtherService>>();
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(LazyService, kImage, "KelvandorTests")
{
    builder.Parent<Kelvandor::LazySingleton<LazyService>>();
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(SoloBehaviour, kImage, "KelvandorTests")
{
    builder.Parent<Kelvandor::BehaviourSingleton<SoloBehaviour>>();
}
ORVIX_SCRIPT_CLASS(Driver, kImage, "KelvandorTests")
{
    ORVIX_FIELDS(m_Name, m_Age);
    // A path part such as Age goes with get_Age; nothing is registered under the bare name.
    ORVIX_METHODS(get_Name, get_Age);
}
ORVIX_SCRIPT_CLASS(Car, kImage, "KelvandorTests")
{
    ORVIX_FIELDS(m_Driver);
    ORVIX_METHODS(get_Driver);
}

namespace
{
using namespace KelvandorTests;
using Kelvandor::ArrayEdit;
using Kelvandor::DataConvert;
using Kelvandor::EnumSteps;

class UtilitiesTest : public GameScriptTest
{
};

TEST_F(UtilitiesTest, EnumStepsStopAtTheEndsAndAtFloorOrCeiling)
{
    using G = Gear;
    EXPECT_EQ(G::Low, EnumSteps::First<G>());
    EXPECT_EQ(G::Top, EnumSteps::Last<G>());
    EXPECT_EQ(4, EnumSteps::All<G>()->Length());

    struct Step
    {
        const char* what;
        G result;
        G expected;
    };
    // The results are worked out while the table is built, before any row is compared. A limit
    // wins over the value itself: Previous of Mid with floor Top gives Top, and Next of High with
    // ceiling Low gives Low.
    const Step steps[] = {
        {"next of the middle", EnumSteps::Next(G::Mid), G::High},
        {"next of the last stays", EnumSteps::Next(G::Top), G::Top},
        {"previous of the middle", EnumSteps::Previous(G::High), G::Mid},
        {"previous of the first stays", EnumSteps::Previous(G::Low), G::Low},
        {"next of a value not listed is the first", EnumSteps::Next(static_cast<G>(9)), G::Low},
        {"previous above the floor", EnumSteps::Previous(G::High, G::Low), G::Mid},
        {"previous at the floor", EnumSteps::Previous(G::Mid, G::Mid), G::Mid},
        {"previous with the floor beyond", EnumSteps::Previous(G::Mid, G::Top), G::Top},
        {"next below the ceiling", EnumSteps::Next(G::Low, G::Top), G::Mid},
        {"next at the ceiling", EnumSteps::Next(G::High, G::High), G::High},
        {"next with the ceiling before", EnumSteps::Next(G::High, G::Low), G::Low},
    };
    for (const Step& step : steps)
        EXPECT_EQ(step.expected, step.result) << step.what;
}

TEST_F(UtilitiesTest, EnumStepsOutsideTheListRaiseIndexOutOfRange)
{
    const char* kIndex = "System.IndexOutOfRangeException";
    // Previous refuses a value that is not listed, whereas Next turns it into the first one.
    EXPECT_EQ(kIndex, RaisedClass([] { EnumSteps::Previous(static_cast<Gear>(9)); }));
    EXPECT_EQ(kIndex, RaisedClass([] { EnumSteps::First<NoGear>(); }));
    EXPECT_EQ(kIndex, RaisedClass([] { EnumSteps::Last<NoGear>(); }));
}

// Copies the items out, so that arrays are compared by content and a failure prints them.
std::vector<std::int32_t> Values(ScriptArray<std::int32_t>* array)
{
    std::vector<std::int32_t> values;
    for (std::int32_t i = 0; i < array->Length(); ++i)
        values.push_back(array->At(i));
    return values;
}

ScriptArray<std::int32_t>* ArrayOf(const std::vector<std::int32_t>& values)
{
    auto* array = ScriptArrayNew<std::int32_t>(static_cast<std::int64_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        array->At(static_cast<std::int32_t>(i)) = values[i];
    return array;
}

TEST_F(UtilitiesTest, ArrayEditReturnsNewArraysAndLeavesTheGivenOneAsItWas)
{
    struct Case
    {
        const char* what;
        std::vector<std::int32_t> items;
        bool append;
        std::int32_t argument; // the item appended or the index removed
        std::vector<std::int32_t> expected;
        // The class of the expected exception, or empty when the call must succeed.
        const char* raised;
    };
    // Removing has three refusals: an index at or past the length, a negative index, and an empty
    // array. In the last case the shortened array would have length 0 - 1 = -1, and .NET answers a
    // negative array length with OverflowException.
    const Case cases[] = {
        {"append to empty", {}, true, 7, {7}, ""},
        {"append at the end", {1, 2}, true, 3, {1, 2, 3}, ""},
        {"remove the first", {1, 2, 3}, false, 0, {2, 3}, ""},
        {"remove the last", {1, 2, 3}, false, 2, {1, 2}, ""},
        {"remove the middle", {1, 2, 3}, false, 1, {1, 3}, ""},
        {"remove the only one", {5}, false, 0, {}, ""},
        {"remove past the end", {1, 2}, false, 2, {}, "System.ArgumentException"},
        {"remove far past the end", {1, 2}, false, 5, {}, "System.ArgumentException"},
        {"remove a negative index", {1, 2}, false, -1, {}, "System.ArgumentOutOfRangeException"},
        {"remove from empty", {}, false, 0, {}, "System.OverflowException"},
    };
    for (const Case& test : cases)
    {
        ScriptArray<std::int32_t>* items = ArrayOf(test.items);
        // Starts as null and is set only if the call returns, so a refusal must leave it null.
        ScriptArray<std::int32_t>* result = nullptr;
        EXPECT_EQ(test.raised, RaisedClass(
                                   [&]
                                   {
                                       result = test.append
                                                    ? ArrayEdit::Append(items, test.argument)
                                                    : ArrayEdit::RemoveAt(items, test.argument);
                                   }))
            << test.what;
        // Checked for the refused calls too: a failed edit must not have touched the array either.
        EXPECT_EQ(test.items, Values(items)) << test.what << ": the given array changed";
        if (*test.raised == '\0')
        {
            ASSERT_NE(nullptr, result) << test.what;
            EXPECT_NE(items, result) << test.what;
            EXPECT_EQ(test.expected, Values(result)) << test.what;
        }
        else
            EXPECT_EQ(nullptr, result) << test.what;
    }
    // The item type is spelled out because it cannot be deduced from nullptr.
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { ArrayEdit::Append<std::int32_t>(nullptr, 1); }));
    EXPECT_EQ("System.NullReferenceException",
              RaisedClass([] { ArrayEdit::RemoveAt<std::int32_t>(nullptr, 0); }));
}

TEST_F(UtilitiesTest, ClassSingletonIsMadeOnTheFirstCallOncePerClosedType)
{
    const std::int32_t madeBefore = CountedService::s_Made;
    // The instance is static and may be left from an earlier run in the same process, for example
    // with repeated tests, so the expected count allows for both cases.
    const bool existed = CountedService::s_Instance != nullptr;
    CountedService* first = CountedService::get_Instance();
    EXPECT_EQ(existed ? madeBefore : madeBefore + 1, CountedService::s_Made);
    EXPECT_EQ(first, CountedService::get_Instance());
    EXPECT_EQ(first->m_Serial, CountedService::s_Made) << "no second construction";

    OtherService* other = OtherService::get_Instance();
    // The two classes are unrelated, so their pointers can be compared only as System::Object.
    EXPECT_NE(static_cast<System::Object*>(first), static_cast<System::Object*>(other));
    EXPECT_EQ(other, OtherService::get_Instance());
    EXPECT_EQ(LazyService::get_Instance(), LazyService::get_Instance());

    using Base = Kelvandor::ClassSingleton<CountedService>;
    EXPECT_TRUE(Base::AreSame<System::Object>(nullptr, nullptr));
    EXPECT_TRUE(Base::AreSame<System::Object>(first, first));
    EXPECT_FALSE(Base::AreSame<System::Object>(first, nullptr));
    EXPECT_FALSE(Base::AreSame<System::Object>(first, other));
}

TEST_F(UtilitiesTest, BehaviourSingletonMakesANewObjectAfterItsObjectWasDestroyed)
{
    SoloBehaviour* first = SoloBehaviour::get_Instance();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("Singleton SoloBehaviour", Text(first->get_gameObject()->get_name()));
    EXPECT_EQ(first, SoloBehaviour::get_Instance());

    // Destroys the singleton's object without telling the singleton, so get_Instance has to notice
    // that its instance is dead and make another.
    UnloadScene();
    SoloBehaviour* second = SoloBehaviour::get_Instance();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    // A new pointer alone proves little; its game object must be alive as well.
    EXPECT_TRUE(OrvixEngine::Object::op_Implicit(second->get_gameObject()));
    EXPECT_EQ(second, SoloBehaviour::get_Instance());
}

TEST_F(UtilitiesTest, ShuffledKeepsEveryItemInANewArray)
{
    // An empty array is a valid input and gives an empty array, not an exception.
    EXPECT_EQ(0, DataConvert::Shuffled(ScriptArrayNew<std::int32_t>(0))->Length());

    // All 50 values differ and are in ascending order, so sorting the shuffled copy must give
    // exactly this list again; a lost or doubled item would show.
    std::vector<std::int32_t> items(50);
    for (std::int32_t i = 0; i < 50; ++i)
        items[static_cast<std::size_t>(i)] = i;
    ScriptArray<std::int32_t>* given = ArrayOf(items);
    ScriptArray<std::int32_t>* shuffled = DataConvert::Shuffled(given);
    EXPECT_NE(given, shuffled);
    EXPECT_EQ(items, Values(given));
    // Holds the shuffled order at first. The check that the order changed has to come before the
    // sort.
    std::vector<std::int32_t> sorted = Values(shuffled);
    EXPECT_NE(items, sorted) << "50 items in their own order: 1 in 50! odds";
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(items, sorted);
}

TEST_F(UtilitiesTest, GetPathValueReadsTheChainOrGivesTheDefault)
{
    auto* driver = ScriptNew<Driver>();
    driver->m_Name = ScriptStringNew("Ada");
    driver->m_Age = 31;
    auto* car = ScriptNew<Car>();
    car->m_Driver = driver;

    EXPECT_EQ("Ada",
              Text(DataConvert::GetPathValue<System::String*>(car, ORVIX_STR("Driver.Name"))));
    EXPECT_EQ(31, DataConvert::GetPathValue<std::int32_t>(car, ORVIX_STR("Driver.Age")));
    EXPECT_EQ(driver, DataConvert::GetPathValue<Driver*>(car, ORVIX_STR("Driver")));
    // A name that does not exist gives the default of the asked type, here 0, and no exception.
    EXPECT_EQ(0, DataConvert::GetPathValue<std::int32_t>(car, ORVIX_STR("Driver.Missing")));
    // A value that is found but has the wrong type is refused instead of being turned into the
    // default.
    EXPECT_EQ("System.InvalidCastException",
              RaisedClass([&] { DataConvert::GetPathValue<Car*>(car, ORVIX_STR("Driver")); }));
    // A null link before the last part ends the walk with the default, so callers need not check
    // the chain first.
    car->m_Driver = nullptr;
    EXPECT_EQ(nullptr, DataConvert::GetPathValue<System::String*>(car, ORVIX_STR("Driver.Name")))
        << "a null middle link";
}
} // namespace
} // namespace KelvandorUtilityTests
