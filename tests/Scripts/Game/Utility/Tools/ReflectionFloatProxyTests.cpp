// The float proxy against a "FloatSettings" script beside it, and the
// process-wide object table.
#include "Scripts/Game/Utility/Tools/ReflectionFloatProxy.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/UI/ConsoleCapture.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace KelvandorTests
{
// Values 1-4 are floats kept here; value 5's reader answers an integer.
struct FloatSettings : OrvixEngine::MonoBehaviour
{
    float value1;
    float value2;
    float value3;
    float value4;
    // Counts setter calls, including those of SetValue5, so a test can see that a write arrived
    // even when no field changed.
    std::int32_t writes;

    void Ctor() {}
    float GetValue1() { return value1; }
    float GetValue2() { return value2; }
    float GetValue3() { return value3; }
    float GetValue4() { return value4; }
    // The integer return type is deliberate: the proxy expects a boxed float, and this gives it
    // something else to unbox.
    std::int32_t GetValue5() { return 5; }
    void SetValue1(float v) { Note(value1, v); }
    void SetValue2(float v) { Note(value2, v); }
    void SetValue3(float v) { Note(value3, v); }
    void SetValue4(float v) { Note(value4, v); }
    void SetValue5(float) { ++writes; }

private:
    void Note(float& field, float v)
    {
        field = v;
        ++writes;
    }
};

namespace
{
using Kelvandor::ObjectRegistry;
using Kelvandor::ReflectionFloatProxy;

// In no namespace: a script component is found by its full class name.
ORVIX_SCRIPT_CLASS(FloatSettings, "KelvandorTests.dll", "")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(value1, value2, value3, value4, writes);
    ORVIX_CONSTRUCTOR();
    // The proxy finds these methods by name, so each has to be listed here. There is no GetValue6,
    // which the missing-method check relies on.
    ORVIX_METHODS(GetValue1, GetValue2, GetValue3, GetValue4, GetValue5, SetValue1, SetValue2,
                  SetValue3, SetValue4, SetValue5);
}

class ReflectionFloatProxyTest : public GameScriptTest
{
};

TEST_F(ReflectionFloatProxyTest, ValuesReachTheTargetsMethodsThroughOneArgumentArray)
{
    OrvixEngine::GameObject* object = Keep(Make("Settings"));
    auto* settings = object->AddComponent<FloatSettings>();
    auto* proxy = object->AddComponent<ReflectionFloatProxy>();
    // Gives the proxy's start-up time to run and find its sibling component; the values below have
    // no target before that.
    RunSeconds(0.02);
    ASSERT_EQ(settings, proxy->targetComponent);

    // Remembered before the first write, to show at the end that the writes reused this array and
    // did not replace it.
    ScriptArray<System::Object*>* buffer = proxy->argumentBuffer;
    proxy->set_value1(1.5f);
    proxy->set_value2(2.5f);
    proxy->set_value3(3.5f);
    proxy->set_value4(4.5f);
    EXPECT_EQ(4, settings->writes);
    EXPECT_FLOAT_EQ(1.5f, proxy->get_value1());
    EXPECT_FLOAT_EQ(2.5f, proxy->get_value2());
    EXPECT_FLOAT_EQ(3.5f, proxy->get_value3());
    EXPECT_FLOAT_EQ(4.5f, proxy->get_value4());
    // Two writes in a row: one array, each new value seen.
    proxy->set_value1(7.0f);
    EXPECT_FLOAT_EQ(7.0f, settings->value1);
    // With a shared array a stale argument would show here as 7 again, so the second write uses a
    // different value.
    proxy->set_value1(8.0f);
    EXPECT_FLOAT_EQ(8.0f, settings->value1);
    EXPECT_EQ(buffer, proxy->argumentBuffer);
    proxy->set_value5(1.0f);
    // Four first writes, two more to value1 and one to value5 make 7.
    EXPECT_EQ(7, settings->writes);
    EXPECT_EQ("System.InvalidCastException", RaisedClass([&] { proxy->get_value5(); }))
        << "an integer is not converted";
    // Called directly with a name, since the numbered accessors offer no way to ask for a method
    // that is not there.
    EXPECT_EQ("System.MissingMethodException",
              RaisedClass([&] { proxy->InvokeWithoutArguments(ORVIX_STR("GetValue6")); }));
}

TEST_F(ReflectionFloatProxyTest, WithoutTheTargetTheErrorIsLoggedAndTheProxyDisabled)
{
    ConsoleCapture console;
    auto* proxy = Keep(Make("Alone"))->AddComponent<ReflectionFloatProxy>();
    RunSeconds(0.02);
    EXPECT_NE(std::string::npos, console.Text().find(ReflectionFloatProxy::kMissingTargetPrefix))
        << console.Text();
    EXPECT_NE(std::string::npos, console.Text().find("Alone")) << "the proxy's own text form";
    // Being disabled does not guard the accessors: called directly, they still run and raise on
    // the null target, as the next two checks show.
    EXPECT_FALSE(proxy->get_enabled());
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { proxy->get_value1(); }));
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { proxy->set_value2(1.0f); }));
}

TEST_F(ReflectionFloatProxyTest, TheObjectRegistryKeepsFirstValuesAndRefusesNullKeys)
{
    // The table is shared by the whole process, so entries left by earlier tests are dropped
    // first.
    ObjectRegistry::Clear();
    System::Object* key = ORVIX_STR("key");
    System::Object* first = ORVIX_STR("first");
    EXPECT_FALSE(ObjectRegistry::Contains(key));
    ObjectRegistry::AddIfAbsent(key, first);
    // The second value is ignored without an exception, and the caller is not told; Get below
    // still answers the first.
    ObjectRegistry::AddIfAbsent(key, ORVIX_STR("second"));
    EXPECT_EQ(first, ObjectRegistry::Get(key));
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException",
              RaisedClass([] { ObjectRegistry::Get(ORVIX_STR("missing")); }));
    // Each lambda has its own type, so they are wrapped in std::function to share one list. All
    // four operations refuse a null key alike.
    for (const auto& call :
         {std::function<void()>([] { ObjectRegistry::Contains(nullptr); }),
          std::function<void()>([] { ObjectRegistry::Get(nullptr); }),
          std::function<void()>([] { ObjectRegistry::AddIfAbsent(nullptr, nullptr); }),
          std::function<void()>([] { ObjectRegistry::Remove(nullptr); })})
        EXPECT_EQ("System.ArgumentNullException", RaisedClass(call));
    // The result tells whether the key was there: true for the first removal, false for the
    // repeat.
    EXPECT_TRUE(ObjectRegistry::Remove(key));
    EXPECT_FALSE(ObjectRegistry::Remove(key));
    // Put back so that Clear has something to remove; otherwise the last check would already hold
    // because of Remove.
    ObjectRegistry::AddIfAbsent(key, first);
    ObjectRegistry::Clear();
    EXPECT_FALSE(ObjectRegistry::Contains(key));
}
} // namespace
} // namespace KelvandorTests
