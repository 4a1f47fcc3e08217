/*
 * Runs Game Center requests for script code and carries the answers back to it. A request goes to
 * GameKit, whose completion may run on another thread; the completion copies what it needs and
 * queues a delivery that builds script objects and calls script methods. Replies that come in
 * parts keep an order: a Clear call, indexed Set calls, images, and a trigger that ends the set.
 * The local player's image and the achievement cache are shared under one mutex. Leaderboard
 * queries with a script object of their own also return a native object that the caller must
 * destroy.
 */
#include "Classes/GameCenter/GameCenter.h"

#include "Classes/GameCenter/GameCenterCallbacks.h"
#include "Classes/GameCenter/GameCenterScriptData.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Textures/Texture2D/LoadImage.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace
{
// A strong GC handle owned by native code (RAII).
class GameCenterScriptHandle
{
public:
    // A null object gets handle 0, which Get answers with null and the destructor skips.
    explicit GameCenterScriptHandle(ScriptingObjectPtr object)
        : m_Handle(object != nullptr ? ScriptingGCHandleNew(object) : 0)
    {
    }
    ~GameCenterScriptHandle()
    {
        if (m_Handle != 0)
            ScriptingGCHandleFree(m_Handle);
    }
    // A copy would free the same handle a second time; sharing goes through a shared_ptr to this
    // class instead.
    GameCenterScriptHandle(const GameCenterScriptHandle&) = delete;
    GameCenterScriptHandle& operator=(const GameCenterScriptHandle&) = delete;
    ScriptingObjectPtr Get() const { return m_Handle != 0 ? ScriptingGCHandleGetTarget(m_Handle) : nullptr; }

private:
    std::uint32_t m_Handle;
};

struct GameCenterState
{
    // Worked out once, when the state is created: the kit loaded and the system is at least 4.1.
    bool available = false;
    // The local player's photo or blank image; null until first set.
    std::unique_ptr<GameCenterScriptHandle> localUserImage;
};

// Guards the state's image, the achievement cache and the wrappers: GameKit
// completions touch them from its own threads.
std::recursive_mutex s_GameCenterMutex;
std::unique_ptr<GameCenterState> s_GameCenterState;
std::string s_GameCenterVersionOverride;
bool s_GameCenterHasVersionOverride = false;

// Keyed by achievement identifier. The objects are shared, so one taken from the cache stays alive
// when a new load replaces the map.
typedef std::map<std::string, std::shared_ptr<GameKitAchievement>> GameCenterAchievementCache;
// Null until achievements were loaded once.
std::unique_ptr<GameCenterAchievementCache> s_AchievementCache;
// Atomic because the script-facing setter writes it while a report may read it from a GameKit
// completion.
std::atomic<bool> s_ShowAchievementBanner{false};

const std::string& GameCenterSystemVersion()
{
    return s_GameCenterHasVersionOverride ? s_GameCenterVersionOverride : GetSystemVersion();
}

bool GameCenterSystemAtLeast(const char* version)
{
    return IsSystemVersionAtLeast(GameCenterSystemVersion(), version);
}

// Creates the state on first use. The reference stays good until ResetGameCenterState destroys the
// state. A version override set after the first call does not change the available flag before
// such a reset, while the 5.0 checks elsewhere read the override each time.
GameCenterState& GetGameCenterState()
{
    std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
    if (s_GameCenterState == nullptr)
    {
        s_GameCenterState = std::make_unique<GameCenterState>();
        s_GameCenterState->available = GetGameKit().Load() && GameCenterSystemAtLeast("4.1");
    }
    return *s_GameCenterState;
}

// The kit is loaded before its first use by any binding.
GameKit& LoadedGameKit()
{
    GameKit& kit = GetGameKit();
    kit.Load();
    return kit;
}

// A missing text becomes a null script string, which script code can tell apart from an empty one.
ScriptingStringPtr NewOptionalString(const std::optional<std::string>& text)
{
    return text.has_value() ? ScriptingStringNew(text->c_str()) : nullptr;
}

// The pointer belongs to the given text or is the fallback itself, so it is good for as long as
// those live. The fallback keeps a null pointer from reaching a %s in the log lines.
const char* TextOr(const std::optional<std::string>& text, const char* fallback)
{
    return text.has_value() ? text->c_str() : fallback;
}

// Deliveries run after the completion has returned, so they carry this copy rather than the
// completion's pointer.
std::optional<GameKitImage> CopyGameKitImage(const GameKitImage* image)
{
    return image != nullptr ? std::optional<GameKitImage>(*image) : std::nullopt;
}

// A photo as a script texture: its PNG form decoded into an ARGB32 texture
// of its size, or, without an image, a blank 76 x 76 one.
ScriptingObjectPtr NewGameCenterTexture(const GameKitImage* image)
{
    constexpr int kNewTextureMode = 4;
    constexpr int kBlankImageSide = 76;
    Texture2D* texture = NewTexture2DObject(kNewTextureMode, kMemTexture);
    if (texture == nullptr)
        return nullptr;
    const int width = image != nullptr ? static_cast<int>(image->width) : kBlankImageSide;
    const int height = image != nullptr ? static_cast<int>(image->height) : kBlankImageSide;
    texture->InitTexture(width, height, kTexFormatARGB32, 0, 1, 1, 0);
    // An image without PNG data still gets a texture of its own size; just the decoding is
    // skipped.
    if (image != nullptr && !image->png.empty())
        LoadImage(*texture, image->png.data(), image->png.size(), false, false);
    return GetOrCreateManagedWrapper(texture);
}

// Picks a class from the common table through a member pointer. The answer is null when there is
// no scripting manager, so callers check it before creating arrays.
ScriptingClassPtr GameCenterCommonClass(ScriptingClassPtr CommonClassTable::*member)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses().*member : nullptr;
}

