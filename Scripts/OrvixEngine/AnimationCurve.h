// OrvixEngine.Keyframe, OrvixEngine.AnimationCurve and OrvixEngine.Gradient.
// A curve and a gradient are handles on a native engine value: the value's
// address is the first field; the constructor makes the value (binding Init)
// and finalisation frees it (binding Cleanup, on the finaliser thread).
// Every curve member hands the curve itself to its binding, which reads the
// handle (a null handle raises NullReferenceException "GetRef" there).
// Script fields of these types serialize the native value.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
// One curve key, laid out as the engine's float key: 16 bytes.
struct Keyframe
{
    float m_Time;
    float m_Value;
    float m_InSlope;
    float m_OutSlope;

    // Both slopes 0.
    void Ctor(float time, float value)
    {
        Ctor(time, value, 0.0f, 0.0f);
    }
    void Ctor(float time, float value, float inSlope, float outSlope)
    {
        m_Time = time;
        m_Value = value;
        m_InSlope = inSlope;
        m_OutSlope = outSlope;
    }

    float get_time() { return m_Time; }
    void set_time(float value) { m_Time = value; }
    float get_inSlope() { return m_InSlope; }
    void set_inSlope(float value) { m_InSlope = value; }
    float get_outSlope() { return m_OutSlope; }
    void set_outSlope(float value) { m_OutSlope = value; }
};
static_assert(sizeof(Keyframe) == 16);

struct AnimationCurve : System::Object
{
    void* m_Ptr;

    void Ctor(ScriptArray<Keyframe>* keys);
    // A curve without keys.
    void Ctor();
    // Cleanup first; the base finaliser runs even when Cleanup raises, and
    // the exception then goes on.
    void Finalize_Impl();

    float Evaluate(float time);
    // A new array each time: editing it leaves the curve alone.
    ScriptArray<Keyframe>* get_keys();
    // The index the key landed at in time order; -1 (curve unchanged) when a
    // key already has that exact time.
    std::int32_t AddKey(Keyframe key);
    // IndexOutOfRangeException "GetKey" outside the keys.
    Keyframe get_Item(std::int32_t index);
    std::int32_t get_length();

    // The plain binding calls behind the members above (private in the
    // script API).
    void Init(ScriptArray<Keyframe>* keys);
    void Cleanup();
    ScriptArray<Keyframe>* GetKeys();
    std::int32_t AddKey_Internal(Keyframe key);
    static std::int32_t INTERNAL_CALL_AddKey_Internal(AnimationCurve* self, Keyframe& key);
    Keyframe GetKey_Internal(std::int32_t index);
};

struct Gradient : System::Object
{
    void* m_Ptr;

    // Two white opaque keys for colour and alpha, at the ends.
    void Ctor();
    void Finalize_Impl();
};
} // namespace OrvixEngine
