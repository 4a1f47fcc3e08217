// The sample's script component in the whole player: the Cube's
// Sample.Spinner is loaded with the first scene, gets Awake and Start once
// and Update every frame, and carries the field values of the data.
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Scripts/Sample/Spinner.h"
#include "tests/Classes/Shell/InProcessPlayer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
MonoBehaviour* FindCubeScript()
{
    dynamic_array<Object*> scripts(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, scripts, false);
    for (Object* object : scripts)
    {
        auto* script = static_cast<MonoBehaviour*>(object);
        if (script->GetGameObjectPtr() != nullptr && std::strcmp(script->GetName(), "Cube") == 0)
            return script;
    }
    return nullptr;
}
} // namespace

TEST(ScriptSample, TheCubesSpinnerRunsAwakeAndStartOnceAndUpdateEveryFrame)
{
    if (InProcessPlayer::StartedBefore())
        GTEST_SKIP() << InProcessPlayer::kStartsOncePerProcess;
    InProcessPlayer::Start();
    ASSERT_FALSE(HasFatalFailure());
    MonoBehaviour* script = FindCubeScript();
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("Sample.Spinner", script->GetScriptFullClassName());
    auto* spinner = reinterpret_cast<Sample::Spinner*>(script->GetInstance());
    ASSERT_NE(nullptr, spinner);
    EXPECT_EQ(90.0f, spinner->speed) << "the value of the data";
    EXPECT_EQ("cube", ScriptStringToUTF8(spinner->label));

    for (int frame = 0; frame < 30; ++frame)
        PlayerRunFrame();
    EXPECT_EQ(1, spinner->m_AwakeCalls);
    EXPECT_EQ(1, spinner->m_StartCalls);
    EXPECT_EQ(30, spinner->m_UpdateCalls);
    InProcessPlayer::Forget();
}
