// The animation API of scripts: curves and keys, the legacy component's
// overload defaults and state enumerator, the event record's getters, the
// animator's name tests through StringToHash, and the records' native forms.
// Test bodies stand in for the animation bindings: the curve bodies keep the
// keys of each curve in a sorted vector keyed by its handle.
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/AnimationEvent.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/AvatarBones.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Animation;
using OrvixEngine::AnimationCurve;
using OrvixEngine::AnimationEvent;
using OrvixEngine::AnimationState;
using OrvixEngine::Animator;
using OrvixEngine::AnimatorStateInfo;
using OrvixEngine::AnimatorTransitionInfo;
using OrvixEngine::AnimatorTransitionInfoNative;
using OrvixEngine::HumanBone;
using OrvixEngine::HumanBoneNative;
using OrvixEngine::Keyframe;
using OrvixEngine::PlayMode;
using OrvixEngine::SkeletonBone;
using OrvixEngine::SkeletonBoneNative;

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

Keyframe MakeKey(float time, float value)
{
    Keyframe key{};
    key.Ctor(time, value);
    return key;
}

// The native side of the curves: keys in time order, per handle.
std::map<void*, std::vector<Keyframe>> g_CurveKeys;
std::uintptr_t g_NextCurveHandle = 0x100;
std::vector<void*> g_CleanedCurves;
bool g_CleanupRaises = false;

std::vector<Keyframe>& CurveKeysOf(AnimationCurve* self)
{
    if (self == nullptr || self->m_Ptr == nullptr)
        ScriptRaise<System::NullReferenceException>("GetRef");
    return g_CurveKeys[self->m_Ptr];
}

void CurveInitBody(AnimationCurve* self, ScriptArray<Keyframe>* keys)
{
    self->m_Ptr = reinterpret_cast<void*>(g_NextCurveHandle++);
    std::vector<Keyframe>& stored = g_CurveKeys[self->m_Ptr];
    if (keys != nullptr)
        for (std::int32_t i = 0; i < keys->Length(); ++i)
            stored.push_back(keys->At(i));
}
void CurveCleanupBody(AnimationCurve* self)
{
    g_CleanedCurves.push_back(self->m_Ptr);
    if (g_CleanupRaises)
        ScriptRaise<System::InvalidOperationException>("cleanup failed");
}
float CurveEvaluateBody(AnimationCurve* self, float time)
{
    const std::vector<Keyframe>& keys = CurveKeysOf(self);
    if (keys.empty())
        return 0.0f;
    // Steps are enough here: the managed side only passes the time through.
    float value = keys.front().m_Value;
    for (const Keyframe& key : keys)
        if (key.m_Time <= time)
            value = key.m_Value;
    return value;
}
ScriptArray<Keyframe>* CurveGetKeysBody(AnimationCurve* self)
{
    const std::vector<Keyframe>& keys = CurveKeysOf(self);
    auto* array = ScriptArrayNew<Keyframe>(static_cast<std::int64_t>(keys.size()));
    for (std::size_t i = 0; i < keys.size(); ++i)
        array->At(static_cast<std::int32_t>(i)) = keys[i];
    return array;
}
std::int32_t CurveAddKeyBody(AnimationCurve* self, Keyframe* key)
{
    std::vector<Keyframe>& keys = CurveKeysOf(self);
    std::size_t at = 0;
    while (at < keys.size() && keys[at].m_Time < key->m_Time)
        ++at;
    if (at < keys.size() && keys[at].m_Time == key->m_Time)
        return -1;
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), *key);
    return static_cast<std::int32_t>(at);
}
Keyframe CurveGetKeyBody(AnimationCurve* self, std::int32_t index)
{
    const std::vector<Keyframe>& keys = CurveKeysOf(self);
    if (index < 0 || index >= static_cast<std::int32_t>(keys.size()))
        ScriptRaise<System::IndexOutOfRangeException>("GetKey");
    return keys[static_cast<std::size_t>(index)];
}
std::int32_t CurveGetLengthBody(AnimationCurve* self)
{
    return static_cast<std::int32_t>(CurveKeysOf(self).size());
}

