// DirectorPlayer: its class record, its stored form and the script set-time
// through the real animation module.
#include "DirectorTestSupport.h"
#include "Runtime/Animation/Legacy/AnimationModule.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "Scripts/OrvixEngine/Experimental/Director/DirectorPlayer.h"
#include "tests/Runtime/Core/Support/SerializationTransferSupport.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"
#include "tests/Support/HexFixture.h"

using DirectorPlayerTest = DirectorTest;

namespace
{
// A player of no game object, disabled.
const char* const kDirectorPlayerLittle = R"(
00 00 00 00  00 00 00 00 00 00 00 00   # m_GameObject (file 0, path 0)
00 00 00 00                            # m_Enabled 0, aligned
)";
// The fields are all zero, so both byte orders look the same; what differs is the reader that
// takes it, SwappedBinaryReader.
const char* const kDirectorPlayerBig = R"(
00 00 00 00  00 00 00 00 00 00 00 00
00 00 00 00
)";
} // namespace

// An abstract class has a record but cannot be created by its ID, so the stored form is checked
// through the derived recording player, which adds no stored fields of its own.
TEST_F(DirectorPlayerTest, ClassThreeTwentyIsAnAbstractBehaviourStoredAsBehaviour)
{
    const ClassInfo* info = FindClassInfo(DirectorPlayer::kClassID);
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("DirectorPlayer", ClassIDToString(DirectorPlayer::kClassID));
    EXPECT_EQ(Behaviour::kClassID, BaseClassIDOf(DirectorPlayer::kClassID));
    EXPECT_TRUE(info->isAbstract);
    EXPECT_EQ(nullptr, Object::CreateByClassID(DirectorPlayer::kClassID, kInstanceIDNone,
                                               kMemBaseObject, kCreateObjectDefault));
    EXPECT_TRUE(IsDerivedFromClassID(RecordingDirectorPlayer::kClassID, DirectorPlayer::kClassID));

    const std::vector<std::uint8_t> little = ParseHexFixture(kDirectorPlayerLittle);
    const std::vector<std::uint8_t> big = ParseHexFixture(kDirectorPlayerBig);
    RecordingDirectorPlayer* player = Player();
    // The player has to start enabled, or finding it disabled after the read would prove nothing.
    ASSERT_TRUE(player->GetEnabled());
    // The read must consume exactly the fixture's bytes; a field too many or too few shows up here
    // before the values are compared.
    ASSERT_EQ(ReadObject<BinaryReader>(*player, little), little.size());
    EXPECT_FALSE(player->GetEnabled());
    EXPECT_EQ(WriteObject(*player), little);
    RecordingDirectorPlayer* swapped = Player();
    ASSERT_EQ(ReadObject<SwappedBinaryReader>(*swapped, big), big.size());
    EXPECT_FALSE(swapped->GetEnabled());
}

// Goes the whole way from the script class's SetTime over the animation interface to the native
// play state, also where there is no state, or where the native object is not a director player.
TEST_F(DirectorPlayerTest, ScriptSetTimeSetsThePlayStateThroughTheAnimationModule)
{
    // The interface is process-wide and may already be registered; the flag makes sure that the
    // test later unregisters only what it registered itself.
    const bool registeredHere = GetIAnimation() == nullptr;
    if (registeredHere)
        AnimationModuleRegister();
    // The cast makes sure that the real module answers, not another implementation of the
    // interface.
    ASSERT_NE(nullptr, dynamic_cast<KinevraAnimation*>(GetIAnimation()));

    using ScriptDirectorPlayer = OrvixEngine::Experimental::Director::DirectorPlayer;
    RecordingDirectorPlayer* player = Player();
    Orvix::GameObject* other = CreateTestGameObject("not a player", true);
    ASSERT_NE(nullptr, other);
    struct Case
    {
        const char* what;
        Object* native;
        bool playing;
        double expected;
    };
    // In the last case the wrapper points at a game object while the player is stopped, so a time
    // of 0 shows that the call did not reach the player.
    const Case cases[] = {
        {"a playing player", player, true, 2.5},
        {"a player without a state", player, false, 0.0},
        {"no player", other, false, 0.0},
    };
    for (const Case& c : cases)
    {
        if (c.playing)
            player->Play(Node(), nullptr);
        else
            player->Stop();
        auto* wrapper = ScriptNew<ScriptDirectorPlayer>();
        SetScriptingWrapperNativeObject(wrapper, c.native->GetInstanceID(), c.native);
        wrapper->SetTime(2.5);
        // The wrapper is detached from its native object as soon as the call is done, before the
        // next case replaces or stops the state.
        ClearScriptingWrapperNativeObject(wrapper);
        EXPECT_EQ(c.expected, player->GetTime()) << c.what;
    }

    // The next frame advances from the time set.
    player->Play(Node(), nullptr);
    auto* wrapper = ScriptNew<ScriptDirectorPlayer>();
    SetScriptingWrapperNativeObject(wrapper, player->GetInstanceID(), player);
    wrapper->SetTime(2.5);
    ClearScriptingWrapperNativeObject(wrapper);
    GetTestClock().Advance(0.05);
    GetTimeManager()->Update();
    Manager().FrameBegin();
    // The frame adds its delta to the time that was set and does not restart from 0; previousTime
    // then holds the 2.5 from before the step. The delta is read back from the manager, so the
    // test does not depend on its exact size.
    EXPECT_DOUBLE_EQ(2.5 + GetTimeManager()->GetDeltaTime(), player->GetTime());
    EXPECT_DOUBLE_EQ(2.5, player->GetPlayState()->frameData.previousTime);
    if (registeredHere)
        AnimationModuleUnregister();
}
