// The level unlock popup (11) in the game tests' engine: its number, unlock
// and price lines unit by unit; the dispatcher's show with the current and
// next level, the preview camera and the burst; a purchase the balance does
// not cover and one it does; every hide (the close button, the dispatcher's)
// giving the preview back and stopping the burst; a scene without the item
// carousel.
#include "Scripts/Game/Screens/Popups/LevelUnlockPopup.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/TweenKit/Tween.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/GlyphOffsetEncoder.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/Foundation/ProgressManager.h"
#include "Scripts/Game/Foundation/RacerLevelStore.h"
#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/VirtualInventory.h"
#include "Scripts/Game/Race/ItemCarousel.h"
#include "Scripts/Game/Screens/PopupDispatcher.h"
#include "Scripts/Game/Screens/ScreenTexts.h"
#include "Scripts/OrvixEngine.UI/Controls/Button.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Scripts/Game/Support/MemoryPreferences.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace LevelUnlockPopupTests
{
using namespace KelvandorTests;
using Kelvandor::LevelUnlockPopup;
using Kelvandor::PopupDispatcher;
using Kelvandor::PopupType;
using Kelvandor::RecordList;
using OrvixEngine::GameObject;
using OrvixEngine::RectTransform;

// Compares by UTF-16 unit, so glyph codes that are shifted out of the ASCII range are checked as
// exact numbers. The length comes from the string and does not rely on a terminator.
std::u16string Units(System::String* text)
{
    return std::u16string(ScriptNullCheck(text)->GetChars(),
                          static_cast<size_t>(text->GetLength()));
}

// The +40000 word as the bitmap font's bold style holds it.
std::u16string Word40000(const char* word)
{
    // Example: 'A' is 65 and becomes 40065. Any ASCII character stays below 65536, so the cast
    // loses nothing.
    std::u16string units;
    for (const char* c = word; *c != '\0'; ++c)
        units += static_cast<char16_t>(*c + 40000);
    return units;
}

// Widens char by char without decoding UTF-8, so it suits ASCII text.
std::u16string Plain(const char* text)
{
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

// A number and the digit units expected for it, which both the number line and the unlock line
// must contain.
struct NumberCase
{
    std::int32_t number;
    std::u16string digits;
};

TEST(LevelUnlockTexts, NumbersOfNineOrLessCarryTheZeroAndTenAndAboveArePlainDecimal)
{
    // The digits of the +10000 style: '0' is 10048.
    const NumberCase cases[] = {
        {9, {char16_t(10048), char16_t(10057)}},
        {10, {char16_t(10049), char16_t(10048)}},
        {123, {char16_t(10049), char16_t(10050), char16_t(10051)}},
    };
    // A digit's unit is its ASCII code plus 10000: '9' is 57 and gives 10057. So 9 reads as "09"
    // with a leading zero, while 10 and 123 get no padding.
    for (const NumberCase& c : cases)
    {
        EXPECT_EQ(Plain(Kelvandor::ScreenTexts::UnlockNumberPrefix) + c.digits,
                  Units(LevelUnlockPopup::NumberLine(c.number)))
            << c.number;
        EXPECT_EQ(Word40000(Kelvandor::ScreenTexts::UnlockLineWord) +
                      Plain(Kelvandor::ScreenTexts::UnlockLineJoin) + c.digits +
                      Plain(Kelvandor::ScreenTexts::UnlockLineClose),
                  Units(LevelUnlockPopup::UnlockText(c.number)))
            << c.number;
    }
}

// 1500 shows the thousands separator, and 0 must still print a digit instead of an empty price.
// The coin is the single unit 50012 between the join and the close.
TEST(LevelUnlockTexts, ThePriceLineIsTheGroupedPriceTheJoinAndTheCoinGlyph)
{
    EXPECT_EQ(u"1,500" + Plain(Kelvandor::ScreenTexts::UnlockPriceJoin) + char16_t(50012) +
                  Plain(Kelvandor::ScreenTexts::UnlockPriceClose),
              Units(LevelUnlockPopup::PriceText(1500)));
    EXPECT_EQ(u"0" + Plain(Kelvandor::ScreenTexts::UnlockPriceJoin) + char16_t(50012) +
                  Plain(Kelvandor::ScreenTexts::UnlockPriceClose),
              Units(LevelUnlockPopup::PriceText(0)));
}

// Started and not stopped since (a stopped system plays on until its
// particles are gone).
bool BurstPlaying(OrvixEngine::ParticleSystem* system)
{
    // The script component is a wrapper; the play state is read from the engine object behind it.
    // Both flags are needed, because playing alone stays true while a stopped system's last
    // particles fade.
    const auto& state =
        static_cast<::ParticleSystem*>(ScriptNullCheck(system)->GetCachedPtr())->GetState();
    return state.playing && !state.stopEmitting;
}

// The progress record and the inventory's good must carry the same id, since the purchase is
// counted under it.
constexpr const char* kUnlockItem = "lvl_unlock";

// Builds by hand the singletons the popup works with: catalogue, progress, inventory, player,
// racer levels and carousel. The popup is built last, when these are in place. TearDown hides the
// popup before it clears the instance pointers.
class LevelUnlockPopupTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        SetPreferenceStore(&m_Prefs);
        // The layer names the carousel's preview moves the item between.
        if (GetTagManager() == nullptr)
        {
            // Made when the process has no tag manager yet. TearDown leaves it in place, so later
            // tests find it and skip this step.
            auto* tags = static_cast<TagManager*>(::Object::CreateByClassID(
                TagManager::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
            ASSERT_NE(nullptr, tags);
            tags->Reset();
            SetGlobalManager(kManagerTagManager, tags);
        }

        // One racer at level 9 of 10; level n costs n * 100 coins and is
        // reached at (n - 1) * 100 experience.
        auto* catalogue = ScriptNew<Kelvandor::ShopCatalogue>();
        // The same racer id is used here and in the level store's stats, which ties the racer to
        // its experience.
        catalogue->racers = ScriptNew<RecordList<Kelvandor::RacerItem*>>();
        auto* racer = ScriptNew<Kelvandor::RacerItem>();
        racer->id = ScriptStringNew("rcr_alpha");
        catalogue->racers->Add(racer);
        m_Boot = Keep(Make("Boot", nullptr, false))->AddComponent<Kelvandor::BootLoader>();
        m_Boot->dataTable3 = catalogue;
        // The instance is set by hand because the Boot object is made inactive and this fixture
        // does not turn it on. The progress, player and level stores are handled the same way.
        Kelvandor::BootLoader::instance = m_Boot;

        m_Progress =
            Keep(Make("Progress", nullptr, false))->AddComponent<Kelvandor::ProgressManager>();
        m_Progress->data = ScriptNew<Kelvandor::ProgressData>();
        // This record names the item on sale; the popup's unlockItemId takes its id from here when
        // shown.
        m_Progress->data->specialC = ScriptNew<Kelvandor::ItemRecord>();
        m_Progress->data->specialC->id = ScriptStringNew(kUnlockItem);
        m_Inventory = Root(ScriptNew<Kelvandor::VirtualInventory>());
        auto* good = ScriptNew<Kelvandor::VirtualGood>();
        good->itemId = ScriptStringNew(kUnlockItem);
        // Ties the item to the same currency that SetCoins fills, so the balance the tests set is
        // the one a purchase draws on.
        good->currencyId = Kelvandor::EconomyConstants::CurrencyAId();
        m_Inventory->goods->Add(good);
        m_Progress->inventory = m_Inventory;
        Kelvandor::ProgressManager::Instance = m_Progress;

        m_Player = Keep(Make("Player", nullptr, false))->AddComponent<Kelvandor::PlayerStore>();
        m_Player->data = ScriptNew<Kelvandor::PlayerRecord>();
        Kelvandor::PlayerStore::Instance = m_Player;
        // Has to come after both the player record and the inventory exist, since SetCoins writes
        // to each.
        SetCoins(0);

        m_Levels = Keep(Make("Levels", nullptr, false))->AddComponent<Kelvandor::RacerLevelStore>();
        m_Levels->data = ScriptNew<Kelvandor::RacerStatsData>();
        m_Levels->data->racers = ScriptNew<RecordList<Kelvandor::RacerStats*>>();
        auto* stats = ScriptNew<Kelvandor::RacerStats>();
        stats->id = ScriptStringNew("rcr_alpha");
        // 850 lies between level 9's 800 and level 10's 900, so the racer is at level 9 and level
        // 10 is the one on offer.
        stats->totalXp = 850;
        m_Levels->data->racers->Add(stats);
        m_Levels->currentSteps = ScriptNew<Kelvandor::RacerLevelStore::StepList>();
        // Level 9 gets a price of 900 at 800 experience, level 10 a price of 1000 at 900. The
        // tests' expected prices and experience labels come from these steps.
        for (std::int32_t level = 1; level <= 10; ++level)
        {
            auto* step = ScriptNew<Kelvandor::LevelStep>();
            step->level = level;
            step->levelPrice = level * 100;
            step->cumulativeXp = (level - 1) * 100;
            m_Levels->currentSteps->Add(step);
        }
        Kelvandor::RacerLevelStore::Instance = m_Levels;

        GameObject* cameraObject = Keep(Make("ItemCamera"));
        // Off at the start, so an active camera later means that the popup has taken the preview.
        cameraObject->SetActive(false);
        m_Carousel =
            Keep(Make("Carousel", nullptr, false))->AddComponent<Kelvandor::ItemCarousel>();
        m_Carousel->itemCamera = cameraObject->AddComponent<OrvixEngine::Camera>();
        // Turned on after its camera is assigned, so the component does not become active with
        // that field empty.
        m_Carousel->get_gameObject()->SetActive(true);
        Kelvandor::ItemCarousel::instance = m_Carousel;

        BuildPopup();
        // Another program's test may have replaced or dropped the row.
        LevelUnlockPopup::RegisterPopupRow();
    }

    void TearDown() override
    {
        // Comes first, while the carousel and the popup are still there for the hide to work on.
        PopupDispatcher::Hide(PopupType::LevelUnlock);
        // The show sequence must not outlive the popup's objects.
        if (m_Popup != nullptr && m_Popup->showSequence != nullptr)
            m_Popup->showSequence->Kill();
        // These statics live longer than a test and would otherwise keep pointing at objects of a
        // finished one.
        LevelUnlockPopup::instance = nullptr;
        Kelvandor::ItemCarousel::instance = nullptr;
        Kelvandor::BootLoader::instance = nullptr;
        Kelvandor::ProgressManager::Instance = nullptr;
        Kelvandor::PlayerStore::Instance = nullptr;
        Kelvandor::RacerLevelStore::Instance = nullptr;
        GameScriptTest::TearDown();
        // m_Prefs is a member of the fixture, so the pointer must be dropped before the fixture is
        // destroyed. It is done after the base TearDown, so the store is still set while that
        // runs.
        SetPreferenceStore(nullptr);
    }

    // The coin count is held in two places, the player's record and the inventory's balance. Both
    // are set together so that they agree whichever one is read.
    void SetCoins(std::int32_t coins)
    {
        m_Player->data->mainCurrencyCount = coins;
        m_Inventory->SetBalance(Kelvandor::EconomyConstants::CurrencyAId(), coins);
    }

    // The parent's transform is passed to Make, so the new object hangs below it. The
    // RectTransform is added before any UI component that a caller puts on top.
    GameObject* Child(const char* name, GameObject* parent)
    {
        GameObject* child = Make(name, parent->get_transform());
        child->AddComponent<RectTransform>();
        return child;
    }

    OrvixEngine::UI::Text* Label(const char* name, GameObject* parent)
    {
        return Child(name, parent)->AddComponent<OrvixEngine::UI::Text>();
    }

    void BuildPopup()
    {
        // Made inactive and turned on at the end, once every reference is assigned, so the popup
        // does not start up with empty fields.
        GameObject* owner = Keep(Make("LevelUnlock", nullptr, false));
        owner->AddComponent<RectTransform>();
        m_Popup = owner->AddComponent<LevelUnlockPopup>();
        GameObject* root = Child("Root", owner);
        m_Popup->rootObject = root;
        m_Popup->backdrop = Child("Backdrop", root)->AddComponent<OrvixEngine::UI::Image>();
        GameObject* content = Child("Content", root);
        m_Popup->contentObject = content;
        m_Popup->closeButton = Child("Close", content)->AddComponent<OrvixEngine::UI::Button>();
        GameObject* unlock = Child("Unlock", content);
        m_Popup->unlockButton = unlock->AddComponent<OrvixEngine::UI::Button>();
        m_Popup->priceLabel = Label("Price", unlock);
        m_Popup->currentTrackName = Label("CurrentName", content);
        m_Popup->currentTrackNumber = Label("CurrentNumber", content);
        m_Popup->nextTrackName = Label("NextName", content);
        m_Popup->nextTrackNumber = Label("NextNumber", content);
        m_Popup->unlockLine = Label("UnlockLine", content);
        // Beside the root, as in the game scene: the root turns on only at
        // the show sequence's first step.
        m_Popup->burstParticles =
            Make("Burst", owner->get_transform())->AddComponent<OrvixEngine::ParticleSystem>();
        // Starts the burst from a stopped state, so a playing burst in a test is the work of the
        // popup's show.
        m_Popup->burstParticles->Stop(true);
        owner->SetActive(true);
        // The main menu's panel set opens it.
        m_Popup->Open();
    }

    // Reads the camera through the fixture's own pointer, so it also works in the test that clears
    // ItemCarousel::instance.
    bool PreviewShown() { return m_Carousel->itemCamera->get_gameObject()->get_activeSelf(); }

    // The preview is given back 0.8 s after the hide asks for it.
    void ExpectPreviewGivenBack()
    {
        // Call this straight after the hide, with no time run in between, as the first check wants
        // the preview still on.
        EXPECT_TRUE(PreviewShown()) << "given back 0.8 s after the hide";
        // Long enough to pass the 0.8 s delay. Tests also rely on this run when they check
        // afterwards that the root object is off.
        RunSeconds(0.9);
        EXPECT_FALSE(PreviewShown());
    }

    MemoryPreferences m_Prefs;
    LevelUnlockPopup* m_Popup = nullptr;
    Kelvandor::BootLoader* m_Boot = nullptr;
    Kelvandor::ProgressManager* m_Progress = nullptr;
    Kelvandor::VirtualInventory* m_Inventory = nullptr;
    Kelvandor::PlayerStore* m_Player = nullptr;
    Kelvandor::RacerLevelStore* m_Levels = nullptr;
    Kelvandor::ItemCarousel* m_Carousel = nullptr;
};

TEST_F(LevelUnlockPopupTest, TheDispatchersShowFillsBothLevelsTakesThePreviewAndPlaysTheBurst)
{
    EXPECT_EQ(m_Popup, LevelUnlockPopup::instance);
    EXPECT_EQ(m_Popup, PopupDispatcher::Show(PopupType::LevelUnlock));
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::LevelUnlock));
    EXPECT_EQ(std::string(kUnlockItem), ScriptStringToUTF8(m_Popup->unlockItemId));
    // Level 10's price, 10 * 100: the popup charges for the next level, not for the current one.
    EXPECT_EQ(1000, m_Popup->unlockPrice);
    const std::u16string marker(1, char16_t(50004));
    // The name labels carry the experience at which each level is reached, 800 for level 9 and 900
    // for level 10, and not the racer's own 850.
    EXPECT_EQ(marker + u"800", Units(m_Popup->currentTrackName->get_text()));
    EXPECT_EQ(marker + u"900", Units(m_Popup->nextTrackName->get_text()));
    // These lines compare with the popup's own formatters, whose exact units have separate tests,
    // so what is checked here is which level goes to which label.
    EXPECT_EQ(Units(LevelUnlockPopup::NumberLine(9)),
              Units(m_Popup->currentTrackNumber->get_text()));
    EXPECT_EQ(Units(LevelUnlockPopup::NumberLine(10)), Units(m_Popup->nextTrackNumber->get_text()));
    EXPECT_EQ(Units(LevelUnlockPopup::UnlockText(10)), Units(m_Popup->unlockLine->get_text()));
    EXPECT_EQ(Units(LevelUnlockPopup::PriceText(1000)), Units(m_Popup->priceLabel->get_text()));
    // The racer on the preview camera at depth 3 over the whole view.
    EXPECT_TRUE(PreviewShown());
    EXPECT_FLOAT_EQ(3.0f, m_Carousel->itemCamera->get_depth());
    EXPECT_FLOAT_EQ(0.0f, m_Carousel->itemCamera->get_rect().y);
    EXPECT_FLOAT_EQ(26.0f, m_Carousel->itemCamera->get_fieldOfView());
    EXPECT_TRUE(BurstPlaying(m_Popup->burstParticles));
    // At 1.6x the content shows 0.35 / 1.6 s in.
    RunSeconds(0.3);
    // 0.35 / 1.6 is about 0.22 s, so a run of 0.3 s is past that step.
    EXPECT_TRUE(m_Popup->rootObject->get_activeSelf());
    EXPECT_TRUE(m_Popup->contentObject->get_activeSelf());
}

