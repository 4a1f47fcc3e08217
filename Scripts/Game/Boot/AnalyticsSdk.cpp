/*
 * Puts native analytics calls behind one lazy start. Each Add method asks EnsureStarted first and
 * drops its event when the answer is false; nothing is queued for later. The two static flags
 * carry the outcome of the first try to the calls after it, and the integers the native event
 * calls return are not looked at.
 */
#include "Scripts/Game/Boot/AnalyticsSdk.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace Kelvandor
{
using System::String;

namespace
{
// Each text spells out the parameter types in the order of the template's signature beside it, so
// a changed parameter has to be changed in both places.
ScriptBinding<std::int32_t(String*, String*)>
    s_NativeInitialize("Kelvandor.AnalyticsSdk::NativeInitialize(System.String,System.String)");
ScriptBinding<std::int32_t(std::int32_t, String*, float, String*, String*)>
    s_NativeResourceEvent("Kelvandor.AnalyticsSdk::NativeResourceEvent(System.Int32,System.String,"
                          "System.Single,System.String,"
                          "System.String)");
ScriptBinding<std::int32_t(std::int32_t, String*, String*, String*, std::int32_t)>
    s_NativeProgressionEvent("Kelvandor.AnalyticsSdk::NativeProgressionEvent(System.Int32,System."
                             "String,System.String,System.String,"
                             "System.Int32)");
ScriptBinding<std::int32_t(String*, float)>
    s_NativeDesignEvent("Kelvandor.AnalyticsSdk::NativeDesignEvent(System.String,System.Single)");
ScriptBinding<String*(String*)>
    s_NativeReadEnvironment("Kelvandor.AnalyticsSdk::NativeReadEnvironment(System.String)");

bool Missing(String* text)
{
    return text == nullptr || text->get_Length() == 0;
}
} // namespace

bool AnalyticsSdk::EnsureStarted()
{
    // After the first try the stored result answers, so a failed start stays failed and costs
    // later events just this test.
    if (startTried)
        return started;
    // Set before anything can fail, so the early return below also counts as a try and the warning
    // is not logged again for each event.
    startTried = true;
    started = false;
    String* gameKey = s_NativeReadEnvironment(ScriptStringNew(AnalyticsGameKeyVariable));
    String* secretKey = s_NativeReadEnvironment(ScriptStringNew(AnalyticsSecretKeyVariable));
    if (Missing(gameKey) || Missing(secretKey))
    {
        // One variable is named per warning: with both missing it is the game key, and the secret
        // key shows up once the first is set and the start is tried again.
        OrvixEngine::Debug::LogWarning(
            String::Concat("Analytics is off, no event is recorded: ",
                           ScriptStringNew(Missing(gameKey) ? AnalyticsGameKeyVariable
                                                            : AnalyticsSecretKeyVariable),
                           " is not set"));
        return false;
    }
    // The native start answers with an integer, and any value but 0 counts as started.
    started = s_NativeInitialize(gameKey, secretKey) != 0;
    return started;
}

void AnalyticsSdk::AddResourceEvent(std::int32_t flow, String* currency, float amount,
                                    String* itemType, String* itemId)
{
    if (EnsureStarted())
        s_NativeResourceEvent(flow, currency, amount, itemType, itemId);
}

void AnalyticsSdk::AddProgressionEvent(std::int32_t status, String* progression1,
                                       String* progression2, String* progression3,
                                       std::int32_t score)
{
    if (EnsureStarted())
        s_NativeProgressionEvent(status, progression1, progression2, progression3, score);
}

void AnalyticsSdk::AddDesignEvent(String* eventId, float value)
{
    if (EnsureStarted())
        s_NativeDesignEvent(eventId, value);
}

namespace
{
ORVIX_SCRIPT_CLASS(AnalyticsSdk, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(startTried, started);
    ORVIX_METHODS(EnsureStarted, AddResourceEvent, AddProgressionEvent, AddDesignEvent);
}
} // namespace
} // namespace Kelvandor
