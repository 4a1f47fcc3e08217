// The default notification center: observers subscribe to a name (and, when
// they ask, to one sender only); posting a name calls every matching
// observer, in subscription order, with the name, the sender and the
// payload. The system's own notifications (the application's life cycle,
// memory warnings, status-bar changes) are posted here by the shell, which
// stands in for the system on this platform.
//
// Main thread only. An observer may remove itself or others while a post is
// delivered; observers added during a post are not called by that post.
#pragma once

#include <string>
#include <string_view>

class PlistValue;

struct Notification
{
    std::string_view name;
    // The sender (the application delegate, or a view controller).
    const void* object = nullptr;
    // Null when the notification carries nothing.
    const PlistValue* userInfo = nullptr;
};

typedef void (*NotificationHandler)(void* observer, const Notification& notification);

// The system's notifications of the application's life cycle and state.
extern const char* const kApplicationDidFinishLaunchingNotification;
extern const char* const kApplicationDidBecomeActiveNotification;
extern const char* const kApplicationWillResignActiveNotification;
extern const char* const kApplicationDidEnterBackgroundNotification;
extern const char* const kApplicationWillEnterForegroundNotification;
extern const char* const kApplicationWillTerminateNotification;
extern const char* const kApplicationDidReceiveMemoryWarningNotification;
extern const char* const kApplicationSignificantTimeChangeNotification;
extern const char* const kApplicationWillChangeStatusBarFrameNotification;
extern const char* const kApplicationWillChangeStatusBarOrientationNotification;

// Subscribes; a null sender means any sender. The same observer may
// subscribe to one name with several handlers.
void AddNotificationObserver(void* observer, std::string_view name, NotificationHandler handler,
                             const void* sender = nullptr);
// Removes the observer's subscriptions to the name (every name when the
// name is empty).
void RemoveNotificationObserver(void* observer, std::string_view name = {});
void PostNotification(std::string_view name, const void* object, const PlistValue* userInfo);
// Subscriptions of the observer to the name (tests, diagnostics).
int CountNotificationObservers(void* observer, std::string_view name);
// Drops every subscription (tests; shut-down).
void RemoveAllNotificationObservers();
