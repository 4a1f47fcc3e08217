// This platform's GameKit: the framework is loaded by path once, as on the
// phone; Linux has no such file, so loading fails, is logged once, and every
// later call finds no class.
#include "Platform/GameKit/GameKit.h"

#include "Runtime/Base/Log/LogAssert.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace
{
// The path holds slashes, so dlopen takes it as a file name and does not look through the library
// search directories.
constexpr const char kGameKitFrameworkPath[] = "/System/Library/Frameworks/GameKit.framework/GameKit";

// The GameKit that GetGameKit falls back to when none is installed. Its queries answer false,
// empty or null, and its requests drop the handler without calling it, so a caller must not wait
// for a completion to go on.
class FrameworkGameKit final : public GameKit
{
public:
    ~FrameworkGameKit() override
    {
        // The handle is null when Load was not called or found nothing, and dlclose needs a handle
        // that dlopen gave.
        if (m_Framework != nullptr)
            dlclose(m_Framework);
    }

    bool Load() override
    {
        // Threads that call Load together wait here until the first one's attempt is over. A
        // failed attempt also returns normally and so uses up the flag: it is not tried again and
        // the warning is not repeated.
        std::call_once(m_Once,
                       [this]
                       {
                           m_Framework = dlopen(kGameKitFrameworkPath, RTLD_LAZY | RTLD_LOCAL);
                           if (m_Framework == nullptr)
                               ReportLogMessage("GameKit framework not found: Game Center is unavailable", 0,
                                                __FILE__, __LINE__, kLogModeWarning, 0);
                       });
        // The answer does not depend on m_Framework, so it stays false even if dlopen found a
        // file.
        return HasLocalPlayerClass();
    }
    // Even a loaded file gives no classes here: this platform has no
    // object runtime to look them up in.
    bool HasLocalPlayerClass() override { return false; }

    bool IsLocalPlayerAuthenticated() override { return false; }
    bool IsLocalPlayerUnderage() override { return false; }
    GameKitPlayer LocalPlayer() override { return {}; }
    bool RespondsToSetAuthenticateHandler() override { return false; }
    void SetAuthenticateHandler(std::function<void(void*, const GameKitError*)>) override {}
    void AuthenticateWithCompletionHandler(GameKitCompletion) override {}
    void PresentViewController(void*) override {}
    void LoadLocalPlayerPhoto(GameKitImageHandler) override {}
    void LoadFriendIDs(std::function<void(const std::vector<std::string>*, const GameKitError*)>) override {}
    void LoadPlayers(const std::vector<std::string>&,
                     std::function<void(const std::vector<GameKitPlayer>*, const GameKitError*)>) override
    {
    }
    void LoadPlayerPhoto(const GameKitPlayer&, GameKitImageHandler) override {}
    void LoadAchievementDescriptions(
        std::function<void(const std::vector<GameKitAchievementDescription>&, const GameKitError*)>) override
    {
    }
    void LoadAchievementDescriptionImage(const GameKitAchievementDescription&, GameKitImageHandler) override {}
    void LoadAchievements(
        std::function<void(const std::vector<std::shared_ptr<GameKitAchievement>>&, const GameKitError*)>) override
    {
    }
    // With no class to make an object from, the answer is null, and the caller has to check for it
    // before setting a percent.
    std::shared_ptr<GameKitAchievement> NewAchievement(const std::string&) override { return nullptr; }
    void ReportAchievement(const std::shared_ptr<GameKitAchievement>&, GameKitCompletion) override {}
    void ResetAchievements(GameKitCompletion) override {}
    void ReportScore(const std::string&, std::int64_t, GameKitCompletion) override {}
    std::unique_ptr<GameKitLeaderboard> NewLeaderboard(const std::vector<std::string>*) override { return nullptr; }
    bool PresentAchievementScreen(std::function<void()>) override { return false; }
    bool PresentLeaderboardScreen(const std::optional<std::string>&, std::int32_t, std::function<void()>) override
    {
        return false;
    }
    void DismissScreen() override {}

private:
    std::once_flag m_Once;
    // Written inside the call_once of Load and read again by the destructor.
    void* m_Framework = nullptr;
};

FrameworkGameKit s_FrameworkGameKit;
// Null selects s_FrameworkGameKit. The pointer does not own its kit, so whoever installs one keeps
// it alive while callers may still use it.
std::atomic<GameKit*> s_InstalledGameKit{nullptr};
} // namespace

GameKit& GetGameKit()
{
    // The acquire pairs with the release in SetGameKit: a thread that sees the new pointer also
    // sees what the installing thread wrote to the kit before.
    GameKit* installed = s_InstalledGameKit.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : s_FrameworkGameKit;
}

void SetGameKit(GameKit* kit)
{
    s_InstalledGameKit.store(kit, std::memory_order_release);
}
