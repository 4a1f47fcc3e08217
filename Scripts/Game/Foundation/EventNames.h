// The name of every event the game sends, one text per identifier; senders
// and listeners take their names from here, never from a literal at the
// call. Each event is bound to one callback type for the whole process, so
// the list says which messenger carries it. Texts are checked distinct at
// compile time: two events never share a text, however alike their names.
//
//   EventMessenger<>::Broadcast(EventNames::BootFinished(), BroadcastMode::ListenerOptional);
//
// A new event is one line: KELVANDOR_EVENT(Identifier, "text") with a
// comment naming its messenger and who sends it.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstddef>
#include <string_view>

// clang-format off
#define KELVANDOR_EVENT_NAMES(KELVANDOR_EVENT)                                                     \
    /* EventMessenger<>: the boot sequence has finished. */                                        \
    KELVANDOR_EVENT(BootFinished, "BootFinished")                                                  \
    /* EventMessenger<ConnectionStatus>: the connection verifier's status changed. */              \
    KELVANDOR_EVENT(ConnectionStatusChanged, "ConnectionStatusChanged")                            \
    /* EventMessenger<String*>: the XML file store loaded; the file name. */                       \
    KELVANDOR_EVENT(XmlStoreLoaded, "XmlStoreLoaded")                                              \
    /* The stores' other events: the store that sends each names its messenger here. */           \
    KELVANDOR_EVENT(CurrencyChanged, "CurrencyChanged")                                            \
    KELVANDOR_EVENT(PlayerStoreReady, "PlayerStoreReady")                                          \
    KELVANDOR_EVENT(LevelUnlockedEvent, "LevelUnlockedEvent")                                      \
    KELVANDOR_EVENT(TrackUnlocked, "TrackUnlocked")                                                \
    /* EventMessenger<int>: the screens ask the shop to select a racer (its catalogue index), */  \
    /* a track (its place in the progress tracks) or an upgrade of the selected racer.        */  \
    KELVANDOR_EVENT(CarouselIndexChanged, "CarouselIndexChanged")                                  \
    KELVANDOR_EVENT(TrackRequested, "TrackRequested")                                              \
    KELVANDOR_EVENT(ColourChosen, "ColourChosen")                                                  \
    /* EventMessenger<int>: the shop selected a racer, a track, an upgrade; the index asked. */   \
    KELVANDOR_EVENT(ItemSelected, "ItemSelected")                                                  \
    KELVANDOR_EVENT(TrackSelected, "TrackSelected")                                                \
    KELVANDOR_EVENT(ColourSelected, "ColourSelected")                                              \
    /* EventMessenger<int>: the player obtained a racer, an upgrade, a track; its position. */    \
    KELVANDOR_EVENT(ItemBought, "ItemBought")                                                      \
    KELVANDOR_EVENT(VariantUnlocked, "VariantUnlocked")                                            \
    KELVANDOR_EVENT(TrackConfirmEvent, "TrackConfirmEvent")                                        \
    /* EventMessenger<>: the next-level item was obtained; a racer level was bought. */           \
    KELVANDOR_EVENT(UnlockFinished, "UnlockFinished")                                              \
    KELVANDOR_EVENT(ProgressUpdated, "ProgressUpdated")                                            \
    /* EventMessenger<>: a screen started its show. */                                             \
    KELVANDOR_EVENT(ScreenShownEvent, "ScreenShownEvent")                                          \
    /* EventMessenger<>: a rewarded video is about to play. */                                     \
    KELVANDOR_EVENT(RewardedVideoStarting, "RewardedVideoStarting")                                \
    /* EventMessenger<int>: a rewarded video ended, shown or not; the ad result. */               \
    KELVANDOR_EVENT(RewardedVideoClosed, "RewardedVideoClosed")                                    \
    /* EventMessenger<>: a finished video paid the timed second-currency gift. */                 \
    KELVANDOR_EVENT(CurrencyBRewarded, "CurrencyBRewarded")                                        \
    /* EventMessenger<String*, BeatEvent*>: a beat object touched a collider; its name. */        \
    KELVANDOR_EVENT(BeatObjectTouched, "BeatObjectTouched")                                        \
    /* EventMessenger<BeatEvent*>: a beat object passed the racer untouched. */                    \
    KELVANDOR_EVENT(NoteMissed, "NoteMissed")                                                      \
    /* EventMessenger<>: a note hit effect's particle drift ended. */                               \
    KELVANDOR_EVENT(HitDriftEnded, "HitDriftEnded")                                                \
    /* EventMessenger<>: the song player started or stopped its music. */                         \
    KELVANDOR_EVENT(MusicStarted, "MusicStarted")                                                  \
    KELVANDOR_EVENT(MusicStopped, "MusicStopped")                                                  \
    /* EventMessenger<int>: the song played to its end; the song id. */                            \
    KELVANDOR_EVENT(SongFinished, "SongFinished")                                                  \
    /* EventMessenger<BeatEvent*>: the song player's music reached a beat. */                     \
    KELVANDOR_EVENT(BeatReached, "BeatReached")                                                    \
    /* EventMessenger<>: the race controller changed the meter. */                                 \
    KELVANDOR_EVENT(MeterChanged, "MeterChanged")                                                  \
    /* EventMessenger<>: the race controller scored a note of kind 0, of kind 1. */               \
    KELVANDOR_EVENT(NoteHitKind0, "NoteHitKind0")                                                  \
    KELVANDOR_EVENT(NoteHitKind1, "NoteHitKind1")                                                  \
    /* EventMessenger<>: the meter display spent a segment; asked for a full-meter boost. */      \
    KELVANDOR_EVENT(BoostRequestEvent, "MeterSegmentUsed")                                         \
    KELVANDOR_EVENT(FullBoostRequestEvent, "FullMeterBoost")                                       \
    /* EventMessenger<>: a meter display's full state began; ended. */                            \
    KELVANDOR_EVENT(FullMeterEvent, "FullMeterEvent")                                              \
    KELVANDOR_EVENT(FullMeterEndedEvent, "FullMeterEndedEvent")                                    \
    /* EventMessenger<RaceLane>: the chaser moved to a lane. */                                    \
    KELVANDOR_EVENT(ChaserLaneChanged, "ChaserLaneChanged")                                        \
    /* EventMessenger<String*, String*>: a gate trigger; the collider's name and the gate tag. */ \
    KELVANDOR_EVENT(FinishGateReached, "FinishGateReached")                                        \
    KELVANDOR_EVENT(LoopGateReached, "LoopGateReached")                                            \
    /* EventMessenger<>: the race controller's energy, boost, refill and chaser timing. */        \
    KELVANDOR_EVENT(BoostWindDown, "BoostWindDown")                                                \
    KELVANDOR_EVENT(EnergyLow, "EnergyLow")                                                        \
    KELVANDOR_EVENT(EnergyNormal, "EnergyNormal")                                                  \
    KELVANDOR_EVENT(ChaserTick, "ChaserTick")                                                      \
    KELVANDOR_EVENT(ChaserInRacerLane, "ChaserInRacerLane")                                        \
    KELVANDOR_EVENT(ChaserOffRacerLane, "ChaserOffRacerLane")                                      \
    KELVANDOR_EVENT(BoostOver, "BoostOver")                                                        \
    KELVANDOR_EVENT(BoostEffectEnded, "BoostEffectEnded")                                          \
    KELVANDOR_EVENT(RefillEnded, "RefillEnded")                                                    \
    /* EventMessenger<>: the game states cancelled the boost. */                                   \
    KELVANDOR_EVENT(BoostReset, "BoostReset")                                                      \
    /* EventMessenger<int>: a gate board shows its song; the song id. */                           \
    KELVANDOR_EVENT(TrackSongReady, "TrackSongReady")                                              \
    /* EventMessenger<>: the track's transition list ended; the song's list begins again. */      \
    KELVANDOR_EVENT(TrackLoopRestarted, "TrackLoopRestarted")                                      \
    /* EventMessenger<float>: the race main panel's meter level, 0 to 1. */                        \
    KELVANDOR_EVENT(MeterLevelEvent, "MeterLevelEvent")                                            \
    /* EventMessenger<int, bool, int>: the theme manager changed its level; level, swap, direction. */ \
    KELVANDOR_EVENT(ThemeLevelChanged, "ThemeLevelChanged")                                        \
    /* EventMessenger<int, float, Vector3>: one frame of the theme blend; level, blend, racer. */  \
    KELVANDOR_EVENT(ThemeBlendChanged, "ThemeBlendChanged")                                        \
    /* EventMessenger<int>: the theme blend ended; the level. */                                  \
    KELVANDOR_EVENT(ThemeBlendFinished, "ThemeBlendFinished")                                      \
    /* EventMessenger<bool>: one shown step of the levels a race gained; whether it is the last. */ \
    KELVANDOR_EVENT(ProgressStepPlayed, "ProgressStepPlayed")                                      \
    /* EventMessenger<int>: the item carousel's scroll to an index ended. */                       \
    KELVANDOR_EVENT(CarouselIndexSettled, "CarouselIndexSettled")                                  \
    /* EventMessenger<>: a screen asks the carousel to show its item in front of the screens, */  \
    /* to take it back, and to accept steps again.                                            */  \
    KELVANDOR_EVENT(ItemShowcaseOpen, "ItemShowcaseOpen")                                          \
    KELVANDOR_EVENT(ItemShowcaseClose, "ItemShowcaseClose")                                        \
    KELVANDOR_EVENT(CarouselRelease, "CarouselRelease")                                            \
    /* EventMessenger<bool>: a panel showed an item or a track; whether it is owned. */         \
    KELVANDOR_EVENT(ItemShown, "ItemShown")                                                        \
    /* EventMessenger<>: the colour popup is asked for; it closed; the level steps ended. */      \
    KELVANDOR_EVENT(ColourPopupOpenRequested, "ColourPopupOpenRequested")                          \
    KELVANDOR_EVENT(ColourPopupClosed, "ColourPopupClosed")                                        \
    KELVANDOR_EVENT(ProgressAnimationFinished, "ProgressAnimationFinished")                        \
    /* EventMessenger<float>: the beat recorder recorded a beat; its music time. */                \
    KELVANDOR_EVENT(BeatRecorded, "BeatRecorded")                                                  \
    /* EventMessenger<>: the recorder panel's command button asks the recorder for a tap. */      \
    KELVANDOR_EVENT(RecorderCommandEvent, "RecorderCommandEvent")                                  \
    /* EventMessenger<int>: the song carousel focused a track; its strip settled; the index. */   \
    KELVANDOR_EVENT(CarouselIndexEvent, "CarouselIndexEvent")                                      \
    KELVANDOR_EVENT(CarouselSettledEvent, "CarouselSettledEvent")
