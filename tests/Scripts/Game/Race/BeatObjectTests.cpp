// The beat object over a prefab pool of stand-in prefabs: despawn and miss
// distances, the pull, racer-part and other contacts, the hit effect's name
// and count, the effects table's presets and the combo popup.
#include "Scripts/Game/Race/BeatEvent.h"
#include "Scripts/Game/Race/BeatObject.h"
#include "Scripts/Game/Race/BeatObjectSpawner.h"
#include "Scripts/Game/Race/PrefabPool.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"

#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Race/FloatHolder.h"
#include "Scripts/Game/Race/HitParticleDrift.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Race/SegmentAnimator.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/TrackStreamer.h"
#include "Scripts/Game/Race/ThemeManager.h"
#include "Scripts/Game/Screens/TimedDespawn.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace KelvandorTests;
using Kelvandor::BeatEvent;
using Kelvandor::BeatObject;
using Kelvandor::BeatObjectSpawner;
using Kelvandor::EventMessenger;
using Kelvandor::PoolEntry;
using Kelvandor::PrefabPool;
using Kelvandor::RaceContext;
using OrvixEngine::GameObject;
using OrvixEngine::Vector3;
namespace EventNames = Kelvandor::EventNames;

// Returns the whole file as text. A file that cannot be opened gives an empty string and no error
// here, so the trouble would first show where the text is deserialised.
std::string Fixture(const char* name)
{
    std::ifstream file(std::string(ORVIX_TEST_SOURCE_DIR) + "/Fixtures/" + name);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Places real beat objects through the spawner and calls their trigger handler directly, with no
// physics step. Results are read from one shared event log, the children of the effects root and
// the static hit effect count.
class BeatObjectTest : public GameScriptTest
{
protected:
    // Order matters: the tables and the carousel key come first, then the pool with its prefabs,
    // then the spawner that takes objects from it, and the recorders last, after the listener
    // table has been cleared.
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::EventMessengerTable::listeners->Clear();
        m_Controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        Kelvandor::EventMessengerTable::listeners->Clear();
        // A single colour serves most tests; the milestone test replaces the array with a longer
        // one.
        m_Controller->textColors = ScriptArrayNew<OrvixEngine::Color>(1);
        m_Controller->textColors->At(0) = OrvixEngine::Color{1.0f, 0.5f, 0.25f, 1.0f};
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<Kelvandor::BootLoader>();
        // Set by hand, as the boot object is kept inactive in these tests.
        Kelvandor::BootLoader::instance = m_Boot;
        m_Boot->dataTable2 = Kelvandor::GameJson::DeserializeObject<Kelvandor::RaceTuningTable>(
            ScriptStringNew(Fixture("race-tuning.json").c_str()));
        m_Boot->dataTable4 = Kelvandor::GameJson::DeserializeObject<Kelvandor::EffectsTable>(
            ScriptStringNew(Fixture("effects.json").c_str()));
        m_Controller->effectProfile = m_Boot->dataTable4->profiles->get_Item(0);
        auto* carousel = Keep(Make("Carousel"))->AddComponent<Kelvandor::ItemCarousel>();
        // The key is the last part of the hit effect names for notes: a tap looks for
        // "HitEffect_tap_rcr_alpha". The two prefabs below have to carry the same ending.
        carousel->currentKey = ScriptStringNew("rcr_alpha");

        GameObject* popup = Prefab("ComboPopup");
        for (const char* name : {"BigText", "SmallText"})
            Make(name, popup->get_transform(), false)->AddComponent<OrvixEngine::TextMesh>();
        GameObject* hits[] = {Prefab("HitEffect_tap_rcr_alpha"),
                              Prefab("HitEffect_hold_rcr_alpha")};
        for (GameObject* hit : hits)
        {
            auto* despawn = hit->AddComponent<Kelvandor::TimedDespawn>();
            // The despawn component is what sends the effect back after its second and lowers the
            // hit effect count again.
            despawn->poolKind = 2;
            despawn->countsAsEffect = true;
            Make("Burst", hit->get_transform(), false)->AddComponent<OrvixEngine::ParticleSystem>();
        }
        // The block's effect has no carousel key in its name and stands here among the general
        // prefabs, while the note effects go into the item entries.
        GameObject* general[] = {Prefab("Beat_tap"),
                                 Prefab("Beat_block"),
                                 Prefab("MissEffect"),
                                 Prefab("HitEffect_block"),
                                 popup,
                                 Prefab("Beat_hold")};
        GameObject* holder = Keep(Make("Pool", nullptr, false));
        m_Pool = holder->AddComponent<PrefabPool>();
        // The counts must match the arrays, since Entries gets only a pointer and cannot check the
        // length.
        m_Pool->generalEntries = Entries(general, 6);
        m_Pool->itemEntries = Entries(hits, 2);
        holder->SetActive(true);

        GameObject* spawnerHolder = Keep(Make("Spawner", nullptr, false));
        m_Spawner = spawnerHolder->AddComponent<BeatObjectSpawner>();
        m_Spawner->spawnRoot = Keep(Make("SpawnRoot"));
        m_Spawner->effectsRoot = Keep(Make("Effects"));
        spawnerHolder->SetActive(true);
        // Above any noise value, so notes do not change lane by chance.
        RaceContext::laneSwitchThreshold = 2.0f;
        BeatObjectSpawner::hitEffectCount = 0;

        // Both recorders write to the same log, so a test can check the order of a miss and a
        // touch as well as their number.
        m_Log = Root(ScriptNew<CallLog>());
        EventMessenger<BeatEvent*>::AddListener(
            EventNames::NoteMissed(), NewRecorder("missed", m_Log)->Callback<BeatEvent*>());
        EventMessenger<System::String*, BeatEvent*>::AddListener(
            EventNames::BeatObjectTouched(),
            NewRecorder("touched", m_Log)->Callback<System::String*, BeatEvent*>());
        // The two colliders are built alike and differ in their object's name. "RacerBody" is
        // taken as a part of the racer, "Wall" as something else.
        m_Racer = Keep(Make("RacerBody"))->AddComponent<OrvixEngine::BoxCollider>();
        m_Other = Keep(Make("Wall"))->AddComponent<OrvixEngine::BoxCollider>();
    }

    // Ends the running tweens first, while the objects they act on still exist, and then resets
    // the statics the tests have changed. The base class comes last.
    void TearDown() override
    {
        // The popups' fades end with their objects.
        if (TweenKit::Tweens::s_Running != nullptr)
        {
            for (TweenKit::Tween* tween : *TweenKit::Tweens::s_Running)
                tween->Kill();
        }
        // One update with no time passing, after the kills, so that no tween moves further.
        TweenKit::Tweens::Update(0.0f);
        Kelvandor::EventMessengerTable::listeners->Clear();
        Kelvandor::BootLoader::instance = nullptr;
        Kelvandor::ItemCarousel::instance = nullptr;
        BeatObjectSpawner::instance = nullptr;
        BeatObjectSpawner::hitEffectCount = 0;
        PrefabPool::instance = nullptr;
        Kelvandor::TrackStreamer::instance = nullptr;
        // Set by the track pulse test; left on, it would switch off the pulse for later tests.
        Kelvandor::DeviceProfile::lowEndDevice = false;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
        GameScriptTest::TearDown();
    }

    // Inactive like a real prefab, and kept for the whole test because the pool copies from it.
    GameObject* Prefab(const char* name) { return Keep(Make(name, nullptr, false)); }
    static PrefabPool::Entries* Entries(GameObject** prefabs, std::int32_t count)
    {
        auto* entries = ScriptArrayNew<PoolEntry*>(count);
        for (std::int32_t i = 0; i < count; ++i)
        {
            // The key stays empty here, so the pool has to go by the prefab's own name, such as
            // "Beat_tap".
            auto* entry = ScriptNew<PoolEntry>();
            entry->prefab = prefabs[i];
            entry->count = 1;
            entries->At(i) = entry;
        }
        return entries;
    }

    // A placed object of `kind`, in the centre lane at the spawn distance
    // ahead of a racer at z 0.
    BeatObject* Place(std::int32_t kind)
    {
        auto* beat = ScriptNew<BeatEvent>();
        beat->kind = kind;
        beat->column = 2;
        // A new time text for each call makes every object the first of its time. With a repeated
        // text the same-time rule would move the second one out of the centre lane.
        beat->timeText = ScriptToString(++m_Placed);
        m_Spawner->SpawnForBeat(beat, true);
        OrvixEngine::Transform* root = m_Spawner->spawnRoot->get_transform();
        // The prefabs carry no BeatObject; the spawner adds it while placing.
        return root->GetChild(root->get_childCount() - 1)->GetComponent<BeatObject>();
    }
    // A despawned object goes back to the pool switched off and is not destroyed, so the pointer
    // can still be asked afterwards.
    static bool IsPlaced(BeatObject* object) { return object->get_gameObject()->get_activeSelf(); }
    // Looks among the direct children of the effects root and returns the first one of that name,
    // or null if there is none. With several popups present that need not be the newest.
    GameObject* Effect(const char* name)
    {
        OrvixEngine::Transform* found =
            m_Spawner->effectsRoot->get_transform()->Find(ScriptStringNew(name));
        return found == nullptr ? nullptr : found->get_gameObject();
    }

    Kelvandor::RaceController* m_Controller = nullptr;
    Kelvandor::BootLoader* m_Boot = nullptr;
    PrefabPool* m_Pool = nullptr;
    BeatObjectSpawner* m_Spawner = nullptr;
    CallLog* m_Log = nullptr;
    OrvixEngine::BoxCollider* m_Racer = nullptr;
    OrvixEngine::BoxCollider* m_Other = nullptr;
    int m_Placed = 0;
};

