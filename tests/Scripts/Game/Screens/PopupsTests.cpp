// The popups of the game flow and the progression in the game tests' engine,
// shown and hidden through the dispatcher: the track record's upper-cased
// line, its bounce restarted from the current scale and its burst 0.3 s
// after the show; the rank-up popup's one badge spinning a turn per 2.5 s,
// a tier without a badge; the notice's three lines and its extra object.
#include "Scripts/Game/Screens/Popups/NoticePopup.h"
#include "Scripts/Game/Screens/Popups/RankUpPopup.h"
#include "Scripts/Game/Screens/Popups/TrackRecordPopup.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Platform/TweenKit/Tween.h"
#include "Platform/TweenKit/Tweens.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/SaveStore.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace PopupsTests
{
using namespace KelvandorTests;
using Kelvandor::GlyphOffsetEncoder;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::ScreenBase;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;
using OrvixEngine::Transform;
namespace ScreenTexts = Kelvandor::ScreenTexts;

std::string Utf8(System::String* text)
{
    return ScriptStringToUTF8(text);
}

// Encodes the expected word with the game's own encoder, so these tests check which parts of a
// line are encoded and how they are joined, not the encoder's arithmetic.
std::string Words(const char* text)
{
    return Utf8(GlyphOffsetEncoder::EncodeRange40000(ScriptStringNew(text)));
}

::ParticleSystem* NativeOf(OrvixEngine::ParticleSystem* system)
{
    // Playback state is read from the native system behind the script object, so the pointer is
    // good only while that object lives.
    return static_cast<::ParticleSystem*>(ScriptNullCheck(system)->GetCachedPtr());
}

// Playing and still emitting.
bool Emitting(OrvixEngine::ParticleSystem* system)
{
    // A stopped system can go on playing until its last particles die, so playing alone would not
    // show that a hide has stopped the burst.
    const auto& state = NativeOf(system)->GetState();
    return state.playing && !state.stopEmitting;
}

// The angle's distance to `expected` on the circle, in degrees.
float AngleGap(float angle, float expected)
{
    // 359 against 1 differs by 358, and the shorter way round is 360 - 358 = 2. Without this, an
    // angle just across zero would look almost a full turn off.
    const float gap = std::fmod(std::fabs(angle - expected), 360.0f);
    return std::fmin(gap, 360.0f - gap);
}

// Derived fixtures follow one order: base SetUp, Build, the popup's own references, then Wake.
// Build leaves the owner, content and particle systems in the members, where the derived fixtures
// and tests pick them up.
class BurstPopupTest : public GameScriptTest
{
protected:
    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    // The popup's owner, inactive until Wake; root, content and the burst
    // with a child system.
    template <class P> P* Build(const char* name)
    {
        // Made inactive, so adding the component below does not wake the popup before its
        // references are set.
        m_Owner = Keep(Make(name, nullptr, false));
        m_Owner->AddComponent<RectTransform>();
        GameObject* root = Child("Root", m_Owner);
        m_Content = Child("Content", root);
        P* popup = m_Owner->AddComponent<P>();
        // Kept as the base type too, so TearDown can reach the show sequence without knowing which
        // popup was built.
        m_Screen = popup;
        popup->rootObject = root;
        popup->contentObject = m_Content;
        m_Burst =
            Make("Burst", m_Content->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
        // A child of the burst, so a test can tell whether starting and stopping the burst also
        // reaches the systems below it.
        m_Sparks =
            Make("Sparks", m_Burst->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
        // As the scenes build the bursts: started by the popup only.
        for (OrvixEngine::ParticleSystem* system : {m_Burst, m_Sparks})
            NativeOf(system)->GetMainState().playOnAwake = false;
        return popup;
    }

    // Call it after the popup's own labels, objects and particles have been assigned.
    void Wake() { m_Owner->SetActive(true); }

    // A fixture that overrides this has to call it last, since the base TearDown ends the scene.
    // The null checks cover a test whose popup was not built or has no show sequence.
    void TearDown() override
    {
        // A show still under way would call into this test's destroyed popup.
        if (m_Screen != nullptr && m_Screen->showSequence != nullptr)
            m_Screen->showSequence->Kill();
        GameScriptTest::TearDown();
    }

    System::String* LabelOf(OrvixEngine::UI::Text* label) { return label->get_text(); }

    GameObject* m_Owner = nullptr;
    ScreenBase* m_Screen = nullptr;
    GameObject* m_Content = nullptr;
    OrvixEngine::ParticleSystem* m_Burst = nullptr;
    OrvixEngine::ParticleSystem* m_Sparks = nullptr;
};

class TrackRecordPopupTest : public BurstPopupTest
{
protected:
    void SetUp() override
    {
        BurstPopupTest::SetUp();
        // The burst is handed over separately below, because burstParticles is not set by Build.
        m_Popup = Build<Kelvandor::TrackRecordPopup>("TrackRecord");
        m_Popup->recordLabel = Child("Label", m_Content)->AddComponent<OrvixEngine::UI::Text>();
        m_Popup->emblem = Child("Emblem", m_Content)->get_transform();
        m_Popup->burstParticles = m_Burst;
        Wake();

        // Track 3 in mode 1, its title in mixed case.
        m_Store = Keep(Make("Saves", nullptr, false))->AddComponent<Kelvandor::SaveStore>();
        m_Store->data = ScriptNew<Kelvandor::TrackSaveData>();
        m_Store->data->entries = ScriptNew<Kelvandor::RecordList<Kelvandor::TrackEntry*>>();
        auto* entry = ScriptNew<Kelvandor::TrackEntry>();
        // The entry's name, songId 3 and mode 1 have to agree for the popup to find the title. It
        // is set in record1 alone, so reading the other mode's record would not give the expected
        // line.
        entry->name = ScriptStringNew("Level3");
        entry->record0 = ScriptNew<Kelvandor::TrackResult>();
        entry->record1 = ScriptNew<Kelvandor::TrackResult>();
        entry->record1->title = ScriptStringNew("night Drive");
        m_Store->data->entries->Add(entry);
        Kelvandor::SaveStore::Instance = m_Store;
        Kelvandor::RaceContext::songId = 3;
        Kelvandor::RaceContext::mode = 1;
    }

    float EmblemScale() { return m_Popup->emblem->get_localScale().x; }

    Kelvandor::TrackRecordPopup* m_Popup = nullptr;
    Kelvandor::SaveStore* m_Store = nullptr;
};

TEST_F(TrackRecordPopupTest, ShowsTheTitleUpperCasedAndStartsTheBurstOnlyAfterThreeTenths)
{
    ScreenBase* shown = PopupDispatcher::Show(PopupType::TrackRecord);
    EXPECT_EQ(m_Popup, shown);
    // The title is upper-cased before it is encoded; the join between title and label stays plain.
    EXPECT_EQ(Words("NIGHT DRIVE") + ScreenTexts::TrackRecordJoin +
                  Words(ScreenTexts::TrackRecordLabel),
              Utf8(LabelOf(m_Popup->recordLabel)));
    // 0.28 s, and 0.32 s after the next run, bracket the start at 0.3 s. The 0.01 s steps keep
    // frame length from blurring so narrow a window.
    RunSeconds(0.28, 0.01);
    EXPECT_FALSE(Emitting(m_Burst));
    EXPECT_FALSE(Emitting(m_Sparks));
    RunSeconds(0.04, 0.01);
    EXPECT_TRUE(Emitting(m_Burst));
    EXPECT_TRUE(Emitting(m_Sparks));
    EXPECT_TRUE(m_Popup->rootObject->get_activeSelf());

    // No time is run before the checks that follow: the burst, its child system and the tracking
    // have to end within the call, while the root goes inactive only later.
    PopupDispatcher::Hide(PopupType::TrackRecord);
    EXPECT_FALSE(Emitting(m_Burst));
    EXPECT_FALSE(Emitting(m_Sparks));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::TrackRecord));
    RunSeconds(0.5);
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf());
}