// The legacy component: what the last call was handed, and its states.
struct AnimationCall
{
    std::string body;
    std::string name;
    float fadeLength = -1.0f;
    std::int32_t mode = -1;
};
AnimationCall g_AnimationCall;
std::vector<AnimationState*>* g_States = nullptr;
std::int32_t g_StateCountAsks = 0;

std::int32_t PlayDefaultBody(Animation*, PlayMode mode)
{
    g_AnimationCall = {"PlayDefaultAnimation", "", -1.0f, static_cast<std::int32_t>(mode)};
    return 1;
}
std::int32_t PlayBody(Animation*, System::String* name, PlayMode mode)
{
    g_AnimationCall = {"Play", ScriptStringToUTF8(name), -1.0f, static_cast<std::int32_t>(mode)};
    return 1;
}
void CrossFadeBody(Animation*, System::String* name, float fadeLength, PlayMode mode)
{
    g_AnimationCall = {"CrossFade", ScriptStringToUTF8(name), fadeLength, static_cast<std::int32_t>(mode)};
}
std::int32_t GetStateCountBody(Animation*)
{
    ++g_StateCountAsks;
    return g_States != nullptr ? static_cast<std::int32_t>(g_States->size()) : 0;
}
AnimationState* GetStateAtIndexBody(Animation*, std::int32_t index)
{
    if (g_States == nullptr || index < 0 || index >= static_cast<std::int32_t>(g_States->size()))
        ScriptRaise<OrvixEngine::OrvixException>("Animation State out of bounds!");
    return (*g_States)[static_cast<std::size_t>(index)];
}

// The animator: a stand-in hash whose calls are counted, and the last Play.
std::int32_t g_HashCalls = 0;
std::int32_t g_PlayedHash = 0;
std::int32_t g_PlayedLayer = -1;
float g_PlayedTime = -1.0f;

std::int32_t TestNameHash(const char* name)
{
    std::uint32_t hash = 2166136261u;
    for (const char* c = name; *c != '\0'; ++c)
        hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
    return static_cast<std::int32_t>(hash);
}
std::int32_t StringToHashBody(System::String* name)
{
    ++g_HashCalls;
    return name != nullptr ? TestNameHash(ScriptStringToUTF8(name).c_str()) : 0;
}
void AnimatorPlayBody(Animator*, std::int32_t hash, std::int32_t layer, float normalizedTime)
{
    g_PlayedHash = hash;
    g_PlayedLayer = layer;
    g_PlayedTime = normalizedTime;
}
AnimatorStateInfo AnimatorStateInfoBody(Animator*, std::int32_t layer)
{
    AnimatorStateInfo info{};
    info.m_FullPath = layer;
    info.m_NormalizedTime = 0.5f;
    info.m_Loop = 7;
    return info;
}

// The debug log's errors (the script log level of errors is 2).
std::vector<std::string> g_LoggedErrors;
void DebugLogBody(std::int32_t level, System::String* message, OrvixEngine::Object*)
{
    if (level == 2)
        g_LoggedErrors.push_back(ScriptStringToUTF8(message));
}

class AnimationScriptApi : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const struct
        {
            const char* name;
            const void* body;
        } bodies[] = {
            {"OrvixEngine.AnimationCurve::Init", (const void*)&CurveInitBody},
            {"OrvixEngine.AnimationCurve::Cleanup", (const void*)&CurveCleanupBody},
            {"OrvixEngine.AnimationCurve::Evaluate", (const void*)&CurveEvaluateBody},
            {"OrvixEngine.AnimationCurve::GetKeys", (const void*)&CurveGetKeysBody},
            {"OrvixEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal", (const void*)&CurveAddKeyBody},
            {"OrvixEngine.AnimationCurve::GetKey_Internal", (const void*)&CurveGetKeyBody},
            {"OrvixEngine.AnimationCurve::get_length", (const void*)&CurveGetLengthBody},
            {"OrvixEngine.Animation::PlayDefaultAnimation", (const void*)&PlayDefaultBody},
            {"OrvixEngine.Animation::Play", (const void*)&PlayBody},
            {"OrvixEngine.Animation::CrossFade", (const void*)&CrossFadeBody},
            {"OrvixEngine.Animation::GetStateCount", (const void*)&GetStateCountBody},
            {"OrvixEngine.Animation::GetStateAtIndex", (const void*)&GetStateAtIndexBody},
            {"OrvixEngine.Animator::StringToHash", (const void*)&StringToHashBody},
            {"OrvixEngine.Animator::Play", (const void*)&AnimatorPlayBody},
            {"OrvixEngine.Animator::GetCurrentAnimatorStateInfo", (const void*)&AnimatorStateInfoBody},
            {"OrvixEngine.Debug::Internal_Log", (const void*)&DebugLogBody},
        };
        for (const auto& entry : bodies)
            RegisterInternalCall(entry.name, entry.body);
    }
    void SetUp() override
    {
        g_CleanedCurves.clear();
        g_CleanupRaises = false;
        g_AnimationCall = {};
        g_States = nullptr;
        g_StateCountAsks = 0;
        g_HashCalls = 0;
        g_LoggedErrors.clear();
    }
};

