// OrvixEngine.Keyframe, OrvixEngine.AnimationCurve and OrvixEngine.Gradient:
// construction, finalisation, the curve's key access and registration.
#include "Scripts/OrvixEngine/AnimationCurve.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::AnimationCurve;
using OrvixEngine::Keyframe;

namespace
{
// The key array is null for a curve without keys.
ScriptBinding<void(AnimationCurve*, ScriptArray<Keyframe>*)>
    s_AnimationCurveInit("OrvixEngine.AnimationCurve::Init(OrvixEngine.Keyframe[])");
// This binding and s_GradientCleanup below are reached only through the finalisers here, or
// through the curve's private Cleanup.
ScriptBinding<void(AnimationCurve*)> s_AnimationCurveCleanup("OrvixEngine.AnimationCurve::Cleanup()");
ScriptBinding<float(AnimationCurve*, float)>
    s_AnimationCurveEvaluate("OrvixEngine.AnimationCurve::Evaluate(System.Single)");
ScriptBinding<ScriptArray<Keyframe>*(AnimationCurve*)>
    s_AnimationCurveGetKeys("OrvixEngine.AnimationCurve::GetKeys()");
// The key crosses by address, matching the Keyframe& in the name, while GetKey_Internal below
// hands its 16 bytes back by value.
ScriptBinding<std::int32_t(AnimationCurve*, Keyframe*)> s_AnimationCurveAddKey(
    "OrvixEngine.AnimationCurve::INTERNAL_CALL_AddKey_Internal(OrvixEngine.AnimationCurve,"
    "OrvixEngine.Keyframe&)");
ScriptBinding<Keyframe(AnimationCurve*, std::int32_t)>
    s_AnimationCurveGetKey("OrvixEngine.AnimationCurve::GetKey_Internal(System.Int32)");
ScriptBinding<std::int32_t(AnimationCurve*)>
    s_AnimationCurveGetLength("OrvixEngine.AnimationCurve::get_length()");
ScriptBinding<void(OrvixEngine::Gradient*)> s_GradientInit("OrvixEngine.Gradient::Init()");
ScriptBinding<void(OrvixEngine::Gradient*)> s_GradientCleanup("OrvixEngine.Gradient::Cleanup()");
} // namespace

// A null array is accepted and gives the same curve as the constructor without arguments, since
// both end in Init.
void AnimationCurve::Ctor(ScriptArray<Keyframe>* keys)
{
    Init(keys);
}

void AnimationCurve::Ctor()
{
    Init(nullptr);
}

// The try block plays the part of a finally clause, which C++ lacks. The base finaliser has one
// call on each path: in the handler when Cleanup raises, after the block when it doesn't.
void AnimationCurve::Finalize_Impl()
{
    try
    {
        // Only Cleanup stands inside the try. With the base call in here too, an exception from it
        // would land in the handler and run the base finaliser a second time.
        Cleanup();
    }
    catch (const ZolvacExceptionWrapper&)
    {
        System::Object::Finalize_Impl();
        // A bare throw passes on the caught exception object itself rather than a copy.
        throw;
    }
    System::Object::Finalize_Impl();
}

float AnimationCurve::Evaluate(float time)
{
    return s_AnimationCurveEvaluate(this, time);
}

ScriptArray<Keyframe>* AnimationCurve::get_keys()
{
    return GetKeys();
}

// The key travels by value, so the caller's keyframe is never touched. On a curve with keys at
// times 0 and 2, adding time 1 returns 1, and adding time 1 again returns -1.
std::int32_t AnimationCurve::AddKey(Keyframe key)
{
    return AddKey_Internal(key);
}

// Valid indices run from 0 to get_length() - 1. The range check is made behind the binding, not
// here.
Keyframe AnimationCurve::get_Item(std::int32_t index)
{
    return GetKey_Internal(index);
}

std::int32_t AnimationCurve::get_length()
{
    return s_AnimationCurveGetLength(this);
}

void AnimationCurve::Init(ScriptArray<Keyframe>* keys)
{
    s_AnimationCurveInit(this, keys);
}

void AnimationCurve::Cleanup()
{
    s_AnimationCurveCleanup(this);
}

ScriptArray<Keyframe>* AnimationCurve::GetKeys()
{
    return s_AnimationCurveGetKeys(this);
}

std::int32_t AnimationCurve::AddKey_Internal(Keyframe key)
{
    // Lends out this method's own copy of the key, which lives only until the call returns.
    return INTERNAL_CALL_AddKey_Internal(this, key);
}

std::int32_t AnimationCurve::INTERNAL_CALL_AddKey_Internal(AnimationCurve* self, Keyframe& key)
{
    return s_AnimationCurveAddKey(self, &key);
}

Keyframe AnimationCurve::GetKey_Internal(std::int32_t index)
{
    return s_AnimationCurveGetKey(this, index);
}

void OrvixEngine::Gradient::Ctor()
{
    // Gradient has no Init and Cleanup members as the curve has, so its constructor and finaliser
    // call their bindings directly.
    s_GradientInit(this);
}

void OrvixEngine::Gradient::Finalize_Impl()
{
    s_GradientCleanup(this);
}

namespace
{
constexpr const char* kCurveImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::Keyframe, kCurveImage, "OrvixEngine")
{
    using K = OrvixEngine::Keyframe;
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Time, m_Value, m_InSlope, m_OutSlope);
    // Ctor is overloaded, so the cast is needed to say which one is meant.
    builder.Constructor<static_cast<void (K::*)(float, float)>(&K::Ctor)>();
    builder.Constructor<static_cast<void (K::*)(float, float, float, float)>(&K::Ctor)>();
    ORVIX_METHODS(get_time, set_time, get_inSlope, set_inSlope, get_outSlope, set_outSlope);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::AnimationCurve, kCurveImage, "OrvixEngine")
{
    using C = OrvixEngine::AnimationCurve;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    builder.Constructor<static_cast<void (C::*)(ScriptArray<Keyframe>*)>(&C::Ctor)>();
    builder.Constructor<static_cast<void (C::*)()>(&C::Ctor)>();
    ORVIX_OVERRIDES(Finalize);
    // BindingMethod registers the members whose body is nothing but a binding call. Those that go
    // through another member, such as AddKey and AddKey_Internal, are registered as ordinary
    // methods.
    BindingMethod<&C::Evaluate>(builder, "Evaluate");
    ORVIX_METHODS(get_keys, AddKey, get_Item);
    BindingMethod<&C::get_length>(builder, "get_length");
    BindingMethod<&C::Init>(builder, "Init", kScriptMethodPrivate);
    BindingMethod<&C::Cleanup>(builder, "Cleanup", kScriptMethodPrivate);
    BindingMethod<&C::GetKeys>(builder, "GetKeys", kScriptMethodPrivate);
    builder.Method<&C::AddKey_Internal>("AddKey_Internal", kScriptMethodPrivate);
    BindingMethod<&C::INTERNAL_CALL_AddKey_Internal>(builder, "INTERNAL_CALL_AddKey_Internal",
                                                     kScriptMethodPrivate);
    BindingMethod<&C::GetKey_Internal>(builder, "GetKey_Internal", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Gradient, kCurveImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
    ORVIX_PRIVATE_FIELDS(m_Ptr);
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
