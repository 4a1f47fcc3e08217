// The legacy animation bodies called by name as the managed classes call
// them: curves (evaluation, keys, clean-up), the Animation component (play,
// states by index) and states through a record wrapper of the tests' own,
// over real components and clips in the script components' test engine; then
// the managed curve, Animation and state enumerator over those bodies.
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Base/Math/Curves/AnimationCurve.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/AnimationCurve.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace BindingTests
{
// A record wrapper as the engine makes for states: the record's address in
// the first field.
struct StateHandle : System::Object
{
    // The test stores the address of a live native state here, and the state bodies read it back
    // from this field. It must go back to null when the state dies, or the bodies would follow a
    // dead address.
    void* m_Ptr;
};
} // namespace BindingTests

namespace
{
ORVIX_SCRIPT_CLASS(BindingTests::StateHandle, "BindingTests.dll", "BindingTests")
{
    ORVIX_FIELDS(m_Ptr);
}

using Curve = OrvixEngine::AnimationCurve;
// These names carry no parameter list, so the signature in the angle brackets is the only
// statement of argument and return types here. It has to agree with the body registered under the
// name.
ScriptBinding<void(Curve*, System::Array*)> s_CurveInit("OrvixEngine.AnimationCurve::Init");
ScriptBinding<void(Curve*)> s_CurveCleanup("OrvixEngine.AnimationCurve::Cleanup");
ScriptBinding<float(Curve*, float)> s_CurveEvaluate("OrvixEngine.AnimationCurve::Evaluate");
// The key goes in by address, so the caller's Keyframe must live until the call returns. The
// result is the index where the key landed, or -1 when its time is already taken.
ScriptBinding<std::int32_t(Curve*, const Keyframe*)> s_CurveAddKey(
    "OrvixEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal");
ScriptBinding<std::int32_t(Curve*)> s_CurveLength("OrvixEngine.AnimationCurve::get_length");
ScriptBinding<Keyframe(Curve*, std::int32_t)> s_CurveGetKey("OrvixEngine.AnimationCurve::GetKey_Internal");
ScriptBinding<float(ScriptingObjectPtr)> s_ClipLength("OrvixEngine.AnimationClip::get_length");
ScriptBinding<bool(ScriptingObjectPtr, ICallString, std::int32_t)> s_Play("OrvixEngine.Animation::Play");
ScriptBinding<bool(ScriptingObjectPtr)> s_IsPlaying("OrvixEngine.Animation::get_isPlaying");
ScriptBinding<bool(ScriptingObjectPtr, ICallString)> s_IsPlayingName("OrvixEngine.Animation::IsPlaying");
ScriptBinding<void(ScriptingObjectPtr, ICallString, float, std::int32_t)> s_CrossFade(
    "OrvixEngine.Animation::CrossFade");
ScriptBinding<std::int32_t(ScriptingObjectPtr)> s_StateCount("OrvixEngine.Animation::GetStateCount");
ScriptBinding<ScriptingObjectPtr(ScriptingObjectPtr, std::int32_t)> s_StateAt(
    "OrvixEngine.Animation::GetStateAtIndex");
ScriptBinding<float(ScriptingObjectPtr)> s_StateTime("OrvixEngine.AnimationState::get_time");
ScriptBinding<void(ScriptingObjectPtr, float)> s_SetStateTime("OrvixEngine.AnimationState::set_time");
ScriptBinding<float(ScriptingObjectPtr)> s_StateLength("OrvixEngine.AnimationState::get_length");
ScriptBinding<void(ScriptingObjectPtr, std::int32_t)> s_SetStateLayer("OrvixEngine.AnimationState::set_layer");
ScriptBinding<ScriptingStringPtr(ScriptingObjectPtr)> s_StateName("OrvixEngine.AnimationState::get_name");
ScriptBinding<ScriptingObjectPtr(ScriptingObjectPtr)> s_StateClip("OrvixEngine.AnimationState::get_clip");

// "Class: message" of what the call raised; "" when it raised nothing.
template <class F> std::string Raised(F&& call)
{
    // Only the script exception wrapper is caught. Any other C++ exception passes through and
    // fails the calling test.
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The class name and message are joined with ": ", so an index error from a curve reads
        // "IndexOutOfRangeException: GetKey". An exception without a message still leaves the
        // colon and space at the end.
        if (auto* exception = ScriptCatch<System::Exception>(wrapper))
            return std::string(exception->GetClass()->name) + ": " + ScriptingStringToUTF8(exception->get_Message());
    }
    return "";
}

