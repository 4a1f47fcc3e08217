// What native plug-ins hear from the shell without being wired into the
// application delegate: the shell re-posts life-cycle events, notifications,
// URL openings and the game view's appearance on the default notification
// center, and an object subscribes to the names whose handlers it has. An
// object says which handlers it has through AnsweredSelectors (a mask of
// ListenerSelector); only those are subscribed or forwarded to.
//
// RenderPluginDelegate is the render plug-in's hook into surface rebuilds
// and frames; RenderPluginArrayDelegate fans every event out to several.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct Notification;
struct OrvixDisplaySurfaceBase;
struct RenderingSurfaceParams;
class PlistValue;

// The shell's notification names.
extern const char* const kOrvixDidReceiveLocalNotification;
extern const char* const kOrvixDidReceiveRemoteNotification;
extern const char* const kOrvixDidRegisterForRemoteNotificationsWithDeviceToken;
extern const char* const kOrvixDidFailToRegisterForRemoteNotificationsWithError;
extern const char* const kOrvixOnOpenURL;
extern const char* const kOrvixViewWillAppear;
extern const char* const kOrvixViewDidAppear;
extern const char* const kOrvixViewWillDisappear;
extern const char* const kOrvixViewDidDisappear;
extern const char* const kOrvixInterfaceWillChangeOrientation;
extern const char* const kOrvixInterfaceDidChangeOrientation;

enum ListenerSelector : std::uint32_t
{
    kSelDidFinishLaunching = 1u << 0,
    kSelDidBecomeActive = 1u << 1,
    kSelWillResignActive = 1u << 2,
    kSelDidEnterBackground = 1u << 3,
    kSelWillEnterForeground = 1u << 4,
    kSelWillTerminate = 1u << 5,
    kSelDidRegisterForRemoteNotificationsWithDeviceToken = 1u << 6,
    kSelDidFailToRegisterForRemoteNotificationsWithError = 1u << 7,
    kSelDidReceiveRemoteNotification = 1u << 8,
    kSelDidReceiveLocalNotification = 1u << 9,
    kSelOnOpenURL = 1u << 10,
    kSelApplicationDidReceiveMemoryWarning = 1u << 11,
    kSelApplicationSignificantTimeChange = 1u << 12,
    kSelApplicationWillChangeStatusBarFrame = 1u << 13,
    kSelApplicationWillChangeStatusBarOrientation = 1u << 14,
    kSelViewDidDisappear = 1u << 15,
    kSelViewWillDisappear = 1u << 16,
    kSelViewDidAppear = 1u << 17,
    kSelViewWillAppear = 1u << 18,
    kSelInterfaceWillChangeOrientation = 1u << 19,
    kSelInterfaceDidChangeOrientation = 1u << 20,
    kSelMainDisplayInited = 1u << 21,
    kSelOnBeforeMainDisplaySurfaceRecreate = 1u << 22,
    kSelOnAfterMainDisplaySurfaceRecreate = 1u << 23,
    kSelOnFrameResolved = 1u << 24,
};

// An object that may handle shell events. Handlers it does not answer are
// never called.
class ShellListener
{
public:
    virtual ~ShellListener() = default;
    virtual std::uint32_t AnsweredSelectors() const = 0;
    bool Answers(std::uint32_t selector) const { return (AnsweredSelectors() & selector) != 0; }

    // Life cycle.
    virtual void didFinishLaunching(const Notification&) {}
    virtual void didBecomeActive(const Notification&) {}
    virtual void willResignActive(const Notification&) {}
    virtual void didEnterBackground(const Notification&) {}
    virtual void willEnterForeground(const Notification&) {}
    virtual void willTerminate(const Notification&) {}
    // Application delegate.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(const Notification&) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(const Notification&) {}
    virtual void didReceiveRemoteNotification(const Notification&) {}
    virtual void didReceiveLocalNotification(const Notification&) {}
    virtual void onOpenURL(const Notification&) {}
    virtual void applicationDidReceiveMemoryWarning(const Notification&) {}
    virtual void applicationSignificantTimeChange(const Notification&) {}
    virtual void applicationWillChangeStatusBarFrame(const Notification&) {}
    virtual void applicationWillChangeStatusBarOrientation(const Notification&) {}
    // View controller.
    virtual void viewDidDisappear(const Notification&) {}
    virtual void viewWillDisappear(const Notification&) {}
    virtual void viewDidAppear(const Notification&) {}
    virtual void viewWillAppear(const Notification&) {}
    virtual void interfaceWillChangeOrientation(const Notification&) {}
    virtual void interfaceDidChangeOrientation(const Notification&) {}
};

// Posts the name with the application delegate as the sender.
void PostShellNotification(const char* name, const PlistValue* payload);
// The sender of shell notifications (set by the application delegate).
void SetShellNotificationSender(const void* applicationDelegate);

void RegisterLifeCycleListener(ShellListener* listener);
// The life cycle, then the application delegate's events.
void RegisterAppDelegateListener(ShellListener* listener);
void RegisterViewControllerListener(ShellListener* listener);
// Removes the six view and interface subscriptions.
void UnregisterViewControllerListener(ShellListener* listener);

class RenderPluginDelegate : public ShellListener
{
public:
    // The base has every handler (each does nothing).
    std::uint32_t AnsweredSelectors() const override;

    // Stores the record, then subscribes to the life cycle.
    virtual void mainDisplayInited(OrvixDisplaySurfaceBase* surface);
    virtual void onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams&) {}
    virtual void onAfterMainDisplaySurfaceRecreate() {}
    virtual void onFrameResolved() {}

    OrvixDisplaySurfaceBase* mainDisplaySurface = nullptr;
};

// Forwards every event to each element that answers it, in array order.
class RenderPluginArrayDelegate : public RenderPluginDelegate
{
public:
    void mainDisplayInited(OrvixDisplaySurfaceBase* surface) override;
    void onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams& params) override;
    void onAfterMainDisplaySurfaceRecreate() override;
    void onFrameResolved() override;
    void didBecomeActive(const Notification& n) override;
    void willResignActive(const Notification& n) override;
    void didEnterBackground(const Notification& n) override;
    void willEnterForeground(const Notification& n) override;
    void willTerminate(const Notification& n) override;

    // Not owned.
    std::vector<RenderPluginDelegate*> delegateArray;
};
