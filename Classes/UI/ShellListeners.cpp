/*
 * Connects listener objects to named notifications and passes render events on to render plugins.
 * A route ties a selector bit to a notification name and a handler; Subscribe adds an observer for
 * the routes whose bit the listener answers. PostShellNotification sends under the sender kept in
 * s_Sender, which is null until SetShellNotificationSender has run. RenderPluginDelegate
 * subscribes itself to life-cycle events when the main display is set up, and
 * RenderPluginArrayDelegate hands the calls it receives to its elements.
 */
#include "Classes/UI/ShellListeners.h"

#include "Platform/UIKit/NotificationCenter.h"

// Const pointers at namespace scope are private to their file unless declared extern first, so
// other files can use these names only through the header's declarations.
const char* const kOrvixDidReceiveLocalNotification = "kOrvixDidReceiveLocalNotification";
const char* const kOrvixDidReceiveRemoteNotification = "kOrvixDidReceiveRemoteNotification";
const char* const kOrvixDidRegisterForRemoteNotificationsWithDeviceToken =
    "kOrvixDidRegisterForRemoteNotificationsWithDeviceToken";
const char* const kOrvixDidFailToRegisterForRemoteNotificationsWithError =
    "kOrvixDidFailToRegisterForRemoteNotificationsWithError";
const char* const kOrvixOnOpenURL = "kOrvixOnOpenURL";
const char* const kOrvixViewWillAppear = "kOrvixViewWillAppear";
const char* const kOrvixViewDidAppear = "kOrvixViewDidAppear";
const char* const kOrvixViewWillDisappear = "kOrvixViewWillDisappear";
const char* const kOrvixViewDidDisappear = "kOrvixViewDidDisappear";
const char* const kOrvixInterfaceWillChangeOrientation = "kOrvixInterfaceWillChangeOrientation";
const char* const kOrvixInterfaceDidChangeOrientation = "kOrvixInterfaceDidChangeOrientation";

namespace
{
const void* s_Sender = nullptr;

typedef void (ShellListener::*ListenerMethod)(const Notification&);

struct Route
{
    std::uint32_t selector;
    // The address of the name variable, so its text is read when Subscribe runs and not during
    // static initialisation, whose order between source files is not fixed.
    const char* const* name;
    ListenerMethod method;
    NotificationHandler handler;
};

// Wraps a member function as a plain function, since a handler receives its observer untyped. The
// cast is valid because Subscribe passes a ShellListener pointer; a derived class's pointer turned
// straight into void* could land on the wrong subobject.
template <ListenerMethod Method> void Deliver(void* observer, const Notification& notification)
{
    (static_cast<ShellListener*>(observer)->*Method)(notification);
}

// One method name fills both the member pointer and the template argument, so the two cannot
// disagree.
#define ORVIX_ROUTE(sel, name, method) {sel, &name, &ShellListener::method, &Deliver<&ShellListener::method>}

const Route kLifeCycleRoutes[] = {
    ORVIX_ROUTE(kSelDidFinishLaunching, kApplicationDidFinishLaunchingNotification, didFinishLaunching),
    ORVIX_ROUTE(kSelDidBecomeActive, kApplicationDidBecomeActiveNotification, didBecomeActive),
    ORVIX_ROUTE(kSelWillResignActive, kApplicationWillResignActiveNotification, willResignActive),
    ORVIX_ROUTE(kSelDidEnterBackground, kApplicationDidEnterBackgroundNotification, didEnterBackground),
    ORVIX_ROUTE(kSelWillEnterForeground, kApplicationWillEnterForegroundNotification, willEnterForeground),
    ORVIX_ROUTE(kSelWillTerminate, kApplicationWillTerminateNotification, willTerminate),
};

const Route kAppDelegateRoutes[] = {
    ORVIX_ROUTE(kSelDidRegisterForRemoteNotificationsWithDeviceToken,
                kOrvixDidRegisterForRemoteNotificationsWithDeviceToken,
                didRegisterForRemoteNotificationsWithDeviceToken),
    ORVIX_ROUTE(kSelDidFailToRegisterForRemoteNotificationsWithError,
                kOrvixDidFailToRegisterForRemoteNotificationsWithError,
                didFailToRegisterForRemoteNotificationsWithError),
    ORVIX_ROUTE(kSelDidReceiveRemoteNotification, kOrvixDidReceiveRemoteNotification,
                didReceiveRemoteNotification),
    ORVIX_ROUTE(kSelDidReceiveLocalNotification, kOrvixDidReceiveLocalNotification,
                didReceiveLocalNotification),
    ORVIX_ROUTE(kSelOnOpenURL, kOrvixOnOpenURL, onOpenURL),
    ORVIX_ROUTE(kSelApplicationDidReceiveMemoryWarning, kApplicationDidReceiveMemoryWarningNotification,
                applicationDidReceiveMemoryWarning),
    ORVIX_ROUTE(kSelApplicationSignificantTimeChange, kApplicationSignificantTimeChangeNotification,
                applicationSignificantTimeChange),
    ORVIX_ROUTE(kSelApplicationWillChangeStatusBarFrame, kApplicationWillChangeStatusBarFrameNotification,
                applicationWillChangeStatusBarFrame),
    ORVIX_ROUTE(kSelApplicationWillChangeStatusBarOrientation,
                kApplicationWillChangeStatusBarOrientationNotification,
                applicationWillChangeStatusBarOrientation),
};

const Route kViewControllerRoutes[] = {
    ORVIX_ROUTE(kSelViewDidDisappear, kOrvixViewDidDisappear, viewDidDisappear),
    ORVIX_ROUTE(kSelViewWillDisappear, kOrvixViewWillDisappear, viewWillDisappear),
    ORVIX_ROUTE(kSelViewDidAppear, kOrvixViewDidAppear, viewDidAppear),
    ORVIX_ROUTE(kSelViewWillAppear, kOrvixViewWillAppear, viewWillAppear),
    ORVIX_ROUTE(kSelInterfaceWillChangeOrientation, kOrvixInterfaceWillChangeOrientation,
                interfaceWillChangeOrientation),
    ORVIX_ROUTE(kSelInterfaceDidChangeOrientation, kOrvixInterfaceDidChangeOrientation,
                interfaceDidChangeOrientation),
};
#undef ORVIX_ROUTE

template <std::size_t N> void Subscribe(ShellListener* listener, const Route (&routes)[N])
{
    if (listener == nullptr)
        return;
    // The answer is taken once, at registration; a selector the listener starts to answer later is
    // not subscribed.
    const std::uint32_t answered = listener->AnsweredSelectors();
    for (const Route& route : routes)
    {
        if ((answered & route.selector) != 0)
            AddNotificationObserver(listener, *route.name, route.handler);
    }
}

// The first four have no route and reach a delegate by direct call; the other five arrive as
// notifications through kLifeCycleRoutes. Did-finish-launching is left out, so a delegate with
// this mask is not subscribed to it.
constexpr std::uint32_t kRenderDelegateSelectors =
    kSelMainDisplayInited | kSelOnBeforeMainDisplaySurfaceRecreate | kSelOnAfterMainDisplaySurfaceRecreate |
    kSelOnFrameResolved | kSelDidBecomeActive | kSelWillResignActive | kSelDidEnterBackground |
    kSelWillEnterForeground | kSelWillTerminate;
} // namespace

