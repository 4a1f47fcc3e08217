/*
 * Ties one generic leaderboard object to its native score request. Loads, the loading state and
 * the release go out through the bindings, while results come in through the setters, which
 * convert score records and write them into the board given at construction. With a null board
 * those setters do nothing. The finaliser calls Dispose, so a request the script never released is
 * still let go when the object is collected.
 */
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GcLeaderboard.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/SocialPlatforms/GameCenter/GameCenterRecords.h"

namespace OrvixEngine::SocialPlatforms::GameCenter
{
using System::String;

namespace
{
// Works by joining adjacent string literals, so both arguments must be literals: "Loading" and
// "()" give a name ending in GcLeaderboard::Loading().
#define ORVIX_GC_BOARD_BINDING(member, parameters)                                                                    \
    "OrvixEngine.SocialPlatforms.GameCenter.GcLeaderboard::" member parameters

// The leading GcLeaderboard* is the instance and does not appear in the signature text, which
// lists only the five script parameters.
ScriptBinding<void(GcLeaderboard*, String*, std::int32_t, std::int32_t, std::int32_t, std::int32_t)>
    s_GcBoardLoadScores(ORVIX_GC_BOARD_BINDING("Internal_LoadScores",
                                               "(System.String,System.Int32,System.Int32,System.Int32,System.Int32)"));
ScriptBinding<void(GcLeaderboard*, String*, std::int32_t, ScriptArray<String*>*)> s_GcBoardLoadScoresWithUsers(
    ORVIX_GC_BOARD_BINDING("Internal_LoadScoresWithUsers", "(System.String,System.Int32,System.String[])"));
ScriptBinding<std::int32_t(GcLeaderboard*)> s_GcBoardLoading(ORVIX_GC_BOARD_BINDING("Loading", "()"));
ScriptBinding<void(GcLeaderboard*)> s_GcBoardDispose(ORVIX_GC_BOARD_BINDING("Dispose", "()"));

#undef ORVIX_GC_BOARD_BINDING
} // namespace

void GcLeaderboard::Ctor(SocialLeaderboard* board)
{
    genericLeaderboard = board;
}

void GcLeaderboard::SetScores(ScriptArray<GcScoreData>* scoreData)
{
    // Tested before the records are touched, so a null scoreData raises only when there is a board
    // to fill.
    if (genericLeaderboard == nullptr)
        return;
    // One slot per record, filled by index, keeps the engine's order. No records give an empty
    // array, which still replaces the board's earlier scores.
    auto* scores = ScriptArrayNew<SocialScore*>(ScriptNullCheck(scoreData)->Length());
    for (std::int32_t i = 0; i < scoreData->Length(); ++i)
        scores->At(i) = ToScore(scoreData->At(i));
    // Handed over only once full, so a conversion that raises leaves the board's earlier scores in
    // place.
    genericLeaderboard->SetScores(scores);
}

void GcLeaderboard::SetLocalScore(GcScoreData scoreData)
{
    if (genericLeaderboard != nullptr)
        genericLeaderboard->SetLocalUserScore(ToScore(scoreData));
}

void GcLeaderboard::SetMaxRange(std::uint32_t maxRange)
{
    if (genericLeaderboard != nullptr)
        genericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(String* title)
{
    if (genericLeaderboard != nullptr)
        genericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(String* category, std::int32_t from, std::int32_t count,
                                        std::int32_t userScope, std::int32_t timeScope)
{
    s_GcBoardLoadScores(this, category, from, count, userScope, timeScope);
}

void GcLeaderboard::Internal_LoadScoresWithUsers(String* category, std::int32_t timeScope,
                                                 ScriptArray<String*>* userIDs)
{
    s_GcBoardLoadScoresWithUsers(this, category, timeScope, userIDs);
}

bool GcLeaderboard::Loading()
{
    // The binding answers with a 32-bit integer, and any non-zero value means loading.
    return s_GcBoardLoading(this) != 0;
}

void GcLeaderboard::Dispose()
{
    s_GcBoardDispose(this);
}

void GcLeaderboard::Finalize_Impl()
{
    // The base finaliser runs even when the release raises.
    try
    {
        Dispose();
    }
    catch (...)
    {
        // This path and the normal one below exclude each other, so the base finaliser runs once
        // either way; the rethrow then passes on the original exception.
        System::Object::Finalize_Impl();
        throw;
    }
    System::Object::Finalize_Impl();
}

namespace
{
ORVIX_SCRIPT_CLASS(GcLeaderboard, "OrvixEngine.dll", "OrvixEngine.SocialPlatforms.GameCenter")
{
    ORVIX_PRIVATE_FIELDS(nativeLeaderboard, genericLeaderboard);
    ORVIX_CONSTRUCTOR(SocialLeaderboard*);
    ORVIX_METHODS(Contains, SetScores, SetLocalScore, SetMaxRange, SetTitle);
    ORVIX_BINDING_METHODS(Internal_LoadScores, Internal_LoadScoresWithUsers, Loading, Dispose);
    ORVIX_OVERRIDES(Finalize);
}
} // namespace
} // namespace OrvixEngine::SocialPlatforms::GameCenter