TEST_F(BeatObjectTest, ANoteLeftBehindIsMissedOnceAndDespawnedFarther)
{
    BeatObject* note = Place(0);
    const float z = note->get_transform()->get_localPosition().z;
    // Standing 5 to the side keeps the racer out of reach of the pull. Otherwise the note would
    // move and the distances measured from z would no longer hold. The miss distance is bracketed
    // from both sides, by 2.4 and 2.6.
    RaceContext::racerPosition = Vector3{5.0f, 0.0f, z + 2.4f};
    RunTestFrame();
    EXPECT_TRUE(m_Log->get_Count() == 0);
    RaceContext::racerPosition = Vector3{5.0f, 0.0f, z + 2.6f};
    // Runs several frames past the miss distance, so a note that reported itself in every frame
    // would leave more than one entry.
    RunSeconds(0.1);
    EXPECT_EQ((std::vector<std::string>{"missed(Kelvandor.BeatEvent)"}), Texts(m_Log));
    EXPECT_NE(nullptr, Effect("MissEffect"));
    // The despawn distance is 24, bracketed by 23.9 and 24.1.
    RaceContext::racerPosition = Vector3{5.0f, 0.0f, z + 23.9f};
    RunTestFrame();
    EXPECT_TRUE(IsPlaced(note));
    RaceContext::racerPosition = Vector3{5.0f, 0.0f, z + 24.1f};
    RunTestFrame();
    EXPECT_FALSE(IsPlaced(note)) << "back in the pool";
    // Still one entry: going back to the pool does not report a second miss.
    EXPECT_EQ(1, m_Log->get_Count());

    // Under the shield nothing is reported.
    RaceContext::racerPosition = Vector3{5.0f, 0.0f, 0.0f};
    BeatObject* shielded = Place(0);
    RaceContext::shieldActive = true;
    // 3.0 is past the miss distance, so without the shield this would add an entry.
    RaceContext::racerPosition =
        Vector3{5.0f, 0.0f, shielded->get_transform()->get_localPosition().z + 3.0f};
    RunSeconds(0.1);
    EXPECT_EQ(1, m_Log->get_Count());
}

