// Shared by the script component and coroutine tests: one process-wide
// engine with the script runtime, the engine classes initialised as the
// player does (so the script layer's bridges and hooks are installed), a
// MonoManager listing the engine assembly, "Sample.dll" and the tests' image,
// a time manager and a delayed-call manager on one stepped clock, and a frame
// driver that runs the passes in PlayerLoop's order. Every callback of the
// test scripts appends "<what>@<phase>" to one log.
#pragma once

#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MonoBehaviour;
namespace Orvix
{
class GameObject;
}

// Monotonic time that moves only when told. The clock is installed once for
// the whole process: the engine counts real time from its first reading.
class SteppedTestClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return m_Nanoseconds; }
    std::int64_t RealTimeNanoseconds() override { return 0; }
    void Advance(double seconds);

private:
    std::uint64_t m_Nanoseconds = 1000ull * 1000000000ull;
};
SteppedTestClock& GetTestClock();

// The log of script callbacks and coroutine steps.
std::vector<std::string>& ScriptLog();
// What the log entries are tagged with ("f3:update"): set by the frame driver.
const std::string& CurrentPhase();
void SetCurrentPhase(const std::string& phase);
void AppendScriptLog(const std::string& what);

// One frame of `seconds` in PlayerLoop's order: frame-start pass, fixed
// steps (FixedUpdate, fixed-step pass), Update, after-Update pass,
// LateUpdate, after-Update pass, end-of-frame pass. Phases are "f<n>:start",
// "f<n>:fixed", "f<n>:update", "f<n>:afterupdate", "f<n>:late",
// "f<n>:afterlate", "f<n>:end".
// duringUpdate, when given, runs right after the Update pass (phase
// "f<n>:update"), as script code called from Update would.
void RunTestFrame(double seconds = 0.02, const std::function<void()>& duringUpdate = {});
int TestFrameIndex();

// The managed class by namespace and name in the tests' image.
// Brings up the process-wide engine of these tests (the test environment
// does it before any test).
void StartBehaviourTestEngine();
// Ends it as the engine's shut-down does (the test environment does it after
// the last test), so the leak check finds what the engine failed to free.
void StopBehaviourTestEngine();
ScriptingClassPtr TestScriptClass(const char* name);
// An active (or inactive) GameObject with a Transform.
Orvix::GameObject* CreateTestGameObject(const char* name, bool active);
// Adds a script component of the class as AddComponent does.
MonoBehaviour* AddTestScript(Orvix::GameObject& gameObject, ScriptingClassPtr klass);
// Destroys everything the test made and empties the delayed-call queue and
// the log.
void ResetBehaviourTestWorld();
