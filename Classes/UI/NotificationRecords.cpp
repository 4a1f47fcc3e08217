/*
 * Keeps what the system reported about notifications until someone reads or clears it: local and
 * remote queues, the device token and the last registration error. The Application functions are
 * the way in; each posts a shell notification, and all but the URL one then store the data in one
 * process-wide record. Remote payloads are unpacked into fields before they are queued. A separate
 * pair of functions translates between calendar numbers and identifiers.
 */
#include "Classes/UI/NotificationRecords.h"

#include "Classes/UI/ShellListeners.h"

#include <cstring>

namespace
{
struct Records
{
    std::vector<PlistValue> local;
    std::vector<RemoteNotificationRecord> remote;
    PlistValue token;
    std::string registrationError;
};

Records& GetRecords()
{
    // Built on first use, so a call made during static initialization elsewhere still finds it
    // constructed.
    static Records s_Records;
    return s_Records;
}

// The position is the number both lookups use: 0 is "gregorian", 10 is "iso8601". Reordering or
// inserting entries changes the numbers callers see.
const char* const kCalendars[] = {"gregorian", "buddhist", "chinese", "hebrew",  "islamic", "islamic-civil",
                                  "japanese",  "roc",      "persian", "indian", "iso8601"};
constexpr int kCalendarCount = static_cast<int>(sizeof(kCalendars) / sizeof(kCalendars[0]));
} // namespace

void QueueLocalNotification(const PlistValue& notification)
{
    GetRecords().local.push_back(notification);
}

// Splits a payload into the system's "aps" part and everything else. {"aps": {"alert": "Hi",
// "badge": 3}, "id": 7} gives alertBody "Hi", badgeNumber 3 and a userInfo holding only "id".
RemoteNotificationRecord BuildRemoteNotificationRecord(const PlistValue& payload)
{
    RemoteNotificationRecord record;
    for (const auto& [key, value] : payload.Entries())
    {
        if (key != "aps")
        {
            // Created at the first custom key, so a payload with nothing but "aps" adds no
            // dictionary.
            if (record.userInfo == nullptr)
                record.userInfo = std::make_unique<PlistValue>(PlistValue::Dictionary());
            record.userInfo->Set(key, value);
            continue;
        }
        // An alert is either the plain body text or a dictionary with "body" and "show-view". An
        // alert body or sound name that is not a string leaves its field unchanged.
        if (const PlistValue* alert = value.Find("alert"))
        {
            if (alert->IsDictionary())
            {
                if (const std::string* body = alert->Get("body").AsString())
                    record.alertBody = *body;
                if (const PlistValue* showView = alert->Find("show-view"))
                    record.hasAction = showView->AsBool(record.hasAction);
            }
            else if (const std::string* body = alert->AsString())
                record.alertBody = *body;
        }
        if (const PlistValue* badge = value.Find("badge"))
            record.badgeNumber = static_cast<std::int32_t>(badge->AsInteger(0));
        if (const PlistValue* sound = value.Find("sound"))
        {
            if (const std::string* name = sound->AsString())
                record.soundName = *name;
        }
    }
    return record;
}

void QueueRemoteNotification(const PlistValue& payload)
{
    GetRecords().remote.push_back(BuildRemoteNotificationRecord(payload));
}

void SetDeviceToken(const PlistValue& token)
{
    GetRecords().token = token;
}

void SetRegistrationError(const char* localizedDescription)
{
    // Null and empty descriptions get a fixed text, so a recorded failure can be told from none by
    // the string not being empty. A later device token does not clear it.
    GetRecords().registrationError =
        localizedDescription != nullptr && localizedDescription[0] != '\0' ? localizedDescription : "unknown error";
}

// The getters return the live storage, not a copy: queueing can move the elements and clearing
// destroys them, so keep no reference to an element across either.
const std::vector<PlistValue>& GetLocalNotificationQueue()
{
    return GetRecords().local;
}

const std::vector<RemoteNotificationRecord>& GetRemoteNotificationQueue()
{
    return GetRecords().remote;
}

const PlistValue& GetDeviceToken()
{
    return GetRecords().token;
}

const std::string& GetRegistrationError()
{
    return GetRecords().registrationError;
}

void ClearNotificationRecords()
{
    GetRecords() = Records();
}

void ApplicationDidReceiveLocalNotification(const PlistValue& notification)
{
    // Listeners are notified before the entry is added to the queue; the remote and registration
    // functions keep the same order.
    PostShellNotification(kOrvixDidReceiveLocalNotification, &notification);
    QueueLocalNotification(notification);
}

void ApplicationDidReceiveRemoteNotification(const PlistValue& payload)
{
    PostShellNotification(kOrvixDidReceiveRemoteNotification, &payload);
    QueueRemoteNotification(payload);
}

void ApplicationDidRegisterForRemoteNotifications(const PlistValue& token)
{
    PostShellNotification(kOrvixDidRegisterForRemoteNotificationsWithDeviceToken, &token);
    SetDeviceToken(token);
}

void ApplicationDidFailToRegisterForRemoteNotifications(const char* localizedDescription)
{
    // A missing description is posted as empty text, while SetRegistrationError gets the original
    // pointer and records its own fallback.
    const PlistValue error = PlistValue::String(localizedDescription != nullptr ? localizedDescription : "");
    PostShellNotification(kOrvixDidFailToRegisterForRemoteNotificationsWithError, &error);
    SetRegistrationError(localizedDescription);
}

bool ApplicationOpenURL(const char* url, const char* sourceApplication, const PlistValue* annotation)
{
    // An argument that was not given leaves its key out, so a listener can tell a missing source
    // application from an empty one.
    PlistValue options = PlistValue::Dictionary();
    if (url != nullptr)
        options.Set("url", PlistValue::String(url));
    if (sourceApplication != nullptr)
        options.Set("sourceApplication", PlistValue::String(sourceApplication));
    if (annotation != nullptr && !annotation->IsNone())
        options.Set("annotation", *annotation);
    PostShellNotification(kOrvixOnOpenURL, &options);
    return true;
}

const char* CalendarIdentifierForNumber(int number)
{
    // 10 is the last valid number; 11 and -1 both give null.
    return number >= 0 && number < kCalendarCount ? kCalendars[number] : nullptr;
}

int CalendarNumberForIdentifier(const char* identifier)
{
    if (identifier == nullptr)
        return -1;
    for (int i = 0; i < kCalendarCount; ++i)
    {
        // The match is exact and case-sensitive, so "Gregorian" falls through to -1.
        if (std::strcmp(kCalendars[i], identifier) == 0)
            return i;
    }
    return -1;
}