TEST_F(BeatObjectTest, ANoteNearTheRacerIsPulledTowardsItUnlessInAJump)
{
    BeatObject* note = Place(0);
    const Vector3 start = note->get_transform()->get_localPosition();
    // One to the side and one short of the note: near enough for the pull and not yet past it.
    RaceContext::racerPosition = Vector3{1.0f, 0.0f, start.z - 1.0f};
    // The same frame is run first with the jump on, so that only the flag can explain the
    // difference.
    RaceContext::jumpActive = true;
    RunTestFrame(0.02);
    EXPECT_FLOAT_EQ(start.x, note->get_transform()->get_localPosition().x);
    RaceContext::jumpActive = false;
    RunTestFrame(0.02);
    // Eased by frame time * 8 = 0.16 of the way.
    const Vector3 pulled = note->get_transform()->get_localPosition();
    // The note starts at x 0 and the racer is at 1, so one frame brings it to 0.16. In z the gap
    // is -1, so it moves by -0.16.
    EXPECT_NEAR(start.x + 0.16f * (1.0f - start.x), pulled.x, 1e-4f);
    EXPECT_NEAR(start.z - 0.16f, pulled.z, 1e-4f);
    // Height is left out of the pull, although the racer's own y is 0.
    EXPECT_FLOAT_EQ(start.y, pulled.y);
}

