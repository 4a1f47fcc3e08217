// The plug-in message queue: native plug-ins name a scene object, a script
// method and a text, from any thread and at any time; once per frame the
// player loop delivers every queued message on the main thread by looking
// the object up by name or "/" path and calling the method on its scripts
// with the text as the single argument. Each message is handled once,
// whether or not its object or method exists (the console says which).
//
// Threads: PluginSendMessage from any thread (the queue's recursive lock is
// held while appending); DeliverPluginMessages on the main thread, holding
// the lock across the script calls, so a receiver may send again and is
// delivered to later in the same pass.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Orvix
{
class GameObject;
}

enum PluginMessageValueKind : std::int32_t
{
    kPluginValueNone = 1,
    kPluginValueInteger = 2,
    kPluginValueFloat = 3,
    kPluginValueText = 4,
    kPluginValueArray = 5,
};

// The argument a queued message carries; copies are deep.
struct PluginMessageValue
{
    std::int32_t kind = kPluginValueNone;
    std::int32_t integer = 0;
    float number = 0.0f;
    std::string text;
    std::vector<PluginMessageValue> elements;
};

struct PluginMessage
{
    std::string objectName;
    std::string methodName;
    PluginMessageValue value;
};

// Copies the three texts (null is taken as empty) into the queue.
void PluginSendMessage(const char* objectName, const char* methodName, const char* message);
// Main thread, once per frame (PlayerLoop).
void DeliverPluginMessages();
// The script object a value arrives as: a boxed Int32 or Single, a string,
// an object array of converted elements, or null (none; nested more than
// ten arrays deep). Main thread.
ScriptingObjectPtr ConvertPluginMessageValue(const PluginMessageValue& value);
// Messages waiting for the next delivery (tests, diagnostics).
int GetQueuedPluginMessageCount();

// Calls the method with the argument on every script of the object that
// has a method of that name, in component order, stopping when a call
// destroyed the object; true when a script had the method. The player
// installs the script components' SendMessage at start-up; without it no
// script can receive and every delivery reports the missing receiver.
typedef bool (*SendMessageToScriptsFunction)(Orvix::GameObject& object, const char* methodName,
                                             ScriptingObjectPtr argument);
void SetSendMessageToScriptsFunction(SendMessageToScriptsFunction send);