// Invokes the script method at once, unlike QueueGameCenterCallback. Completions therefore use it
// from inside a queued delivery, while GameCenterLoadFriends calls it directly.
void CallGameCenterInt(const char* method, std::int32_t value)
{
    ScriptingInvocation invocation = GameCenterPlatformInvocation(method);
    invocation.Arguments().AddInt(value);
    InvokeGameCenterScript(invocation);
}

void CallGameCenterObjectAt(const char* method, ScriptingObjectPtr object, std::int32_t index)
{
    ScriptingInvocation invocation = GameCenterPlatformInvocation(method);
    invocation.Arguments().AddObject(object);
    invocation.Arguments().AddInt(index);
    InvokeGameCenterScript(invocation);
}

// The struct is passed by address and has to live until the invocation returns; callers keep it in
// a local variable for that time.
void CallGameCenterStructAt(const char* method, void* data, std::int32_t index)
{
    ScriptingInvocation invocation = GameCenterPlatformInvocation(method);
    invocation.Arguments().AddStruct(data);
    invocation.Arguments().AddInt(index);
    InvokeGameCenterScript(invocation);
}

void CallGameCenterArray(const char* method, ScriptingArrayPtr array)
{
    ScriptingInvocation invocation = GameCenterPlatformInvocation(method);
    invocation.Arguments().AddArray(array);
    InvokeGameCenterScript(invocation);
}