TEST_F(AnimationScriptApi, ACurveWithoutKeysIsEmptyAndKeysComeBackAsCopies)
{
    auto* empty = ScriptNew<AnimationCurve>();
    ASSERT_NE(nullptr, empty->m_Ptr) << "the argument-free constructor makes the native curve too";
    EXPECT_EQ(0, empty->get_length());
    EXPECT_EQ(0, empty->get_keys()->Length());
    EXPECT_EQ(0.0f, empty->Evaluate(3.0f));

    auto* keys = ScriptArrayNew<Keyframe>(2);
    keys->At(0) = MakeKey(0.0f, 1.0f);
    keys->At(1) = MakeKey(2.0f, 5.0f);
    auto* curve = ScriptNew<AnimationCurve>(keys);
    EXPECT_EQ(2, curve->get_length());
    EXPECT_EQ(5.0f, curve->Evaluate(2.5f));

    ScriptArray<Keyframe>* copy = curve->get_keys();
    copy->At(0).set_time(9.0f);
    EXPECT_EQ(0.0f, curve->get_Item(0).get_time()) << "editing the returned array leaves the curve alone";
    EXPECT_NE(copy, curve->get_keys()) << "a new array each time";
}

TEST_F(AnimationScriptApi, AddKeyAnswersTheIndexInTimeOrderOrMinusOneForATakenTime)
{
    auto* curve = ScriptNew<AnimationCurve>();
    EXPECT_EQ(0, curve->AddKey(MakeKey(1.0f, 10.0f)));
    EXPECT_EQ(1, curve->AddKey(MakeKey(3.0f, 30.0f)));
    EXPECT_EQ(1, curve->AddKey(MakeKey(2.0f, 20.0f)));
    EXPECT_EQ(-1, curve->AddKey(MakeKey(2.0f, 99.0f)));
    ASSERT_EQ(3, curve->get_length());
    const Keyframe middle = curve->get_Item(1);
    EXPECT_EQ(2.0f, middle.m_Time);
    EXPECT_EQ(20.0f, middle.m_Value) << "the refused key changed nothing";

    Keyframe sloped{};
    sloped.Ctor(4.0f, 1.0f, 0.25f, -0.5f);
    curve->AddKey(sloped);
    const Keyframe last = curve->get_Item(3);
    EXPECT_EQ(0.25f, last.m_InSlope);
    EXPECT_EQ(-0.5f, last.m_OutSlope);
}

TEST_F(AnimationScriptApi, CurveFailuresRaiseFromTheirBodies)
{
    auto* curve = ScriptNew<AnimationCurve>();
    curve->AddKey(MakeKey(0.0f, 1.0f));
    EXPECT_EQ("System.IndexOutOfRangeException: GetKey", RaisedBy([&] { curve->get_Item(1); }));
    EXPECT_EQ("System.IndexOutOfRangeException: GetKey", RaisedBy([&] { curve->get_Item(-1); }));

    auto* unbound = ScriptAllocate<AnimationCurve>();
    EXPECT_EQ("System.NullReferenceException: GetRef", RaisedBy([&] { unbound->get_length(); }));

    // The finaliser frees the native curve; an error there still propagates.
    curve->Finalize_Impl();
    ASSERT_EQ(1u, g_CleanedCurves.size());
    EXPECT_EQ(curve->m_Ptr, g_CleanedCurves[0]);
    g_CleanupRaises = true;
    EXPECT_EQ("System.InvalidOperationException: cleanup failed", RaisedBy([&] { curve->Finalize_Impl(); }));
}

