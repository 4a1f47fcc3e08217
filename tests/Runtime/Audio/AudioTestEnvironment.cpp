// The audio tests' process: the engine's file system, the script runtime (for
// the configuration-changed notification) and the manual output for every
// kit system the audio manager creates.
#include "Platform/AudioKit/AudioKitTestHooks.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Mono/ScriptingRuntimeStartup.h"
#include "tests/Support/EngineStartup.h"

#include <gtest/gtest.h>

namespace
{
int RegisterNoBindings()
{
    return 0;
}

class AudioEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        StartEngineBaseForTests();
        CreateFileSystem();
        SetScriptBindingRegistration(&RegisterNoBindings);
        const char* const arguments[] = {""};
        RequireForAllTests(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 1, arguments),
                           "starting the scripting runtime");
        AudioKitTest::SetManualOutputForNewSystems(true);
    }
    void TearDown() override
    {
        AudioKitTest::SetManualOutputForNewSystems(false);
        CleanupScriptingRuntime();
        DestroyFileSystem();
        RunShutdownCallbacks();
    }
};

::testing::Environment* const s_AudioEnvironment =
    ::testing::AddGlobalTestEnvironment(new AudioEnvironment);
} // namespace
