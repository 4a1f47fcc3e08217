// The content catalog: which bundle holds which content and whether it ships
// with the application. Read by the game's JSON library from the built-in
// text, the catalog bundle or the stored copy (BootLoader::FetchCatalog);
// field-only records whose JSON members are named as the fields. Main thread.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <cstdint>

namespace Kelvandor
{
struct CatalogEntry : System::Object
{
    System::String* key;
    // LocalMarker (exactly) for a shipped bundle; anything else: the server.
    System::String* text;
    // The bundle's name.
    System::String* value;

    void Ctor() {}
};

struct CatalogGroup : System::Object
{
    System::String* name;
    RecordList<CatalogEntry*>* entries;

    void Ctor() {}
};

struct ContentCatalog : System::Object
{
    // Found by name; every bundle of them starts loading with the content.
    RecordList<CatalogGroup*>* namedGroups;
    // One per song, named SongGroupPrefix + the id in decimal; their bundles
    // start loading once the boot is done.
    RecordList<CatalogGroup*>* songGroups;

    void Ctor() {}
};

// A look-up's answer: the song id (0 for a named group), the bundle name and
// whether the bundle ships with the application.
struct CatalogRef
{
    std::int32_t songId;
    System::String* value;
    bool isLocal;

    bool Equals(const CatalogRef& other) const;
};
} // namespace Kelvandor