TEST_F(AnimationScriptApi, PlayAndCrossFadeFillTheirDefaults)
{
    auto* animation = ScriptNew<Animation>();
    System::String* run = ScriptStringNew("Run");
    const struct
    {
        const char* form;
        void (*call)(Animation*, System::String*);
        AnimationCall expected;
    } cases[] = {
        {"Play()", [](Animation* a, System::String*) { a->Play(); }, {"PlayDefaultAnimation", "", -1.0f, 0}},
        {"Play(mode)", [](Animation* a, System::String*) { a->Play(PlayMode::StopAll); },
         {"PlayDefaultAnimation", "", -1.0f, 4}},
        {"Play(name)", [](Animation* a, System::String* n) { a->Play(n); }, {"Play", "Run", -1.0f, 0}},
        {"Play(name, mode)", [](Animation* a, System::String* n) { a->Play(n, PlayMode::StopAll); },
         {"Play", "Run", -1.0f, 4}},
        {"CrossFade(name)", [](Animation* a, System::String* n) { a->CrossFade(n); }, {"CrossFade", "Run", 0.3f, 0}},
        {"CrossFade(name, fade, mode)",
         [](Animation* a, System::String* n) { a->CrossFade(n, 1.5f, PlayMode::StopAll); },
         {"CrossFade", "Run", 1.5f, 4}},
    };
    for (const auto& c : cases)
    {
        g_AnimationCall = {};
        c.call(animation, run);
        EXPECT_EQ(c.expected.body, g_AnimationCall.body) << c.form;
        EXPECT_EQ(c.expected.name, g_AnimationCall.name) << c.form;
        EXPECT_EQ(c.expected.fadeLength, g_AnimationCall.fadeLength) << c.form;
        EXPECT_EQ(c.expected.mode, g_AnimationCall.mode) << c.form;
    }
}

TEST_F(AnimationScriptApi, TheStateEnumeratorAsksTheCountBeforeEachStepAndStaysAtTheEnd)
{
    auto* animation = ScriptNew<Animation>();
    System::Collections::IEnumerator* none = animation->GetEnumerator();
    int steps = 0;
    for ([[maybe_unused]] System::Object* state : ScriptEnumerate(none))
        ++steps;
    EXPECT_EQ(0, steps);
    EXPECT_FALSE(none->MoveNext());
    EXPECT_FALSE(none->MoveNext()) << "still false after the end";

    std::vector<AnimationState*> states{ScriptAllocate<AnimationState>(), ScriptAllocate<AnimationState>()};
    g_States = &states;
    g_StateCountAsks = 0;
    System::Collections::IEnumerator* two = animation->GetEnumerator();
    std::vector<System::Object*> seen;
    while (two->MoveNext())
        seen.push_back(two->get_Current());
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(states[0], seen[0]);
    EXPECT_EQ(states[1], seen[1]);
    EXPECT_EQ(3, g_StateCountAsks) << "one count per step, the failing one included";
    two->Reset();
    ASSERT_TRUE(two->MoveNext());
    EXPECT_EQ(states[0], two->get_Current());

    auto* orphan = ScriptNew<Animation::AnimationStateEnumerator>(static_cast<Animation*>(nullptr));
    EXPECT_EQ("System.NullReferenceException: Object reference not set to an instance of an object.",
              RaisedBy([&] { orphan->get_Current(); }));
}

TEST_F(AnimationScriptApi, AStateHashesByItsHandle)
{
    auto* state = ScriptAllocate<AnimationState>();
    state->m_Ptr = reinterpret_cast<void*>(std::uintptr_t{0x12345678});
    System::Object* boxed = state;
    EXPECT_EQ(0x12345678, boxed->GetHashCode());
}