// "%@" of a date: UTC, as the system prints one.
std::string GameCenterDateText(double secondsSince1970)
{
    const std::time_t seconds = static_cast<std::time_t>(secondsSince1970);
    std::tm parts{};
    // The _r form writes to the caller's struct instead of a shared static one, which matters
    // because completions on different threads format dates.
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// ---- Authentication ----

void AfterGameCenterAuthentication()
{
    GameKit& kit = GetGameKit();
    if (!kit.IsLocalPlayerAuthenticated())
    {
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
        return;
    }
    kit.LoadLocalPlayerPhoto(
        [](const GameKitImage* image, const GameKitError*)
        {
            // The photo becomes a texture on the main thread, just before the
            // script hears of the sign-in.
            QueueGameCenterDelivery(
                [photo = CopyGameKitImage(image)]
                {
                    // A missing photo gives the blank texture, so a failed photo load does not
                    // turn the sign-in into a failure.
                    ScriptingObjectPtr texture = NewGameCenterTexture(photo.has_value() ? &*photo : nullptr);
                    {
                        std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
                        // Stored before the script call below, so a script that asks for the user
                        // image from its sign-in callback gets this texture.
                        GetGameCenterState().localUserImage = std::make_unique<GameCenterScriptHandle>(texture);
                    }
                    CallGameCenterInt("AuthenticateCallbackWrapper", 1);
                });
        });
}

// ---- Friends and users ----

void TriggerPlayersCallback(bool friends)
{
    if (friends)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameCenterCallback("TriggerUsersCallbackWrapper");
}

// The Clear call and one Set call per player, in one delivery.
void DeliverGameCenterPlayers(const std::vector<GameKitPlayer>& players, bool friends, bool withBlankImages)
{
    const std::int32_t count = static_cast<std::int32_t>(players.size());
    // The count goes out before the entries; the Set calls then use the indexes 0 to count - 1.
    CallGameCenterInt(friends ? "ClearFriends" : "ClearUsers", count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const GameKitPlayer& player = players[static_cast<std::size_t>(i)];
        GcUserProfileData data{};
        data.userName = NewOptionalString(player.alias);
        data.userID = NewOptionalString(player.playerID);
        data.isFriend = friends ? 1 : 0;
        // Used below system 5.0, where no photos are requested. Otherwise the image stays null
        // until the photo's own call fills it in by index.
        if (withBlankImages)
            data.image = NewGameCenterTexture(nullptr);
        CallGameCenterStructAt(friends ? "SetFriends" : "SetUser", &data, i);
    }
}

// Sends the player entries first and the photos afterwards, each photo addressed by its player's
// index. The entries are queued before a photo is requested, so an image call cannot come ahead of
// the entry it belongs to.
void ProcessGameCenterPlayers(const std::vector<GameKitPlayer>& players, bool friends)
{
    const std::int32_t count = static_cast<std::int32_t>(players.size());
    const bool loadsPhotos = GameCenterSystemAtLeast("5.0");
    QueueGameCenterDelivery([players, friends, loadsPhotos]
                            { DeliverGameCenterPlayers(players, friends, !loadsPhotos); });
    // Without a photo request no completion would count down to the trigger, so it has to be sent
    // here or the script would go on waiting.
    if (count == 0 || !loadsPhotos)
    {
        TriggerPlayersCallback(friends);
        return;
    }
    // Counted per load: two loads in flight must not share one count.
    auto photosLeft = std::make_shared<std::atomic<std::int32_t>>(count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        GetGameKit().LoadPlayerPhoto(
            players[static_cast<std::size_t>(i)],
            [friends, i, photosLeft](const GameKitImage* image, const GameKitError*)
            {
                // Queued before the count drops, so the trigger follows every photo.
                QueueGameCenterDelivery(
                    [friends, i, photo = CopyGameKitImage(image)]
                    {
                        CallGameCenterObjectAt(friends ? "SetFriendImage" : "SetUserImage",
                                               NewGameCenterTexture(photo.has_value() ? &*photo : nullptr), i);
                    });
                // fetch_sub returns the value before the subtraction. With two players the first
                // completion sees 2 and the second sees 1, so the trigger is sent once, by
                // whichever photo finishes last. A failed photo counts too, and its player gets
                // the blank image.
                if (photosLeft->fetch_sub(1) == 1)
                    TriggerPlayersCallback(friends);
            });
    }
}

// Turns IDs into players and passes them on. A null or empty list and a failed load send the
// trigger alone, without a Clear call, so the request still ends for the script. The friends flag
// is handed through each step because it picks the script methods at the end.
void LoadGameCenterPlayers(const std::vector<std::string>* ids, bool friends)
{
    if (ids == nullptr || ids->empty())
    {
        TriggerPlayersCallback(friends);
        return;
    }
    GetGameKit().LoadPlayers(*ids,
                             [friends](const std::vector<GameKitPlayer>* players, const GameKitError* error)
                             {
                                 if (error != nullptr || players == nullptr)
                                     TriggerPlayersCallback(friends);
                                 else
                                     ProcessGameCenterPlayers(*players, friends);
                             });
}

// ---- Achievements ----

// The Clear call and one Set call per description, in one delivery.
void DeliverAchievementDescriptions(const std::vector<GameKitAchievementDescription>& descriptions)
{
    const std::int32_t count = static_cast<std::int32_t>(descriptions.size());
    CallGameCenterInt("ClearAchievementDescriptions", count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const GameKitAchievementDescription& description = descriptions[static_cast<std::size_t>(i)];
        GcAchievementDescriptionData data{};
        data.identifier = NewOptionalString(description.identifier);
        data.title = NewOptionalString(description.title);
        data.achievedDescription = NewOptionalString(description.achievedDescription);
        data.unachievedDescription = NewOptionalString(description.unachievedDescription);
        data.hidden = description.hidden ? 1 : 0;
        data.points = description.maximumPoints;
        CallGameCenterStructAt("SetAchievementDescription", &data, i);
    }
}

// What a loaded achievement hands the script; copied out of the completion.
struct GameCenterAchievementRecord
{
    std::string identifier;
    double percentComplete;
    bool completed;
    bool hidden;
    double lastReportedDate;
};

// Fills a script array of structs in place and hands it over in one call. No records still means a
// call, with an empty array, which is how a failed load is reported.
void DeliverAchievements(const std::vector<GameCenterAchievementRecord>& records)
{
    ScriptingClassPtr dataClass = GameCenterCommonClass(&CommonClassTable::m_GcAchievementData);
    if (dataClass == nullptr)
        return;
    const std::int32_t count = static_cast<std::int32_t>(records.size());
    ScriptingArrayPtr array = ScriptingArrayNew(dataClass, count);
    for (std::int32_t i = 0; i < count; ++i)
    {
        const GameCenterAchievementRecord& record = records[static_cast<std::size_t>(i)];
        // The element size has to match the script struct's layout, because the fields are written
        // straight into the array's memory.
        auto* data =
            static_cast<GcAchievementData*>(ScriptingArrayElementAddress(array, i, sizeof(GcAchievementData)));
        data->identifier = ScriptingStringNew(record.identifier.c_str());
        data->percentCompleted = record.percentComplete;
        data->completed = record.completed ? 1 : 0;
        data->hidden = record.hidden ? 1 : 0;
        // Whole seconds; the cast drops the fraction.
        data->lastReportedDate = static_cast<std::int32_t>(record.lastReportedDate);
    }
    CallGameCenterArray("AchievementCallbackWrapper", array);
}

// The script hears 1 or 0 when GameKit has answered, not when the report is sent.
void ReportGameCenterAchievement(const std::shared_ptr<GameKitAchievement>& achievement)
{
    GetGameKit().ReportAchievement(achievement,
                                   [](const GameKitError* error)
                                   { QueueGameCenterCallback("ProgressCallbackWrapper", error == nullptr ? 1 : 0); });
}

// The cache exists when this runs.
void ReportProgressWithCache(const std::string& identifier, double percent)
{
    std::shared_ptr<GameKitAchievement> achievement;
    {
        std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
        GameCenterAchievementCache& cache = *s_AchievementCache;
        const auto found = cache.find(identifier);
        if (found != cache.end())
        {
            // This share keeps the achievement alive for the report below, even if
            // GameCenterLoadAchievements replaces the cache in the meantime.
            achievement = found->second;
            // Progress can just rise, and a finished achievement is not sent again. Written as a
            // negated greater-than, the test also refuses a percent that is not a number.
            if (achievement->percentComplete >= 100.0 || !(percent > achievement->percentComplete))
            {
                QueueGameCenterCallback("ProgressCallbackWrapper", 0);
                return;
            }
            achievement->percentComplete = percent;
            // The flag set since the achievement was loaded holds for this report too.
            if (GameCenterSystemAtLeast("5.0"))
                achievement->showsCompletionBanner = s_ShowAchievementBanner.load();
        }
        else
        {
            ConsolePrint("Looking for %s, cache count is %zu\n", identifier.c_str(), cache.size());
            achievement = GetGameKit().NewAchievement(identifier);
            if (achievement == nullptr)
                return;
            achievement->percentComplete = percent;
            if (GameCenterSystemAtLeast("5.0"))
                achievement->showsCompletionBanner = s_ShowAchievementBanner.load();
            cache[identifier] = achievement;
        }
    }
    ReportGameCenterAchievement(achievement);
}

// ---- Scores ----

void FillGameCenterScore(const GameKitScore& score, GcScoreData& data)
{
    data.category = NewOptionalString(score.category);
    // The 64-bit score travels as two 32-bit halves: 4294967301 gives low 5 and high 1, and -1
    // gives -1 in both. Going through unsigned keeps the shift free of sign bits.
    const std::uint64_t value = static_cast<std::uint64_t>(score.value);
    data.valueLow = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    data.valueHigh = static_cast<std::int32_t>(static_cast<std::uint32_t>(value >> 32));
    data.date = static_cast<std::int32_t>(score.date);
    data.formattedValue = NewOptionalString(score.formattedValue);
    data.playerID = NewOptionalString(score.playerID);
    data.rank = score.rank;
}

// The console lines of a finished score query (on the completion's thread).
void LogGameCenterScores(const std::vector<GameKitScore>& scores, const GameKitError* error)
{
    if (error != nullptr)
    {
        ConsolePrint("Failed to load scores %s\n", error->localizedDescription.c_str());
        return;
    }
    for (std::size_t i = 0; i < scores.size(); ++i)
    {
        const GameKitScore& score = scores[i];
        ConsolePrint("Nr %d: %s - %s - %s\n", static_cast<int>(i), TextOr(score.playerID, "(null)"),
                     TextOr(score.formattedValue, "(null)"), GameCenterDateText(score.date).c_str());
    }
}

// A failed query hands over an empty array.
ScriptingArrayPtr NewGameCenterScoreArray(const std::vector<GameKitScore>& scores, bool failed)
{
    ScriptingClassPtr scoreClass = GameCenterCommonClass(&CommonClassTable::m_GcScoreData);
    if (scoreClass == nullptr)
        return nullptr;
    const std::int32_t count = failed ? 0 : static_cast<std::int32_t>(scores.size());
    ScriptingArrayPtr array = ScriptingArrayNew(scoreClass, count);
    for (std::int32_t i = 0; i < count; ++i)
        FillGameCenterScore(scores[static_cast<std::size_t>(i)],
                            *static_cast<GcScoreData*>(ScriptingArrayElementAddress(array, i, sizeof(GcScoreData))));
    return array;
}

// Calls an instance method on the leaderboard's script object, looked up by the object's class.
// The add function puts the one argument in place and must cast value back to the type its caller
// passed. The value has to live until the invocation has returned.
void CallLeaderboardMethod(ScriptingObjectPtr target, const char* method, void (*add)(ScriptCallArguments&, void*),
                           void* value)
{
    if (target == nullptr)
        return;
    ScriptingInvocation invocation(ScriptingObjectGetClass(target), method);
    invocation.m_Target = target;
    add(invocation.Arguments(), value);
    InvokeGameCenterScript(invocation);
}

// What a finished leaderboard query hands its script object, copied out of
// the completion.
struct GcLeaderboardResult
{
    std::vector<GameKitScore> scores;
    std::optional<GameKitScore> localScore;
    std::uint32_t maxRange = 0;
    std::string title;
};

// Hands over the result one property per call. All of them run before the script hears of the
// success, because that callback is queued after this delivery.
void DeliverGcLeaderboardResult(const GcLeaderboardResult& result, ScriptingObjectPtr target)
{
    ScriptingArrayPtr array = NewGameCenterScoreArray(result.scores, false);
    CallLeaderboardMethod(target, "SetScores",
                          [](ScriptCallArguments& arguments, void* value)
                          { arguments.AddArray(static_cast<ScriptingArrayPtr>(value)); },
                          array);
    // A player without a score in this leaderboard gets no SetLocalScore call.
    if (result.localScore.has_value())
    {
        GcScoreData data{};
        FillGameCenterScore(*result.localScore, data);
        CallLeaderboardMethod(target, "SetLocalScore",
                              [](ScriptCallArguments& arguments, void* value) { arguments.AddStruct(value); }, &data);
    }
    // An unsigned parameter reads its slot as the int's bits.
    std::uint32_t maxRange = result.maxRange;
    CallLeaderboardMethod(target, "SetMaxRange",
                          [](ScriptCallArguments& arguments, void* value)
                          { arguments.AddInt(static_cast<std::int32_t>(*static_cast<std::uint32_t*>(value))); },
                          &maxRange);
    // The const_cast just fits the void pointer parameter; the function reads the title through a
    // const pointer.
    CallLeaderboardMethod(target, "SetTitle",
                          [](ScriptCallArguments& arguments, void* value)
                          { arguments.AddString(static_cast<const std::string*>(value)->c_str()); },
                          const_cast<std::string*>(&result.title));
}
} // namespace

