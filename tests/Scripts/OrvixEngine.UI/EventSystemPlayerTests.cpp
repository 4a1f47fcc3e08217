// The event system inside the whole player: the UI sample's own is current;
// with that one off, one added by script code to the loaded scene becomes
// current and gets Update once every
// PlayerLoop frame, which polls its module and lets it process.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/EventSystem.h"
#include "Scripts/OrvixEngine.UI/InputModules/InputModuleBase.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace UIPlayerTests
{
// Counts what the event system asks of it.
struct CountingModule : OrvixEngine::UI::InputModuleBase
{
    std::int32_t m_Polls;
    std::int32_t m_Processes;

    void Ctor() { InputModuleBase::Ctor(); }
    void PollModule_Impl() { ++m_Polls; }
    void Process_Impl() { ++m_Processes; }
};

ORVIX_SCRIPT_CLASS_NAMED(UIPlayerTests::CountingModule, "UIPlayerTests.dll", "UIPlayerTests",
                         "PlayerCountingModule")
{
    builder.Parent<OrvixEngine::UI::InputModuleBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(m_Polls, m_Processes);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(PollModule, Process);
}
} // namespace UIPlayerTests

TEST(EventSystemInThePlayer, AnAddedEventSystemIsCurrentAndUpdatesEveryFrame)
{
    using OrvixEngine::UI::EventSystem;
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start(ORVIX_UI_SAMPLE_BUNDLE, 160, 240);
    ASSERT_FALSE(HasFatalFailure());
    PlayerRunFrame();
    // The sample's own event system is current until it is turned off.
    EventSystem* sample = EventSystem::get_current();
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ("EventSystem", ScriptStringToUTF8(sample->get_gameObject()->get_name()));
    sample->set_enabled(false);
    ASSERT_EQ(nullptr, EventSystem::get_current());

    auto* owner = ScriptNew<OrvixEngine::GameObject>(ScriptStringNew("AddedEventSystem"));
    auto* eventSystem = owner->AddComponent<EventSystem>();
    ASSERT_NE(nullptr, eventSystem);
    auto* module = owner->AddComponent<UIPlayerTests::CountingModule>();
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(eventSystem, EventSystem::get_current());
    for (int frame = 0; frame < 3; ++frame)
        PlayerRunFrame();
    EXPECT_EQ(3, module->m_Polls) << "one Update per frame";
    EXPECT_EQ(module, eventSystem->get_activeModule());
    EXPECT_EQ(2, module->m_Processes) << "chosen in the first frame, processing from the second";
    InProcessPlayer::Forget();
}
