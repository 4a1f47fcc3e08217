// OrvixEngine.SocialPlatforms.GameCenter.GcLeaderboard: one score request of
// a leaderboard. It keeps the shell's request in nativeLeaderboard from the
// load until Dispose, and the engine hands it the results by name (SetScores,
// SetLocalScore, SetMaxRange, SetTitle) before the platform's callback. Main
// thread; the finaliser runs on the collector's finaliser thread.
#pragma once

#include "Classes/GameCenter/GameCenterScriptData.h"
#include "Scripts/OrvixEngine/SocialPlatforms/SocialData.h"

#include <cstdint>

namespace OrvixEngine::SocialPlatforms::GameCenter
{
struct GcLeaderboard : System::Object
{
    // The shell's request; null when none.
    void* nativeLeaderboard;
    SocialLeaderboard* genericLeaderboard;

    void Ctor(SocialLeaderboard* board);
    // The same object.
    bool Contains(SocialLeaderboard* board) { return genericLeaderboard == board; }

    // Called by the engine.
    void SetScores(ScriptArray<GcScoreData>* scoreData);
    void SetLocalScore(GcScoreData scoreData);
    void SetMaxRange(std::uint32_t maxRange);
    void SetTitle(System::String* title);

    // The bindings.
    void Internal_LoadScores(System::String* category, std::int32_t from, std::int32_t count, std::int32_t userScope,
                             std::int32_t timeScope);
    void Internal_LoadScoresWithUsers(System::String* category, std::int32_t timeScope,
                                      ScriptArray<System::String*>* userIDs);
    bool Loading();
    void Dispose();

    void Finalize_Impl();
};
} // namespace OrvixEngine::SocialPlatforms::GameCenter
