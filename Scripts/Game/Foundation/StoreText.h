// Reading a store's saved JSON text. Text the JSON library cannot read, or
// the text null, is kept aside under the store's key plus `kCorruptSuffix`,
// reported at error level with the store's name, and reads as nothing saved,
// so the game runs on with an empty store and the old text is not lost.
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/Foundation/Json/GameJson.h"

namespace Kelvandor
{
struct StoreText
{
    static constexpr const char* kCorruptSuffix = ".corrupt";

    // The record the text describes; null when the text is empty or bad.
    template <class T>
    static T* Parse(System::String* text, System::String* key, System::String* storeName)
    {
        return static_cast<T*>(ParseObject(text, ScriptClassOf<T>(), key, storeName));
    }

    static System::String* CorruptKey(System::String* key);

private:
    static System::Object* ParseObject(System::String* text, ScriptClass* klass,
                                       System::String* key, System::String* storeName);
};
} // namespace Kelvandor
