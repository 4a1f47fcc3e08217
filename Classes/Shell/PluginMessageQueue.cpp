/*
 * Passes text messages from native plug-ins to script methods. PluginSendMessage appends to a
 * locked queue, and DeliverPluginMessages later finds each target object, converts the value to a
 * script object and calls the installed send function. The queue is emptied only at the end of a
 * pass, and one lock covers the whole pass, so other threads that send meanwhile wait until it
 * ends.
 */
#include "Classes/Shell/PluginMessageQueue.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Sync/Mutex.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

namespace
{
struct PluginMessageQueue
{
    Mutex lock;
    std::vector<PluginMessage> messages;
};

// Made on first use and never destroyed: plug-in threads may still send
// while the process ends.
PluginMessageQueue& Queue()
{
    static PluginMessageQueue* queue = new PluginMessageQueue();
    return *queue;
}

// Null until the player installs it and again after shut-down; delivery checks it for each
// message.
SendMessageToScriptsFunction s_SendMessageToScripts = nullptr;
// Main thread only.
int s_ConversionDepth = 0;
constexpr int kMaxConversionDepth = 10;

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

Orvix::GameObject* FindGameObjectByPath(const std::string& path)
{
    Transform* transform = FindActiveTransformByPath(path);
    return transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
}

// Lowers the depth on every return path of ConvertPluginMessageValue, early ones included.
class ConversionDepthScope
{
public:
    ConversionDepthScope() { ++s_ConversionDepth; }
    ~ConversionDepthScope() { --s_ConversionDepth; }
    ConversionDepthScope(const ConversionDepthScope&) = delete;
    ConversionDepthScope& operator=(const ConversionDepthScope&) = delete;
};

// Copies the raw value into a new box, so T must have the same size as the script class's value: a
// 32-bit integer for Int32, a float for Single.
template <class T> ScriptingObjectPtr Box(ScriptingClassPtr klass, T value)
{
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr box = ScriptingObjectNew(klass);
    if (box != nullptr)
        std::memcpy(ScriptingObjectValueAddress(box), &value, sizeof(value));
    return box;
}
} // namespace

void PluginSendMessage(const char* objectName, const char* methodName, const char* message)
{
    // The message is built before the lock is taken, which keeps the locked part down to the
    // append.
    PluginMessage queued;
    queued.objectName = OrEmpty(objectName);
    queued.methodName = OrEmpty(methodName);
    queued.value.kind = kPluginValueText;
    // The numeric fields are not read for a text value; conversion looks only at the field that
    // its kind selects.
    queued.value.integer = -1;
    queued.value.number = -1.0f;
    queued.value.text = OrEmpty(message);
    PluginMessageQueue& queue = Queue();
    AutoLock lock(queue.lock);
    queue.messages.push_back(std::move(queued));
}

void DeliverPluginMessages()
{
    PluginMessageQueue& queue = Queue();
    AutoLock lock(queue.lock);
    // The count is read again each step: a receiver that sends is delivered
    // to in this pass; the array may grow, so messages go by index.
    for (std::size_t i = 0; i < queue.messages.size(); ++i)
    {
        // The names are copied because a receiver that sends can make the array reallocate, and
        // both names are still needed for the console line after the call.
        const std::string objectName = queue.messages[i].objectName;
        const std::string methodName = queue.messages[i].methodName;
        Orvix::GameObject* object = FindGameObjectByPath(objectName);
        if (object == nullptr)
        {
            ConsolePrint("SendMessage: object %s not found!\n", objectName.c_str());
            // Skips the call only; the message is still removed with the others at the end of the
            // pass.
            continue;
        }
        // Converted before the receiver runs, so the reference into the array is no longer in use
        // when the array may grow.
        ScriptingObjectPtr argument = ConvertPluginMessageValue(queue.messages[i].value);
        const bool received = s_SendMessageToScripts != nullptr &&
                              s_SendMessageToScripts(*object, methodName.c_str(), argument);
        if (!received)
            ConsolePrint("SendMessage: object %s does not have receiver for function %s!\n",
                         objectName.c_str(), methodName.c_str());
    }
    // Last to first, keeping the capacity.
    while (!queue.messages.empty())
        queue.messages.pop_back();
}

ScriptingObjectPtr ConvertPluginMessageValue(const PluginMessageValue& value)
{
    ConversionDepthScope depth;
    // The outermost value counts as depth 1. A value inside nine nested arrays is at depth 10 and
    // converts; one inside ten is at depth 11 and becomes null.
    if (s_ConversionDepth > kMaxConversionDepth)
        return nullptr;
    const MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    const CommonClassTable& classes = manager->GetCommonClasses();
    switch (value.kind)
    {
    case kPluginValueInteger:
        return Box(classes.m_SystemInt32, value.integer);
    case kPluginValueFloat:
        return Box(classes.m_SystemSingle, value.number);
    case kPluginValueText:
        return reinterpret_cast<ScriptingObjectPtr>(
            ScriptingStringNewLength(value.text.data(), value.text.size()));
    case kPluginValueArray:
    {
        if (classes.m_SystemObject == nullptr)
            return nullptr;
        const std::int32_t count = static_cast<std::int32_t>(value.elements.size());
        ScriptingArrayPtr array = ScriptingArrayNew(classes.m_SystemObject, count);
        if (array == nullptr)
            return nullptr;
        // An element that cannot be converted leaves null in its slot, so the array keeps its
        // length and the other positions.
        for (std::int32_t j = 0; j < count; ++j)
            ScriptingArraySetElementPtr(array, j,
                                        ConvertPluginMessageValue(value.elements[static_cast<std::size_t>(j)]));
        return reinterpret_cast<ScriptingObjectPtr>(array);
    }
    default:
        return nullptr;
    }
}

// Called by a receiver during a pass, this still counts the messages already handled in that pass.
int GetQueuedPluginMessageCount()
{
    PluginMessageQueue& queue = Queue();
    AutoLock lock(queue.lock);
    return static_cast<int>(queue.messages.size());
}

void SetSendMessageToScriptsFunction(SendMessageToScriptsFunction send)
{
    s_SendMessageToScripts = send;
}
