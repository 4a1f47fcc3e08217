// The state of the other observed kinds through the real modules: a rigid
// body through the physics module, a legacy Animation through its network
// provider. Messages are packed and applied directly; no peer is involved.
#include "Platform/RakNet/BitStream.h"
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Core/Callbacks/IPhysics.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Networking/Manager/NetworkManager.h"
#include "Runtime/Networking/Views/NetworkView.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody/Rigidbody.h"
#include "tests/Runtime/Animation/Legacy/LegacyAnimationTestSupport.h"
#include "tests/Runtime/Networking/Manager/NetworkLogCapture.h"
#include "tests/Runtime/Physics/Support/PhysicsTestSupport.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The header of the fixtures: 27, the clock, the identifier, allocated 60.
constexpr std::uint32_t kHeaderBits = 12 * 8;

std::vector<std::uint8_t> Fixture(const char* name)
{
    return ReadHexFixture(std::string("Fixtures/") + name);
}

// Zeroes bytes 1 to 8, the 64-bit clock that follows the leading identifier byte, so a freshly
// packed message can be compared with a stored one whatever the time was. The size check lets a
// shorter message through without writing past its end.
std::vector<std::uint8_t> MaskTime(std::vector<std::uint8_t> message)
{
    for (std::size_t i = 1; i < 9 && i < message.size(); ++i)
        message[i] = 0;
    return message;
}

// Both fixtures call this in SetUp, before any view is added. Their TearDown empties the global
// slot again before the base class shuts down, so no later test finds this manager there.
NetworkManager* StartNetworkManager()
{
    auto* manager = static_cast<NetworkManager*>(Object::CreateByClassID(
        NetworkManager::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerNetworkManager, manager);
    manager->SetDebugLevel(2);
    return manager;
}

// The component is added by name and then looked up by its exact class. Every view gets the same
// identifier, 60, so sender and receiver act as two ends of one view and a packed header can match
// the stored bytes.
NetworkView& AddView(Orvix::GameObject& gameObject, Orvix::Component& observed)
{
    AddComponentByName(gameObject, "NetworkView", nullptr);
    auto& view =
        *static_cast<NetworkView*>(gameObject.QueryComponentExactClassID(NetworkView::kClassID));
    view.SetObserved(PPtr<Orvix::Component>(&observed));
    view.AssignViewID(NetworkViewID::Allocated(60));
    return view;
}

// Applies a whole message (header included) as the pump hands it over.
void Apply(NetworkView& view, const std::vector<std::uint8_t>& message)
{
    RakNet::BitStream stream(message.data(), std::uint32_t(message.size()));
    // The header is skipped, not parsed: the view's own identifier goes into the info instead. A
    // failed assertion here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(stream.SetReadOffset(kHeaderBits));
    NetworkMessageInfo info;
    info.viewID = view.GetViewID();
    // Byte 9 is the message identifier: one leading byte and eight clock bytes come before it. The
    // message must therefore hold at least ten bytes.
    view.ApplyReceivedState(stream, info, message[9]);
}

// A delta-mode initial state written field by field: every float as its
// change bit and value (0 as a clear bit).
std::vector<std::uint8_t> DeltaInitial(const std::vector<float>& values)
{
    // The header comes to 1 + 8 + 1 + 2 = 12 bytes, the length that Apply skips. Its fields must
    // keep these widths, or the first change bit is read from the wrong place.
    RakNet::BitStream stream;
    stream.Write(std::uint8_t(RakNet::ID_TIMESTAMP));
    stream.Write(std::uint64_t(0));
    stream.Write(std::uint8_t(kNetworkInitialState));
    stream.Write(std::uint8_t(0x4F));
    stream.Write(std::uint8_t(0x00));
    for (float value : values)
    {
        // The bits are not padded to bytes: a zero takes 1 bit and any other value 33. The 13
        // floats of the rigid body test, seven of them non-zero, take 7 * 33 + 6 = 237 bits. A
        // negative zero compares equal to zero and also becomes a clear bit.
        stream.Write(value != 0.0f);
        if (value != 0.0f)
            stream.Write(value);
    }
    return stream.CopyData();
}

// The physics module is created before its interface is fetched, and TearDown undoes the steps in
// reverse: the network manager's slot, the module, then the base class.
class RigidbodyViewTest : public PhysicsTest
{
protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        CreatePhysicsModule();
        m_Physics = GetIPhysics();
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use the pointer unchecked. TearDown still runs.
        ASSERT_NE(nullptr, m_Physics);
        m_Network = StartNetworkManager();
    }
    void TearDown() override
    {
        SetGlobalManager(kManagerNetworkManager, nullptr);
        DestroyPhysicsModule();
        PhysicsTest::TearDown();
    }
    Rigidbody& MakeBody(const char* name)
    {
        return Get<Rigidbody>(MakeGameObject(name, {"Rigidbody", "BoxCollider"}));
    }

    IPhysics* m_Physics = nullptr;
    NetworkManager* m_Network = nullptr;
};

