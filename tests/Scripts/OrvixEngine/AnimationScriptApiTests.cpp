// The animation API of scripts without an engine: the state's hash, the event
// record's getters, the animator's name tests through StringToHash (its
// registered body, counted), and the records' native forms. The animator's,
// curve and legacy component bodies are tested over real components with
// their bindings.
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/AnimationEvent.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/AvatarBones.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::AnimationEvent;
using OrvixEngine::AnimationState;
using OrvixEngine::Animator;
using OrvixEngine::AnimatorStateInfo;
using OrvixEngine::AnimatorTransitionInfo;
using OrvixEngine::AnimatorTransitionInfoNative;
using OrvixEngine::HumanBone;
using OrvixEngine::HumanBoneNative;
using OrvixEngine::SkeletonBone;
using OrvixEngine::SkeletonBoneNative;

// Answers the message of the script exception the call raised, or an empty string when it raised
// none, so comparing with a message also proves that something was raised. Exceptions of other
// types pass through and fail the test.
template <class F> std::string RaisedBy(F&& call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        return wrapper.what();
    }
    return "";
}

// The animator's name hash is its registered body, wrapped to count calls.
using NameHashBody = std::int32_t (*)(System::String*);
// The real hash body, taken before the counting wrapper is registered under its name.
NameHashBody g_NameHash = nullptr;
std::int32_t g_HashCalls = 0;

// Calls the real body directly, past the counter, so working out expected hashes doesn't add to
// g_HashCalls.
std::int32_t TestNameHash(const char* name)
{
    return g_NameHash(ScriptStringNew(name));
}
// Forwards to the saved body. Going through Animator::StringToHash instead would lead back here,
// as this function is what that name is bound to.
std::int32_t CountedStringToHashBody(System::String* name)
{
    ++g_HashCalls;
    return g_NameHash(name);
}

// The debug log's errors (the script log level of errors is 2).
std::vector<std::string> g_LoggedErrors;
// Messages of other levels are dropped, so the tests can count errors alone.
void DebugLogBody(std::int32_t level, System::String* message, OrvixEngine::Object*)
{
    if (level == 2)
        g_LoggedErrors.push_back(ScriptStringToUTF8(message));
}

// The bindings are set up once for the suite, while the counter and the error list are globals
// reset before each test. The replaced bodies stay registered after the suite, as nothing puts the
// old ones back.
class AnimationScriptApi : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterScriptBindings();
        // The order matters: the name resolves only once the bindings are registered, and it must
        // be resolved before the loop below rebinds it. Resolved later, g_NameHash would be the
        // wrapper itself, which would then call itself without end.
        g_NameHash = reinterpret_cast<NameHashBody>(const_cast<void*>(
            ResolveInternalCall("OrvixEngine.Animator::StringToHash")));
        ASSERT_NE(nullptr, g_NameHash);
        const struct
        {
            const char* name;
            const void* body;
        } bodies[] = {
            {"OrvixEngine.Animator::StringToHash", (const void*)&CountedStringToHashBody},
            {"OrvixEngine.Debug::Internal_Log", (const void*)&DebugLogBody},
        };
        // Registering a name that is already bound replaces its body, which is how the hash calls
        // get counted and the log gets captured.
        for (const auto& entry : bodies)
            RegisterInternalCall(entry.name, entry.body);
    }
    void SetUp() override
    {
        g_HashCalls = 0;
        g_LoggedErrors.clear();
    }
};

TEST_F(AnimationScriptApi, AStateHashesByItsHandle)
{
    auto* state = ScriptAllocate<AnimationState>();
    // A made-up address that is never followed: the hash is expected to come from the handle's
    // value alone. It fits in 31 bits, so it stays positive as an int32.
    state->m_Ptr = reinterpret_cast<void*>(std::uintptr_t{0x12345678});
    // Hashing through the base type checks that the state's own hash is reached by a virtual call,
    // as it would be from code that knows only System::Object.
    System::Object* boxed = state;
    EXPECT_EQ(0x12345678, boxed->GetHashCode());
}