ICallString Text(const char* text)
{
    return ICallString{ScriptingStringNew(text)};
}

class AnimationBindingsTest : public ::testing::Test
{
protected:
    // Tests leave their clips to this method. A test that destroyed a clip from MakeClip itself
    // would have it destroyed a second time here.
    void TearDown() override
    {
        // The world is reset while the clips are still alive, because components made by
        // AddAnimation refer to them.
        ResetBehaviourTestWorld();
        for (AnimationClip* clip : m_Clips)
            DestroyObjectChecked(clip);
    }

    // A legacy clip whose one curve spans [start, stop].
    AnimationClip& MakeClip(const char* name, float start, float stop)
    {
        auto* clip = static_cast<AnimationClip*>(
            Object::CreateByClassID(AnimationClip::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        clip->SetLegacy(true);
        AnimationClip::FloatCurve curve;
        // The curve matters for its time span alone. No test here reads back a value that it
        // animates.
        curve.attribute = "m_Unused";
        curve.classID = 4;
        // The clip's range comes from these two key times. For "Walk" with 0.5 and 2.0 the range
        // is 1.5 long, but the reported length is 2.0, the stop time.
        const Keyframe keys[] = {Keyframe(start, 0.0f), Keyframe(stop, 1.0f)};
        curve.curve.AssignKeys(keys, 2);
        clip->GetFloatCurves().push_back(curve);
        // The clip is built in memory and not loaded, so the after-load step is called by hand,
        // once the curve is in place.
        clip->OnAfterLoad(0);
        m_Clips.push_back(clip);
        return *clip;
    }
    // Each call makes a new game object, so several components in one test don't share states. The
    // order of the clips sets the order of the states: the first clip gives state 0.
    Animation& AddAnimation(std::vector<AnimationClip*> clips)
    {
        Orvix::GameObject* gameObject = CreateTestGameObject("Animated", true);
        auto* animation = static_cast<Animation*>(AddComponentByName(*gameObject, "Animation", nullptr));
        animation->SetClips(clips);
        return *animation;
    }

    std::vector<AnimationClip*> m_Clips;
};
} // namespace

TEST_F(AnimationBindingsTest, CurvesEvaluateAddAndReadKeysAndAreGoneAfterCleanUp)
{
    // ScriptAllocate doesn't run the managed constructor, so the object has no native curve until
    // Init gives it one.
    auto* curve = ScriptAllocate<Curve>();
    s_CurveInit(curve, nullptr);
    EXPECT_EQ(0, s_CurveLength(curve));
    // The later key is added first, so the index returned for the second one shows whether the
    // curve sorts by time.
    const Keyframe late(2.0f, 20.0f), early(0.0f, 0.0f);
    EXPECT_EQ(0, s_CurveAddKey(curve, &late));
    EXPECT_EQ(0, s_CurveAddKey(curve, &early)) << "sorted in before the later key";
    // A refused key returns -1 and isn't stored, which is why the length below stays at 2.
    EXPECT_EQ(-1, s_CurveAddKey(curve, &early)) << "a key at that time exists";
    EXPECT_EQ(2, s_CurveLength(curve));
    // Time 1 is halfway between the keys (0, 0) and (2, 20). Both keys are built alike, so their
    // slopes are equal and the middle is the mean of the values: (0 + 20) / 2 = 10.
    EXPECT_FLOAT_EQ(10.0f, s_CurveEvaluate(curve, 1.0f));
    // Index 1 is the key that was added first: it moved up when the earlier one was sorted in
    // before it.
    EXPECT_EQ(20.0f, s_CurveGetKey(curve, 1).value);
    // With two keys the valid indices are 0 and 1, so 2 and -1 test the first bad index on either
    // side.
    EXPECT_EQ("IndexOutOfRangeException: GetKey", Raised([&] { s_CurveGetKey(curve, 2); }));
    EXPECT_EQ("IndexOutOfRangeException: GetKey", Raised([&] { s_CurveGetKey(curve, -1); }));

    // Clean-up frees the native curve and also clears the pointer in the managed object. The
    // cleared pointer is what makes the second call harmless and lets later calls notice that the
    // curve is gone.
    s_CurveCleanup(curve);
    EXPECT_EQ(nullptr, GetWrappedEngineValue(curve)) << "nothing left to free twice";
    s_CurveCleanup(curve);
    // Unlike clean-up, which accepts a missing curve, the bodies that read from one raise when the
    // pointer is null.
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { s_CurveEvaluate(curve, 0.0f); }));
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { s_CurveLength(curve); }));
}

