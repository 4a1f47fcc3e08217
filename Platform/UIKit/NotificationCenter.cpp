/*
 * Keeps one flat list of subscriptions and delivers a posted name by walking it in order, calling
 * the handlers synchronously inside the post. Handlers may change the list during that walk, so
 * removal takes two steps: an entry is marked at once, which stops its delivery, and Compact
 * erases marked entries when no post is running. The public functions share the state behind
 * Center(), and nothing locks it.
 */
#include "Platform/UIKit/NotificationCenter.h"

#include <cstdint>
#include <vector>

// These get external linkage from the extern declarations in the header; a const at namespace
// scope would otherwise be private to its source file. Posts match names by text, not by address.
const char* const kApplicationDidFinishLaunchingNotification = "ApplicationDidFinishLaunching";
const char* const kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActive";
const char* const kApplicationWillResignActiveNotification = "ApplicationWillResignActive";
const char* const kApplicationDidEnterBackgroundNotification = "ApplicationDidEnterBackground";
const char* const kApplicationWillEnterForegroundNotification = "ApplicationWillEnterForeground";
const char* const kApplicationWillTerminateNotification = "ApplicationWillTerminate";
const char* const kApplicationDidReceiveMemoryWarningNotification = "ApplicationDidReceiveMemoryWarning";
const char* const kApplicationSignificantTimeChangeNotification = "ApplicationSignificantTimeChange";
const char* const kApplicationWillChangeStatusBarFrameNotification = "ApplicationWillChangeStatusBarFrame";
const char* const kApplicationWillChangeStatusBarOrientationNotification =
    "ApplicationWillChangeStatusBarOrientation";

namespace
{
struct Subscription
{
    void* observer;
    std::string name;
    NotificationHandler handler;
    const void* sender;
    // Subscriptions made during a post carry its number and are skipped by it.
    std::uint64_t addedDuringPost;
    bool removed;
};

struct CenterState
{
    std::vector<Subscription> subscriptions;
    std::uint64_t postNumber = 0;
    // Number of posts on the stack: 2 while a handler's own post runs inside another.
    int postDepth = 0;
};

CenterState& Center()
{
    static CenterState s_Center;
    return s_Center;
}

// Erasing shifts later entries down, which would make a running index loop skip some, so marked
// entries stay until the outermost post has ended.
void Compact(CenterState& center)
{
    if (center.postDepth != 0)
        return;
    std::erase_if(center.subscriptions, [](const Subscription& s) { return s.removed; });
}
} // namespace

void AddNotificationObserver(void* observer, std::string_view name, NotificationHandler handler,
                             const void* sender)
{
    // Incomplete requests are dropped silently. Removal reads an empty name as every name, so no
    // subscription may carry one.
    if (observer == nullptr || handler == nullptr || name.empty())
        return;
    CenterState& center = Center();
    center.subscriptions.push_back(Subscription{observer, std::string(name), handler, sender,
                                                center.postDepth > 0 ? center.postNumber : 0, false});
}

// Matches are marked whatever their handler or sender, and a marked entry gets no further calls,
// even from a post already under way.
void RemoveNotificationObserver(void* observer, std::string_view name)
{
    CenterState& center = Center();
    for (Subscription& subscription : center.subscriptions)
    {
        if (subscription.observer == observer && (name.empty() || subscription.name == name))
            subscription.removed = true;
    }
    Compact(center);
}

// The notification borrows the caller's name, sender and payload, so a handler that needs them
// after it returns must copy them.
void PostNotification(std::string_view name, const void* object, const PlistValue* userInfo)
{
    CenterState& center = Center();
    const std::uint64_t post = ++center.postNumber;
    ++center.postDepth;
    const Notification notification{name, object, userInfo};
    // Index loop: handlers may subscribe (growing the vector) while we walk.
    for (std::size_t i = 0; i < center.subscriptions.size(); ++i)
    {
        const Subscription& subscription = center.subscriptions[i];
        if (subscription.removed || subscription.addedDuringPost == post || subscription.name != name)
            continue;
        if (subscription.sender != nullptr && subscription.sender != object)
            continue;
        // Read out before the call: the handler may subscribe, and a growing vector moves its
        // entries and leaves the reference dangling. Do not use the reference after the call.
        void* observer = subscription.observer;
        const NotificationHandler handler = subscription.handler;
        handler(observer, notification);
    }
    // After a nested post the depth is still above 0, so Compact does nothing and the outer loop's
    // index stays right.
    --center.postDepth;
    Compact(center);
}

int CountNotificationObservers(void* observer, std::string_view name)
{
    int count = 0;
    for (const Subscription& subscription : Center().subscriptions)
    {
        if (!subscription.removed && subscription.observer == observer && subscription.name == name)
            ++count;
    }
    return count;
}

void RemoveAllNotificationObservers()
{
    CenterState& center = Center();
    for (Subscription& subscription : center.subscriptions)
        subscription.removed = true;
    Compact(center);
}
