// The message dispatch table: the dispatch messages in index order (byte-wise
// name order, messages with option bit 1 left out), the per-class handler
// records, and a class-count x message-count bit array that says in one bit
// test whether a class handles a message. Indices are assigned once in the
// first start-up stage; the handler records and bits are built once in the
// graphics stage, after every class registered its handlers. Built on the
// main thread; read without locks afterwards.
#pragma once

#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <map>
#include <string_view>

class Object;
// The argument record of a delivered message; defined with message delivery.
struct MessageData;

// Native handler of a class: (receiver, message index, argument record).
typedef void (*MessageHandlerFunction)(Object* receiver, int messageIndex, MessageData& data);
// Script fallback: (receiver, message index) -> whether a script method
// handles it.
typedef bool (*MessageCanHandleFunction)(Object* receiver, int messageIndex);

// One class's handlers, indexed by message index.
struct MessageHandlerRecord
{
    dynamic_array<MessageHandlerFunction> handlers;
    // The parameter kind each handler expects (0: any).
    dynamic_array<int> parameterKinds;
    // Classes that run scripts: receives every message without a native handler.
    MessageHandlerFunction fallback = nullptr;
    MessageCanHandleFunction canHandle = nullptr;
};

// Name -> record of every listed message whose option bit 1 equals the
// value; the first record of a name wins. Further records of a name with a
// different parameter kind or script type name, or different options, are
// reported.
typedef std::map<std::string_view, EngineMessageInfo*> SortedMessageMap;
void BuildSortedMessageMap(const EngineMessageList& list, bool outsideDispatchTable,
                           SortedMessageMap& output);

class MessageDispatchTable
{
public:
    // Gives the dispatch messages of the list indices 0..n-1 in name order;
    // the other records keep -1.
    void AssignMessageIndices(EngineMessageList& list);
    void AssignMessageIndices() { AssignMessageIndices(GetMessageList()); }

    // Takes the per-class handler records (indexed by class ID) and builds the
    // bits: a class handles a message when it has a native handler for it
    // that expects parameter kind 0 or the message's own, or (without a
    // native handler) a fallback and the message has option bit 0. A handler
    // expecting another kind is reported and leaves the bit clear.
    void Initialize(dynamic_array<MessageHandlerRecord> records);

    int GetMessageCount() const { return static_cast<int>(m_Messages.size()); }
    int GetClassCount() const { return m_ClassCount; }
    // -1 for a name outside the dispatch table.
    int FindMessageIndex(std::string_view name) const;
    // Null, 0 and a record named null for an index out of range.
    const char* GetMessageName(int messageIndex) const;
    int GetParameterKind(int messageIndex) const;
    EngineMessageInfo GetMessage(int messageIndex) const;

    // The bit: class classID handles the message.
    bool HasMessageCallback(int classID, int messageIndex) const;
    // A native handler for the index, or the fallback with option bit 0 and a
    // can-handle check that answers true for (object, index).
    bool WillClassHandle(Object* object, int classID, int messageIndex) const;
    // The class's native handler for the index, else its fallback; null when
    // it has neither.
    MessageHandlerFunction GetHandler(int classID, int messageIndex) const;
    // Sets or clears the bit delivery consults, leaving the handler records
    // alone (a module pauses a message for its classes around its own
    // writes). An ID or index out of range is reported and changes nothing.
    void SetClassHandlesMessage(int classID, int messageIndex, bool handles);

    // Registration by the classes' post-init code, after CreateMessageDispatchTable
    // assigned the indices and before BuildMessageDispatchTable. The pending
    // per-class records grow to at least (highest class ID derived from
    // Component) + 1 entries. A message without an index is reported.
    static void RegisterNativeHandler(int classID, const EngineMessageInfo& message,
                                      MessageHandlerFunction handler, int parameterKind);
    // Receives every message the class has no native handler for (script
    // components).
    static void RegisterFallbackHandler(int classID, MessageHandlerFunction handler,
                                        MessageCanHandleFunction canHandle);

private:
    bool IsValidMessage(int messageIndex) const
    {
        return messageIndex >= 0 && static_cast<std::size_t>(messageIndex) < m_Messages.size();
    }
    MessageHandlerFunction GetNativeHandler(int classID, int messageIndex) const;

    dynamic_array<EngineMessageInfo> m_Messages;
    std::map<std::string_view, int> m_MessageIndexByName;
    int m_ClassCount = 0;
    dynamic_array<MessageHandlerRecord> m_Records;
    dynamic_array<std::uint32_t> m_HandlesBits;
};

// The engine's one dispatch table. Create (first start-up stage) makes it and
// assigns the message indices; Build (graphics stage) lets every registered
// class inherit its bases' handlers (nearest base first) for the messages it
// has none for, hands the records to MessageDispatchTable::Initialize and
// empties the pending records; Destroy (the GameObject class's clean-up)
// frees it. Until Build ran no class handles any message. Main thread.
void CreateMessageDispatchTable();
void BuildMessageDispatchTable();
void DestroyMessageDispatchTable();
// Null outside Create .. Destroy.
MessageDispatchTable* GetMessageDispatchTable();
