// Managed targets and callback recorders of the tween kit's tests (image
// "TweenKitTests.dll"): holders with public float and vector fields, a
// "node" whose position and rotation go through typed accessors and can be
// destroyed, and a recorder whose methods log the callbacks they receive.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/TweenKit/TweenKit.h"

#include <string>
#include <vector>

namespace TweenKitTests
{
struct Vec2
{
    float x;
    float y;
};
struct Vec3
{
    float x;
    float y;
    float z;
};
struct Col
{
    float r;
    float g;
    float b;
    float a;
};

// A plain script object with tweenable fields.
struct Holder : System::Object
{
    float value;
    Vec2 size;
    Vec3 position;
    Col color;
    std::int32_t count; // not tweenable
    System::String* label;
};

// Stands for an engine object: its properties go through registered
// accessors, which fail once it is destroyed.
struct Node : System::Object
{
    Vec3 m_Position;
    Vec3 m_Angles;
    bool m_IsDestroyed;
};

// Registers Node's "localPosition" (3 floats) and "rotation" (Euler angles).
void RegisterNodeAccessors();

// Appends the name of each callback it receives to a shared log.
struct Recorder : System::Object
{
    System::Collections::Generic::List<System::String*>* m_Log;
    TweenKit::Sequence* m_Sequence;
    std::int32_t m_Ticks;

    void Ctor();
    void Started() { Add("start"); }
    void Updated() { Add("update"); }
    void StepCompleted() { Add("step"); }
    void Completed() { Add("complete"); }
    void Rewound() { Add("rewind"); }
    void Marked() { Add("mark"); }
    // Counts without allocating.
    void Ticked() { ++m_Ticks; }
    // Throws InvalidOperationException.
    void Raise();
    // As a panel that replays its show: rewound to the start, it clears and
    // kills its sequence.
    void ClearAndKill();
    void Add(const char* text);

    TweenKit::TweenCallback* Callback(void (Recorder::*method)());
    std::vector<std::string> Entries();
    int Count(const char* text);
};

Recorder* NewRecorder();
// x squared, as a custom ease curve.
struct SquareCurve : System::Object
{
    float Evaluate(float x) { return x * x; }
};
} // namespace TweenKitTests