TEST_F(BeatObjectTest, ARacerPartTouchReportsScoresAndShowsTheHitEffect)
{
    RaceContext::combo = 4; // a multiple of the fixture's comboPerLevel
    BeatObject* note = Place(0);
    // The handler does its work before it returns, so the log, the pool and the effects can be
    // checked without running a frame.
    note->OnTriggerEnter(m_Racer);
    EXPECT_EQ((std::vector<std::string>{"touched(RacerBody,Kelvandor.BeatEvent)"}), Texts(m_Log));
    EXPECT_FALSE(IsPlaced(note));
    GameObject* effect = Effect("HitEffect_tap_rcr_alpha");
    ASSERT_NE(nullptr, effect) << "the item family's effect named with the carousel key";
    // Raised as the effect is shown and lowered when it despawns, which the end of this test waits
    // for.
    EXPECT_EQ(1, BeatObjectSpawner::hitEffectCount);
    // The kind-0 level of the effects fixture: Burst on, half size.
    GameObject* burst = effect->get_transform()->Find(ScriptStringNew("Burst"))->get_gameObject();
    EXPECT_TRUE(burst->get_activeSelf());
    EXPECT_FLOAT_EQ(0.5f, burst->GetComponent<OrvixEngine::ParticleSystem>()->get_startSize());
    // A combo that is a multiple of comboPerLevel uses the big text, whose digits are drawn as
    // letters; other combos use the small text.
    GameObject* popup = Effect("ComboPopup");
    ASSERT_NE(nullptr, popup);
    auto* big = popup->get_transform()->Find(ScriptStringNew("BigText"));
    EXPECT_TRUE(big->get_gameObject()->get_activeSelf());
    EXPECT_EQ("xe", ScriptStringToUTF8(big->GetComponent<OrvixEngine::TextMesh>()->get_text()))
        << "4 drawn as the letter e";
    // The effect goes back after its second and lowers the count.
    RunSeconds(1.1);
    EXPECT_EQ(0, BeatObjectSpawner::hitEffectCount);
}

TEST_F(BeatObjectTest, AComboOfZeroShowsNoPopupAndOtherCombosTheSmallText)
{
    // Zero is a multiple of every step and would otherwise pass for a big-text combo, so it needs
    // a case of its own.
    RaceContext::combo = 0;
    Place(0)->OnTriggerEnter(m_Racer);
    EXPECT_EQ(nullptr, Effect("ComboPopup"));
    // 5 is a multiple of neither 4 nor 7, so the small text is used, with ordinary digits.
    RaceContext::combo = 5;
    Place(0)->OnTriggerEnter(m_Racer);
    GameObject* popup = Effect("ComboPopup");
    ASSERT_NE(nullptr, popup);
    auto* small = popup->get_transform()->Find(ScriptStringNew("SmallText"));
    EXPECT_TRUE(small->get_gameObject()->get_activeSelf());
    EXPECT_EQ("x5", ScriptStringToUTF8(small->GetComponent<OrvixEngine::TextMesh>()->get_text()));
    RunSeconds(1.8);
    EXPECT_FALSE(small->get_gameObject()->get_activeSelf()) << "faded out and switched off";
    // Each digit d becomes the letter d places after a, so 1 gives b, 9 gives j and the final 0
    // gives a.
    EXPECT_EQ("bcdefghija", ScriptStringToUTF8(BeatObject::MilestoneDigits(1234567890)));
}

