/*
 * Turns a store's saved text into a record object, or null when there is nothing usable.
 * Unreadable text is first copied to a second preferences key and then reported, so the caller can
 * start empty and overwrite the original key without losing it.
 */
#include "Scripts/Game/Foundation/StoreText.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/PlayerPrefs.h"

namespace Kelvandor
{
System::String* StoreText::CorruptKey(System::String* key)
{
    return System::String::Concat(key, kCorruptSuffix);
}

System::Object* StoreText::ParseObject(System::String* text, ScriptClass* klass,
                                       System::String* key, System::String* storeName)
{
    using System::String;
    if (String::IsNullOrEmpty(text))
        return nullptr;
    System::Object* value = nullptr;
    String* problem = nullptr;
    try
    {
        value = GameJson::DeserializeObject(text, ScriptClassGetSystemType(klass));
        // Valid JSON can still be the literal null, which parses without an error.
        if (value == nullptr)
            problem = ORVIX_STR("the text is null");
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        auto* bad = ScriptCatch<JsonReaderException>(wrapper);
        // Only the JSON reader's error counts as bad text; other errors are passed on unchanged,
        // and no copy is kept.
        if (bad == nullptr)
            throw;
        problem = bad->get_Message();
    }
    if (problem == nullptr)
        return value;
    // Kept before the report, so a refused write leaves the store unread.
    OrvixEngine::PlayerPrefs::SetString(CorruptKey(key), text);
    OrvixEngine::Debug::LogError(String::Concat(storeName, ": the saved text cannot be read (",
                                                problem, "); it is kept under ", CorruptKey(key),
                                                " and the store starts empty."));
    return nullptr;
}
} // namespace Kelvandor