TEST_F(AnimationBindingsTest, StatesByIndexAndPlayingByName)
{
    AnimationClip& walk = MakeClip("Walk", 0.5f, 2.0f);
    AnimationClip& run = MakeClip("Run", 0.0f, 1.0f);
    Animation& animation = AddAnimation({&walk, &run});
    // The wrapper is kept past the component's destruction, because the last check calls a body
    // through it when nothing native is left behind it.
    ScriptingObjectPtr self = GetOrCreateManagedWrapper(&animation);

    EXPECT_FLOAT_EQ(1.0f, s_ClipLength(GetOrCreateManagedWrapper(&run)));
    EXPECT_EQ(2, s_StateCount(self)) << "the states are made on demand";
    // Two states allow the indices 0 and 1, so these are the nearest values outside the range. The
    // exception class differs from the one a curve raises for a bad key index.
    for (int index : {-1, 2})
        EXPECT_EQ("OrvixException: Animation State out of bounds!", Raised([&] { s_StateAt(self, index); }))
            << index;

    EXPECT_FALSE(s_IsPlaying(self));
    {
        // The capture lives only in this block, so it covers just the call with the unknown name.
        // The return value doesn't tell a found state from a missing one; only the report does.
        ReportCapture reports;
        EXPECT_TRUE(s_Play(self, Text("Jump"), 0)) << "always true";
        EXPECT_EQ(1, reports.CountContaining("Jump"));
    }
    EXPECT_TRUE(s_Play(self, Text("Walk"), 0));
    EXPECT_TRUE(s_IsPlaying(self));
    EXPECT_TRUE(s_IsPlayingName(self, Text("Walk")));
    EXPECT_FALSE(s_IsPlayingName(self, Text("Run")));
    // No time passes between this call and the next check, so a state already counts as playing
    // when its fade has just begun.
    s_CrossFade(self, Text("Run"), 0.3f, 0);
    EXPECT_TRUE(s_IsPlayingName(self, Text("Run")));

    DestroyObjectChecked(&animation);
    // The component's own bodies raise without a message, while the curve and state bodies name
    // "GetRef".
    EXPECT_EQ("NullReferenceException: ", Raised([&] { s_StateCount(self); }));
}

TEST_F(AnimationBindingsTest, StateBodiesReadAndSetThroughTheRecordWrapperUntilTheStateGoes)
{
    AnimationClip& walk = MakeClip("Walk", 0.5f, 2.0f);
    Animation& animation = AddAnimation({&walk});
    // The reference is good only until the component is destroyed further down, since the states
    // go with it.
    AnimationState& state = *animation.GetStateAtIndex(0);
    auto* handle = ScriptAllocate<BindingTests::StateHandle>();
    // The link has to be made in both directions. The handle leads the bodies to the state, and
    // the state needs its wrapper to clear the handle's pointer when it goes.
    handle->m_Ptr = &state;
    state.SetManagedWrapper(handle);

    // The clip runs from 0.5 to 2.0, so a length measured over the range would give 1.5 and fail
    // here.
    EXPECT_EQ(2.0f, s_StateLength(handle)) << "the clip's stop, not the range's length";
    EXPECT_EQ("Walk", ScriptingStringToUTF8(s_StateName(handle)));
    EXPECT_EQ(GetOrCreateManagedWrapper(&walk), s_StateClip(handle));
    s_SetStateTime(handle, 1.25f);
    EXPECT_EQ(1.25f, s_StateTime(handle));
    s_SetStateLayer(handle, 3);
    EXPECT_EQ(3, state.GetLayer());
    // Other dirty bits may be set at the same time, so only the sorting bit is tested. Changing
    // the layer changes the state's place in the order.
    EXPECT_NE(0u, state.TakePendingDirtyFlags() & Animation::kSortStates) << "re-sorted at the next sample";

    // The handle is a managed object and outlives the state. Its cleared pointer and a null handle
    // lead to the same exception below.
    DestroyObjectChecked(&animation);
    EXPECT_EQ(nullptr, handle->m_Ptr) << "the state disconnected its wrapper";
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { s_StateTime(handle); }));
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { s_StateTime(nullptr); }));
}