TEST_F(TrackRecordPopupTest, ASecondShowRestartsTheBounceFromTheEmblemsCurrentScale)
{
    PopupDispatcher::Show(PopupType::TrackRecord);
    RunSeconds(0.15, 0.01);
    // Kept as the value the second bounce has to come back to. The two checks make sure the first
    // one was really under way, above scale 1 and short of its peak of 190.
    const float midway = EmblemScale();
    EXPECT_GT(midway, 1.0f);
    EXPECT_LT(midway, 190.0f);
    PopupDispatcher::Show(PopupType::TrackRecord);
    // 0.3 s takes the new bounce to its peak, and the 0.35 s after that brings it back down to its
    // starting scale.
    RunSeconds(0.3, 0.01);
    EXPECT_NEAR(190.0f, EmblemScale(), 0.5f);
    // Back where the second bounce began, not at the first one's start.
    RunSeconds(0.35, 0.01);
    EXPECT_NEAR(midway, EmblemScale(), 0.5f);
}

class RankUpPopupTest : public BurstPopupTest
{
protected:
    void SetUp() override
    {
        BurstPopupTest::SetUp();
        m_Popup = Build<Kelvandor::RankUpPopup>("RankUp");
        m_Popup->rankLabel = Child("Label", m_Content)->AddComponent<OrvixEngine::UI::Text>();
        // Three badges, at indices 0 to 2, so a tier above 2 has none.
        m_Popup->rankBadges = ScriptArrayNew<Transform*>(3);
        for (int i = 0; i < 3; ++i)
            m_Popup->rankBadges->At(i) = Child("Badge", m_Content)->get_transform();
        m_Popup->burstParticles = m_Burst;
        Wake();
        m_Players = Keep(Make("Players", nullptr, false))->AddComponent<Kelvandor::PlayerStore>();
        Kelvandor::PlayerStore::Instance = m_Players;
    }

