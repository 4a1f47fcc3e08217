// The animation clip tests' world: a fresh object model per test with the
// engine's classes, a user object (class 91) that counts the motion messages
// it receives, and the log lines reported during the test.
#pragma once

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Objects/ObjectUserList.h"
#include "tests/Support/EngineClasses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Stands in for an animator controller: it uses motions and hears about them.
class MotionUser : public Object
{
public:
    static constexpr int kClassID = 91;
    MotionUser() : Object(kMemBaseObject), m_Users(this, kMemDynamicArray) {}
    int GetClassID() const override { return kClassID; }

    ObjectUserList m_Users;
    // The handlers below raise these on the one receiver a message reaches, so two users in a test
    // count apart, each from zero.
    int modified = 0;
    int deleted = 0;
};

class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler registrations travel as a callback, so the start-up code decides at which
        // point they run.
        StartEngineObjectsForTest(
            []
            {
                MessageDispatchTable::RegisterNativeHandler(
                    MotionUser::kClassID, kMessageOnDidModifyMotion, &CountModified, 0);
                MessageDispatchTable::RegisterNativeHandler(
                    MotionUser::kClassID, kMessageOnDidDeleteMotion, &CountDeleted, 0);
            });
        // The list is static and outlives the fixture, so without this a test would count the
        // lines of the one before. It is emptied before the hook goes in, which means collection
        // starts from nothing.
        Messages().clear();
        SetLogMessageHook(&CollectLog);
    }
    void TearDown() override
    {
        // The hook and the states-changed callback are global: they are taken out before the
        // objects stop, so shutdown lines are not collected and neither setting reaches the next
        // test.
        SetLogMessageHook(nullptr);
        AnimationClip::SetStatesChangedCallback(nullptr);
        StopEngineObjectsForTest();
    }

    AnimationClip& NewClip(const char* name = "Clip")
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::CreateByClassID(AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        EXPECT_NE(nullptr, clip);
        clip->SetName(name);
        return *clip;
    }

    struct LoggedLine
    {
        std::string text;
        int mode;
        std::int32_t instanceID;
    };
    static std::vector<LoggedLine>& Messages()
    {
        // One list for all tests, because the log hook is a plain function and has no fixture to
        // reach.
        static std::vector<LoggedLine> s_Messages;
        return s_Messages;
    }
    // Counts lines, not occurrences: a line that holds the part twice adds one, and an empty part
    // matches every line.
    static int CountContaining(const std::string& part)
    {
        int count = 0;
        for (const LoggedLine& line : Messages())
            count += line.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    // The cast holds because both handlers are registered under MotionUser's class ID.
    static void CountModified(Object* receiver, int, MessageData&) { ++static_cast<MotionUser*>(receiver)->modified; }
    static void CountDeleted(Object* receiver, int, MessageData&) { ++static_cast<MotionUser*>(receiver)->deleted; }
    // The text is copied into a string of its own, so the entry does not depend on the caller's
    // buffer after the hook returns. The remaining parameters are dropped.
    static void CollectLog(const char* message, std::string&, std::string&, int, std::string&, int&, int mode,
                           std::int32_t instanceID)
    {
        Messages().push_back({message, mode, instanceID});
    }
};

// A rotation curve with keys at the times, every value the identity.
inline AnimationClip::QuaternionCurve MakeRotationCurve(std::initializer_list<float> times, const char* path = "")
{
    AnimationClip::QuaternionCurve curve;
    curve.path = path;
    std::vector<KeyframeTpl<Quaternionf>> keys;
    for (float time : times)
        keys.emplace_back(time, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    // An empty list assigns zero keys, which the tests use as the curve without keys. The times go
    // in as given, and callers list them in ascending order.
    curve.curve.AssignKeys(keys.data(), keys.size());
    return curve;
}
