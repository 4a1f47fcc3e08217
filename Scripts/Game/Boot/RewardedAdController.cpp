/*
 * Carries a reward request from the screen that shows a video to the moment the SDK reports its
 * result. Show stores the request in the pending fields and hands the SDK a callback; OnShowResult
 * takes the request out again, starts the grant if the video finished, and announces the closing.
 * There is room for one request, so a further Show replaces the one that is waiting.
 */
#include "Scripts/Game/Boot/RewardedAdController.h"

#include "Scripts/Game/Boot/AdvertisingSdk.h"
#include "Scripts/Game/Foundation/EconomyConstants.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor
{
using System::String;

void RewardedAdController::Awake()
{
    instance = this;
}

bool RewardedAdController::IsReady()
{
    return AdvertisingSdk::IsReady(ScriptStringNew(RewardedPlacementId));
}

void RewardedAdController::Show(RewardList* rewards, bool doubled,
                                System::Collections::IEnumerator* followUp)
{
    // Stored before the SDK is called, because OnShowResult takes the rewards from these fields
    // and not from the callback.
    pendingRewards = rewards;
    pendingFlag = doubled;
    pendingContext = followUp;
    requestPending = true;
    EventMessenger<>::Broadcast(EventNames::RewardedVideoStarting(),
                                BroadcastMode::ListenerOptional);
    auto* options = ScriptNew<AdShowOptions>();
    options->resultCallback =
        ScriptDelegateNew<AdResultCallback, &RewardedAdController::OnShowResult>(this);
    AdvertisingSdk::Show(ScriptStringNew(RewardedPlacementId), options);
}

void RewardedAdController::OnShowResult(std::int32_t result)
{
    // A result outside the range is ignored and leaves the request pending. Inside it, whatever is
    // neither failed nor skipped is paid as finished below, so a new SDK result between these
    // bounds would need its own branch.
    if (result < AdvertisingSdk::kResultFailed || result > AdvertisingSdk::kResultFinished)
        return;
    // The result takes the request: a repeated result pays nothing again.
    const bool hadRequest = requestPending;
    RewardList* rewards = pendingRewards;
    const bool doubled = pendingFlag;
    System::Collections::IEnumerator* followUp = pendingContext;
    // Cleared before any coroutine or broadcast runs: a listener that calls Show again stores a
    // new request, which this call no longer touches.
    requestPending = false;
    pendingRewards = nullptr;
    pendingContext = nullptr;
    if (result == AdvertisingSdk::kResultFailed)
        OrvixEngine::Debug::LogError(ScriptStringNew(AdFailedMessage));
    else if (result == AdvertisingSdk::kResultSkipped)
        OrvixEngine::Debug::Log(ScriptStringNew(AdSkippedMessage));
    else
    {
        OrvixEngine::Debug::Log(ScriptStringNew(AdFinishedMessage));
        // A repeated finished result is still logged and announced as closed, but gets no further
        // than this.
        if (hadRequest)
        {
            RewardGranter* granter = ScriptNullCheck(RewardGranter::instance);
            StartCoroutine(ScriptAs<System::Collections::IEnumerator>(
                granter->GrantRoutine(rewards, doubled, followUp, 0.0f)));
            // Built on first use and shared from then on, which works because the lambda captures
            // nothing.
            if (currencyBPredicate == nullptr)
                currencyBPredicate = ScriptLambda<System::Predicate<RewardEntry*>>(
                    [](RewardEntry* item)
                    {
                        return item != nullptr &&
                               String::Equals(item->id, EconomyConstants::CurrencyBId()) &&
                               item->intervalMinutes > 0.0f;
                    });
            // Sent once the grant has been started; the grant routine may still be running when
            // listeners hear of it.
            if (rewards != nullptr && rewards->Find(currencyBPredicate) != nullptr)
                EventMessenger<>::Broadcast(EventNames::CurrencyBRewarded(),
                                            BroadcastMode::ListenerOptional);
        }
    }
    // Screens can rely on this for failed and skipped videos too; the result tells them which it
    // was.
    EventMessenger<std::int32_t>::Broadcast(EventNames::RewardedVideoClosed(), result,
                                            BroadcastMode::ListenerOptional);
}

namespace
{
ORVIX_SCRIPT_CLASS(RewardedAdController, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance, currencyBPredicate);
    ORVIX_FIELDS(pendingRewards, pendingFlag, pendingContext, requestPending);
    ORVIX_METHODS(Awake, IsReady, Show, OnShowResult);
}
} // namespace
} // namespace Kelvandor
