// The records the save stores keep as JSON text and the race, the screens and
// the rewards read and update: one track in one race mode, the player's
// lifetime values, claims, shop items and racers. Public fields only, in the
// order of their JSON members; a new record has every number 0, every flag
// false and every reference null unless a field says otherwise. Keep-best
// setters replace a smaller stored value only (a comparison with NaN keeps
// the stored one); integer totals wrap on overflow. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace Kelvandor
{
template <class T> using RecordList = System::Collections::Generic::List<T>;

// The type flags of every record the JSON library reads and writes.
inline constexpr auto kRecordTypeFlags = kScriptTypeAttrPublic | kScriptTypeAttrSerializable;

// The two race modes, as the race context's mode.
enum class TrackMode : std::int32_t
{
    Mode0 = 0,
    Mode1 = 1,
};

// One track in one race mode.
struct TrackResult : System::Object
{
    System::String* levelName;
    System::String* trackId;
    std::int32_t index;
    System::String* title;
    System::String* info;
    std::int32_t lastHitsA;
    std::int32_t lastHitsB;
    float lastDistance;
    float lastScore;
    std::int32_t bestHitsA;
    std::int32_t bestHitsB;
    std::int32_t bestEndCombo;
    float bestDistance;
    float bestScore;
    std::int32_t bestNotePoints;
    std::int32_t bestBonusPoints;
    bool unlocked;
    std::int32_t playCount;
    std::int32_t counterB;
    std::int32_t counterC;
    float lastDuration;
    float startTime;
    float endTime;
    std::int32_t beatMapNumber;
    bool fullCombo;
    bool unlockShown;
    std::int32_t lastCountA;
    std::int32_t lastCountB;
    std::int32_t lastCountC;
    std::int32_t bestCountA;
    std::int32_t bestCountB;
    std::int32_t bestCountC;
    std::int32_t noteCount;
    TrackMode mode;
    // The collection's two goals of the track; nothing sets them yet, and
    // saves of the layout before them load false.
    bool goalFlagA;
    bool goalFlagB;

    void Ctor() {}
    void SetHitsA(std::int32_t value);
    void SetHitsB(std::int32_t value);
    void SetEndCombo(std::int32_t value);
    void SetDistance(float value);
    void SetScore(float value);
    void SetNotePoints(std::int32_t value);
    void SetBonusPoints(std::int32_t value);
    void SetCountA(std::int32_t value);
    void SetCountB(std::int32_t value);
    void SetCountC(std::int32_t value);
    void Unlock();
    void CountPlay();
    void CountB();
    void CountC();
    // Engine time (Time.time) of the race's start and end.
    void StampStart();
    void StampEnd();
};

enum class PlayerTier : std::int32_t
{
    Tier0 = 0,
    Tier1 = 1,
    Tier2 = 2,
    Tier3 = 3,
    Tier4 = 4,
};

// One reward id with the date of its last claim (the base library's default
// date text; DateTime.MinValue's before any claim).
struct ClaimRecord : System::Object
{
    System::String* id;
    System::String* claimedOn;

    void Ctor() {}
};

// The player's lifetime values and settings.
struct PlayerRecord : System::Object
{
    OrvixEngine::Object* refA;
    OrvixEngine::Object* refB;
    bool welcomeFlag;
    bool flagB;
    std::int32_t mainCurrencyCount;
    std::int32_t secondCurrencyCount;
    float bestScore;
    float bestDistance;
    std::int32_t bestHitsA;
    std::int32_t bestHitsB;
    float bestCombo;
    std::int32_t totalCountB;
    float totalNotePoints;
    float totalBonusPoints;
    bool firstUnlockSeen;
    bool firstUnlockFlagB;
    std::int32_t valueC;
    PlayerTier tier;
    std::int32_t valueD;
    bool soundOn;
    // True: swipes are off.
    bool controlSetting;
    float bestCareer;
    std::int32_t dailyIndex;
    RecordList<ClaimRecord*>* claims;
    // The best refill count of a race; saves of the layout before it load 0.
    std::int32_t bestCountB;
    // The collection's statistics (the animated main one, then three); no
    // race writes them yet, and saves of the layout before them load 0.
    float counterStat;
    float stat1;
    float stat2;
    std::int32_t stat3;

    void Ctor() { soundOn = true; }
    void KeepBestScore(float value);
    void KeepBestDistance(float value);
    void KeepBestHitsA(std::int32_t value);
    void KeepBestHitsB(std::int32_t value);
    void KeepBestCombo(std::int32_t value);
    void AddCountB(std::int32_t value);
    void AddNotePoints(std::int32_t value);
    void AddBonusPoints(std::int32_t value);
    void KeepBestCareer(float value);
    void KeepBestCountB(std::int32_t value);
};

// The player's state of one shop item.
struct ItemRecord : System::Object
{
    System::String* id;
    bool owned;
    bool selected;
    float price;

    void Ctor() {}
};

struct RacerRecord : ItemRecord
{
    RecordList<ItemRecord*>* upgrades;
    std::int32_t racerValue;
    std::int32_t valueB;

    void Ctor() {}
};

// Experience and identity of one racer.
struct RacerStats : System::Object
{
    System::String* id;
    OrvixEngine::Object* refA;
    OrvixEngine::Object* refB;
    System::String* racerId;
    std::int32_t index;
    std::int32_t baseLevel;
    std::int32_t valueA;
    float costFactor;
    std::int32_t valueB;
    std::int32_t xpFromNotes;
    std::int32_t xpBought;
    std::int32_t totalXp;
    std::int32_t valueC;

    void Ctor() {}
    void AddBoughtXp(std::int32_t value);
    void AddNoteXp(std::int32_t value);
};
} // namespace Kelvandor