// Only 7 and 14, the first two milestones, take the colour of the theme's level and grow to 2.3.
// The third, 21, and a plain level step such as 8 = 2 * 4 keep the first colour and grow to 1.5.
TEST_F(BeatObjectTest, TheFirstTwoMilestoneStepsTakeTheThemesTextColourAndGrowMore)
{
    const OrvixEngine::Color first{1.0f, 0.5f, 0.25f, 1.0f};
    const OrvixEngine::Color levelOne{0.2f, 0.4f, 1.0f, 1.0f};
    m_Controller->textColors = ScriptArrayNew<OrvixEngine::Color>(3);
    m_Controller->textColors->At(0) = first;
    m_Controller->textColors->At(1) = levelOne;
    auto* theme = Keep(Make("Theme"))->AddComponent<Kelvandor::ThemeManager>();
    // The level is the index into the text colours, so milestones read the second entry.
    theme->level = 1;
    // The fixture's steps: 4 per level, milestones every 7.
    const struct
    {
        std::int32_t combo;
        OrvixEngine::Color colour;
        float scale;
    } cases[] = {{14, levelOne, 2.3f}, {7, levelOne, 2.3f}, {21, first, 1.5f}, {8, first, 1.5f}};
    for (const auto& c : cases)
    {
        RaceContext::combo = c.combo;
        theme->lastCombo = c.combo;
        Place(0)->OnTriggerEnter(m_Racer);
        OrvixEngine::Transform* root = m_Spawner->effectsRoot->get_transform();
        OrvixEngine::Transform* big = nullptr;
        // Effect() would stop at the first popup, which may be one from an earlier round. This
        // walk keeps the last popup whose big text is still switched on.
        for (std::int32_t i = 0; i < root->get_childCount(); ++i)
        {
            // The earlier popups' texts are off after their fades.
            OrvixEngine::Transform* child = root->GetChild(i);
            OrvixEngine::Transform* text = child->Find(ScriptStringNew("BigText"));
            if (ScriptStringToUTF8(child->get_name()) == "ComboPopup" && text != nullptr &&
                text->get_gameObject()->get_activeSelf())
                big = text;
        }
        ASSERT_NE(nullptr, big) << c.combo;
        const OrvixEngine::Color shown = big->GetComponent<OrvixEngine::TextMesh>()->get_color();
        // The tolerance is one step of an 8-bit channel: 0.5 * 255 = 127.5 is not a whole step, so
        // a colour stored in bytes comes back slightly off.
        EXPECT_NEAR(c.colour.r, shown.r, 1.0f / 255.0f) << c.combo;
        EXPECT_NEAR(c.colour.g, shown.g, 1.0f / 255.0f) << c.combo;
        EXPECT_NEAR(c.colour.b, shown.b, 1.0f / 255.0f) << c.combo;
        // Long enough for the popup to reach its full size, and short enough to read it before it
        // is gone.
        RunSeconds(0.12);
        EXPECT_NEAR(c.scale, big->get_localScale().x, 1e-4f) << c.combo;
        // Lets the fade finish and switch the text off, so that the next round finds only its own
        // popup.
        RunSeconds(2.0);
    }
    // The shared TearDown does not reset the theme manager, so the one test that makes it clears
    // the instance.
    Kelvandor::ThemeManager::instance = nullptr;
}

TEST_F(BeatObjectTest, AnObstacleTouchedByTheRacerTurnsOffItsColliderAndMarkers)
{
    BeatObject* block = Place(2);
    // The prefab has neither collider nor markers, so they are added to the placed object.
    auto* own = block->get_gameObject()->AddComponent<OrvixEngine::BoxCollider>();
    GameObject* markers = Make("Markers", block->get_transform());
    GameObject* marker = Make("LeftMarker", markers->get_transform());
    // Place has already activated the object once, before these parts existed. Activating it again
    // lets it take them in.
    block->Activate();
    EXPECT_TRUE(own->get_enabled());
    block->OnTriggerEnter(m_Racer);
    // With its collider off the block cannot report a second contact while the racer passes
    // through it. Unlike a touched note it stays in place.
    EXPECT_FALSE(own->get_enabled());
    EXPECT_FALSE(marker->get_activeSelf());
    EXPECT_TRUE(IsPlaced(block)) << "it passes harmlessly";
    EXPECT_NE(nullptr, Effect("HitEffect_block"));
    EXPECT_EQ(0, BeatObjectSpawner::hitEffectCount) << "only note effects count";
}