TEST_F(LevelUnlockPopupTest, AShortBalanceBuysNothingAndEnoughBuysOnceAndHidesPopup11)
{
    // One coin short of the price of 1000, the closest balance that must be refused.
    SetCoins(999);
    PopupDispatcher::Show(PopupType::LevelUnlock);
    RunSeconds(0.5);
    m_Popup->unlockButton->get_onClick()->Invoke();
    EXPECT_EQ(0, m_Inventory->GetItemCount(ScriptStringNew(kUnlockItem)));
    EXPECT_EQ(999, m_Inventory->GetBalance(Kelvandor::EconomyConstants::CurrencyAId()));
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::LevelUnlock));
    // A further second would bring out a hide that was started by the refused click but takes
    // effect late.
    RunSeconds(1.0);
    EXPECT_TRUE(m_Popup->contentObject->get_activeSelf()) << "the popup stays up";
    EXPECT_TRUE(PreviewShown());
    EXPECT_TRUE(BurstPlaying(m_Popup->burstParticles));

    // Raised while the popup is still open, so the second click has to go by the balance of that
    // moment and not by one remembered from the show.
    SetCoins(1500);
    m_Popup->unlockButton->get_onClick()->Invoke();
    EXPECT_EQ(1, m_Inventory->GetItemCount(ScriptStringNew(kUnlockItem)));
    // 1500 - 1000 = 500: the price is taken once.
    EXPECT_EQ(500, m_Inventory->GetBalance(Kelvandor::EconomyConstants::CurrencyAId()));
    EXPECT_EQ(nullptr, PopupDispatcher::CurrentPopup(PopupType::LevelUnlock));
    // Content and burst stop at once, while the preview and the root are checked after the delay.
    // These two checks must therefore stay ahead of ExpectPreviewGivenBack, which runs time
    // forward.
    EXPECT_FALSE(m_Popup->contentObject->get_activeSelf());
    EXPECT_FALSE(BurstPlaying(m_Popup->burstParticles));
    ExpectPreviewGivenBack();
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf());
}

