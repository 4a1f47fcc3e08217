// Managed classes of the runtime tests (image "Tests.dll", namespace
// "Tests"): a small hierarchy with virtual, abstract and interface methods,
// overloads for lookups, static constructors, a finaliser, attributes, an
// enumeration, a value type and a delegate type.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Sync/ThreadId.h"

#include <atomic>
#include <cstdint>

// The image the test classes register in.
constexpr const char* kTestsImage = "Tests.dll";

namespace Tests
{
// interface IResizable { void Resize(float factor); float Size(); }
struct IResizable : System::Object
{
    ORVIX_INTERFACE_METHOD(Resize, void(float))
    ORVIX_INTERFACE_METHOD(Size, float())
};

// abstract class Shape { abstract float Area(); virtual string Name(); }
struct Shape : System::Object
{
    float m_Scale;

    ORVIX_ABSTRACT(Area, float())
    ORVIX_VIRTUAL(Name) System::String* Name_Impl() { return ORVIX_STR("shape"); }

    void Ctor() { m_Scale = 1.0f; }
};

// class Square : Shape, IResizable
struct Square : Shape
{
    float m_Side;

    void Ctor(float side)
    {
        Shape::Ctor();
        m_Side = side;
    }
    float Area_Impl() { return m_Side * m_Side * m_Scale; }
    void Resize(float factor) { m_Side *= factor; }
    float Size() { return m_Side; }
};

// class Circle : Shape, IResizable (Resize implemented explicitly)
struct Circle : Shape
{
    float m_Radius;

    void Ctor(float radius)
    {
        Shape::Ctor();
        m_Radius = radius;
    }
    float Area_Impl() { return 3.0f * m_Radius * m_Radius * m_Scale; }
    System::String* Name_Impl() { return ORVIX_STR("circle"); }
    void ResizeRadius(float factor) { m_Radius *= factor; }
    float Size() { return m_Radius; }
};

// Overloads and hiding for method lookups.
struct LookupBase : System::Object
{
    std::int32_t Run() { return 1; }
    std::int32_t Run(std::int32_t value) { return value + 1; }
    static std::int32_t Make() { return 7; }
    std::int32_t OnlyInBase() { return 3; }
};
struct LookupDerived : LookupBase
{
    std::int32_t Run(std::int32_t value) { return value + 100; }
    static std::int32_t Make(std::int32_t value) { return value; }
};

// A class whose static constructor counts its runs.
struct Counter : System::Object
{
    static inline ScriptStatic<std::int32_t, Counter> s_Value;
    static inline std::int32_t s_ConstructorRuns = 0;
    static void StaticCtor()
    {
        s_Value = 42;
        ++s_ConstructorRuns;
    }
    static std::int32_t GetValue();
};

// A class whose static constructor raises.
struct BrokenInit : System::Object
{
    static void StaticCtor();
};

// Finalize records the thread it ran on.
struct FinalizerProbe : System::Object
{
    std::int32_t m_Tag;
    static inline std::atomic<int> s_Finalized{0};
    static inline std::atomic<ThreadId> s_LastThread{0};
    static inline std::atomic<int> s_LastTag{0};
    void Finalize_Impl()
    {
        s_LastThread.store(GetCurrentThreadID());
        s_LastTag.store(m_Tag);
        s_Finalized.fetch_add(1);
    }
};

struct MarkerAttribute : System::Attribute
{
};
struct DerivedMarkerAttribute : MarkerAttribute
{
};

// [Marker] class Annotated { [DerivedMarker] int m_Value; [Marker] void Act(); }
struct Annotated : System::Object
{
    std::int32_t m_Value;
    System::String* m_Name;
    ScriptArray<std::int32_t>* m_Numbers;
    static inline System::Object* s_Shared = nullptr;
    void Act() {}
};

enum class Mode : std::int32_t
{
    Off = 0,
    On = 1,
};

struct Vec2
{
    float x;
    float y;
    float LengthSquared() const { return x * x + y * y; }
};

// delegate int IntCallback(int value)
struct IntCallback : ScriptDelegate<std::int32_t(std::int32_t)>
{
};

// Delegate targets.
struct Accumulator : System::Object
{
    std::int32_t m_Total;
    std::int32_t AddTo(std::int32_t value)
    {
        m_Total += value;
        return m_Total;
    }
    static std::int32_t Twice(std::int32_t value) { return value * 2; }
};
} // namespace Tests
