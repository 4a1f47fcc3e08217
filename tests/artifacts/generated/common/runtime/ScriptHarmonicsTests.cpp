// OrvixEngine.Rendering.SphericalHarmonicsL2 from script code: the flat
// index and its one check, the light bodies against the native harmonics,
// the arithmetic, exact equality and the hash.
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Runtime/Base/Math/SphericalHarmonics/SphericalHarmonicsL2.h"
#include "Scripts/OrvixEngine/Rendering/SphericalHarmonicsL2.h"
#include "tests/artifacts/generated/common/runtime/ScriptMaterialsSupport.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
using namespace ScriptMaterialTesting;
using OrvixEngine::Color;
using OrvixEngine::Vector3;
using ScriptSH = OrvixEngine::Rendering::SphericalHarmonicsL2;

// Element i holds i + 1.
ScriptSH Counting()
{
    // Index i runs to 26 with channel 0 throughout. The accessor flattens to channel * 9 +
    // coefficient, so this fills all three channels: element (1, 0) is flat index 9 and holds 10.
    ScriptSH sh{};
    for (std::int32_t i = 0; i < 27; ++i)
        sh.set_Item(0, i, float(i + 1));
    return sh;
}

// Compares the two types float by float in memory order, so it checks the layout as well as the
// values. The comparison is exact.
void ExpectSameAsNative(const SphericalHarmonicsL2& native, const ScriptSH& script)
{
    // The copy below relies on both types being the same block of floats.
    static_assert(sizeof(ScriptSH) == sizeof(SphericalHarmonicsL2));
    float elements[27];
    std::memcpy(elements, &script, sizeof(elements));
    for (int i = 0; i < 27; ++i)
        EXPECT_EQ(native.sh[i], elements[i]) << "element " << i;
}

TEST(ScriptHarmonics, OnlyTheFlatIndexIsChecked)
{
    ScriptSH sh = Counting();
    // The index is channel * 9 + coefficient, and only 0..26 is accepted. (1, -1) gives 8 and is
    // valid although its coefficient is negative; (3, 0) and (2, 9) both give 27 and raise.
    const struct
    {
        std::int32_t channel;
        std::int32_t coefficient;
        float element; // 0: raises
    } rows[] = {{0, 0, 1}, {0, 9, 10}, {1, -1, 9}, {2, 8, 27}, {1, 0, 10},
                {3, 0, 0},  {-1, 0, 0}, {0, -1, 0}, {2, 9, 0}};
    for (const auto& row : rows)
    {
        if (row.element != 0.0f)
        {
            EXPECT_EQ(row.element, sh.get_Item(row.channel, row.coefficient)) << row.channel << ", " << row.coefficient;
            continue;
        }
        const std::string raised = RaisedBy([&] { sh.get_Item(row.channel, row.coefficient); });
        // rfind with position 0 matches only at the start, so this tests the exception type and
        // ignores the message after it.
        EXPECT_EQ(0u, raised.rfind("System.IndexOutOfRangeException", 0)) << row.channel << ", " << row.coefficient;
        EXPECT_NE("", RaisedBy([&] { sh.set_Item(row.channel, row.coefficient, 1.0f); }));
    }
    // 0x7fffffff * 9 + 9 is 9 * 2^31, which wraps in 32 bits to -2^31: negative, so it raises.
    EXPECT_EQ("System.IndexOutOfRangeException", RaisedBy([&] { sh.get_Item(0x7fffffff, 9); }).substr(0, 31))
        << "the flat index wraps as script arithmetic does";
}

TEST(ScriptHarmonics, LightsAsTheNativeHarmonicsAddThem)
{
    const Vector3 direction{0.0f, 0.6f, 0.8f};
    const Color color{0.5f, 0.25f, 1.0f, 0.75f};

    ScriptSH half{};
    half.AddDirectionalLight(direction, color, 0.5f);
    SphericalHarmonicsL2 native;
    // The native call takes no intensity. It matches the script's intensity of 0.5, so the script
    // body scales by twice its argument.
    native.AddDirectionalLight(Vector3f(0.0f, 0.6f, 0.8f), ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f));
    ExpectSameAsNative(native, half);

    // Zero intensity must leave every element at exactly zero.
    ScriptSH none{};
    none.AddDirectionalLight(direction, color, 0.0f);
    EXPECT_TRUE(ScriptSH::Equality(none, ScriptSH{}));

    // Doubling a float is exact, so strict equality can be used here.
    ScriptSH doubled{};
    doubled.AddDirectionalLight(direction, color, 1.0f);
    EXPECT_TRUE(ScriptSH::Equality(doubled, ScriptSH::Multiply(2.0f, half)));

    // Ambient light adds to the first coefficient of each channel: 1 + 0.5, 10 + 0.25 and 19 + 1.
    // Element (0, 1) keeps its 2.
    ScriptSH ambient = Counting();
    ambient.AddAmbientLight(color);
    EXPECT_EQ(1.5f, ambient.get_Item(0, 0));
    EXPECT_EQ(10.25f, ambient.get_Item(1, 0));
    EXPECT_EQ(20.0f, ambient.get_Item(2, 0));
    EXPECT_EQ(2.0f, ambient.get_Item(0, 1));

    ambient.Clear();
    EXPECT_TRUE(ScriptSH::Equality(ambient, ScriptSH{}));
}

TEST(ScriptHarmonics, ArithmeticEqualityAndHash)
{
    const ScriptSH a = Counting();
    const ScriptSH sum = ScriptSH::Add(a, a);
    // The factor comes second here and first in the light test, so both overloads are covered.
    const ScriptSH scaled = ScriptSH::Multiply(a, 2.0f);
    for (std::int32_t i = 0; i < 27; ++i)
    {
        ScriptSH copy = sum;
        EXPECT_EQ(2.0f * float(i + 1), copy.get_Item(0, i));
    }
    EXPECT_TRUE(ScriptSH::Equality(sum, scaled));
    EXPECT_TRUE(ScriptSH::NotEquals(a, sum));

    ScriptSH zero{};
    // Pins the hash of 27 zeros to a fixed value, the same for separate objects.
    EXPECT_EQ(-196692169, zero.GetHashCode_Impl());
    EXPECT_EQ(-196692169, ScriptSH{}.GetHashCode_Impl());
    EXPECT_TRUE(ScriptSH::Equality(zero, ScriptSH{}));

    ScriptSH nan{};
    // One NaN, at flat index 13, is enough to make a value unequal to itself, also through the
    // boxed comparison.
    nan.set_Item(1, 4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(ScriptSH::Equality(nan, nan));
    EXPECT_TRUE(ScriptSH::NotEquals(nan, nan));
    EXPECT_FALSE(nan.Equals_Impl(ScriptBoxValue(nan)));

    ScriptSH copy = a;
    EXPECT_TRUE(copy.Equals_Impl(ScriptBoxValue(a)));
    EXPECT_FALSE(copy.Equals_Impl(ScriptBoxValue(sum)));
    // Null and an object of another type give false and raise nothing.
    EXPECT_FALSE(copy.Equals_Impl(nullptr));
    EXPECT_FALSE(copy.Equals_Impl(ScriptStringNew("not harmonics")));
}
} // namespace
