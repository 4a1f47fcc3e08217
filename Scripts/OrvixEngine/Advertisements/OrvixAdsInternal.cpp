/*
 * Connects script code to the ad bridge in both directions. Outgoing calls pass through the
 * ScriptBinding objects, with bools carried as 32-bit integers. Incoming notices arrive at the
 * CallOrvixAds methods, which invoke the delegate held in the matching static field. The add and
 * remove accessors edit those fields, and a null field means that nobody listens.
 */
#include "Scripts/OrvixEngine/Advertisements/OrvixAdsInternal.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Advertisements::OrvixAdsDelegate;
using OrvixEngine::Advertisements::OrvixAdsInternal;
using OrvixEngine::Advertisements::OrvixAdsVideoCompletedDelegate;
using System::String;

namespace
{
ScriptBinding<void()> s_AdsRegisterNative(
    "OrvixEngine.Advertisements.OrvixAdsInternal::RegisterNative()");
// The string spells the script-side signature and the template arguments the native one, which is
// why each System.Boolean is paired with std::int32_t. A change to the parameters has to be made
// in both.
ScriptBinding<void(String*, std::int32_t, std::int32_t, String*)> s_AdsInit(
    "OrvixEngine.Advertisements.OrvixAdsInternal::Init(System.String,System.Boolean,System."
    "Boolean,System.String)");
ScriptBinding<std::int32_t(String*, String*, String*)> s_AdsShow(
    "OrvixEngine.Advertisements.OrvixAdsInternal::Show(System.String,System.String,System."
    "String)");
ScriptBinding<std::int32_t(String*)> s_AdsCanShowAds(
    "OrvixEngine.Advertisements.OrvixAdsInternal::CanShowAds(System.String)");
ScriptBinding<void(std::int32_t)> s_AdsSetLogLevel(
    "OrvixEngine.Advertisements.OrvixAdsInternal::SetLogLevel(System.Int32)");
ScriptBinding<void(String*)> s_AdsSetCampaignDataURL(
    "OrvixEngine.Advertisements.OrvixAdsInternal::SetCampaignDataURL(System.String)");

// Event add and remove: the combined delegate is cast back to the event's
// type (InvalidCastException when a handler of another type got in).
template <class D, class Field> void AdsEventAdd(Field& field, D* handler)
{
    // The combined delegate must be written back, because the field is what the CallOrvixAds
    // methods read. Reading, combining and writing are separate steps without a lock, so handlers
    // have to be added on the main thread, where the events are raised.
    field = ScriptCast<D>(ScriptDelegateCombine(static_cast<System::Delegate*>(field.Get()),
                                                static_cast<System::Delegate*>(handler)));
}
template <class D, class Field> void AdsEventRemove(Field& field, D* handler)
{
    // Whatever the removal leaves becomes the new field value. If that is null, the matching
    // CallOrvixAds method skips its invoke.
    field = ScriptCast<D>(ScriptDelegateRemove(static_cast<System::Delegate*>(field.Get()),
                                               static_cast<System::Delegate*>(handler)));
}
} // namespace

void OrvixAdsInternal::StaticCtor()
{
    // Null is the state without subscribers that the CallOrvixAds methods test for. Running this
    // again later would drop every handler added so far.
    onCampaignsAvailable = nullptr;
    onCampaignsFetchFailed = nullptr;
    onShow = nullptr;
    onHide = nullptr;
    onVideoCompleted = nullptr;
    onVideoStarted = nullptr;
}

void OrvixAdsInternal::RegisterNative()
{
    s_AdsRegisterNative();
}

void OrvixAdsInternal::Init(String* gameId, bool testMode, bool debugMode, String* engineVersion)
{
    // The binding takes the two flags as integers, so they are sent as exactly 1 or 0.
    s_AdsInit(gameId, testMode ? 1 : 0, debugMode ? 1 : 0, engineVersion);
}

bool OrvixAdsInternal::Show(String* zoneId, String* rewardItemKey, String* options)
{
    // Any nonzero answer from the binding counts as true, not just 1.
    return s_AdsShow(zoneId, rewardItemKey, options) != 0;
}

bool OrvixAdsInternal::CanShowAds(String* zoneId)
{
    return s_AdsCanShowAds(zoneId) != 0;
}

void OrvixAdsInternal::SetLogLevel(std::int32_t level)
{
    s_AdsSetLogLevel(level);
}

void OrvixAdsInternal::SetCampaignDataURL(String* url)
{
    s_AdsSetCampaignDataURL(url);
}