    // The tweens are ended while the badges they turn are still there, and for all three, since
    // which of them spins depends on the tier a test has set.
    void TearDown() override
    {
        // The spin runs without end; the next test's scene has no badges.
        for (int i = 0; i < 3; ++i)
            TweenKit::Tweens::KillTweensOf(m_Popup->rankBadges->At(i));
        BurstPopupTest::TearDown();
    }

    // Reads the badge's own flag, so the answer is right straight after a show, before the content
    // above it has appeared.
    bool BadgeOn(int i) { return m_Popup->rankBadges->At(i)->get_gameObject()->get_activeSelf(); }
    float BadgeAngle(int i) { return m_Popup->rankBadges->At(i)->get_localEulerAngles().z; }

    // The lead and tail are encoded, while the tier's name and the joins stay plain.
    std::string RankLine(const char* name)
    {
        return Words(ScreenTexts::RankLineLead) + ScreenTexts::RankLineJoin + name +
               ScreenTexts::RankLineJoin + Words(ScreenTexts::RankLineTail);
    }

    Kelvandor::RankUpPopup* m_Popup = nullptr;
    Kelvandor::PlayerStore* m_Players = nullptr;
};

TEST_F(RankUpPopupTest, ShowsOnlyTheTiersBadgeSpinningOneTurnPerTwoAndAHalfSeconds)
{
    m_Players->data->tier = Kelvandor::PlayerTier::Tier0;
    PopupDispatcher::Show(PopupType::RankUp);
    EXPECT_TRUE(BadgeOn(0));
    EXPECT_FALSE(BadgeOn(1));
    EXPECT_FALSE(BadgeOn(2));
    EXPECT_EQ(RankLine("TIER0"), Utf8(LabelOf(m_Popup->rankLabel)));
    PopupDispatcher::Hide(PopupType::RankUp);
    // Lets the hide finish, so the second show starts from a closed popup.
    RunSeconds(0.5);

    m_Players->data->tier = Kelvandor::PlayerTier::Tier2;
    PopupDispatcher::Show(PopupType::RankUp);
    // Badge 0 was on in the show before, so this also proves that an earlier tier's badge is
    // switched off.
    EXPECT_FALSE(BadgeOn(0));
    EXPECT_FALSE(BadgeOn(1));
    EXPECT_TRUE(BadgeOn(2));
    EXPECT_EQ(RankLine("TIER2"), Utf8(LabelOf(m_Popup->rankLabel)));
    // Clockwise, a quarter turn in 0.625 s, and on past the first turn.
    RunSeconds(0.625, 0.005);
    // 0.625 / 2.5 is a quarter turn, and 90 degrees clockwise from 0 reads as 270. The 2 degrees
    // allowed are about 0.014 s of spin, or nearly three steps.
    EXPECT_LT(AngleGap(BadgeAngle(2), 270.0f), 2.0f) << BadgeAngle(2);
    // 2.5 s more make 3.125 s, or 1.25 turns, which is 270 again. A spin that stopped after one
    // turn would stand at 0, 90 degrees off.
    RunSeconds(1.875 + 0.625, 0.005);
    EXPECT_LT(AngleGap(BadgeAngle(2), 270.0f), 2.0f) << BadgeAngle(2);
}

