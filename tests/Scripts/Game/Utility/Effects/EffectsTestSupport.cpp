/*
 * Gives the effect tests two process-wide recorders, one for log messages and one for gizmo draws,
 * plus a settable answer to whether the application is playing. Gizmo calls from scripts arrive at
 * plain functions registered under internal call names, which append to a static list; log
 * messages arrive through a callback that is installed while a LogLines lives. EffectsTest::SetUp
 * registers those functions, then empties the gizmo list and restores the playing answer, so one
 * test does not see another's records.
 */
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Particles/System/ParticleSystem.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Scripts/OrvixEngine/ParticleSystem.h"

namespace KelvandorTests
{
namespace
{
// All LogLines objects share this one list: constructing a second empties what the first gathered,
// and destroying either stops collection for both.
std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

// A null message is kept as an empty line, since a std::string must not be built from a null
// pointer.
void Collect(const char* message, const char*, LogType)
{
    Lines().emplace_back(message != nullptr ? message : "");
}
void RecordColor(OrvixEngine::Color* color)
{
    GizmoCalls().push_back(GizmoCall{"color", *color, {}, {}, 0.0f});
}
void RecordLine(OrvixEngine::Vector3* from, OrvixEngine::Vector3* to)
{
    GizmoCalls().push_back(GizmoCall{"line", {}, *from, *to, 0.0f});
}
void RecordWireSphere(OrvixEngine::Vector3* centre, float radius)
{
    GizmoCalls().push_back(GizmoCall{"wiresphere", {}, *centre, {}, radius});
}

void RecordWireCube(OrvixEngine::Vector3* centre, OrvixEngine::Vector3* size)
{
    GizmoCalls().push_back(GizmoCall{"wirecube", {}, *centre, *size, 0.0f});
}

bool g_Playing = true;
std::int32_t AnswerIsPlaying()
{
    return g_Playing ? 1 : 0;
}

void RegisterGizmoRecorders()
{
    // The static's initialiser runs on the first call alone, so later SetUp calls do not register
    // the names again.
    static const bool s_Registered = []
    {
        RegisterInternalCall("OrvixEngine.Gizmos::INTERNAL_set_color", (const void*)&RecordColor);
        RegisterInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawLine",
                             (const void*)&RecordLine);
        RegisterInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawWireSphere",
                             (const void*)&RecordWireSphere);
        RegisterInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawWireCube",
                             (const void*)&RecordWireCube);
        RegisterInternalCall("OrvixEngine.Application::get_isPlaying",
                             (const void*)&AnswerIsPlaying);
        return true;
    }();
    (void)s_Registered;
}
} // namespace

bool Emits(OrvixEngine::ParticleSystem* system)
{
    // Reads the flag from the native system behind the script object, without a null check, so the
    // system must still exist.
    return static_cast<::ParticleSystem*>(system->GetCachedPtr())->GetModules().emission.enabled;
}

void SetPlaying(bool playing)
{
    g_Playing = playing;
}

std::vector<GizmoCall>& GizmoCalls()
{
    static std::vector<GizmoCall> calls;
    return calls;
}

int CountGizmoCalls(const char* what)
{
    int count = 0;
    for (const GizmoCall& call : GizmoCalls())
        count += call.what == what ? 1 : 0;
    return count;
}

LogLines::LogLines()
{
    Lines().clear();
    SetLogTypeCallback(&Collect, false);
}

LogLines::~LogLines()
{
    // Only the callback is removed here; the gathered lines stay until the next LogLines clears
    // them.
    SetLogTypeCallback(nullptr, false);
}

int LogLines::Count(const std::string& part) const
{
    int count = 0;
    for (const std::string& line : Lines())
        count += line.find(part) != std::string::npos ? 1 : 0;
    return count;
}

const std::vector<std::string>& LogLines::All() const
{
    return Lines();
}

void EffectsTest::SetUp()
{
    GameScriptTest::SetUp();
    // Fixed draws for every test.
    SeedRandomState(GetGlobalRandomState(), 249u);
    RegisterGizmoRecorders();
    GizmoCalls().clear();
    g_Playing = true;
}
} // namespace KelvandorTests