void OrvixAdsInternal::add_onCampaignsAvailable(OrvixAdsDelegate* handler)
{
    // The delegate type is deduced from the handler argument, so the cast inside AdsEventAdd
    // checks for OrvixAdsDelegate without it being named here.
    AdsEventAdd(onCampaignsAvailable, handler);
}
void OrvixAdsInternal::remove_onCampaignsAvailable(OrvixAdsDelegate* handler)
{
    AdsEventRemove(onCampaignsAvailable, handler);
}
void OrvixAdsInternal::add_onCampaignsFetchFailed(OrvixAdsDelegate* handler)
{
    AdsEventAdd(onCampaignsFetchFailed, handler);
}
void OrvixAdsInternal::remove_onCampaignsFetchFailed(OrvixAdsDelegate* handler)
{
    AdsEventRemove(onCampaignsFetchFailed, handler);
}
void OrvixAdsInternal::add_onShow(OrvixAdsDelegate* handler)
{
    AdsEventAdd(onShow, handler);
}
void OrvixAdsInternal::remove_onShow(OrvixAdsDelegate* handler)
{
    AdsEventRemove(onShow, handler);
}
void OrvixAdsInternal::add_onHide(OrvixAdsDelegate* handler)
{
    AdsEventAdd(onHide, handler);
}
void OrvixAdsInternal::remove_onHide(OrvixAdsDelegate* handler)
{
    AdsEventRemove(onHide, handler);
}
void OrvixAdsInternal::add_onVideoCompleted(OrvixAdsVideoCompletedDelegate* handler)
{
    // Here the deduced type is OrvixAdsVideoCompletedDelegate, so the cast back checks for the
    // two-argument delegate instead of the plain one used by the other events.
    AdsEventAdd(onVideoCompleted, handler);
}
void OrvixAdsInternal::remove_onVideoCompleted(OrvixAdsVideoCompletedDelegate* handler)
{
    AdsEventRemove(onVideoCompleted, handler);
}
void OrvixAdsInternal::add_onVideoStarted(OrvixAdsDelegate* handler)
{
    AdsEventAdd(onVideoStarted, handler);
}
void OrvixAdsInternal::remove_onVideoStarted(OrvixAdsDelegate* handler)
{
    AdsEventRemove(onVideoStarted, handler);
}

void OrvixAdsInternal::CallOrvixAdsCampaignsAvailable()
{
    // The field is read once into a local, so a handler that adds or removes subscribers while
    // running changes the field but not the delegate being invoked. With no subscriber the notice
    // is dropped and not kept for later ones.
    if (OrvixAdsDelegate* handler = onCampaignsAvailable)
        handler->Invoke();
}
void OrvixAdsInternal::CallOrvixAdsCampaignsFetchFailed()
{
    if (OrvixAdsDelegate* handler = onCampaignsFetchFailed)
        handler->Invoke();
}
void OrvixAdsInternal::CallOrvixAdsShow()
{
    if (OrvixAdsDelegate* handler = onShow)
        handler->Invoke();
}
void OrvixAdsInternal::CallOrvixAdsHide()
{
    if (OrvixAdsDelegate* handler = onHide)
        handler->Invoke();
}
void OrvixAdsInternal::CallOrvixAdsVideoCompleted(String* rewardItemKey, bool skipped)
{
    // The event is raised whether or not the video was skipped, so a handler that grants a reward
    // has to test the flag itself.
    if (OrvixAdsVideoCompletedDelegate* handler = onVideoCompleted)
        handler->Invoke(rewardItemKey, skipped);
}
void OrvixAdsInternal::CallOrvixAdsVideoStarted()
{
    if (OrvixAdsDelegate* handler = onVideoStarted)
        handler->Invoke();
}

namespace
{
constexpr const char* kAdsImage = "OrvixEngine.dll";
constexpr const char* kAdsNamespace = "OrvixEngine.Advertisements";

// The delegate types add no flags, fields or methods of their own here, hence the empty bodies.
ORVIX_SCRIPT_CLASS(OrvixAdsDelegate, kAdsImage, kAdsNamespace) {}
ORVIX_SCRIPT_CLASS(OrvixAdsVideoCompletedDelegate, kAdsImage, kAdsNamespace) {}

ORVIX_SCRIPT_CLASS(OrvixAdsInternal, kAdsImage, kAdsNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(onCampaignsAvailable, onCampaignsFetchFailed, onShow, onHide,
                        onVideoCompleted, onVideoStarted);
    // The engine finds the CallOrvixAds methods by name, so renaming one, or leaving it out of
    // this list, would cut its event off from the bridge.
    ORVIX_METHODS(RegisterNative, Init, Show, CanShowAds, SetLogLevel, SetCampaignDataURL,
                  add_onCampaignsAvailable, remove_onCampaignsAvailable,
                  add_onCampaignsFetchFailed, remove_onCampaignsFetchFailed, add_onShow,
                  remove_onShow, add_onHide, remove_onHide, add_onVideoCompleted,
                  remove_onVideoCompleted, add_onVideoStarted, remove_onVideoStarted,
                  CallOrvixAdsCampaignsAvailable, CallOrvixAdsCampaignsFetchFailed,
                  CallOrvixAdsShow, CallOrvixAdsHide, CallOrvixAdsVideoCompleted,
                  CallOrvixAdsVideoStarted);
}
} // namespace