TEST_F(RankUpPopupTest, ATierWithoutABadgeShowsNoneWithOneWarningAndStillWritesItsLine)
{
    // Index 4 lies past the end of the three badges, so the popup must not use the tier as an
    // index unchecked.
    m_Players->data->tier = Kelvandor::PlayerTier::Tier4;
    // Has to be in place before the show, which is when the warning is reported.
    ReportCapture capture;
    PopupDispatcher::Show(PopupType::RankUp);
    EXPECT_EQ(1, capture.CountContaining(ScreenTexts::NoRankBadgeLog));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(BadgeOn(i)) << i;
    EXPECT_EQ(RankLine("TIER4"), Utf8(LabelOf(m_Popup->rankLabel)));
}

class NoticePopupTest : public BurstPopupTest
{
protected:
    void SetUp() override
    {
        BurstPopupTest::SetUp();
        m_Popup = Build<Kelvandor::NoticePopup>("Notice");
        m_Popup->noticeLabel = Child("Label", m_Content)->AddComponent<OrvixEngine::UI::Text>();
        m_Popup->extraObject = Child("Extra", m_Popup->rootObject);
        // Starts switched off, so finding it active after the show proves that the popup turned it
        // on.
        m_Popup->extraObject->SetActive(false);
        m_Popup->burstParticles = m_Burst;
        Wake();
    }

    Kelvandor::NoticePopup* m_Popup = nullptr;
};

TEST_F(NoticePopupTest, WritesItsThreeLinesAndItsExtraObjectFollowsShowAndHide)
{
    PopupDispatcher::Show(PopupType::Notice);
    // Read with no time run: the extra object follows the show call itself and does not wait for
    // the content.
    EXPECT_TRUE(m_Popup->extraObject->get_activeSelf());
    // Three separately encoded lines with plain joins between them; encoding the joined text as
    // one would not give this result.
    EXPECT_EQ(Words(ScreenTexts::NoticeLine1) + ScreenTexts::NoticeLineJoin +
                  Words(ScreenTexts::NoticeLine2) + ScreenTexts::NoticeLineJoin +
                  Words(ScreenTexts::NoticeLine3),
              Utf8(LabelOf(m_Popup->noticeLabel)));
    // Past the burst's delayed start, so the check after the hide has a running burst to find
    // stopped.
    RunSeconds(0.4);
    EXPECT_TRUE(Emitting(m_Burst));
    PopupDispatcher::Hide(PopupType::Notice);
    EXPECT_FALSE(m_Popup->extraObject->get_activeSelf());
    EXPECT_FALSE(Emitting(m_Burst));
    // The base close button's hide reaches the override too.
    PopupDispatcher::Show(PopupType::Notice);
    EXPECT_TRUE(m_Popup->extraObject->get_activeSelf());
    // Calls the button's handler directly. A hide that went round the popup's own override would
    // leave the extra object on.
    m_Popup->OnCloseClicked();
    EXPECT_FALSE(m_Popup->extraObject->get_activeSelf());
}
} // namespace PopupsTests