TEST_F(AnimationBindingsTest, EveryLegacyAnimationNameHasItsBody)
{
    // Some of these names, such as GetKeys, PlayDefaultAnimation and the speed accessors, have no
    // binding object at the top of the file, so this list is what checks them by name.
    const char* const names[] = {
        "OrvixEngine.AnimationClip::get_length",       "OrvixEngine.AnimationCurve::Cleanup",
        "OrvixEngine.AnimationCurve::Evaluate",        "OrvixEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal",
        "OrvixEngine.AnimationCurve::get_length",      "OrvixEngine.AnimationCurve::GetKey_Internal",
        "OrvixEngine.AnimationCurve::GetKeys",         "OrvixEngine.AnimationCurve::Init",
        "OrvixEngine.Animation::INTERNAL_CALL_Sample", "OrvixEngine.Animation::get_isPlaying",
        "OrvixEngine.Animation::IsPlaying",            "OrvixEngine.Animation::Play",
        "OrvixEngine.Animation::CrossFade",            "OrvixEngine.Animation::PlayDefaultAnimation",
        "OrvixEngine.Animation::GetStateAtIndex",      "OrvixEngine.Animation::GetStateCount",
        "OrvixEngine.AnimationState::get_time",        "OrvixEngine.AnimationState::set_time",
        "OrvixEngine.AnimationState::get_speed",       "OrvixEngine.AnimationState::set_speed",
        "OrvixEngine.AnimationState::get_length",      "OrvixEngine.AnimationState::set_layer",
        "OrvixEngine.AnimationState::get_clip",        "OrvixEngine.AnimationState::get_name",
    };
    // Adding or dropping a name means changing this count too, so the list can't shrink unnoticed.
    static_assert(std::size(names) == 24);
    // The names are only resolved, not called, so this checks that a body exists but not that its
    // signature fits.
    for (const char* name : names)
        EXPECT_NE(nullptr, ScriptResolveBinding(name)) << name;
}

TEST_F(AnimationBindingsTest, AStateByIndexIsTheSameManagedObjectWhileTheStateLives)
{
    AnimationClip& walk = MakeClip("Walk", 0.0f, 1.0f);
    Animation& animation = AddAnimation({&walk});
    ScriptingObjectPtr self = GetOrCreateManagedWrapper(&animation);
    // Here the engine makes the state's wrapper itself, unlike the test above that connects its
    // own handle.
    ScriptingObjectPtr first = s_StateAt(self, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_STREQ("AnimationState", first->GetClass()->name);
    // Comparing pointers shows that the wrapper is reused. Scripts can therefore compare two
    // states by reference.
    EXPECT_EQ(first, s_StateAt(self, 0));
    EXPECT_EQ("Walk", ScriptingStringToUTF8(s_StateName(first)));
    DestroyObjectChecked(&animation);
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { s_StateTime(first); }));
}

// The managed classes over these bodies: what scripts see.
namespace
{
using OrvixEngine::PlayMode;

OrvixEngine::Keyframe ManagedKey(float time, float value)
{
    // The braces zero every field first, so whatever the two-argument constructor doesn't set has
    // a known value.
    OrvixEngine::Keyframe key{};
    key.Ctor(time, value);
    return key;
}

OrvixEngine::Animation* ManagedAnimation(Animation& animation)
{
    // The wrapper comes back as a general scripting object. The cast holds because the managed
    // class of this component is OrvixEngine::Animation.
    return reinterpret_cast<OrvixEngine::Animation*>(GetOrCreateManagedWrapper(&animation));
}
} // namespace

