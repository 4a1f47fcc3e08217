/*
 * Drives the player for the game's tests in two ways. In process, frames are stepped one by one
 * and live script instances are looked up by object name and class. Out of process, the player
 * program runs through the shell in a temporary folder; its output, preferences and documents are
 * copied into a result before the folder is deleted, so later checks need no files.
 */
#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace KelvandorTests
{
const char* RaceSceneBundle()
{
    return ORVIX_RACE_SCENE_BUNDLE;
}

const char* RaceSceneDefaultDSPBundle()
{
    return ORVIX_RACE_SCENE_DEFAULT_DSP_BUNDLE;
}

const char* GameBundle()
{
    return ORVIX_GAME_BUNDLE;
}

const char* GameToolsBundle()
{
    return ORVIX_GAME_TOOLS_BUNDLE;
}

void StepFrames(int frames)
{
    for (int frame = 0; frame < frames; ++frame)
        PlayerRunFrame();
}

// Walks the loaded behaviours and compares the class pointer itself, so an instance of a derived
// class does not match. Behaviours without a game object or a script instance are skipped before
// the name is read.
System::Object* FindBehaviourInstance(const char* gameObjectName, ScriptClass* klass)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        const Orvix::GameObject* owner = behaviour->GetGameObjectPtr();
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (owner != nullptr && instance != nullptr && behaviour->GetClass() == klass &&
            std::strcmp(owner->GetName(), gameObjectName) == 0)
            return reinterpret_cast<System::Object*>(instance);
    }
    return nullptr;
}

HeadlessPlayerRun RunPlayerHeadless(const char* playerPath, const char* bundle, int frames)
{
    HeadlessPlayerRun run;
    char pattern[] = "/tmp/orvix-headless-run-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        run.output = "no temporary folder";
        return run;
    }
    const std::string folder = pattern;
    const std::string log = folder + "/output.txt";
    // The platform root lies inside the fresh folder, so no earlier run's preferences reach this
    // one. Both output streams go to one log, kept outside that root.
    const std::string command = "ORVIX_PLATFORM_ROOT='" + folder + "/root' '" + playerPath +
                                "' --headless --frames " + std::to_string(frames) + " '" + bundle +
                                "' > '" + log + "' 2>&1";
    const int raw = std::system(command.c_str());
    std::ifstream file(log);
    std::ostringstream output;
    output << file.rdbuf();
    run.output = output.str();
    const std::string preferences = folder + "/preferences.txt";
    // The shell creates the target file even when nothing is found, so a run that stored no
    // preferences gives empty text.
    std::system(("find '" + folder + "/root' -name PlayerPreferences -type f -exec cat {} + > '" +
                 preferences + "' 2>/dev/null")
                    .c_str());
    std::ifstream stored(preferences);
    std::ostringstream text;
    text << stored.rdbuf();
    run.preferences = text.str();
    // With the error code, a missing documents folder gives an empty loop instead of an exception.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/root/Documents", error))
    {
        if (entry.is_regular_file())
            run.documents[entry.path().filename().string()] = entry.file_size();
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    // The raw value is a wait status, not the exit code: on Linux, exit code 3 arrives as 768 and
    // is decoded to 3. The code has meaning only after a normal exit, hence -1 otherwise.
    run.exited = WIFEXITED(raw);
    run.status = run.exited ? WEXITSTATUS(raw) : -1;
    return run;
}

void ExpectCleanHeadlessRun(const HeadlessPlayerRun& run, int frames)
{
    ASSERT_TRUE(run.exited) << run.output;
    EXPECT_EQ(0, run.status) << run.output;
    // For 30 frames the output must contain "Presented 30 frames (headless)".
    EXPECT_NE(std::string::npos,
              run.output.find("Presented " + std::to_string(frames) + " frames (headless)"))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find("Exception")) << run.output;
}
} // namespace KelvandorTests