TEST_F(AnimationScriptApi, AnEventStartsEmptyAndItsSourceGettersLogButStillAnswer)
{
    auto* event = ScriptNew<AnimationEvent>();
    EXPECT_EQ(0.0f, event->get_time());
    // A new event has an empty name, not a null one. The difference matters because hashing an
    // event with a null name raises.
    ASSERT_NE(nullptr, event->get_functionName());
    EXPECT_EQ("", ScriptStringToUTF8(event->get_functionName()));
    EXPECT_EQ("", ScriptStringToUTF8(event->get_stringParameter()));
    EXPECT_EQ(nullptr, event->get_objectReferenceParameter());
    event->set_data(ScriptStringNew("shout"));
    EXPECT_EQ("shout", ScriptStringToUTF8(event->get_stringParameter())) << "data is the string parameter";

    // Fired by an animator: the legacy state getter complains once and
    // answers the field all the same.
    auto* sender = ScriptAllocate<AnimationState>();
    // The fields are written directly, standing in for the engine, which fills the record in when
    // it fires an event.
    event->m_Source = AnimationEvent::kSourceAnimator;
    event->m_StateSender = sender;
    event->m_AnimatorStateInfo.m_FullPath = 42;
    EXPECT_TRUE(event->get_isFiredByAnimator());
    EXPECT_FALSE(event->get_isFiredByLegacy());
    EXPECT_EQ(sender, event->get_animationState());
    // Stops the test here if nothing was logged, as the next line reads entry 0.
    ASSERT_EQ(1u, g_LoggedErrors.size());
    EXPECT_NE(std::string::npos, g_LoggedErrors[0].find("animationState"));
    EXPECT_EQ(42, event->get_animatorStateInfo().m_FullPath);
    event->get_animatorClipInfo();
    EXPECT_EQ(1u, g_LoggedErrors.size()) << "the animator's records are right for this source";

    // With the source switched, the complaints switch sides: both animator getters log once and
    // animationState stays quiet. The log isn't cleared in between, so the count goes from 1 to 3
    // and the new errors are entries 1 and 2.
    event->m_Source = AnimationEvent::kSourceLegacy;
    event->get_animatorStateInfo();
    event->get_animatorClipInfo();
    event->get_animationState();
    ASSERT_EQ(3u, g_LoggedErrors.size());
    EXPECT_NE(std::string::npos, g_LoggedErrors[1].find("animatorStateInfo"));
    EXPECT_NE(std::string::npos, g_LoggedErrors[2].find("animatorClipInfo"));
}

// The engine writes events in this layout (offsets after the 16-byte header).
TEST_F(AnimationScriptApi, AnEventKeepsTheFieldLayoutTheEngineWrites)
{
    auto* event = ScriptNew<AnimationEvent>();
    // Skips the object header, so the offsets in the table count from the first field.
    const char* base = reinterpret_cast<const char*>(event) + 16;
    const struct
    {
        const char* field;
        const void* address;
        // The time takes 4 bytes and the pointer after it is aligned to 8, hence the step from 0
        // to 8. The state info starts at 56 and the clip info at 92, which leaves 36 bytes for the
        // state info. Adding or reordering a field moves those behind it and breaks the match with
        // the engine.
        std::ptrdiff_t offset;
    } fields[] = {
        {"time", &event->m_Time, 0},
        {"functionName", &event->m_FunctionName, 8},
        {"stringParameter", &event->m_StringParameter, 16},
        {"objectReferenceParameter", &event->m_ObjectReferenceParameter, 24},
        {"floatParameter", &event->m_FloatParameter, 32},
        {"intParameter", &event->m_IntParameter, 36},
        {"messageOptions", &event->m_MessageOptions, 40},
        {"source", &event->m_Source, 44},
        {"stateSender", &event->m_StateSender, 48},
        {"animatorStateInfo", &event->m_AnimatorStateInfo, 56},
        {"animatorClipInfo", &event->m_AnimatorClipInfo, 92},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.offset, static_cast<const char*>(f.address) - base) << f.field;
    // The clip info is the last field in the table, so no later offset would reveal a change in
    // its size.
    EXPECT_EQ(8u, sizeof(OrvixEngine::AnimatorClipInfo));
}

