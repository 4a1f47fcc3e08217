// A date-time kept in the player preferences under a key given per call: the
// stored text is the decimal of the date-time's 64-bit form (a local time as
// the UTC instant with the local bit, read back as local time); absent or 0
// means nothing stored. Now is the game clock's. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace Kelvandor
{
struct StoredTimestamp : System::Object
{
    System::DateTime value;

    void Ctor() {}
    System::DateTime Value() { return value; }
    // value = Load(key, now).
    void Refresh(System::String* key);
    // value = now + minutes, to whole milliseconds; nothing read or written.
    void SetMinutesFromNow(System::String* key, float minutes);

    // The stored date-time, or the fallback when none is stored. A text that
    // is not a decimal 64-bit integer, or not a date-time's 64-bit form, reads
    // as none and is reported once per key.
    static System::DateTime Load(System::String* key, System::DateTime fallback);
    static void Save(System::String* key, System::DateTime date);
};
} // namespace Kelvandor