TEST_F(AnimationBindingsTest, ScriptCurvesKeepSortedKeysAndHandOutCopies)
{
    auto* empty = ScriptNew<Curve>();
    ASSERT_NE(nullptr, empty->m_Ptr) << "the argument-free constructor makes the native curve too";
    EXPECT_EQ(0, empty->get_length());
    EXPECT_EQ(0, empty->get_keys()->Length());
    EXPECT_EQ(0.0f, empty->Evaluate(3.0f));

    // The keys are given in the time order 2, 0, 1, so the constructor has to sort them.
    auto* keys = ScriptArrayNew<OrvixEngine::Keyframe>(3);
    keys->At(0) = ManagedKey(2.0f, 5.0f);
    keys->At(1) = ManagedKey(0.0f, 1.0f);
    keys->At(2) = ManagedKey(1.0f, 3.0f);
    auto* curve = ScriptNew<Curve>(keys);
    ASSERT_EQ(3, curve->get_length());
    // The three key times are 0, 1 and 2, so after sorting each key's time equals its index.
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<float>(i), curve->get_Item(i).get_time()) << "stored in time order";
    // The last key is at time 2 with value 5, and 2.5 lies beyond it, so the curve gives 5 and
    // doesn't continue the slope.
    EXPECT_EQ(5.0f, curve->Evaluate(2.5f)) << "held after the last key";

    ScriptArray<OrvixEngine::Keyframe>* copy = curve->get_keys();
    copy->At(0).set_time(9.0f);
    EXPECT_EQ(0.0f, curve->get_Item(0).get_time()) << "editing the returned array leaves the curve alone";
    EXPECT_NE(copy, curve->get_keys()) << "a new array each time";

    // Time 0.5 falls between the keys at 0 and 1, so the new key takes index 1 and the later ones
    // move up.
    EXPECT_EQ(1, curve->AddKey(ManagedKey(0.5f, 2.0f)));
    EXPECT_EQ(-1, curve->AddKey(ManagedKey(0.5f, 99.0f))) << "the time is taken";
    OrvixEngine::Keyframe sloped{};
    // The last two arguments are the slopes into and out of the key. They differ in value and
    // sign, so swapping them would show in the checks below.
    sloped.Ctor(4.0f, 1.0f, 0.25f, -0.5f);
    // The times before it are 0, 0.5, 1 and 2, so a key at 4 goes to the end, at index 4.
    EXPECT_EQ(4, curve->AddKey(sloped));
    EXPECT_EQ(2.0f, curve->get_Item(1).m_Value) << "the refused key changed nothing";
    EXPECT_EQ(0.25f, curve->get_Item(4).m_InSlope);
    EXPECT_EQ(-0.5f, curve->get_Item(4).m_OutSlope);
    EXPECT_EQ("IndexOutOfRangeException: GetKey", Raised([&] { curve->get_Item(5); }));

    // The finaliser frees the native curve once; a later call raises.
    empty->Finalize_Impl();
    curve->Finalize_Impl();
    // The second run must find the pointer already cleared, otherwise the native curve would be
    // freed twice.
    curve->Finalize_Impl();
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { curve->get_length(); }));
    // An object whose constructor never ran has no native curve either, and raises just as a
    // finalised one does.
    EXPECT_EQ("NullReferenceException: GetRef", Raised([&] { ScriptAllocate<Curve>()->Evaluate(0.0f); }));
}