TEST_F(AnimationScriptApi, AnEventHashesItsFunctionNameAndTimeAndRefusesANullName)
{
    auto* event = ScriptNew<AnimationEvent>();
    event->set_functionName(ScriptStringNew("Footstep"));
    event->set_time(1.5f);
    const std::int32_t nameHash = event->get_functionName()->GetHashCode_Impl();
    // The name's hash times 33 plus the bit pattern of the time, which for 1.5f is 0x3FC00000. A
    // name hash of 2 would give 66 + 1069547520 = 1069547586. The sum is done unsigned so that it
    // wraps, since signed overflow is undefined in C++.
    const auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(nameHash) * 33u +
                                                    std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(expected, static_cast<System::Object*>(event)->GetHashCode());
    // A null name can be stored; it is the hashing that raises.
    event->set_functionName(nullptr);
    EXPECT_EQ("System.NullReferenceException: Object reference not set to an instance of an object.",
              RaisedBy([&] { static_cast<System::Object*>(event)->GetHashCode(); }));
}

TEST_F(AnimationScriptApi, StateRecordsMatchNamesWithOneHashAndTransitionsWithTwoAtMost)
{
    AnimatorStateInfo state{};
    // Three different hashes, so each matching case below can succeed through one field only.
    state.m_Name = TestNameHash("Run");
    state.m_FullPath = TestNameHash("Base Layer.Run");
    state.m_Path = TestNameHash("Base Layer.Locomotion.Run");
    const struct
    {
        const char* name;
        bool matches;
    } stateCases[] = {{"Run", true}, {"Base Layer.Run", true}, {"Base Layer.Locomotion.Run", true}, {"Walk", false}};
    for (const auto& c : stateCases)
    {
        // Reset for each case, because the count is checked per name. A state is expected to hash
        // the name once and compare that result with all three fields, so even "Walk", which
        // matches none, costs one call.
        g_HashCalls = 0;
        EXPECT_EQ(c.matches, state.IsName(ScriptStringNew(c.name))) << c.name;
        EXPECT_EQ(1, g_HashCalls) << c.name;
    }
    EXPECT_EQ(state.m_Path, state.get_nameHash()) << "nameHash answers the path hash";
    EXPECT_EQ(state.m_Name, state.get_shortNameHash());

    AnimatorTransitionInfo transition{};
    transition.m_Name = TestNameHash("Run -> Jump");
    transition.m_FullPath = TestNameHash("Base Layer.Run -> Base Layer.Jump");
    const struct
    {
        const char* name;
        bool matches;
        // The short name is tried first and a hit there ends the test after one hash. Otherwise
        // the name is hashed again for the full path, so a full path match and a miss both cost
        // two.
        std::int32_t hashes;
    } transitionCases[] = {
        {"Run -> Jump", true, 1}, {"Base Layer.Run -> Base Layer.Jump", true, 2}, {"Jump", false, 2}};
    for (const auto& c : transitionCases)
    {
        g_HashCalls = 0;
        EXPECT_EQ(c.matches, transition.IsName(ScriptStringNew(c.name))) << c.name;
        EXPECT_EQ(c.hashes, g_HashCalls) << c.name;
    }
}

TEST_F(AnimationScriptApi, AnimatorPlaysByHashAndHandsStateRecordsByValue)
{
    // No native Animator behind this one: the bodies raise, after the name
    // was hashed once.
    auto* animator = ScriptNew<Animator>();
    g_HashCalls = 0;
    // The name is hashed before the missing native object is noticed, which the count of 1 below
    // confirms. The message is empty after the colon, unlike the one for a null event name.
    EXPECT_EQ("System.NullReferenceException: ",
              RaisedBy([&] { animator->Play(ScriptStringNew("Jump"), 1, 0.25f); }));
    EXPECT_EQ(1, g_HashCalls);
    // Null and empty names both hash to 0, so a hash of 0 can't tell them apart.
    EXPECT_EQ(0, Animator::StringToHash(nullptr));
    EXPECT_EQ(0, Animator::StringToHash(ScriptStringNew("")));
    EXPECT_NE(0, Animator::StringToHash(ScriptStringNew("Jump")));
    EXPECT_EQ("System.NullReferenceException: ",
              RaisedBy([&] { animator->GetCurrentAnimatorStateInfo(3); }));

    AnimatorStateInfo info{};
    info.m_FullPath = 3;
    info.m_NormalizedTime = 0.5f;
    // Neither 0 nor 1, so a getter that compared the word with 1 would fail here.
    info.m_Loop = 7;
    // The record is a plain value: the copy answers from its own fields, with no animator behind
    // it.
    AnimatorStateInfo copy = info;
    EXPECT_EQ(3, copy.get_fullPathHash());
    EXPECT_EQ(0.5f, copy.get_normalizedTime());
    EXPECT_TRUE(copy.get_loop()) << "any non-zero loop word";
}

