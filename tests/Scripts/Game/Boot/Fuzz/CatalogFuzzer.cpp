// libFuzzer target of the content catalog reader: the catalog text comes
// from the content server (or the player's stored copy of it). Any text
// reads into a catalog or logs why not, never raising; the look-ups over what
// was read find every named entry or raise only the missing-entry error.
// Built only with ORVIX_FUZZ (clang).
#include "Scripts/Game/Boot/BootLoader.h"

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

bool Start()
{
    StartBehaviourTestEngine();
    SetLogMessageHook(IgnoreLog);
    return true;
}

// The look-up either answers or raises the missing-entry error.
template <class Find> void LookUp(Find find)
{
    try
    {
        find();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (ScriptCatch<System::Collections::Generic::KeyNotFoundException>(wrapper) == nullptr)
            std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    System::String* text = ScriptStringNewUTF8(reinterpret_cast<const char*>(data), size);
    Kelvandor::ContentCatalog* catalog = nullptr;
    try
    {
        catalog = Kelvandor::BootLoader::ReadCatalog(text);
    }
    catch (const ZolvacExceptionWrapper&)
    {
        std::abort(); // a bad text is logged and gives no catalog
    }
    auto* loader = ScriptNew<Kelvandor::BootLoader>();
    loader->catalog = catalog;
    if (catalog != nullptr && catalog->namedGroups != nullptr)
    {
        for (Kelvandor::CatalogGroup* group : *catalog->namedGroups)
        {
            if (group == nullptr || group->name == nullptr || group->entries == nullptr)
                continue;
            for (Kelvandor::CatalogEntry* entry : *group->entries)
            {
                if (entry != nullptr && entry->key != nullptr)
                    LookUp([&] { loader->FindEntry(group->name, entry->key); });
            }
        }
    }
    for (std::int32_t song = 0; song < 10; ++song)
        LookUp([&] { loader->FindSongEntry(song, ORVIX_STR("music")); });
    return 0;
}