// The native half of a script leaderboard, returned by the two load functions and freed with
// DestroyGcLeaderboardNative. It holds the GameKit leaderboard strongly, while the load's own
// handler does not.
struct GcLeaderboardNative
{
    std::shared_ptr<GameKitLeaderboard> leaderboard;
    // The script GcLeaderboard, kept alive while a load is in flight.
    std::shared_ptr<GameCenterScriptHandle> owner;
};

namespace
{
// Ends a leaderboard query. An error sends the callback with 0 and leaves the script object's
// properties as they were; a success queues the properties first and then the callback with 1.
void CompleteGcLeaderboardLoad(const std::shared_ptr<GameKitLeaderboard>& leaderboard,
                               const std::shared_ptr<GameCenterScriptHandle>& owner,
                               const std::vector<GameKitScore>& scores, const GameKitError* error)
{
    LogGameCenterScores(scores, error);
    if (error != nullptr)
    {
        QueueGameCenterCallback("LeaderboardCallbackWrapper", 0);
        return;
    }
    // The leaderboard is read here, within the completion, because the delivery runs later and has
    // no hold on it.
    GcLeaderboardResult result{scores, leaderboard->LocalPlayerScore(), leaderboard->MaxRange(),
                               leaderboard->Title().value_or("")};
    // The delivery has its own share of the handle, so the script object stays reachable until the
    // properties are set, even if the native object is destroyed first.
    QueueGameCenterDelivery([result = std::move(result), owner]
                            { DeliverGcLeaderboardResult(result, owner->Get()); });
    QueueGameCenterCallback("LeaderboardCallbackWrapper", 1);
}

// Takes over a leaderboard whose category, scopes and range are already set and starts its query.
// The native object is complete before LoadScores runs, and a leaderboard that could not be
// created gives null.
GcLeaderboardNative* StartGcLeaderboardLoad(ScriptingObjectPtr owner, std::unique_ptr<GameKitLeaderboard> created)
{
    if (created == nullptr)
        return nullptr;
    auto* native = new GcLeaderboardNative{std::shared_ptr<GameKitLeaderboard>(std::move(created)),
                                           std::make_shared<GameCenterScriptHandle>(owner)};
    // Holds the leaderboard for the length of the LoadScores call, independent of the native
    // object.
    std::shared_ptr<GameKitLeaderboard> leaderboard = native->leaderboard;
    std::shared_ptr<GameCenterScriptHandle> handle = native->owner;
    // The handler holds the leaderboard weakly: the leaderboard holds the
    // handler, and the native object (or the load's caller) holds it.
    std::weak_ptr<GameKitLeaderboard> weakLeaderboard = leaderboard;
    leaderboard->LoadScores(
        [weakLeaderboard, handle](const std::vector<GameKitScore>& scores, const GameKitError* error)
        {
            // If nothing holds the leaderboard any more, for instance after the native object was
            // destroyed, the lock fails and the script is not called.
            if (std::shared_ptr<GameKitLeaderboard> alive = weakLeaderboard.lock())
                CompleteGcLeaderboardLoad(alive, handle, scores, error);
        });
    return native;
}
} // namespace

