// The songs table, the boot loader's first data table: one record per song,
// found by its name (SongGroupPrefix + the id in decimal). Written by the
// song importer at build time; field-only, JSON members named as the fields.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

#include <cstdint>

namespace Kelvandor
{
// The asset names of the song's music clip and texture in its own bundle.
struct SongAssets : System::Object
{
    System::String* musicName;
    System::String* textureName;

    void Ctor() {}
};

// A track segment the song lays down: the prefab's name (the part before the
// first hyphen carries the id of the song whose bundles hold it at its sixth
// character) and how many instances.
struct SongSegment : System::Object
{
    System::String* name;
    std::int32_t count;

    void Ctor() {}
};

struct SongRecord : System::Object
{
    System::String* name;
    SongAssets* assets;
    RecordList<SongSegment*>* segments;

    void Ctor() {}
};

struct SongTable : System::Object
{
    RecordList<SongRecord*>* songs;

    void Ctor() {}
};
} // namespace Kelvandor
