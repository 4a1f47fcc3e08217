// Native bodies of Kelvandor.AnalyticsSdk: the analytics plug-in's entry
// points over the platform's recorder, and the environment look-up that
// gives the keys at run time.
#include "Platform/Analytics/AnalyticsRecorder.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
// The bodies here keep no state of their own: each asks for the recorder, turns the texts into
// UTF-8 and gives the recorder's bool back as 1 or 0.
ScriptingBool AnalyticsInitializeBody(ICallString gameKey, ICallString secretKey)
{
    return GetAnalyticsRecorder().Initialize(gameKey.ToUTF8(), secretKey.ToUTF8()) ? 1 : 0;
}

// The flow number and the amount are passed on unchecked, so accepting or refusing a value is left
// to the recorder.
ScriptingBool AnalyticsResourceBody(std::int32_t flow, ICallString currency, float amount,
                                    ICallString itemType, ICallString itemId)
{
    return GetAnalyticsRecorder().AddResourceEvent(flow, currency.ToUTF8(), amount,
                                                   itemType.ToUTF8(), itemId.ToUTF8())
               ? 1
               : 0;
}

// The three progression texts keep their order, from first to third, and the score is always
// passed along, zero included.
ScriptingBool AnalyticsProgressionBody(std::int32_t status, ICallString progression1,
                                       ICallString progression2, ICallString progression3,
                                       std::int32_t score)
{
    return GetAnalyticsRecorder().AddProgressionEvent(
               status, progression1.ToUTF8(), progression2.ToUTF8(), progression3.ToUTF8(), score)
               ? 1
               : 0;
}

ScriptingBool AnalyticsDesignBody(ICallString eventId, float value)
{
    return GetAnalyticsRecorder().AddDesignEvent(eventId.ToUTF8(), value) ? 1 : 0;
}

// Null when the variable is not set.
ScriptingStringPtr AnalyticsReadEnvironmentBody(ICallString name)
{
    // Kept in a local variable so that the characters given to getenv stay valid during the
    // look-up.
    const std::string key = name.ToUTF8();
    // An empty name skips the look-up and counts as a variable that is not set.
    const char* value = key.empty() ? nullptr : std::getenv(key.c_str());
    // A variable that is set but empty gives an empty string, not null. The C library owns the
    // text and later environment calls may change it, so it is used at once and not stored.
    return value != nullptr ? ScriptingStringNew(value) : nullptr;
}

// The name has to equal the script's declaration, and since the cast drops the body's type, its
// signature has to be kept in step with that declaration by hand.
void Register_Kelvandor_AnalyticsSdk_NativeInitialize()
{
    AddInternalCall("Kelvandor.AnalyticsSdk::NativeInitialize",
                    reinterpret_cast<const void*>(&AnalyticsInitializeBody));
}
void Register_Kelvandor_AnalyticsSdk_NativeResourceEvent()
{
    AddInternalCall("Kelvandor.AnalyticsSdk::NativeResourceEvent",
                    reinterpret_cast<const void*>(&AnalyticsResourceBody));
}
void Register_Kelvandor_AnalyticsSdk_NativeProgressionEvent()
{
    AddInternalCall("Kelvandor.AnalyticsSdk::NativeProgressionEvent",
                    reinterpret_cast<const void*>(&AnalyticsProgressionBody));
}
void Register_Kelvandor_AnalyticsSdk_NativeDesignEvent()
{
    AddInternalCall("Kelvandor.AnalyticsSdk::NativeDesignEvent",
                    reinterpret_cast<const void*>(&AnalyticsDesignBody));
}
void Register_Kelvandor_AnalyticsSdk_NativeReadEnvironment()
{
    AddInternalCall("Kelvandor.AnalyticsSdk::NativeReadEnvironment",
                    reinterpret_cast<const void*>(&AnalyticsReadEnvironmentBody));
}

// A Register function takes part only if it is listed here.
const ScriptBindingRegistrationFunction kAnalyticsBindings[] = {
    &Register_Kelvandor_AnalyticsSdk_NativeInitialize,
    &Register_Kelvandor_AnalyticsSdk_NativeResourceEvent,
    &Register_Kelvandor_AnalyticsSdk_NativeProgressionEvent,
    &Register_Kelvandor_AnalyticsSdk_NativeDesignEvent,
    &Register_Kelvandor_AnalyticsSdk_NativeReadEnvironment,
};
// Must stay below the table it is built from.
const ScriptBindingRegistrationList s_AnalyticsBindings(kAnalyticsBindings);
} // namespace