// Each test gets two looping clips, whose keys at 0 s and 1 s make them one second long. The
// length matters to the wrapped time checked below.
class AnimationViewTest : public LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        StartNetworkManager();
        for (const char* name : {"A", "B"})
        {
            AnimationClip& clip = MakeClip(name);
            AddPositionX(clip, "", {{0.0f, 0.0f}, {1.0f, 1.0f}});
            clip.SetWrapMode(AnimationState::kWrapLoop);
            m_Clips.push_back(&clip);
        }
    }
    void TearDown() override
    {
        SetGlobalManager(kManagerNetworkManager, nullptr);
        LegacyAnimationTest::TearDown();
    }

    // Filled in SetUp and handed to both sender and receiver, so state 0 and state 1 stand for the
    // same clips on either side.
    std::vector<AnimationClip*> m_Clips;
};
} // namespace

// Packing is checked against the stored bytes, and receiving starts from those same bytes instead
// of the packed stream. A mistake shared by both directions therefore cannot cancel itself out.
TEST_F(RigidbodyViewTest, TheBodysStateTravelsThroughThePhysicsModule)
{
    Rigidbody& sender = MakeBody("Sender");
    // The rotation keeps its default; the receiver is later expected to hold (0, 0, 0, 1).
    RigidbodyState sent;
    sent.position = Vector3f(1, 2, 3);
    sent.velocity = Vector3f(4, 5, 6);
    sent.angularVelocity = Vector3f(0.5f, 0, 0);
    m_Physics->SetRigidbodyState(sender, sent);
    NetworkView& out = AddView(*sender.GetGameObjectPtr(), sender);
    const std::vector<std::uint8_t> empty;
    RakNet::BitStream stream;
    // The empty vector is the earlier state to compare with. The null argument means that the
    // packed state is not recorded for a later comparison.
    ASSERT_TRUE(out.PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_EQ(Fixture("rigidbody_initial_delta.hex"), MaskTime(stream.CopyData()));

    Rigidbody& receiver = MakeBody("Receiver");
    NetworkView& in = AddView(*receiver.GetGameObjectPtr(), receiver);
    Apply(in, Fixture("rigidbody_initial_delta.hex"));
    RigidbodyState got;
    m_Physics->GetRigidbodyState(receiver, got);
    EXPECT_EQ(Vector3f(1, 2, 3), got.position);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), got.rotation);
    EXPECT_EQ(Vector3f(4, 5, 6), got.velocity);
    EXPECT_EQ(Vector3f(0.5f, 0, 0), got.angularVelocity);
    // 52 bytes are 13 floats of 4 bytes: position 3, rotation 4, velocity 3 and angular velocity
    // 3.
    EXPECT_EQ(52u, in.GetPreviousState().size());

    // A rotation of length 2 is refused by the body's setter; the rest is
    // set.
    NetworkLogCapture log;
    // The values follow the order position, rotation, velocity, angular velocity, so the 2 is the
    // rotation's w. The refused rotation leaves the body at the (0, 0, 0, 1) of the first message.
    Apply(in, DeltaInitial({7, 8, 9, 0, 0, 0, 2, 1, 1, 1, 0, 0, 0}));
    m_Physics->GetRigidbodyState(receiver, got);
    EXPECT_EQ(1, log.Count("Rotation quaternions must be unit length."));
    EXPECT_EQ(Vector3f(7, 8, 9), got.position);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), got.rotation);
    EXPECT_EQ(Vector3f(1, 1, 1), got.velocity);
}

