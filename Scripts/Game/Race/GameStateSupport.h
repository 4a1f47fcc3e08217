// What the game state kinds share: the live scene components of their
// GameFlow and the race controller, each null when the scene lacks it.
#pragma once

#include "Scripts/Game/LiveObject.h"
#include "Scripts/Game/Race/GameFlow.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/OrvixEngine/Object.h"

namespace Kelvandor
{
inline RaceController* LiveController()
{
    return Live<RaceController>(RaceContext::raceController);
}

struct InputController;
struct TrackStreamer;

// The track reset, moving, on the song's list and spawned.
void StartTrack(TrackStreamer* track);
// The input reset and enabled, with every direction when asked.
void ResetInput(InputController* input, bool allDirections);
// The song's record of the current mode counts a play, starts its timer and
// the save store is saved.
void CountSongPlay();
// The analytics texts of a race: the save store's entry key of
// RaceContext.songId and the carousel's current item key, each null when
// the scene lacks the store, the entry or the carousel.
System::String* SongEntryKey();
System::String* CurrentItemKey();
} // namespace Kelvandor