// clang-format on

namespace Kelvandor
{
namespace EventNames
{
// One function per event: its interned text, made once.
#define KELVANDOR_EVENT_FUNCTION(identifier, text)                                                 \
    inline System::String* identifier()                                                            \
    {                                                                                              \
        return ORVIX_STR(text);                                                                    \
    }
KELVANDOR_EVENT_NAMES(KELVANDOR_EVENT_FUNCTION)
#undef KELVANDOR_EVENT_FUNCTION

// Every text, in list order.
#define KELVANDOR_EVENT_TEXT(identifier, text) std::string_view(text),
inline constexpr std::string_view kAllTexts[] = {KELVANDOR_EVENT_NAMES(KELVANDOR_EVENT_TEXT)};
#undef KELVANDOR_EVENT_TEXT

consteval bool AllTextsDiffer()
{
    constexpr std::size_t count = sizeof(kAllTexts) / sizeof(kAllTexts[0]);
    for (std::size_t i = 0; i < count; ++i)
    {
        for (std::size_t j = i + 1; j < count; ++j)
        {
            if (kAllTexts[i] == kAllTexts[j])
                return false;
        }
    }
    return true;
}
static_assert(AllTextsDiffer(), "two events share a text: give each identifier its own");
} // namespace EventNames

// The boot's two event names as script-visible constants.
struct BootEventNames : System::Object
{
    static inline ScriptStatic<System::String*, BootEventNames> BootFinished;
    static inline ScriptStatic<System::String*, BootEventNames> ConnectionStatusChanged;
    static void StaticCtor();
};

// The stores' five event names as script-visible constants; the XML file
// store posts under the first.
struct StoreEventNames : System::Object
{
    static inline ScriptStatic<System::String*, StoreEventNames> XmlStoreLoaded;
    static inline ScriptStatic<System::String*, StoreEventNames> CurrencyChanged;
    static inline ScriptStatic<System::String*, StoreEventNames> PlayerStoreReady;
    static inline ScriptStatic<System::String*, StoreEventNames> LevelUnlockedEvent;
    static inline ScriptStatic<System::String*, StoreEventNames> TrackUnlocked;
    static void StaticCtor();
};
} // namespace Kelvandor