// The two states differ in enabled flag, weight and time, so values landing on the wrong state
// would show.
TEST_F(AnimationViewTest, TwoStatesTravelThroughTheProviderAndTimesWrap)
{
    Animation& sender = AddAnimation(MakeGameObject("Sender"), m_Clips);
    ASSERT_EQ(2, sender.GetStateCount());
    sender.GetStateAtIndex(0)->SetEnabled(true);
    sender.GetStateAtIndex(0)->SetWeight(1.0f);
    sender.GetStateAtIndex(0)->SetTime(0.5);
    sender.GetStateAtIndex(1)->SetEnabled(false);
    sender.GetStateAtIndex(1)->SetWeight(0.0f);
    NetworkView& out = AddView(*sender.GetGameObjectPtr(), sender);
    const std::vector<std::uint8_t> empty;
    RakNet::BitStream stream;
    ASSERT_TRUE(out.PackViewState(stream, &empty, nullptr, kNetworkInitialState));
    EXPECT_EQ(Fixture("animation_initial_delta.hex"), MaskTime(stream.CopyData()));

    Animation& receiver = AddAnimation(MakeGameObject("Receiver"), m_Clips);
    NetworkView& in = AddView(*receiver.GetGameObjectPtr(), receiver);
    Apply(in, Fixture("animation_initial_delta.hex"));
    EXPECT_TRUE(receiver.GetStateAtIndex(0)->IsEnabled());
    EXPECT_EQ(1.0f, receiver.GetStateAtIndex(0)->GetWeight());
    EXPECT_EQ(0.5, receiver.GetStateAtIndex(0)->GetTime());
    EXPECT_FALSE(receiver.GetStateAtIndex(1)->IsEnabled());

    // Time 2.5 in a looping clip of 1 s: 0.5 once wrapped.
    std::vector<std::uint8_t> later = Fixture("animation_initial_delta.hex");
    // These offsets lie in the body, past the 12-byte header, and hold only for this stored
    // message. If its layout changes, both bytes must be worked out again.
    later[16] = 0x28;
    later[17] = 0x04;
    Apply(in, later);
    EXPECT_FLOAT_EQ(0.5f, receiver.GetStateAtIndex(0)->GetWrappedTime());

    // An unchanged animation and one without states send no update.
    std::vector<std::uint8_t> record;
    // This call fills the record with the state just packed, and the next call compares against
    // it. Nothing changes on the sender in between, so the update has nothing to send.
    ASSERT_TRUE(out.PackViewState(stream, &empty, &record, kNetworkInitialState));
    EXPECT_FALSE(out.PackViewState(stream, &record, nullptr, kNetworkStateUpdate));
    Animation& none = AddAnimation(MakeGameObject("None"), {});
    NetworkView& still = AddView(*none.GetGameObjectPtr(), none);
    EXPECT_FALSE(still.PackViewState(stream, &empty, nullptr, kNetworkStateUpdate));
    // The stream held full messages before, yet ends at 96 bits: packing starts it over and writes
    // the header before it finds that there is nothing to send. Callers must go by the return
    // value, not by the stream being empty.
    EXPECT_EQ(kHeaderBits, stream.GetNumberOfBitsUsed());
}
