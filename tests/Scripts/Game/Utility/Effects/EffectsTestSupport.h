// Shared by the effect and route behaviour tests in the game tests' engine:
// the log lines reaching the script API's log event, game components added
// to objects, and the engine's random generator seeded for a test.
#pragma once

#include "Runtime/Base/Log/LogAssert.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <string>
#include <vector>

namespace OrvixEngine
{
struct ParticleSystem;
}

namespace KelvandorTests
{
// Whether the system's emission is switched on.
bool Emits(OrvixEngine::ParticleSystem* system);

// Every message logged while it lives, with its type.
class LogLines
{
public:
    LogLines();
    ~LogLines();
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;

    // Lines containing the text.
    int Count(const std::string& part) const;
    const std::vector<std::string>& All() const;
};

// The gizmo calls, recorded by bodies registered under the gizmo binding
// names before any call resolves them.
struct GizmoCall
{
    std::string what; // "color", "line", "wiresphere", "wirecube" (from: centre, to: size)
    OrvixEngine::Color color;
    OrvixEngine::Vector3 from, to;
    float radius;
};
std::vector<GizmoCall>& GizmoCalls();
// What Application.isPlaying answers (true unless a test says otherwise).
void SetPlaying(bool playing);
int CountGizmoCalls(const char* what);

class EffectsTest : public GameScriptTest
{
protected:
    void SetUp() override;

    OrvixEngine::GameObject* Object(const char* name, OrvixEngine::GameObject* parent = nullptr)
    {
        return Keep(Make(name, parent != nullptr ? parent->get_transform() : nullptr));
    }
    template <class T> T* Add(OrvixEngine::GameObject* owner)
    {
        return ScriptNullCheck(owner)->AddComponent<T>();
    }
    // Frames of `seconds` each.
    static void Frames(int count, double seconds = 0.02)
    {
        for (int i = 0; i < count; ++i)
            RunTestFrame(seconds);
    }
};
} // namespace KelvandorTests
