// The popups' numbers, as the game flow, the progression and the screens
// name them to the dispatcher. Not the game states' numbers.
#pragma once

#include <cstdint>

namespace Kelvandor
{
enum class PopupType : std::int32_t
{
    VideoReward = 0,
    CoinPurchase = 2,
    CurrencyReward = 3,
    RankUp = 4,
    SongCarousel = 5,
    Settings = 6,
    Collection = 7,
    TrackRecord = 8,
    Notice = 9,
    RewardReceived = 10,
    LevelUnlock = 11,
    RewardMessage = 12,
    Gift = 13,
    Countdown = 14,
    BonusReward = 15,
};
} // namespace Kelvandor
