// Listener registration by the handlers an object has, the render plug-in
// delegates, and the engine's notification records.
#include "Classes/UI/NotificationRecords.h"
#include "Classes/UI/ShellListeners.h"
#include "Classes/Orvix/DisplayManager.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PropertyList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives shell notifications into listeners and checks which handler runs, how often and with what
// payload. A listener reports the handlers it answers as a bit mask, a Register call subscribes it
// to its group's names, and posting a name then runs the matching handler. Render plug-in
// delegates join the same path once the main display is inited, and an array delegate also passes
// calls on to its elements. The delegate entry points post first and store their record
// afterwards. Observers and records outlive a test body, so they have to be cleared between tests.
const char* const kEveryName[] = {
    kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
    kApplicationWillResignActiveNotification, kApplicationDidEnterBackgroundNotification,
    kApplicationWillEnterForegroundNotification, kApplicationWillTerminateNotification,
    kApplicationDidReceiveMemoryWarningNotification, kApplicationSignificantTimeChangeNotification,
    kApplicationWillChangeStatusBarFrameNotification, kApplicationWillChangeStatusBarOrientationNotification,
    kOrvixDidReceiveLocalNotification, kOrvixDidReceiveRemoteNotification,
    kOrvixDidRegisterForRemoteNotificationsWithDeviceToken, kOrvixDidFailToRegisterForRemoteNotificationsWithError,
    kOrvixOnOpenURL, kOrvixViewWillAppear, kOrvixViewDidAppear, kOrvixViewWillDisappear, kOrvixViewDidDisappear,
    kOrvixInterfaceWillChangeOrientation, kOrvixInterfaceDidChangeOrientation,
};

class ShellListenersTest : public ::testing::Test
{
protected:
    // Listeners are locals of the test bodies and are gone by now. An observer left registered
    // would be called through a dangling pointer by the next test's post.
    void TearDown() override
    {
        RemoveAllNotificationObservers();
        ClearNotificationRecords();
    }
    // Posts with a null payload, so a handler that reads userInfo has to accept null.
    void PostEveryName()
    {
        for (const char* name : kEveryName)
            PostShellNotification(name, nullptr);
    }
};

// Records every handler call; answers only the selectors it is given.
struct RecordingListener : ShellListener
{
    // The mask is set per object, so one class can stand for listeners with different handlers.
    // The overrides below exist either way; the mask decides whether they are subscribed.
    explicit RecordingListener(std::uint32_t answered) : answered(answered) {}
    std::uint32_t AnsweredSelectors() const override { return answered; }
    void didFinishLaunching(const Notification&) override { events.push_back("didFinishLaunching"); }
    void didBecomeActive(const Notification&) override { events.push_back("didBecomeActive"); }
    void willTerminate(const Notification&) override { events.push_back("willTerminate"); }
    // Runs for posts with and without a payload. A null userInfo, or a url that yields no string,
    // leaves the field empty, and each call overwrites the result of the one before.
    void onOpenURL(const Notification& n) override
    {
        events.push_back("onOpenURL");
        url = n.userInfo != nullptr && n.userInfo->Get("url").AsString() ? *n.userInfo->Get("url").AsString() : "";
    }
    void viewDidAppear(const Notification&) override { events.push_back("viewDidAppear"); }
    std::uint32_t answered;
    std::vector<std::string> events;
    std::string url;
};

TEST_F(ShellListenersTest, AppDelegateListenerGetsExactlyTheEventsItHandles)
{
    // Two bits are set, so the other overrides must stay silent although their names are posted
    // too.
    RecordingListener listener(kSelDidBecomeActive | kSelOnOpenURL);
    RegisterAppDelegateListener(&listener);
    PlistValue open = PlistValue::Dictionary();
    open.Set("url", PlistValue::String("kelvandor://race"));
    PostEveryName();
    PostShellNotification(kOrvixOnOpenURL, &open);
    // onOpenURL comes twice: once from PostEveryName with no payload, once from the post that
    // carries the dictionary.
    EXPECT_EQ((std::vector<std::string>{"didBecomeActive", "onOpenURL", "onOpenURL"}), listener.events);
    // The last post wins: the first onOpenURL stored an empty string here.
    EXPECT_EQ("kelvandor://race", listener.url);
}