TEST_F(LevelUnlockPopupTest,
       TheCloseButtonAndTheDispatchersHideEachGiveThePreviewBackAndStopTheBurst)
{
    PopupDispatcher::Show(PopupType::LevelUnlock);
    RunSeconds(0.5);
    m_Popup->closeButton->get_onClick()->Invoke();
    EXPECT_FALSE(BurstPlaying(m_Popup->burstParticles));
    ExpectPreviewGivenBack();
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf());

    // A second show on the same popup: the first hide must leave it able to take the preview and
    // start the burst again. The 0.9 s already run let that hide's delayed step pass, so it cannot
    // switch the new preview off.
    PopupDispatcher::Show(PopupType::LevelUnlock);
    EXPECT_TRUE(PreviewShown());
    EXPECT_TRUE(BurstPlaying(m_Popup->burstParticles));
    RunSeconds(0.5);
    PopupDispatcher::Hide(PopupType::LevelUnlock);
    EXPECT_FALSE(BurstPlaying(m_Popup->burstParticles));
    ExpectPreviewGivenBack();
    EXPECT_FALSE(m_Popup->rootObject->get_activeSelf());
}

TEST_F(LevelUnlockPopupTest, WithoutTheItemCarouselTheOfferShowsWithoutAPreviewAndOneWarningEach)
{
    // Clears the static pointer alone. The carousel object and its camera still exist, so
    // PreviewShown can confirm that the camera was left off.
    Kelvandor::ItemCarousel::instance = nullptr;
    ReportCapture capture;
    PopupDispatcher::Show(PopupType::LevelUnlock);
    EXPECT_EQ(1, capture.CountContaining(Kelvandor::ScreenTexts::UnlockNoCarouselLog));
    EXPECT_EQ(Units(LevelUnlockPopup::NumberLine(10)), Units(m_Popup->nextTrackNumber->get_text()));
    EXPECT_FALSE(PreviewShown());
    PopupDispatcher::Hide(PopupType::LevelUnlock);
    // The capture spans both calls, so the total of two means one warning for the show and one for
    // the hide.
    EXPECT_EQ(2, capture.CountContaining(Kelvandor::ScreenTexts::UnlockNoCarouselLog));
    EXPECT_FALSE(BurstPlaying(m_Popup->burstParticles));
}

TEST_F(LevelUnlockPopupTest, AProgressWithoutTheUnlockItemBuysNothingWithAnError)
{
    // Removed before the show, so the popup opens with no item to sell.
    m_Progress->data->specialC = nullptr;
    // Well above the price of 1000, so a lack of coins cannot be the reason that nothing is
    // bought.
    SetCoins(5000);
    PopupDispatcher::Show(PopupType::LevelUnlock);
    // Starts after the show, so the one error counted belongs to the click.
    ReportCapture capture;
    m_Popup->unlockButton->get_onClick()->Invoke();
    EXPECT_EQ(1, capture.CountContaining(Kelvandor::ScreenTexts::UnlockNoItemLog));
    EXPECT_EQ(5000, m_Inventory->GetBalance(Kelvandor::EconomyConstants::CurrencyAId()));
    // The failed purchase leaves the popup open, as a short balance does.
    EXPECT_EQ(m_Popup, PopupDispatcher::CurrentPopup(PopupType::LevelUnlock));
}
} // namespace LevelUnlockPopupTests