// Starts the sign-in and returns; the outcomes reach the script through queued calls, not from
// within this one. A player already signed in is confirmed without loading the photo again.
void GameCenterAuthenticate()
{
    const GameCenterState& state = GetGameCenterState();
    GameKit& kit = GetGameKit();
    if (!state.available)
    {
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (kit.IsLocalPlayerAuthenticated())
    {
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
        return;
    }
    // Systems that support it get a handler that may be called several times; the others get a
    // completion handler for this one attempt.
    if (kit.RespondsToSetAuthenticateHandler())
    {
        kit.SetAuthenticateHandler(
            [](void* viewController, const GameKitError*)
            {
                // The system calls again once the player has signed in.
                if (viewController != nullptr)
                {
                    GetGameKit().PresentViewController(viewController);
                    return;
                }
                AfterGameCenterAuthentication();
            });
    }
    else
        kit.AuthenticateWithCompletionHandler([](const GameKitError*) { AfterGameCenterAuthentication(); });
}

// Availability is tested first, so the kit is not asked for a player when it did not load or the
// system is too old.
bool GameCenterIsAuthenticated()
{
    return GetGameCenterState().available && GetGameKit().IsLocalPlayerAuthenticated();
}

// Empty both when Game Center is unavailable and when the player has no alias; callers cannot tell
// the two apart. Sign-in is not checked here.
std::string GameCenterUserName()
{
    if (!GetGameCenterState().available)
        return "";
    return GetGameKit().LocalPlayer().alias.value_or("");
}

std::string GameCenterUserID()
{
    if (!GetGameCenterState().available)
        return "";
    return GetGameKit().LocalPlayer().playerID.value_or("");
}

bool GameCenterIsUnderage()
{
    return GetGameCenterState().available && GetGameKit().IsLocalPlayerUnderage();
}

// Returns the image stored at sign-in, or creates and stores a blank one. The stored image is used
// just for a player who is signed in, so after a sign-out the blank takes the place of the photo.
// A later sign-in delivery replaces the blank in turn.
ScriptingObjectPtr GameCenterUserImage()
{
    // Asked before the lock is taken, so the sign-in query to the kit does not run with the mutex
    // held.
    const bool authenticated = GameCenterIsAuthenticated();
    std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
    GameCenterState& state = GetGameCenterState();
    if (authenticated && state.localUserImage != nullptr)
    {
        // The handle can be empty when its texture could not be created; a blank is then tried
        // below.
        if (ScriptingObjectPtr image = state.localUserImage->Get())
            return image;
    }
    ScriptingObjectPtr blank = NewGameCenterTexture(nullptr);
    state.localUserImage = std::make_unique<GameCenterScriptHandle>(blank);
    return blank;
}

void GameCenterLoadFriends()
{
    if (!GameCenterIsAuthenticated())
    {
        // This answer is a direct call, so the script's callback runs before GameCenterLoadFriends
        // returns.
        CallGameCenterInt("TriggerFriendsCallbackWrapper", 0);
        return;
    }
    // An error is not examined: no IDs lead to the empty case.
    GetGameKit().LoadFriendIDs([](const std::vector<std::string>* ids, const GameKitError*)
                               { LoadGameCenterPlayers(ids, true); });
}

void GameCenterLoadUsers(const std::vector<std::string>& userIDs)
{
    // Called for its loading alone: LoadGameCenterPlayers takes the kit from GetGameKit, which it
    // does not load itself.
    LoadedGameKit();
    LoadGameCenterPlayers(&userIDs, false);
}

// Works in the same stages as the players' load: the descriptions, then one image per index, then
// the trigger. On an error the list is cleared with a count of 0 and the trigger still follows, so
// the request ends for the script.
void GameCenterLoadAchievementDescriptions()
{
    LoadedGameKit().LoadAchievementDescriptions(
        [](const std::vector<GameKitAchievementDescription>& descriptions, const GameKitError* error)
        {
            if (error != nullptr)
            {
                ConsolePrint("Failed to load achievement descriptions %s\n", error->localizedDescription.c_str());
                QueueGameCenterCallback("ClearAchievementDescriptions", 0);
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
                return;
            }
            const std::int32_t count = static_cast<std::int32_t>(descriptions.size());
            QueueGameCenterDelivery([descriptions] { DeliverAchievementDescriptions(descriptions); });
            if (count == 0)
            {
                // No image completion will run for an empty list, so the trigger is sent from
                // here.
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
                return;
            }
            // Counted per load, as the players' photos are.
            auto imagesSeen = std::make_shared<std::atomic<std::int32_t>>(0);
            for (std::int32_t i = 0; i < count; ++i)
            {
                GetGameKit().LoadAchievementDescriptionImage(
                    descriptions[static_cast<std::size_t>(i)],
                    [i, count, imagesSeen](const GameKitImage* image, const GameKitError* imageError)
                    {
                        // A failed image is skipped, unlike a player's photo, which is replaced by
                        // a blank. No error and no image still gives the blank texture.
                        if (imageError == nullptr)
                        {
                            QueueGameCenterDelivery(
                                [i, picture = CopyGameKitImage(image)]
                                {
                                    CallGameCenterObjectAt(
                                        "SetAchievementDescriptionImage",
                                        NewGameCenterTexture(picture.has_value() ? &*picture : nullptr), i);
                                });
                        }
                        // Counts up, failed images included: with three descriptions the sums are
                        // 1, 2 and 3, and the third one sends the trigger. The image is queued
                        // before the count rises, so the trigger comes after it.
                        if (imagesSeen->fetch_add(1) + 1 == count)
                            QueueGameCenterCallback("TriggerAchievementDescriptionCallback");
                    });
            }
        });
}

// Loads the achievements, replaces the cache with them and delivers them to the script. A failed
// load leaves the existing cache alone.
void GameCenterLoadAchievements()
{
    LoadedGameKit().LoadAchievements(
        [](const std::vector<std::shared_ptr<GameKitAchievement>>& achievements, const GameKitError* error)
        {
            if (error != nullptr)
            {
                ConsolePrint("Failed to load achievements %s\n", error->localizedDescription.c_str());
                QueueGameCenterDelivery([] { DeliverAchievements({}); });
                return;
            }
            const std::int32_t count = static_cast<std::int32_t>(achievements.size());
            std::vector<GameCenterAchievementRecord> records;
            records.reserve(achievements.size());
            // Built apart from the shared cache and moved in under the lock, so other threads see
            // either the old map or the finished new one.
            auto cache = std::make_unique<GameCenterAchievementCache>();
            for (std::int32_t i = 0; i < count; ++i)
            {
                const std::shared_ptr<GameKitAchievement>& achievement = achievements[static_cast<std::size_t>(i)];
                ConsolePrint("Nr %d: %s - %d - %s\n", i, achievement->identifier.c_str(),
                             achievement->completed ? 1 : 0, GameCenterDateText(achievement->lastReportedDate).c_str());
                (*cache)[achievement->identifier] = achievement;
                // Copied by value because a progress report may change the cached achievement's
                // percentage before the delivery runs.
                records.push_back({achievement->identifier, achievement->percentComplete, achievement->completed,
                                   achievement->hidden, achievement->lastReportedDate});
            }
            {
                std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
                s_AchievementCache = std::move(cache);
            }
            QueueGameCenterDelivery([records = std::move(records)] { DeliverAchievements(records); });
        });
}

// Reports progress against the cached achievements, loading them first when there is no cache yet.
// The identifier and percentage are copied into the completion, since the caller's string may be
// gone by then.
void GameCenterReportProgress(const std::string& identifier, double percent)
{
    GameKit& kit = LoadedGameKit();
    {
        std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
        // With the cache the report is applied from it, once; loading the
        // achievements again would apply it a second time and tell the
        // script of a failure after its success.
        if (s_AchievementCache != nullptr)
        {
            ReportProgressWithCache(identifier, percent);
            return;
        }
    }
    kit.LoadAchievements(
        [identifier, percent](const std::vector<std::shared_ptr<GameKitAchievement>>& achievements,
                              const GameKitError* error)
        {
            if (error != nullptr)
                return;
            {
                std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
                // Another load may have filled the cache while this one was under way. That cache
                // is kept, since it may already hold percentages raised by newer reports.
                if (s_AchievementCache == nullptr)
                {
                    s_AchievementCache = std::make_unique<GameCenterAchievementCache>();
                    for (const std::shared_ptr<GameKitAchievement>& achievement : achievements)
                        (*s_AchievementCache)[achievement->identifier] = achievement;
                }
            }
            ReportProgressWithCache(identifier, percent);
        });
}

void GameCenterReportScore(std::int64_t score, const std::string& leaderboardID)
{
    LoadedGameKit().ReportScore(leaderboardID, score,
                                [](const GameKitError* error)
                                { QueueGameCenterCallback("ScoreCallbackWrapper", error == nullptr ? 1 : 0); });
}

// Loads one score, the first of the leaderboard over all time, and hands it to the script in an
// array. No native object is returned, so the query has to own itself while it runs.
void GameCenterLoadScores(const std::string& leaderboardID)
{
    constexpr std::int32_t kAllTimeScope = 2;
    std::unique_ptr<GameKitLeaderboard> created = LoadedGameKit().NewLeaderboard(nullptr);
    if (created == nullptr)
        return;
    // Shared ownership is needed so that the handler below can hold the leaderboard as well.
    std::shared_ptr<GameKitLeaderboard> leaderboard(std::move(created));
    leaderboard->SetCategory(leaderboardID);
    leaderboard->SetTimeScope(kAllTimeScope);
    leaderboard->SetRange(1, 1);
    // The query keeps itself alive until it completes.
    leaderboard->LoadScores(
        [keep = leaderboard](const std::vector<GameKitScore>& scores, const GameKitError* error) mutable
        {
            LogGameCenterScores(scores, error);
            QueueGameCenterDelivery(
                [scores, failed = error != nullptr]
                { CallGameCenterArray("ScoreLoaderCallbackWrapper", NewGameCenterScoreArray(scores, failed)); });
            // The leaderboard holds the handler and the handler holds the leaderboard; dropping
            // this reference breaks the circle. It comes last because it may destroy the
            // leaderboard, and the lambda is mutable for its sake.
            keep.reset();
        });
}

void GameCenterShowAchievementsUI()
{
    // The screen's delegate dismisses it when the player closes it.
    LoadedGameKit().PresentAchievementScreen([] { GetGameKit().DismissScreen(); });
}

void GameCenterShowLeaderboardUI(const std::string* leaderboardID, std::int32_t timeScope)
{
    // A null ID stays an absent category, which the kit receives as something other than an empty
    // one.
    std::optional<std::string> category;
    if (leaderboardID != nullptr)
        category = *leaderboardID;
    LoadedGameKit().PresentLeaderboardScreen(category, timeScope, [] { GetGameKit().DismissScreen(); });
}

void GameCenterResetAllAchievements()
{
    LoadedGameKit().ResetAchievements(
        [](const GameKitError* error)
        { QueueGameCenterCallback("TriggerResetAchievementCallback", error == nullptr ? 1 : 0); });
}

void GameCenterShowDefaultAchievementBanner(bool show)
{
    // Just stores the flag. ReportProgressWithCache copies it into an achievement at the next
    // report it sends, on systems from 5.0.
    s_ShowAchievementBanner.store(show);
}

// Sets up a query for a range of scores and starts it for the given script object. The range is a
// starting position and a count, not a last position: from 11 and count 10 ask for places 11 to
// 20. A null answer means no leaderboard was created and no load is running.
GcLeaderboardNative* GcLeaderboardLoadScores(ScriptingObjectPtr leaderboard, const std::string& leaderboardID,
                                             std::int32_t from, std::int32_t count, std::int32_t playerScope,
                                             std::int32_t timeScope)
{
    std::unique_ptr<GameKitLeaderboard> created = LoadedGameKit().NewLeaderboard(nullptr);
    if (created == nullptr)
        return nullptr;
    created->SetCategory(leaderboardID);
    created->SetTimeScope(timeScope);
    created->SetPlayerScope(playerScope);
    created->SetRange(from, count);
    return StartGcLeaderboardLoad(leaderboard, std::move(created));
}

// The variant for named players: the leaderboard is created with their IDs, and the player scope
// and range are fixed here instead of coming from the caller.
GcLeaderboardNative* GcLeaderboardLoadScoresWithUsers(ScriptingObjectPtr leaderboard,
                                                      const std::string& leaderboardID, std::int32_t timeScope,
                                                      const std::vector<std::string>& userIDs)
{
    std::unique_ptr<GameKitLeaderboard> created = LoadedGameKit().NewLeaderboard(&userIDs);
    if (created == nullptr)
        return nullptr;
    created->SetCategory(leaderboardID);
    created->SetTimeScope(timeScope);
    created->SetPlayerScope(0);
    created->SetRange(1, 10);
    return StartGcLeaderboardLoad(leaderboard, std::move(created));
}

// A null native object counts as not loading, so the null answer of a load function can be passed
// in directly.
bool GcLeaderboardIsLoading(const GcLeaderboardNative* native)
{
    return native != nullptr && native->leaderboard != nullptr && native->leaderboard->IsLoading();
}

// Drops the native object's shares of the leaderboard and the script handle; a delivery already
// queued keeps its own share of the handle. Null is accepted, as delete ignores it.
void DestroyGcLeaderboardNative(GcLeaderboardNative* native)
{
    delete native;
}

// Compares the dotted numbers from left to right, with a missing component counting as 0. "10.0"
// is at least "9.3" because 10 is greater than 9 as a number, "4.1.3" is at least "4.1", and "5"
// equals "5.0".
bool IsSystemVersionAtLeast(const std::string& deviceVersion, const char* version)
{
    const char* device = deviceVersion.c_str();
    const char* wanted = version;
    while (*device != '\0' || *wanted != '\0')
    {
        char* deviceEnd = nullptr;
        char* wantedEnd = nullptr;
        // On an ended text strtol returns 0 and leaves the end pointer on the terminator, so the
        // shorter version goes on supplying zeros until the longer one ends.
        const long devicePart = std::strtol(device, &deviceEnd, 10);
        const long wantedPart = std::strtol(wanted, &wantedEnd, 10);
        if (devicePart != wantedPart)
            return devicePart > wantedPart;
        // Past this component and its dot; anything else ends the text.
        device = *deviceEnd == '.' ? deviceEnd + 1 : "";
        wanted = *wantedEnd == '.' ? wantedEnd + 1 : "";
    }
    // Both texts ended with no component differing, so the versions are equal.
    return true;
}

// Null removes the override and brings back the device's own version.
void SetGameCenterSystemVersion(const char* version)
{
    s_GameCenterHasVersionOverride = version != nullptr;
    s_GameCenterVersionOverride = version != nullptr ? version : "";
}

// Clears the state, the cache and the banner flag, so the next use works out availability again.
// The version override is kept and has to be removed with SetGameCenterSystemVersion.
void ResetGameCenterState()
{
    std::lock_guard<std::recursive_mutex> lock(s_GameCenterMutex);
    s_GameCenterState.reset();
    s_AchievementCache.reset();
    s_ShowAchievementBanner.store(false);
}
