// The boot loader's song content routines: one song's beat map, music clip
// and segment prefabs loaded through the loader base, and the segment specs
// registered with the track streamer. Started by the boot and by the game
// flow when it moves to another song. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/Boot/ContentCatalog.h"

#include <cstdint>

namespace Kelvandor
{
struct BootLoader;
struct SegmentSpec;
struct SongRecord;

// LoadSongSegments' coroutine.
struct SongSegmentsRoutine : ScriptIterator
{
    BootLoader* owner;
    std::int32_t songId;
    ScriptArray<SegmentSpec*>* specs;
    // The distinct segment names in first-seen order, and the next one's index.
    System::Collections::Generic::List<System::String*>* names;
    std::int32_t nameIndex;
    CatalogRef segmentRef;
    CatalogRef allAssetsRef;
    // Set when content could not be had (reported); nothing was registered.
    bool failed;

    bool MoveNext_Impl();
};

// LoadSongContent's coroutine.
struct SongContentRoutine : ScriptIterator
{
    BootLoader* owner;
    std::int32_t songId;
    SongRecord* record;
    CatalogRef dataRef;
    CatalogRef songRef;
    System::String* beatMapName;
    SongSegmentsRoutine* segments;
    // Set when content could not be had (reported); the routine ended there.
    bool failed;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