TEST_F(AnimationScriptApi, AnEventStartsEmptyAndItsSourceGettersLogButStillAnswer)
{
    auto* event = ScriptNew<AnimationEvent>();
    EXPECT_EQ(0.0f, event->get_time());
    ASSERT_NE(nullptr, event->get_functionName());
    EXPECT_EQ("", ScriptStringToUTF8(event->get_functionName()));
    EXPECT_EQ("", ScriptStringToUTF8(event->get_stringParameter()));
    EXPECT_EQ(nullptr, event->get_objectReferenceParameter());
    event->set_data(ScriptStringNew("shout"));
    EXPECT_EQ("shout", ScriptStringToUTF8(event->get_stringParameter())) << "data is the string parameter";

    // Fired by an animator: the legacy state getter complains once and
    // answers the field all the same.
    auto* sender = ScriptAllocate<AnimationState>();
    event->m_Source = AnimationEvent::kSourceAnimator;
    event->m_StateSender = sender;
    event->m_AnimatorStateInfo.m_FullPath = 42;
    EXPECT_TRUE(event->get_isFiredByAnimator());
    EXPECT_FALSE(event->get_isFiredByLegacy());
    EXPECT_EQ(sender, event->get_animationState());
    ASSERT_EQ(1u, g_LoggedErrors.size());
    EXPECT_NE(std::string::npos, g_LoggedErrors[0].find("animationState"));
    EXPECT_EQ(42, event->get_animatorStateInfo().m_FullPath);
    event->get_animatorClipInfo();
    EXPECT_EQ(1u, g_LoggedErrors.size()) << "the animator's records are right for this source";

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
    const char* base = reinterpret_cast<const char*>(event) + 16;
    const struct
    {
        const char* field;
        const void* address;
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
    EXPECT_EQ(8u, sizeof(OrvixEngine::AnimatorClipInfo));
}

TEST_F(AnimationScriptApi, AnEventHashesItsFunctionNameAndTimeAndRefusesANullName)
{
    auto* event = ScriptNew<AnimationEvent>();
    event->set_functionName(ScriptStringNew("Footstep"));
    event->set_time(1.5f);
    const std::int32_t nameHash = event->get_functionName()->GetHashCode_Impl();
    const auto expected = static_cast<std::int32_t>(static_cast<std::uint32_t>(nameHash) * 33u +
                                                    std::bit_cast<std::uint32_t>(1.5f));
    EXPECT_EQ(expected, static_cast<System::Object*>(event)->GetHashCode());
    event->set_functionName(nullptr);
    EXPECT_EQ("System.NullReferenceException: Object reference not set to an instance of an object.",
              RaisedBy([&] { static_cast<System::Object*>(event)->GetHashCode(); }));
}

TEST_F(AnimationScriptApi, StateRecordsMatchNamesWithOneHashAndTransitionsWithTwoAtMost)
{
    AnimatorStateInfo state{};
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
    auto* animator = ScriptNew<Animator>();
    g_HashCalls = 0;
    animator->Play(ScriptStringNew("Jump"), 1, 0.25f);
    EXPECT_EQ(1, g_HashCalls);
    EXPECT_EQ(TestNameHash("Jump"), g_PlayedHash);
    EXPECT_EQ(1, g_PlayedLayer);
    EXPECT_EQ(0.25f, g_PlayedTime);
    EXPECT_EQ(0, Animator::StringToHash(nullptr));

    const AnimatorStateInfo info = animator->GetCurrentAnimatorStateInfo(3);
    EXPECT_EQ(3, info.m_FullPath);
    EXPECT_EQ(0.5f, info.m_NormalizedTime);
    AnimatorStateInfo copy = info;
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

    for (std::int32_t word : {0, 1, 2, -1, 256})
    {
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
    bone.m_Name = ScriptStringNew("Hips \xC3\xA9");
    bone.m_Position = {1.0f, 2.0f, 3.0f};
    bone.m_Scale = {1.0f, 1.0f, 1.0f};
    bone.m_TransformModified = 1;
    SkeletonBoneNative native = SkeletonBone::ToNative(bone);
    ASSERT_NE(nullptr, native.m_Name);
    EXPECT_STREQ("Hips \xC3\xA9", native.m_Name);
    const SkeletonBone back = SkeletonBone::FromNative(native);
    EXPECT_EQ("Hips \xC3\xA9", ScriptStringToUTF8(back.m_Name));
    EXPECT_EQ(2.0f, back.m_Position.y);
    EXPECT_EQ(1, back.m_TransformModified);
    SkeletonBone::ReleaseNative(native);
    EXPECT_EQ(nullptr, native.m_Name);
    SkeletonBone::ReleaseNative(native);

    HumanBone human{};
    human.set_boneName(ScriptStringNew("mixamorig:Spine"));
    human.m_Limit.m_AxisLength = 0.5f;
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