TEST_F(AnimationScriptApi, TransitionRecordsWidenTheAnyStateFlagForTheEngine)
{
    AnimatorTransitionInfo info{};
    info.m_FullPath = 1;
    info.m_UserName = 2;
    info.m_Name = 3;
    info.m_NormalizedTime = 0.75f;
    info.m_AnyState = true;
    info.m_TransitionType = AnimatorTransitionInfo::kTransitionFromEntry;
    const AnimatorTransitionInfoNative native = AnimatorTransitionInfo::ToNative(info);
    EXPECT_EQ(1, native.m_AnyState);
    EXPECT_EQ(0.75f, native.m_NormalizedTime);
    EXPECT_TRUE(info.get_entry());
    EXPECT_FALSE(info.get_exit());

    // Any non-zero word has to read as true. 256 is the telling case: its low byte is 0, so
    // cutting the word down to a byte would turn it into false.
    for (std::int32_t word : {0, 1, 2, -1, 256})
    {
        // Starts from the same native record each time, so only the flag differs. The two name
        // hashes checked below, 3 and 2, would show fields that were swapped or shifted by the
        // conversion.
        AnimatorTransitionInfoNative fromEngine = native;
        fromEngine.m_AnyState = word;
        const AnimatorTransitionInfo back = AnimatorTransitionInfo::FromNative(fromEngine);
        EXPECT_EQ(word != 0, back.m_AnyState) << word;
        EXPECT_EQ(3, back.m_Name);
        EXPECT_EQ(2, back.m_UserName);
    }
}

// Run under LeakSanitizer: every copy the native forms make is freed.
TEST_F(AnimationScriptApi, BoneRecordsRoundTripThroughNativeFormsThatFreeTheirNames)
{
    SkeletonBone bone{};
    // The last two bytes are one character in UTF-8, so the name also checks that text outside
    // ASCII survives both conversions.
    bone.m_Name = ScriptStringNew("Hips \xC3\xA9");
    bone.m_Position = {1.0f, 2.0f, 3.0f};
    bone.m_Scale = {1.0f, 1.0f, 1.0f};
    bone.m_TransformModified = 1;
    // The native form holds its own copy of the name, which stays allocated until ReleaseNative is
    // called on it.
    SkeletonBoneNative native = SkeletonBone::ToNative(bone);
    ASSERT_NE(nullptr, native.m_Name);
    EXPECT_STREQ("Hips \xC3\xA9", native.m_Name);
    // Reading the record back doesn't release the native form; its name is still there to be freed
    // below.
    const SkeletonBone back = SkeletonBone::FromNative(native);
    EXPECT_EQ("Hips \xC3\xA9", ScriptStringToUTF8(back.m_Name));
    EXPECT_EQ(2.0f, back.m_Position.y);
    EXPECT_EQ(1, back.m_TransformModified);
    // Frees the name and sets the pointer to null, so the second release finds nothing left to
    // free.
    SkeletonBone::ReleaseNative(native);
    EXPECT_EQ(nullptr, native.m_Name);
    SkeletonBone::ReleaseNative(native);

    HumanBone human{};
    human.set_boneName(ScriptStringNew("mixamorig:Spine"));
    human.m_Limit.m_AxisLength = 0.5f;
    // Only the bone name was set, so this covers a record with one name to copy and one that is
    // null, both in conversion and in release.
    HumanBoneNative humanNative = HumanBone::ToNative(human);
    EXPECT_STREQ("mixamorig:Spine", humanNative.m_BoneName);
    EXPECT_EQ(nullptr, humanNative.m_HumanName) << "a null name stays null";
    HumanBone humanBack = HumanBone::FromNative(humanNative);
    EXPECT_EQ("mixamorig:Spine", ScriptStringToUTF8(humanBack.get_boneName()));
    EXPECT_EQ(nullptr, humanBack.get_humanName());
    EXPECT_EQ(0.5f, humanBack.m_Limit.m_AxisLength);
    HumanBone::ReleaseNative(humanNative);
    EXPECT_EQ(nullptr, humanNative.m_BoneName);
}
} // namespace
