/*
 * Keeps one date-time in memory and moves date-times to and from preference texts. Refresh fills
 * value through the static Load, with the current time as fallback, while SetMinutesFromNow
 * computes it from the clock alone. Neither writes anything back, so keeping a value across runs
 * takes a separate call to Save with the same key.
 */
#include "Scripts/Game/Race/StoredTimestamp.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Scripts/Game/Foundation/GameClock.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"

#include <cstdint>

namespace Kelvandor
{
using System::DateTime;
using System::String;

void StoredTimestamp::Refresh(String* key)
{
    value = Load(key, GameClock::Now());
}

void StoredTimestamp::SetMinutesFromNow(String*, float minutes)
{
    value = GameClock::Now().AddMinutes(static_cast<double>(minutes));
}

DateTime StoredTimestamp::Load(String* key, DateTime fallback)
{
    String* text = OrvixEngine::PlayerPrefs::GetString(key);
    if (String::IsNullOrEmpty(text))
        return fallback;
    std::int64_t binary = 0;
    if (ScriptTryParse(text, binary))
    {
        // DateTime::FromBinary would accept 0 as the earliest date, so it has to be caught here to
        // read as nothing stored.
        if (binary == 0)
            return fallback;
        try
        {
            return DateTime::FromBinary(binary);
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            // An integer outside the date range, reported as an ArgumentException, falls through
            // to the log and the fallback; other exceptions go on to the caller.
            if (ScriptCatch<System::ArgumentException>(wrapper) == nullptr)
                throw;
        }
    }
    OrvixEngine::Debug::LogError(String::Concat("The stored date under ", key, " is not a date (",
                                                text, "); it reads as none."));
    return fallback;
}

void StoredTimestamp::Save(String* key, DateTime date)
{
    OrvixEngine::PlayerPrefs::SetString(key, ScriptToString(date.ToBinary()));
}

namespace
{
ORVIX_SCRIPT_CLASS(StoredTimestamp, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(value);
    ORVIX_CONSTRUCTOR();
    builder.Method<&StoredTimestamp::Value>("Value");
    builder.Method<&StoredTimestamp::Refresh>("Refresh");
    builder.Method<&StoredTimestamp::SetMinutesFromNow>("SetMinutesFromNow");
    builder.Method<static_cast<DateTime (*)(String*, DateTime)>(&StoredTimestamp::Load)>("Load");
    builder.Method<static_cast<void (*)(String*, DateTime)>(&StoredTimestamp::Save)>("Save");
}
} // namespace
} // namespace Kelvandor
