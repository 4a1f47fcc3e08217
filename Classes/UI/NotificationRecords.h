// The engine's records of what arrived through notifications: received
// local and remote notifications, the push device token and the last
// registration error, plus the calendar tables. The application delegate
// posts a shell notification first and records here second; nothing else
// in the system reads these records yet. This platform never receives push
// notifications, but the delegate's entries work the same when called.
// Main thread only.
#pragma once

#include "Platform/UIKit/PropertyList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct RemoteNotificationRecord
{
    std::string alertBody;
    bool hasAction = true;
    std::int32_t badgeNumber = 0;
    std::string soundName;
    // Created on first use: every top-level payload key other than "aps".
    std::unique_ptr<PlistValue> userInfo;
};

void QueueLocalNotification(const PlistValue& notification);
void QueueRemoteNotification(const PlistValue& payload);
// The record a payload gives.
RemoteNotificationRecord BuildRemoteNotificationRecord(const PlistValue& payload);
void SetDeviceToken(const PlistValue& token);
// The error's localized description, "unknown error" for null or empty.
void SetRegistrationError(const char* localizedDescription);

const std::vector<PlistValue>& GetLocalNotificationQueue();
const std::vector<RemoteNotificationRecord>& GetRemoteNotificationQueue();
const PlistValue& GetDeviceToken();
const std::string& GetRegistrationError();
// Empties every record (tests; shut-down).
void ClearNotificationRecords();

// The application delegate's entries: each posts its shell notification
// first, then records for the engine.
void ApplicationDidReceiveLocalNotification(const PlistValue& notification);
void ApplicationDidReceiveRemoteNotification(const PlistValue& payload);
void ApplicationDidRegisterForRemoteNotifications(const PlistValue& token);
void ApplicationDidFailToRegisterForRemoteNotifications(const char* localizedDescription);
// Posts "kOrvixOnOpenURL" with "url", "sourceApplication" and "annotation"
// (null ones left out); answers true.
bool ApplicationOpenURL(const char* url, const char* sourceApplication, const PlistValue* annotation);

// Calendar numbers 0 to 10 and the system calendar identifiers; -1 or null
// outside the table.
const char* CalendarIdentifierForNumber(int number);
int CalendarNumberForIdentifier(const char* identifier);