// Play and CrossFade without a mode stop only their own layer, and CrossFade
// without a length fades over 0.3 seconds.
TEST_F(AnimationBindingsTest, ScriptPlayAndCrossFadeFillTheirDefaults)
{
    AnimationClip& walk = MakeClip("Walk", 0.0f, 1.0f);
    AnimationClip& run = MakeClip("Run", 0.0f, 1.0f);
    AnimationClip& wave = MakeClip("Wave", 0.0f, 1.0f);
    System::String* runName = ScriptStringNew("Run");
    // Each row is one overload as a script would call it. Rows without a mode expect the other
    // layer to keep playing, and rows with StopAll expect it to stop.
    const struct
    {
        const char* form;
        void (*call)(OrvixEngine::Animation*, System::String*);
        const char* playing; // the state the call started
        float weightAfterATenth; // its weight 0.1 s later
        bool waveStopped; // the other layer's state
    } cases[] = {
        {"Play()", [](OrvixEngine::Animation* a, System::String*) { a->Play(); }, "Walk", 1.0f, false},
        {"Play(mode)", [](OrvixEngine::Animation* a, System::String*) { a->Play(PlayMode::StopAll); }, "Walk", 1.0f,
         true},
        {"Play(name)", [](OrvixEngine::Animation* a, System::String* n) { a->Play(n); }, "Run", 1.0f, false},
        {"Play(name, mode)", [](OrvixEngine::Animation* a, System::String* n) { a->Play(n, PlayMode::StopAll); },
         "Run", 1.0f, true},
        {"CrossFade(name)", [](OrvixEngine::Animation* a, System::String* n) { a->CrossFade(n); }, "Run",
         0.1f / 0.3f, false},
        {"CrossFade(name, fade, mode)",
         [](OrvixEngine::Animation* a, System::String* n) { a->CrossFade(n, 0.5f, PlayMode::StopAll); }, "Run", 0.2f,
         true},
    };
    for (const auto& c : cases)
    {
        // Every row gets a fresh component, so the weights and layers left by one call can't
        // affect the next.
        Animation& animation = AddAnimation({&walk, &run, &wave});
        // Play() takes no name and starts the component's default clip, so that clip has to be set
        // first.
        animation.SetClip(&walk);
        animation.Play("Wave", 0);
        AnimationState& waveState = *animation.GetState("Wave");
        // "Wave" starts on layer 0 and is then moved to layer 1. The calls under test act on layer
        // 0, so only a call that stops all layers should touch it.
        waveState.SetLayer(1);
        c.call(ManagedAnimation(animation), runName);
        AnimationState& started = *animation.GetState(c.playing);
        EXPECT_TRUE(started.IsEnabled()) << c.form;
        // The fade is stepped by hand. After 0.1 s a fade over 0.3 s has reached a weight of about
        // 0.333 and one over 0.5 s a weight of 0.2, while a plain Play is at 1 from the start.
        started.UpdateFade(false, 0.1f);
        // Half a second is as long as the longest fade in the table, so a state that is fading out
        // has reached weight 0 by now.
        waveState.UpdateFade(false, 0.5f);
        EXPECT_NEAR(c.weightAfterATenth, started.GetWeight(), 1e-5f) << c.form;
        // A state may stop in two ways: disabled, or still enabled with its weight faded down to
        // 0. Either counts as stopped.
        EXPECT_EQ(c.waveStopped, !waveState.IsEnabled() || waveState.GetWeight() == 0.0f) << c.form;
        DestroyObjectChecked(&animation);
    }
}

TEST_F(AnimationBindingsTest, TheScriptStateEnumeratorWalksTheComponentsStatesAndStaysAtTheEnd)
{
    AnimationClip& walk = MakeClip("Walk", 0.0f, 1.0f);
    AnimationClip& run = MakeClip("Run", 0.0f, 1.0f);
    OrvixEngine::Animation* none = ManagedAnimation(AddAnimation({}));
    System::Collections::IEnumerator* empty = none->GetEnumerator();
    EXPECT_FALSE(empty->MoveNext());
    EXPECT_FALSE(empty->MoveNext()) << "still false after the end";

    OrvixEngine::Animation* two = ManagedAnimation(AddAnimation({&walk, &run}));
    System::Collections::IEnumerator* states = two->GetEnumerator();
    std::vector<std::string> names;
    while (states->MoveNext())
        names.push_back(ScriptingStringToUTF8(
            reinterpret_cast<OrvixEngine::AnimationState*>(states->get_Current())->get_name()));
    EXPECT_EQ((std::vector<std::string>{"Walk", "Run"}), names);
    EXPECT_FALSE(states->MoveNext());
    // Reset puts the enumerator before the first state, so MoveNext must be called again before
    // the current one is read.
    states->Reset();
    ASSERT_TRUE(states->MoveNext());
    EXPECT_EQ(two->GetStateAtIndex(0), states->get_Current()) << "the same state object as by index";

    // Construction accepts a missing component. The exception comes only when the current state is
    // read.
    auto* orphan =
        ScriptNew<OrvixEngine::Animation::AnimationStateEnumerator>(static_cast<OrvixEngine::Animation*>(nullptr));
    EXPECT_EQ("NullReferenceException: Object reference not set to an instance of an object.",
              Raised([&] { orphan->get_Current(); }));
}
