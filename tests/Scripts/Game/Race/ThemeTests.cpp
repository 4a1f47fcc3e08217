// The combo theme: the combo rule's levels, blends, eases and swap flags,
// the immediate changes, the step from the race tuning table, the reset and
// the level colours; the swappers' texture names, the cross-fade on a
// material of the theme shader's properties with textures answered by the
// boot loader's song asset look-up, the recolouring and the listening rules.
// Frames of 20 ms on the engine's stepped clock.
#include "Scripts/Game/Race/ThemeManager.h"

#include "Platform/TweenKit/Tweens.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Boot/DeviceProfile.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"
#include "Scripts/Game/Foundation/TweenTargets.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/ThemeSwapper.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Scripts/Game/Race/TestShaders.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace ThemeTests
{
using namespace KelvandorTests;
using Kelvandor::EventMessenger;
using Kelvandor::RaceContext;
using Kelvandor::ThemeManager;
using Kelvandor::ThemeSwapper;
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Material;
using OrvixEngine::Texture;
using OrvixEngine::Vector3;

// One level broadcast as the probe saw it. The blend is compared exactly, which works because a
// change is broadcast with the blend at a set end, 0 or 1, not part-way through a fade.
struct LevelChange
{
    int level;
    // True when the swappers must exchange their texture slots before the new fade starts, as in a
    // second rise in a row (level 1, then 2).
    bool swap;
    // 1 for rising and 0 for falling; one test also passes 5 to reach the rule for other values.
    int direction;
    // The manager's blend as the change is broadcast.
    float blend;

    bool operator==(const LevelChange& other) const
    {
        return level == other.level && swap == other.swap && direction == other.direction &&
               blend == other.blend;
    }
};

// GoogleTest finds this by argument-dependent look-up, so it has to stay in the namespace of
// LevelChange; without it a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& out, const LevelChange& c)
{
    return out << "(" << c.level << "," << c.swap << "," << c.direction << ", blend " << c.blend
               << ")";
}

// What the manager broadcast, in order.
struct ThemeProbe : System::Object
{
    // The records are static so that tests can read them without holding the probe object. They
    // outlive a test, so SetUp has to call Clear.
    static inline std::vector<LevelChange> s_Levels;
    static inline std::vector<float> s_Blends;
    static inline std::vector<int> s_Finished;
    static inline Vector3 s_RacerAtLastBlend;

    void Ctor() {}
    void OnLevel(std::int32_t level, bool swap, std::int32_t direction)
    {
        // The blend is read from the manager during the callback, not later, so the record proves
        // whether the manager had already snapped it. For combo 20 it must already be 0 here,
        // although it was 1 the frame before.
        s_Levels.push_back({level, swap, direction, ThemeManager::instance->blend});
    }
    void OnBlend(std::int32_t, float blend, Vector3 racer)
    {
        s_Blends.push_back(blend);
        s_RacerAtLastBlend = racer;
    }
    void OnFinished(std::int32_t level) { s_Finished.push_back(level); }

    static void Clear()
    {
        s_Levels.clear();
        s_Blends.clear();
        s_Finished.clear();
    }
};
ORVIX_SCRIPT_CLASS(ThemeProbe, "KelvandorTests.dll", "KelvandorThemeTests")
{
    ORVIX_METHODS(OnLevel, OnBlend, OnFinished);
    ORVIX_CONSTRUCTOR();
}

// Goes through the game's own JSON reader, so a key left out, as in "{}", gives the same table
// value as it would in the game.
template <class T> T* ReadTable(const std::string& text)
{
    return Kelvandor::GameJson::DeserializeObject<T>(ScriptStringNew(text.c_str()));
}

// A file that can't be opened is a failure that does not stop the test, since GoogleTest's ASSERT
// macros can't be used in a function that returns a value. The caller then goes on with empty
// text.
std::string ShippedTable(const char* name)
{
    std::ifstream file(std::string(ORVIX_GAME_TABLES_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The three entries differ from each other, from kTexts and from white, so a wrong index, the
// wrong list and the white fallback each show up as a different colour.
constexpr Color kTints[3] = {{0.9f, 0.1f, 0.1f, 0.15f},
                             {0.1f, 0.9f, 0.1f, 0.15f},
                             {0.1f, 0.1f, 0.9f, 0.15f}};
constexpr Color kTexts[3] = {{1.0f, 0.5f, 0.0f, 1.0f},
                             {0.0f, 0.5f, 1.0f, 1.0f},
                             {0.5f, 0.0f, 1.0f, 1.0f}};

// Taking the array by reference with its size makes a list of another length fail to compile, so
// the fixed 3 in the loop can't run past it.
ScriptArray<Color>* ColourArray(const Color (&colours)[3])
{
    auto* array = ScriptArrayNew<Color>(3);
    for (std::int32_t i = 0; i < 3; ++i)
        array->At(i) = colours[i];
    return array;
}

// Starts each test with a manager and a listening probe but no race controller and no boot loader;
// tests that need those call AddController or AddBoot, and some tests depend on their absence.
class ThemeTest : public GameScriptTest
{
protected:
    void SetUp() override
    {
        GameScriptTest::SetUp();
        Kelvandor::TweenTargets::Register();
        // RaceContext's state is static, and Combo writes to it, so it is set afresh here and
        // again in TearDown to keep one test's combo out of the next.
        RaceContext::StaticCtor();
        Kelvandor::DeviceProfile::lowEndDevice = false;
        ThemeProbe::Clear();
        // The probe listens before the manager and the swappers exist, so no broadcast of theirs
        // can be missed.
        auto* probe = ScriptNew<ThemeProbe>();
        EventMessenger<std::int32_t, bool, std::int32_t>::AddListener(
            Kelvandor::EventNames::ThemeLevelChanged(),
            ScriptDelegateNew<Kelvandor::EventCallback<std::int32_t, bool, std::int32_t>,
                              &ThemeProbe::OnLevel>(probe));
        EventMessenger<std::int32_t, float, Vector3>::AddListener(
            Kelvandor::EventNames::ThemeBlendChanged(),
            ScriptDelegateNew<Kelvandor::EventCallback<std::int32_t, float, Vector3>,
                              &ThemeProbe::OnBlend>(probe));
        EventMessenger<std::int32_t>::AddListener(
            Kelvandor::EventNames::ThemeBlendFinished(),
            ScriptDelegateNew<Kelvandor::EventCallback<std::int32_t>, &ThemeProbe::OnFinished>(
                probe));
        m_Manager = Keep(Make("Theme"))->AddComponent<ThemeManager>();
    }

    void TearDown() override
    {
        // The blend tween refers to the manager, so it is killed before the base TearDown ends the
        // test; the update of zero seconds runs the tween engine once without moving time on.
        TweenKit::Tweens::KillTweensOf(m_Manager);
        TweenKit::Tweens::Update(0.0f);
        // The listener table is static too. Left filled, it would still hold this test's probe and
        // swapper callbacks when the next test broadcasts.
        Kelvandor::EventMessengerTable::listeners->Clear();
        // These static pointers refer to objects of this test, so they are nulled before the base
        // fixture finishes with them.
        ThemeManager::instance = nullptr;
        Kelvandor::BootLoader::instance = nullptr;
        RaceContext::raceController = nullptr;
        RaceContext::StaticCtor();
        Kelvandor::DeviceProfile::lowEndDevice = false;
        GameScriptTest::TearDown();
    }

    // Publishing the controller in RaceContext is what makes the level colours available; without
    // this call the manager answers white.
    Kelvandor::RaceController* AddController()
    {
        auto* controller = Keep(Make("Race"))->AddComponent<Kelvandor::RaceController>();
        controller->tintColors = ColourArray(kTints);
        controller->textColors = ColourArray(kTexts);
        RaceContext::raceController = controller;
        return controller;
    }

    // A boot loader that is not started, published as the instance.
    Kelvandor::BootLoader* AddBoot()
    {
        // The holder is created inactive and stays so, which keeps the component's start-up code
        // from running; only the fields a test fills in are there to use.
        GameObject* holder = Keep(Make("Boot", nullptr, false));
        auto* boot = holder->AddComponent<Kelvandor::BootLoader>();
        Kelvandor::BootLoader::instance = boot;
        return boot;
    }

    // Only stores the combo; the manager reacts when a frame runs. The default of 0.02 s is one 20
    // ms frame, enough for the manager to see the new value once.
    void Combo(std::int32_t combo, double seconds = 0.02)
    {
        RaceContext::combo = combo;
        RunSeconds(seconds);
    }

    ThemeManager* m_Manager = nullptr;
};

// Walks one race's combos in order (0, 9, 10, 11, 20, 30, 0, 40). Each step depends on the blend
// and level the one before left behind, so the steps can't be reordered.
TEST_F(ThemeTest, TheComboMovesTheLevelWithItsBlendsEasesAndSwaps)
{
    EXPECT_EQ(m_Manager, ThemeManager::instance);
    EXPECT_EQ(1, m_Manager->direction);
    // No real combo is -1, so even a combo of 0 in the first frame counts as a new value.
    EXPECT_EQ(-1, m_Manager->lastCombo);
    EXPECT_EQ(10, m_Manager->comboStep);

    // The first frames (combo 0, then 9) change nothing.
    Combo(0, 0.1);
    Combo(9, 0.1);
    EXPECT_TRUE(ThemeProbe::s_Levels.empty());

    // 10: level 1, rising from blend 0 with cubic ease-out (0.875 half-way).
    Combo(10);
    ASSERT_EQ((std::vector<LevelChange>{{1, false, 1, 0.0f}}), ThemeProbe::s_Levels);
    EXPECT_EQ(1, m_Manager->level);
    EXPECT_EQ(0, m_Manager->previousLevel);
    EXPECT_TRUE(m_Manager->blendHigh);
    EXPECT_TRUE(m_Manager->alternate);
    RunSeconds(1.0);
    // The fade lasts 2 s, so after 1 s the curve gives 1 - (1 - 0.5)^3 = 0.875. One 20 ms frame
    // moves it by about 0.0075 there, so the tolerance covers an extra frame or two.
    EXPECT_NEAR(0.875f, m_Manager->blend, 0.02f) << "cubic ease-out half-way";
    // Past 0.98 the blend ends at once at exactly 1, with one finish.
    RunSeconds(0.6);
    // The curve passes 0.98 where (1 - t)^3 = 0.02, at t of about 0.73, or 1.46 s into the 2 s.
    // That is why the value is already exactly 1 after some 1.6 s.
    EXPECT_EQ(1.0f, m_Manager->blend);
    ASSERT_FALSE(ThemeProbe::s_Blends.empty());
    EXPECT_EQ(1.0f, ThemeProbe::s_Blends.back());
    EXPECT_EQ((std::vector<int>{1}), ThemeProbe::s_Finished);
    const size_t blendsAtEnd = ThemeProbe::s_Blends.size();
    RunSeconds(0.6);
    // By now 2.2 s have passed, beyond the full length of the tween, so a tween that had only been
    // capped at 1 would have broadcast again.
    EXPECT_EQ(blendsAtEnd, ThemeProbe::s_Blends.size()) << "the blend tween is gone";
    EXPECT_EQ((std::vector<int>{1}), ThemeProbe::s_Finished);

    // 11 changes nothing; 20: level 2, the blend snaps to 0 and swaps.
    Combo(11, 0.1);
    // The rule matches exact marks rather than ranges: 10 gives level 1, while 11 is no mark and
    // keeps it.
    EXPECT_EQ(1u, ThemeProbe::s_Levels.size());
    Combo(20);
    ASSERT_EQ(2u, ThemeProbe::s_Levels.size());
    // The swap flag is set because the first rise had already sent the blend high; the second
    // needs the old texture moved aside so that the fade can start from 0 again.
    EXPECT_EQ((LevelChange{2, true, 1, 0.0f}), ThemeProbe::s_Levels[1]);
    EXPECT_EQ(1, m_Manager->previousLevel);
    RunSeconds(2.1);
    EXPECT_EQ(1.0f, m_Manager->blend);
    EXPECT_EQ((std::vector<int>{1, 2}), ThemeProbe::s_Finished);

    // 30: level 3 at once; no blend, previous level and direction kept.
    const size_t blendsBefore = ThemeProbe::s_Blends.size();
    Combo(30, 0.5);
    ASSERT_EQ(3u, ThemeProbe::s_Levels.size());
    EXPECT_EQ((LevelChange{3, false, 1, 1.0f}), ThemeProbe::s_Levels[2]);
    EXPECT_EQ(3, m_Manager->level);
    EXPECT_EQ(1, m_Manager->previousLevel);
    EXPECT_EQ(blendsBefore, ThemeProbe::s_Blends.size());
    EXPECT_EQ(2u, ThemeProbe::s_Finished.size());

    // A miss: level 0, falling with cubic ease-in-out (0.5 half-way), no
    // swap since the blend was sent high.
    Combo(0);
    ASSERT_EQ(4u, ThemeProbe::s_Levels.size());
    EXPECT_EQ((LevelChange{0, false, 0, 1.0f}), ThemeProbe::s_Levels[3]);
    EXPECT_EQ(3, m_Manager->previousLevel);
    EXPECT_EQ(0, m_Manager->direction);
    EXPECT_FALSE(m_Manager->blendHigh);
    RunSeconds(1.0);
    // Ease-in-out is steepest half-way: one 20 ms frame, 0.01 of the 2 s, moves the blend by about
    // 0.03, four times as much as in the ease-out check, hence the wider tolerance.
    EXPECT_NEAR(0.5f, m_Manager->blend, 0.03f) << "cubic ease-in-out half-way";
    RunSeconds(1.1);
    EXPECT_EQ(0.0f, m_Manager->blend);
    EXPECT_EQ((std::vector<int>{1, 2, 0}), ThemeProbe::s_Finished) << "the falling one at its end";

    // Combo 40 at step 10 is none of the marks.
    Combo(40, 0.1);
    EXPECT_EQ(4u, ThemeProbe::s_Levels.size());
    // lastCombo follows the combo even when no mark matches and no level changes.
    EXPECT_EQ(40, m_Manager->lastCombo);
}

// No frame runs between the steps, so no tween moves the blend, and the recorded values are just
// those that each switch sets itself.
TEST_F(ThemeTest, StepsUpAndDownAreImmediateAtTheTopAndSwapWhenTheBlendWasLow)
{
    m_Manager->StepUp();
    m_Manager->StepUp();
    m_Manager->StepUp();
    m_Manager->StepUp();
    EXPECT_EQ(3, m_Manager->level);
    m_Manager->StepDown();
    EXPECT_EQ(2, m_Manager->level);
    m_Manager->StepDown();
    m_Manager->StepDown();
    m_Manager->StepDown();
    EXPECT_EQ(0, m_Manager->level);
    // Rising twice swaps the second time; 3 and the way back to 2 are
    // immediate; falling twice swaps the second time (the blend was low).
    const std::vector<LevelChange> expected{{1, false, 1, 0.0f}, {2, true, 1, 0.0f},
                                            {3, false, 1, 0.0f}, {2, false, 0, 0.0f},
                                            {1, false, 0, 0.0f}, {0, true, 0, 1.0f}};
    // Eight calls give six changes: the fourth step up at level 3 and the fourth step down at
    // level 0 broadcast nothing. The last entry falls with the blend already sent low, so it swaps
    // and snaps the blend to 1.
    EXPECT_EQ(expected, ThemeProbe::s_Levels);
    EXPECT_EQ(1, m_Manager->previousLevel);

    // Any other direction: towards 0 with cubic ease-out, no swap, the
    // blend's end kept. (Combo 0 seen already: the frames leave the level.)
    m_Manager->lastCombo = 0;
    m_Manager->blend = 1.0f;
    // Calls the switch directly, because StepUp and StepDown gave only directions 1 and 0 above.
    m_Manager->SwitchLevel(1, 5);
    EXPECT_EQ((LevelChange{1, false, 5, 1.0f}), ThemeProbe::s_Levels.back());
    EXPECT_FALSE(m_Manager->blendHigh);
    RunSeconds(1.0);
    // The same ease-out as when rising, but from 1 towards 0: half-way it is 1 - 0.875 = 0.125.
    EXPECT_NEAR(0.125f, m_Manager->blend, 0.02f);
}

TEST_F(ThemeTest, BeginTakesTheTablesThemeStepAndResetReturnsToTheStart)
{
    Kelvandor::BootLoader* boot = AddBoot();
    boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(ShippedTable("RaceTuning.json"));
    // The manager starts with a step of 10, the same as the shipped table, so another value is put
    // in first; otherwise the check below would pass even if Begin did nothing.
    m_Manager->comboStep = 3;
    m_Manager->Begin();
    EXPECT_EQ(10, m_Manager->comboStep) << "the game's own table";
    boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>("{\"themeStep\": 5}");
    m_Manager->Begin();
    EXPECT_EQ(5, m_Manager->comboStep);
    // A step of 0 would put the marks for levels 0 to 3 all at combo 0. A table without the key is
    // refused in the same way, with one report and the old step kept.
    for (const char* table : {"{\"themeStep\": 0}", "{}"})
    {
        boot->dataTable2 = ReadTable<Kelvandor::RaceTuningTable>(table);
        // Made anew in each round, so the count of one report applies to this table alone.
        ReportCapture capture;
        m_Manager->Begin();
        EXPECT_EQ(1u, capture.Messages().size()) << table;
        EXPECT_EQ(5, m_Manager->comboStep) << "a step that would match combo 0 is refused";
    }
    Kelvandor::BootLoader::instance = nullptr;
    {
        ReportCapture capture;
        m_Manager->Begin();
        EXPECT_EQ(1u, capture.Messages().size());
        EXPECT_EQ(5, m_Manager->comboStep);
    }

    // With the step at 5 the marks are 5 and 10, so combo 10 means level 2; at the default step it
    // would be level 1.
    Combo(5);
    Combo(10);
    EXPECT_EQ(2, m_Manager->level);
    // Called while the rise to level 2 is still fading, so the reset has a running tween to stop.
    // With no swapper registered the direction returns to 1; the last test shows the other case.
    m_Manager->ResetComponent();
    EXPECT_EQ(0, m_Manager->level);
    EXPECT_EQ(0, m_Manager->previousLevel);
    EXPECT_EQ(1, m_Manager->direction);
    EXPECT_EQ(-1, m_Manager->lastCombo);
    EXPECT_FALSE(m_Manager->blendHigh);
    EXPECT_EQ(0.0f, m_Manager->blend);
    const size_t blends = ThemeProbe::s_Blends.size();
    // The reset puts lastCombo back to -1, so the next frame judges the combo afresh. Left at 10,
    // it would raise the level to 2 again.
    RaceContext::combo = 0;
    RunSeconds(0.5);
    EXPECT_EQ(blends, ThemeProbe::s_Blends.size()) << "the blend tween was killed";
    EXPECT_EQ(0.0f, m_Manager->blend);
}

TEST_F(ThemeTest, TheColoursAreTheControllersForLevelZeroOneAndTwoUpWithWhiteOtherwise)
{
    EXPECT_EQ(Color::get_white(), m_Manager->GetTint()) << "no race controller";
    EXPECT_EQ(Color::get_white(), m_Manager->GetTextColor());
    Kelvandor::RaceController* controller = AddController();
    const struct
    {
        std::int32_t level;
        Color tint;
        Color text;
        // What GetClampedLevel returns, held within 0 to 2. It follows a separate rule from the
        // colours: level 4 clamps to 2 but its colour is white, not the colour of level 2.
        std::int32_t clamped;
    } cases[] = {{0, kTints[0], kTexts[0], 0},
                 {1, kTints[1], kTexts[1], 1},
                 {2, kTints[2], kTexts[2], 2},
                 {3, kTints[2], kTexts[2], 2},
                 {4, Color::get_white(), Color::get_white(), 2},
                 {-1, Color::get_white(), Color::get_white(), 0}};
    for (const auto& c : cases)
    {
        // Written straight to the field, so there is no broadcast or fade, and values the combo
        // rule doesn't produce, such as -1 and 4, can be tried.
        m_Manager->level = c.level;
        EXPECT_EQ(c.tint, m_Manager->GetTint()) << c.level;
        EXPECT_EQ(c.text, m_Manager->GetTextColor()) << c.level;
        EXPECT_EQ(c.text, ThemeManager::TextColorForLevel(c.level)) << c.level;
        EXPECT_EQ(c.clamped, m_Manager->GetClampedLevel()) << c.level;
    }
    m_Manager->previousLevel = 3;
    EXPECT_EQ(3, m_Manager->GetPreviousLevel());
    // A list of one colour has no entry for level 1; the answer must be white, not a read past the
    // end.
    controller->textColors = ScriptArrayNew<Color>(1);
    m_Manager->level = 1;
    EXPECT_EQ(Color::get_white(), m_Manager->GetTextColor()) << "a short list";
}

// The name is split at underscores and its first two parts are joined with the level:
// "Track_Floor_Extra" at 2 gives "Track_Floor_2". "_Side" has an empty first part and so still
// counts as two. "Track" has only one, so ThemedTextureName returns it without a level.
TEST(ThemeSwapperNames, TheMaterialNamesFirstTwoPartsAndTheLevelNameTheTexture)
{
    const struct
    {
        const char* material;
        int level;
        const char* texture;
        // The result of PreviousTextureName for the same material and level; it differs from the
        // other function only for the name with a single part.
        const char* old;
    } cases[] = {{"Track_Floor_Extra", 2, "Track_Floor_2", "Track_Floor_2"},
                 {"Track_Floor", 0, "Track_Floor_0", "Track_Floor_0"},
                 {"Track", 1, "Track", ""},
                 {"_Side", 1, "_Side_1", "_Side_1"}};
    for (const auto& c : cases)
    {
        System::String* name = ScriptStringNew(c.material);
        EXPECT_EQ(c.texture, ScriptStringToUTF8(ThemeSwapper::ThemedTextureName(name, c.level)))
            << c.material;
        EXPECT_EQ(c.old, ScriptStringToUTF8(ThemeSwapper::PreviousTextureName(name, c.level)))
            << c.material;
    }
    EXPECT_EQ("_", ScriptStringToUTF8(ThemeManager::ThemeNameSeparator()));
}

class ThemeSwapperTest : public ThemeTest
{
protected:
    void SetUp() override
    {
        // Has to come first, as it creates the manager used further down.
        ThemeTest::SetUp();
        // Kept past the test: materials may go after it.
        static MemoryBufferGfxDevice s_Device;
        // The device must be set before MakeTestShader, which needs one to build the shader.
        SetGfxDevice(&s_Device);
        SetRealGfxDevice(&s_Device);
        m_Shader = MakeTestShader(
            "Tests/Theme",
            "_MainTex (\"Main\", 2D) = \"white\" {} _SecondTex (\"Second\", 2D) = \"white\" {} "
            "_ExtraTex (\"Extra\", 2D) = \"white\" {} _Blend (\"Blend\", Float) = 0 "
            "_RacerPosition (\"Racer\", Vector) = (0,0,0,0) "
            "_TintColor (\"Tint colour\", Color) = (1,1,1,0.5)");
        // Combo 0 seen already: the frames leave the levels set here alone.
        m_Manager->lastCombo = 0;
        m_Boot = AddBoot();
        // Swappers with song id -1 get their textures by name from this list, so no song content
        // has to be loaded.
        m_Boot->builtInObjects = ScriptNew<System::Collections::Generic::List<OrvixEngine::Object*>>();
        // There is no texture for level 3, because the change to that level leaves the materials
        // alone.
        for (int level = 0; level < 3; ++level)
        {
            auto* texture = ScriptNew<OrvixEngine::Texture2D>(4, 4);
            texture->set_name(ScriptStringNew(("Track_Floor_" + std::to_string(level)).c_str()));
            m_Boot->builtInObjects->Add(texture);
            // Kept by level so that tests can compare pointers; the pixels of the 4 x 4 textures
            // don't matter.
            m_Textures[level] = texture;
        }
    }

    // A decorated object with a material of that name; inactive until asked.
    ThemeSwapper* MakeSwapper(const char* materialName, std::int32_t songId, bool active = true)
    {
        // The object starts inactive because enabling a swapper applies the theme at once. The
        // material, the song id and any colour lists have to be in place before that.
        GameObject* object = Keep(Make("Decoration", nullptr, false));
        auto* renderer = object->AddComponent<OrvixEngine::MeshRenderer>();
        // Each swapper gets a material of its own, so two swappers in one test can't overwrite
        // each other's textures or blend.
        auto* material = ScriptNew<Material>(m_Shader);
        material->set_name(ScriptStringNew(materialName));
        renderer->set_sharedMaterial(material);
        auto* swapper = object->AddComponent<ThemeSwapper>();
        swapper->songId = songId;
        if (active)
            object->SetActive(true);
        return swapper;
    }

    static Material* SharedOf(ThemeSwapper* swapper)
    {
        // Reads the shared material because that is the one the swapper changes; asking for
        // get_material could give the renderer a copy of its own and part the two.
        return swapper->GetComponent<OrvixEngine::Renderer>()->get_sharedMaterial();
    }
    static Texture* TextureOf(ThemeSwapper* swapper, System::String* property)
    {
        return SharedOf(swapper)->GetTexture(property);
    }
    static float BlendOf(ThemeSwapper* swapper)
    {
        return SharedOf(swapper)->GetFloat(ThemeManager::BlendFloatProperty());
    }

    OrvixEngine::Shader* m_Shader = nullptr;
    Kelvandor::BootLoader* m_Boot = nullptr;
    Texture* m_Textures[3] = {};
};

TEST_F(ThemeSwapperTest, TheLevelsTexturesCrossFadeOnTheSharedMaterial)
{
    System::String* main = ThemeManager::MainTextureProperty();
    System::String* second = ThemeManager::SecondTextureProperty();
    ThemeSwapper* swapper = MakeSwapper("Track_Floor_Extra", -1);
    EXPECT_TRUE(swapper->registered);
    ASSERT_EQ(1, m_Manager->swappers->get_Count());
    EXPECT_EQ(swapper, m_Manager->swappers->get_Item(0));
    EXPECT_EQ(SharedOf(swapper), swapper->material);
    // Enabled at level 0 rising: the level-0 texture goes to the second slot.
    EXPECT_EQ(m_Textures[0], TextureOf(swapper, second));
    EXPECT_EQ(m_Textures[0], swapper->secondTexture);
    EXPECT_TRUE(System::String::Equals(second, swapper->targetProperty));

    // Level 1 rising: the second slot takes level 1, the blend follows.
    m_Manager->SwitchLevel(1, 1);
    EXPECT_EQ(m_Textures[1], TextureOf(swapper, second));
    // No frame has run since the switch, so the broadcast reaches the swapper within the
    // SwitchLevel call itself.
    EXPECT_EQ(0.0f, BlendOf(swapper));
    RunSeconds(2.1);
    EXPECT_EQ(1.0f, BlendOf(swapper));

    // Level 2 rising swaps first: level 1 moves to the main slot and level
    // 2 comes in behind it at blend 0.
    m_Manager->SwitchLevel(2, 1);
    // Level 1 at full blend in the second slot looks the same as level 1 in the main slot at blend
    // 0, so moving it there hides the jump of the blend back to 0.
    EXPECT_EQ(m_Textures[1], TextureOf(swapper, main));
    EXPECT_EQ(m_Textures[2], TextureOf(swapper, second));
    EXPECT_EQ(m_Textures[1], swapper->mainTexture);
    EXPECT_EQ(m_Textures[2], swapper->secondTexture);
    EXPECT_EQ(0.0f, BlendOf(swapper));
    RunSeconds(2.1);

    // Level 3 is immediate and leaves the material alone; falling to 0
    // fades back onto the main slot, which takes level 0.
    m_Manager->SwitchLevel(3, 1);
    EXPECT_EQ(m_Textures[2], TextureOf(swapper, second));
    m_Manager->SwitchLevel(0, 0);
    EXPECT_TRUE(System::String::Equals(main, swapper->targetProperty));
    EXPECT_EQ(m_Textures[0], TextureOf(swapper, main));
    // The second slot must keep level 2 during the fall, since that is the picture being faded
    // out.
    EXPECT_EQ(m_Textures[2], TextureOf(swapper, second));
    RunSeconds(2.1);
    EXPECT_EQ(0.0f, BlendOf(swapper));

    // Each frame the racer's x and z reach the material.
    RaceContext::racerPosition = Vector3{1.5f, 2.0f, 30.0f};
    RunSeconds(0.04);
    const Color racer = SharedOf(swapper)->GetColor(ThemeManager::RacerPositionProperty());
    // The height of 2.0 is dropped: x and z keep their places in the vector, and y and w are 0.
    // The vector property is read through the colour call, which carries the same four numbers.
    EXPECT_EQ((Color{1.5f, 0.0f, 30.0f, 0.0f}), racer);
}

TEST_F(ThemeSwapperTest, AMissingTextureOrSongZeroChangesNothingNotEvenTheColours)
{
    AddController();
    // Two ways to have no texture: a material name with no match in the boot loader's list, and
    // song id 0 on a name that would match.
    for (const auto& [name, songId] :
         {std::pair<const char*, int>{"Track_Side", -1}, {"Track_Floor", 0}})
    {
        ThemeSwapper* swapper = MakeSwapper(name, songId, false);
        GameObject* spriteObject = Keep(Make("Sprite"));
        auto* sprite = spriteObject->AddComponent<OrvixEngine::SpriteRenderer>();
        // A grey unlike both the level-1 text colour and white, so any recolouring would be seen.
        sprite->set_color(Color{0.2f, 0.2f, 0.2f, 0.4f});
        swapper->spriteRenderers = ScriptArrayNew<OrvixEngine::SpriteRenderer*>(1);
        swapper->spriteRenderers->At(0) = sprite;
        swapper->get_gameObject()->SetActive(true);
        Texture* mainBefore = TextureOf(swapper, ThemeManager::MainTextureProperty());
        Texture* secondBefore = TextureOf(swapper, ThemeManager::SecondTextureProperty());
        // Starts after the swapper is enabled, so it covers the level change only. Here a missing
        // texture is passed over silently, unlike the unknown song in the next test.
        ReportCapture capture;
        m_Manager->SwitchLevel(1, 1);
        EXPECT_EQ(mainBefore, TextureOf(swapper, ThemeManager::MainTextureProperty())) << name;
        EXPECT_EQ(secondBefore, TextureOf(swapper, ThemeManager::SecondTextureProperty())) << name;
        EXPECT_EQ((Color{0.2f, 0.2f, 0.2f, 0.4f}), sprite->get_color()) << name;
        EXPECT_TRUE(capture.Messages().empty()) << name;
        // Returns the manager to level 0 and stops the fade, so the second case starts where the
        // first did.
        m_Manager->ResetComponent();
    }
}

TEST_F(ThemeSwapperTest, ASongTheCatalogLacksIsReportedAndTheOtherSwappersStillChange)
{
    // Song 7 has no catalog entry: the look-up raises inside the boot loader.
    ThemeSwapper* unknown = MakeSwapper("Track_Floor", 7, false);
    // Must exist before the object is activated, because enabling makes the first look-up and so
    // the first report; the combo change below makes the second.
    ReportCapture capture;
    unknown->get_gameObject()->SetActive(true);
    EXPECT_EQ(1, capture.CountContaining("Theme textures: no content for song 7"));
    // Enabled after the failing swapper, so it comes later in the broadcast; an error escaping
    // from the first would keep the change from reaching it.
    ThemeSwapper* known = MakeSwapper("Track_Floor", -1);
    Combo(10);
    EXPECT_EQ(2, capture.CountContaining("Theme textures: no content for song 7"));
    EXPECT_EQ(m_Textures[1], TextureOf(known, ThemeManager::SecondTextureProperty()))
        << "the broadcast reached the later swapper";
    EXPECT_NE(m_Textures[1], TextureOf(unknown, ThemeManager::SecondTextureProperty()));
    RunSeconds(0.1);
    // Five more frames run at combo 10. Had the error cut the manager off before it stored the
    // combo, each of them would have switched the level again.
    EXPECT_EQ(1u, ThemeProbe::s_Levels.size()) << "the combo rule switched once";
    EXPECT_EQ(10, m_Manager->lastCombo);
}

TEST_F(ThemeSwapperTest, TheColoursGoToParticlesRenderersTextsAndSprites)
{
    AddController();
    ThemeSwapper* swapper = MakeSwapper("Track_Floor", -1, false);
    GameObject* sparkObject = Keep(Make("Sparks"));
    auto* sparks = sparkObject->AddComponent<OrvixEngine::ParticleSystem>();
    swapper->particleSystems = ScriptArrayNew<OrvixEngine::ParticleSystem*>(1);
    swapper->particleSystems->At(0) = sparks;

    auto* translucentMaterial = ScriptNew<Material>(m_Shader);
    auto* plainMaterial = ScriptNew<Material>(m_Shader);
    // The alpha of 0.3 differs from the shader's default of 0.5, so keeping it can be told from
    // resetting it.
    plainMaterial->SetColor(ThemeManager::TintColorProperty(), Color{0.0f, 0.0f, 0.0f, 0.3f});
    GameObject* translucent = Keep(Make("GlowTranslucentStrip"));
    translucent->AddComponent<OrvixEngine::MeshRenderer>()->set_sharedMaterial(translucentMaterial);
    GameObject* plain = Keep(Make("Rail"));
    plain->AddComponent<OrvixEngine::MeshRenderer>()->set_sharedMaterial(plainMaterial);
    GameObject* label = Keep(Make("Label"));
    auto* labelRenderer = label->AddComponent<OrvixEngine::MeshRenderer>();
    auto* text = label->AddComponent<OrvixEngine::TextMesh>();
    // Starts at alpha 0.2 so that the 1.0 checked below shows that a text's alpha is replaced,
    // while the sprite's 0.6 is kept.
    text->set_color(Color{0.0f, 0.0f, 0.0f, 0.2f});
    swapper->renderers = ScriptArrayNew<OrvixEngine::Renderer*>(3);
    swapper->renderers->At(0) = translucent->GetComponent<OrvixEngine::Renderer>();
    swapper->renderers->At(1) = plain->GetComponent<OrvixEngine::Renderer>();
    // The list holds the label's renderer, not its text, so the swapper has to find the TextMesh
    // on the same object.
    swapper->renderers->At(2) = labelRenderer;
    auto* sprite = Keep(Make("Sprite"))->AddComponent<OrvixEngine::SpriteRenderer>();
    sprite->set_color(Color{0.0f, 0.0f, 0.0f, 0.6f});
    swapper->spriteRenderers = ScriptArrayNew<OrvixEngine::SpriteRenderer*>(1);
    swapper->spriteRenderers->At(0) = sprite;
    swapper->get_gameObject()->SetActive(true);

    m_Manager->SwitchLevel(1, 1);
    // The swappers apply the text colour of the level, even to the tint property; kTints is not
    // used here.
    const Color c = kTexts[1];
    const Color tint = translucentMaterial->GetColor(ThemeManager::TintColorProperty());
    EXPECT_EQ((Color{c.r, c.g, c.b, 65.0f / 255.0f}), tint) << "translucent: the shared material";
    Material* own = plain->GetComponent<OrvixEngine::Renderer>()->get_material();
    EXPECT_EQ((Color{c.r, c.g, c.b, 0.3f}), own->GetColor(ThemeManager::TintColorProperty()))
        << "the own material keeps its alpha";
    // A text mesh keeps 8 bits a channel.
    const Color textColour = text->get_color();
    // A channel of 0.5 is 127.5 in 8 bits and can't be stored exactly, so the comparison allows
    // one step of 1/255.
    EXPECT_NEAR(c.r, textColour.r, 1.0f / 255.0f);
    EXPECT_NEAR(c.g, textColour.g, 1.0f / 255.0f);
    EXPECT_NEAR(c.b, textColour.b, 1.0f / 255.0f);
    EXPECT_EQ(1.0f, textColour.a);
    EXPECT_EQ((Color{c.r, c.g, c.b, 0.6f}), sprite->get_color());
    // Emitted after the change, so the particle shows the start colour the swapper has set; green
    // 0.5 arrives as 128.
    sparks->Emit(1);
    auto* particles = ScriptArrayNew<OrvixEngine::ParticleSystem::Particle>(4);
    ASSERT_EQ(1, sparks->GetParticles(particles));
    const OrvixEngine::Color32 emitted = particles->At(0).m_Color;
    EXPECT_EQ(0, emitted.r);
    EXPECT_EQ(128, emitted.g);
    EXPECT_EQ(255, emitted.b);

    // Outside 0-3: white; on a low-end device the particles are hidden.
    swapper->ApplyColors(7);
    EXPECT_EQ((Color{1.0f, 1.0f, 1.0f, 0.6f}), sprite->get_color());
    Kelvandor::DeviceProfile::lowEndDevice = true;
    swapper->ApplyColors(2);
    EXPECT_FALSE(sparkObject->get_activeSelf());
    // Only the particles are switched off on a low-end device; the sprite still takes the new
    // colour.
    EXPECT_EQ((Color{kTexts[2].r, kTexts[2].g, kTexts[2].b, 0.6f}), sprite->get_color());
}

TEST_F(ThemeSwapperTest, DisabledOrWithoutMaterialItStopsListeningAndResetClearsTheMaterial)
{
    ThemeSwapper* swapper = MakeSwapper("Track_Floor", -1);
    // Held separately because the reset below clears the swapper's own pointer, and the test must
    // still look at what is left on the material.
    Material* material = SharedOf(swapper);
    swapper->get_gameObject()->SetActive(false);
    EXPECT_FALSE(swapper->registered);
    EXPECT_EQ(0, m_Manager->swappers->get_Count());
    m_Manager->SwitchLevel(1, 1);
    EXPECT_EQ(m_Textures[0], material->GetTexture(ThemeManager::SecondTextureProperty()))
        << "a disabled swapper does not answer";
    swapper->get_gameObject()->SetActive(true);
    EXPECT_EQ(1, m_Manager->swappers->get_Count());
    // Enabling applies the manager's current level, so the swapper catches up with the change it
    // missed.
    EXPECT_EQ(m_Textures[1], material->GetTexture(ThemeManager::SecondTextureProperty()));

    // Reset: the manager's level and direction to 0, the material emptied.
    material->SetFloat(ThemeManager::BlendFloatProperty(), 0.7f);
    // This reaches beyond the swapper: it also sets the shared manager's level and direction to 0,
    // which affects any other swapper listening.
    swapper->ResetMaterial();
    EXPECT_EQ(0, m_Manager->level);
    EXPECT_EQ(0, m_Manager->direction);
    EXPECT_EQ(nullptr, swapper->material);
    EXPECT_EQ(nullptr, swapper->mainTexture);
    EXPECT_EQ(nullptr, swapper->secondTexture);
    EXPECT_NE(m_Textures[1], material->GetTexture(ThemeManager::SecondTextureProperty()));
    EXPECT_EQ(0.0f, material->GetFloat(ThemeManager::BlendFloatProperty()));

    // A reset of the manager with its swapper: the swapper's reset leaves
    // the manager's direction at 0.
    swapper->Apply();
    // Alone, the manager's reset ends with direction 1; with a registered swapper it ends with 0,
    // because the swapper's own reset changes the manager as well. Apply has just run so that
    // there is a material to clear.
    m_Manager->ResetComponent();
    EXPECT_EQ(0, m_Manager->direction);
    EXPECT_EQ(0, m_Manager->swappers->get_Count());
    EXPECT_EQ(nullptr, swapper->material);

    // Without a material the next change ends its listening; the blend
    // listener stays until it is disabled, which still succeeds.
    m_Manager->SwitchLevel(1, 1);
    EXPECT_FALSE(swapper->levelListening);
    EXPECT_EQ(nullptr, swapper->material);
    // Disabling has to cope with a level listener that is already gone while the blend listener is
    // still there.
    swapper->get_gameObject()->SetActive(false);
    swapper->Cleanup();
    // With its material and textures already cleared, the swapper's Cleanup must not add anything
    // to the manager's list of released textures.
    EXPECT_EQ(0, m_Manager->releasedTextures->get_Count());
}
} // namespace ThemeTests