TEST_F(ShellListenersTest, EachRegistrationSubscribesItsOwnNames)
{
    // With every bit set the mask filters nothing, so what each listener receives shows which
    // names its Register call covers.
    const std::uint32_t everything = ~0u;
    RecordingListener lifeCycle(everything);
    RecordingListener views(everything);
    RegisterLifeCycleListener(&lifeCycle);
    RegisterViewControllerListener(&views);
    PostEveryName();
    // The order is that of kEveryName. onOpenURL is missing although the listener answers it,
    // because this registration does not subscribe that name.
    EXPECT_EQ((std::vector<std::string>{"didFinishLaunching", "didBecomeActive", "willTerminate"}),
              lifeCycle.events);
    EXPECT_EQ((std::vector<std::string>{"viewDidAppear"}), views.events);
    UnregisterViewControllerListener(&views);
    PostEveryName();
    // Still the one event from the first pass: the second pass found no subscription left.
    EXPECT_EQ(1u, views.events.size());
}

TEST_F(ShellListenersTest, ArrayDelegateForwardsOnlyWhatEachElementAnswers)
{
    // Counts calls per element. Both elements share these overrides, so a difference between them
    // can only come from the mask.
    struct Element : RenderPluginDelegate
    {
        explicit Element(std::uint32_t answered) : answered(answered) {}
        std::uint32_t AnsweredSelectors() const override { return answered; }
        void mainDisplayInited(OrvixDisplaySurfaceBase* surface) override
        {
            ++inited;
            // The base call has to stay. The test itself registers no element, so the element's
            // own subscription, counted at the end, has to come from the base class.
            RenderPluginDelegate::mainDisplayInited(surface);
        }
        void onBeforeMainDisplaySurfaceRecreate(const RenderingSurfaceParams& params) override
        {
            before.push_back(params.width);
        }
        void didBecomeActive(const Notification&) override { ++active; }
        std::uint32_t answered;
        int inited = 0;
        int active = 0;
        std::vector<int> before;
    };
    // One element answers all three calls that the test makes, the other answers none of them.
    Element full(kSelMainDisplayInited | kSelOnBeforeMainDisplaySurfaceRecreate | kSelDidBecomeActive);
    Element quiet(0);

    RenderPluginArrayDelegate empty;
    OrvixDisplaySurfaceBase surface;
    // An array without elements still keeps the surface and subscribes itself once. It stays
    // subscribed during the later post but has nobody to pass it on to, so it adds nothing to the
    // counts.
    empty.mainDisplayInited(&surface);
    EXPECT_EQ(&surface, empty.mainDisplaySurface);
    EXPECT_EQ(1, CountNotificationObservers(&empty, kApplicationDidBecomeActiveNotification));

    RenderPluginArrayDelegate fan;
    fan.delegateArray = {&full, &quiet};
    fan.mainDisplayInited(&surface);
    RenderingSurfaceParams params;
    // Only the width is filled in, since it is the one field Element stores.
    params.width = 640;
    fan.onBeforeMainDisplaySurfaceRecreate(params);
    PostShellNotification(kApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(1, full.inited);
    EXPECT_EQ(0, quiet.inited);
    EXPECT_EQ(std::vector<int>{640}, full.before);
    EXPECT_TRUE(quiet.before.empty());
    // Once through the array, once through its own subscription.
    EXPECT_EQ(2, full.active);
    // Zero here covers both routes: the array skipped the element, and the element has no
    // subscription of its own.
    EXPECT_EQ(0, quiet.active);
}

TEST_F(ShellListenersTest, RemotePayloadBecomesARecord)
{
    // A plain string alert becomes the body and leaves hasAction true; the missing sound gives an
    // empty name.
    PlistValue payload;
    ASSERT_TRUE(ParsePlistJSON(R"({"aps": {"alert": "Hi", "badge": 3}, "id": 7})", payload));
    QueueRemoteNotification(payload);
    ASSERT_EQ(1u, GetRemoteNotificationQueue().size());
    const RemoteNotificationRecord& record = GetRemoteNotificationQueue()[0];
    EXPECT_EQ("Hi", record.alertBody);
    EXPECT_TRUE(record.hasAction);
    EXPECT_EQ(3, record.badgeNumber);
    EXPECT_EQ("", record.soundName);
    ASSERT_NE(nullptr, record.userInfo);
    // userInfo holds what is left of the payload without aps, here just the id.
    ASSERT_EQ(1u, record.userInfo->Count());
    EXPECT_EQ(7, record.userInfo->Get("id").AsInteger(0));

    PlistValue dictionaryAlert;
    // A dictionary alert without a body gives an empty alertBody, and show-view set to false
    // switches hasAction off.
    ASSERT_TRUE(ParsePlistJSON(R"({"aps": {"alert": {"show-view": false}, "sound": "chime"}})", dictionaryAlert));
    const RemoteNotificationRecord second = BuildRemoteNotificationRecord(dictionaryAlert);
    EXPECT_EQ("", second.alertBody);
    EXPECT_FALSE(second.hasAction);
    EXPECT_EQ("chime", second.soundName);
    // With nothing beside aps the pointer is null, not an empty dictionary, so readers must test
    // it first.
    EXPECT_EQ(nullptr, second.userInfo);
}

TEST_F(ShellListenersTest, DelegateEntriesPostFirstThenRecord)
{
    struct Listener : RecordingListener
    {
        Listener() : RecordingListener(kSelDidReceiveRemoteNotification | kSelOnOpenURL) {}
        void didReceiveRemoteNotification(const Notification& n) override
        {
            // Posted before the record exists.
            queuedWhenPosted = GetRemoteNotificationQueue().size();
            // The handler gets the whole payload, aps included, unlike the userInfo of the stored
            // record. The fallback -1 would show a badge that was not found.
            badge = n.userInfo->Get("aps").Get("badge").AsInteger(-1);
        }
        // Starts at 99 so that the expected 0 proves the handler ran and saw an empty queue.
        std::size_t queuedWhenPosted = 99;
        std::int64_t badge = 0;
    } listener;
    RegisterAppDelegateListener(&listener);
    PlistValue payload;
    ASSERT_TRUE(ParsePlistJSON(R"({"aps": {"badge": 5}})", payload));
    ApplicationDidReceiveRemoteNotification(payload);
    EXPECT_EQ(0u, listener.queuedWhenPosted);
    EXPECT_EQ(5, listener.badge);
    EXPECT_EQ(1u, GetRemoteNotificationQueue().size());

    EXPECT_TRUE(ApplicationOpenURL("kelvandor://song/3", nullptr, nullptr));
    EXPECT_EQ("kelvandor://song/3", listener.url);
    // An empty description is replaced by the same default text as a null one.
    ApplicationDidFailToRegisterForRemoteNotifications("");
    EXPECT_EQ("unknown error", GetRegistrationError());
}

TEST_F(ShellListenersTest, RegistrationErrorTokenAndLocalQueue)
{
    SetRegistrationError(nullptr);
    EXPECT_EQ("unknown error", GetRegistrationError());
    SetRegistrationError("no network");
    EXPECT_EQ("no network", GetRegistrationError());
    // Both bytes lie above the ASCII range, so a token treated as text would not come back
    // unchanged.
    const unsigned char bytes[] = {0xde, 0xad};
    SetDeviceToken(PlistValue::Data(bytes, sizeof(bytes)));
    // The length is given explicitly, and the data value is read back through AsString as raw
    // bytes.
    EXPECT_EQ(std::string("\xde\xad", 2), *GetDeviceToken().AsString());
    QueueLocalNotification(PlistValue::String("alarm"));
    EXPECT_EQ(1u, GetLocalNotificationQueue().size());
}

TEST(CalendarTables, NumbersAndIdentifiersMapBothWays)
{
    // The round trip also proves that the eleven identifiers differ: if two numbers shared one,
    // the way back would fail for one of them.
    for (int number = 0; number <= 10; ++number)
        EXPECT_EQ(number, CalendarNumberForIdentifier(CalendarIdentifierForNumber(number)));
    EXPECT_STREQ("gregorian", CalendarIdentifierForNumber(0));
    EXPECT_STREQ("iso8601", CalendarIdentifierForNumber(10));
    // One past the last number gives null, and an identifier that is not in the table gives -1.
    EXPECT_EQ(nullptr, CalendarIdentifierForNumber(11));
    EXPECT_EQ(-1, CalendarNumberForIdentifier("coptic"));
}

TEST(NotificationCenter, SenderFilterAndRemovalDuringAPost)
{
    struct Counter
    {
        int calls = 0;
    };
    Counter any;
    Counter fromOne;
    int sender = 0;
    // These lambdas capture nothing; the counter to change arrives as the observer pointer.
    auto count = [](void* observer, const Notification&) { ++static_cast<Counter*>(observer)->calls; };
    // Removes its own registration while the post that called it is still running, which the
    // center has to survive.
    auto removeSelf = [](void* observer, const Notification& n) {
        ++static_cast<Counter*>(observer)->calls;
        RemoveNotificationObserver(observer, n.name);
    };
    AddNotificationObserver(&any, "ping", removeSelf);
    // Registered with a sender, so only posts from that address count; the registration above has
    // none and takes any post.
    AddNotificationObserver(&fromOne, "ping", count, &sender);
    // A null sender reaches the unfiltered observer, which counts 1 and removes itself. The next
    // post carries the sender and reaches only the filtered one, so both end at 1.
    PostNotification("ping", nullptr, nullptr);
    PostNotification("ping", &sender, nullptr);
    EXPECT_EQ(1, any.calls);
    EXPECT_EQ(1, fromOne.calls);
    // This test has no fixture to clean up, and the filtered observer still points at a local.
    RemoveAllNotificationObservers();
}
} // namespace