void SetShellNotificationSender(const void* applicationDelegate)
{
    s_Sender = applicationDelegate;
}

void PostShellNotification(const char* name, const PlistValue* payload)
{
    PostNotification(name, s_Sender, payload);
}

void RegisterLifeCycleListener(ShellListener* listener)
{
    Subscribe(listener, kLifeCycleRoutes);
}

// Includes the life-cycle routes, so one call gives a listener both tables.
void RegisterAppDelegateListener(ShellListener* listener)
{
    RegisterLifeCycleListener(listener);
    Subscribe(listener, kAppDelegateRoutes);
}

void RegisterViewControllerListener(ShellListener* listener)
{
    Subscribe(listener, kViewControllerRoutes);
}

// Goes through the whole table without asking AnsweredSelectors, so it also removes routes the
// listener has stopped answering since it registered.
void UnregisterViewControllerListener(ShellListener* listener)
{
    for (const Route& route : kViewControllerRoutes)
        RemoveNotificationObserver(listener, *route.name);
}

std::uint32_t RenderPluginDelegate::AnsweredSelectors() const
{
    return kRenderDelegateSelectors;
}

// Subscribing happens here, so life-cycle notifications posted earlier do not arrive through this
// registration. An override that leaves out this version gets neither the stored surface nor the
// subscription.
void RenderPluginDelegate::mainDisplayInited(OrvixDisplaySurfaceBase* surface)
{
    mainDisplaySurface = surface;
    RegisterLifeCycleListener(this);
}

void RenderPluginArrayDelegate::mainDisplayInited(OrvixDisplaySurfaceBase* surface)
{
    // The base call stores the surface and subscribes the array itself, which is what brings
    // life-cycle notifications to the forwarding methods below.
    RenderPluginDelegate::mainDisplayInited(surface);
    for (RenderPluginDelegate* element : delegateArray)
    {
        if (element != nullptr && element->Answers(kSelMainDisplayInited))
            element->mainDisplayInited(surface);
    }
}

// Calls elements in array order, skipping null entries and those that do not answer the selector.
// Answers is asked at each call, so a changed answer counts at once, unlike in a subscription. An
// element must not add to or remove from delegateArray during the call, since the loop is still
// walking it.
#define ORVIX_FORWARD(selector, call)                                                              \
    for (RenderPluginDelegate* element : delegateArray)                                            \
    {                                                                                              \
        if (element != nullptr && element->Answers(selector))                                      \
            element->call;                                                                         \
    }

void RenderPluginArrayDelegate::onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams& params)
{
    ORVIX_FORWARD(kSelOnBeforeMainDisplaySurfaceRecreate, onBeforeMainDisplaySurfaceRecreate(params))
}

void RenderPluginArrayDelegate::onAfterMainDisplaySurfaceRecreate()
{
    ORVIX_FORWARD(kSelOnAfterMainDisplaySurfaceRecreate, onAfterMainDisplaySurfaceRecreate())
}

void RenderPluginArrayDelegate::onFrameResolved()
{
    ORVIX_FORWARD(kSelOnFrameResolved, onFrameResolved())
}

// This method and the four after it are reached through the subscription made in
// mainDisplayInited, and hand the same notification object to the answering elements.
void RenderPluginArrayDelegate::didBecomeActive(const Notification& n)
{
    ORVIX_FORWARD(kSelDidBecomeActive, didBecomeActive(n))
}

void RenderPluginArrayDelegate::willResignActive(const Notification& n)
{
    ORVIX_FORWARD(kSelWillResignActive, willResignActive(n))
}

void RenderPluginArrayDelegate::didEnterBackground(const Notification& n)
{
    ORVIX_FORWARD(kSelDidEnterBackground, didEnterBackground(n))
}

void RenderPluginArrayDelegate::willEnterForeground(const Notification& n)
{
    ORVIX_FORWARD(kSelWillEnterForeground, willEnterForeground(n))
}

void RenderPluginArrayDelegate::willTerminate(const Notification& n)
{
    ORVIX_FORWARD(kSelWillTerminate, willTerminate(n))
}
#undef ORVIX_FORWARD
