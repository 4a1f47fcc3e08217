/*
 * Gives the tween tests their script-side objects: accessors that move a node's vectors in and out
 * of float buffers, a recorder that turns callbacks into log entries, and the class descriptions
 * the script runtime needs for both. A test registers the accessors before it tweens a node's
 * properties by name. For callbacks it hands a sequence or tween a delegate made by the recorder,
 * lets time pass and reads the log back as plain strings. The log is created in the recorder's
 * constructor, so every recorder has its own.
 */
#include "tests/Platform/TweenKit/TweenTestClasses.h"

#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstring>

namespace TweenKitTests
{
namespace
{
// Returns false for a destroyed node and leaves the buffer untouched, which is how the kit learns
// that the target is gone. The cast is unchecked and relies on the accessor being registered for
// Node only.
bool ReadPosition(System::Object* target, float* values)
{
    auto* node = static_cast<Node*>(target);
    if (node->m_IsDestroyed)
        return false;
    // Copies three packed floats, so the buffer must hold at least three; the registration below
    // states the same width.
    std::memcpy(values, &node->m_Position, sizeof(Vec3));
    return true;
}
bool WritePosition(System::Object* target, const float* values)
{
    auto* node = static_cast<Node*>(target);
    // Checked before the copy, so a destroyed node keeps its last position.
    if (node->m_IsDestroyed)
        return false;
    std::memcpy(&node->m_Position, values, sizeof(Vec3));
    return true;
}
bool ReadAngles(System::Object* target, float* values)
{
    auto* node = static_cast<Node*>(target);
    if (node->m_IsDestroyed)
        return false;
    std::memcpy(values, &node->m_Angles, sizeof(Vec3));
    return true;
}
bool WriteAngles(System::Object* target, const float* values)
{
    auto* node = static_cast<Node*>(target);
    if (node->m_IsDestroyed)
        return false;
    std::memcpy(&node->m_Angles, values, sizeof(Vec3));
    return true;
}
} // namespace

void RegisterNodeAccessors()
{
    // The 3 is the number of floats the two functions copy and must change together with them.
    TweenKit::TweenAccessors::Register(ScriptClassOf<Node>(), "localPosition", 3, &ReadPosition,
                                       &WritePosition);
    // Registered as a rotation rather than as three plain numbers; the functions still exchange
    // the three angles as floats.
    TweenKit::TweenAccessors::RegisterRotation(ScriptClassOf<Node>(), "rotation", &ReadAngles,
                                               &WriteAngles);
}

void Recorder::Ctor()
{
    m_Log = ScriptNew<System::Collections::Generic::List<System::String*>>();
}

void Recorder::Raise()
{
    // Logged before the throw, so a test can see that the callback ran although it never returned
    // normally.
    Add("raise");
    ScriptRaise<System::InvalidOperationException>("callback failed on purpose");
}

void Recorder::ClearAndKill()
{
    // Logs the same word as Rewound, so tests count rewinds alike for both callbacks.
    Add("rewind");
    // The check covers the following line as well: with no sequence set, it stops here before
    // either call.
    ScriptNullCheck(m_Sequence)->Clear();
    m_Sequence->Kill();
}

void Recorder::Add(const char* text)
{
    m_Log->Add(ScriptStringNew(text));
}

// The delegate takes its method as a template argument, which must be known at compile time, so
// the pointer passed at run time is matched against each candidate. A new callback method needs
// its own branch here.
TweenKit::TweenCallback* Recorder::Callback(void (Recorder::*method)())
{
    if (method == &Recorder::Started)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Started>(this);
    if (method == &Recorder::Updated)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Updated>(this);
    if (method == &Recorder::StepCompleted)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::StepCompleted>(this);
    if (method == &Recorder::Completed)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Completed>(this);
    if (method == &Recorder::Rewound)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Rewound>(this);
    if (method == &Recorder::Marked)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Marked>(this);
    if (method == &Recorder::Ticked)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Ticked>(this);
    if (method == &Recorder::Raise)
        return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::Raise>(this);
    // Reached by ClearAndKill and by any method without a branch above, which would then silently
    // clear and kill the sequence.
    return ScriptDelegateNew<TweenKit::TweenCallback, &Recorder::ClearAndKill>(this);
}

// Copies the log into standard strings, so a whole run can be compared with an expected list in
// one check, order included.
std::vector<std::string> Recorder::Entries()
{
    std::vector<std::string> entries;
    for (System::String* entry : *m_Log)
        entries.push_back(ScriptStringToUTF8(entry));
    return entries;
}

// Matches whole entries, not parts of them, and returns 0 for a word never logged.
int Recorder::Count(const char* text)
{
    int count = 0;
    for (const std::string& entry : Entries())
        count += entry == text ? 1 : 0;
    return count;
}

Recorder* NewRecorder()
{
    return ScriptNew<Recorder>();
}

namespace
{
constexpr const char* kImage = "TweenKitTests.dll";
constexpr const char* kNamespace = "TweenKitTests";

ORVIX_SCRIPT_CLASS(Vec2, kImage, kNamespace)
{
    ORVIX_FIELDS(x, y);
}
ORVIX_SCRIPT_CLASS(Vec3, kImage, kNamespace)
{
    ORVIX_FIELDS(x, y, z);
}
ORVIX_SCRIPT_CLASS(Col, kImage, kNamespace)
{
    ORVIX_FIELDS(r, g, b, a);
}
ORVIX_SCRIPT_CLASS(Holder, kImage, kNamespace)
{
    ORVIX_FIELDS(value, size, position, color, count, label);
}
ORVIX_SCRIPT_CLASS(Node, kImage, kNamespace)
{
    ORVIX_PRIVATE_FIELDS(m_Position, m_Angles, m_IsDestroyed);
}
ORVIX_SCRIPT_CLASS(Recorder, kImage, kNamespace)
{
    ORVIX_FIELDS(m_Log, m_Sequence, m_Ticks);
    ORVIX_CONSTRUCTOR();
    // Lists the methods that serve as callbacks. Add, Callback, Entries and Count are left out, as
    // they are called directly from C++.
    ORVIX_METHODS(Started, Updated, StepCompleted, Completed, Rewound, Marked, Ticked, Raise,
                  ClearAndKill);
}
ORVIX_SCRIPT_CLASS(SquareCurve, kImage, kNamespace)
{
    ORVIX_METHODS(Evaluate);
}
} // namespace
} // namespace TweenKitTests