TEST_F(BeatObjectTest, AnotherColliderMakesANoteAMissAndThenAContact)
{
    BeatObject* note = Place(0);
    // The note is reported as missed first and as touched second, and the touch names the other
    // object. The log is compared as a whole, so swapping the two would fail.
    note->OnTriggerEnter(m_Other);
    EXPECT_EQ((std::vector<std::string>{"missed(Kelvandor.BeatEvent)",
                                        "touched(Wall,Kelvandor.BeatEvent)"}),
              Texts(m_Log));
    EXPECT_FALSE(IsPlaced(note));
    // The second note meets the same collider, so only the pause can keep the log at two entries.
    RaceContext::paused = true;
    Place(0)->OnTriggerEnter(m_Other);
    EXPECT_EQ(2, m_Log->get_Count()) << "nothing while paused";
}
TEST_F(BeatObjectTest, TheHitDriftRunsHalfASecondAndSaysItEnded)
{
    GameObject* effect = Keep(Make("Drift"));
    effect->AddComponent<OrvixEngine::ParticleSystem>();
    auto* drift = effect->AddComponent<Kelvandor::HitParticleDrift>();
    EventMessenger<>::AddListener(EventNames::HitDriftEnded(),
                                  NewRecorder("ended", m_Log)->Callback<>());
    drift->Play();
    ASSERT_NE(nullptr, drift->particles) << "taken from its own object";
    // The buffer has to hold every particle the system can have at once, as they are copied into
    // it.
    EXPECT_GE(drift->buffer->Length(), drift->particles->get_maxParticles());
    // 0.4 s is short of the half second; the further 0.2 s brings it to 0.6, past the end.
    RunSeconds(0.4);
    EXPECT_LT(drift->driftProgress->value, 1.0f);
    EXPECT_EQ(0, m_Log->get_Count());
    RunSeconds(0.2);
    // The progress stops at exactly 1 and does not run on with the extra tenth of a second.
    EXPECT_FLOAT_EQ(1.0f, drift->driftProgress->value);
    // A single entry, so the end is announced once and not in each later frame.
    EXPECT_EQ((std::vector<std::string>{"ended()"}), Texts(m_Log));
}
// A hit hold note (kind 1) pulses the track's live segments for 0.2 s with
// factor 1, except under the shield or on a low-end device.
TEST_F(BeatObjectTest, AHitHoldNotePulsesTheTrackUnlessShieldedOrLowEnd)
{
    auto* track = Keep(Make("Track"))->AddComponent<Kelvandor::TrackStreamer>();
    GameObject* segment = Keep(Make("Segment"));
    OrvixEngine::Transform* rail = Make("Rail", segment->get_transform())->get_transform();
    // One segment with one group and one target is the least the pulse needs: the track walks its
    // animators, and each animator scales the targets of its groups.
    auto* animator = segment->AddComponent<Kelvandor::SegmentAnimator>();
    auto* group = ScriptNew<Kelvandor::ScaleGroup>();
    group->targets = ScriptArrayNew<OrvixEngine::Transform*>(1);
    group->targets->At(0) = rail;
    animator->groups = ScriptArrayNew<Kelvandor::ScaleGroup*>(1);
    animator->groups->At(0) = group;
    track->animators->Add(animator);
    // The note reaches the track through this static instance, so without it no case could pulse
    // and three of the four would pass for the wrong reason.
    ASSERT_EQ(track, Kelvandor::TrackStreamer::instance);

    struct Case
    {
        std::int32_t kind;
        bool shield, lowEnd, pulses;
    };
    // The first case is the one that pulses. Each of the others changes one thing about it: the
    // kind, the shield or the device.
    for (const Case& c : {Case{1, false, false, true}, Case{0, false, false, false},
                          Case{1, true, false, false}, Case{1, false, true, false}})
    {
        RaceContext::shieldActive = c.shield;
        Kelvandor::DeviceProfile::lowEndDevice = c.lowEnd;
        // Starts every case from 2, a scale the pulse does not leave in place, so a pulse shows in
        // the scale itself.
        rail->set_localScale(Vector3{2.0f, 2.0f, 2.0f});
        Place(c.kind)->OnTriggerEnter(m_Racer);
        // The return value is the number of tweens stopped, so it tells whether a pulse was
        // started on the rail. Killing it also keeps it from running into the next case.
        EXPECT_EQ(c.pulses ? 1 : 0, TweenKit::Tweens::KillTweensOf(rail))
            << "kind " << c.kind << " shield " << c.shield << " low-end " << c.lowEnd;
        // No frame has run since the touch, so the 1.0 was set as the pulse began; without a pulse
        // the 2.0 from above is still there.
        EXPECT_EQ(c.pulses ? 1.0f : 2.0f, rail->get_localScale().y) << "kind " << c.kind;
    }
}
} // namespace
