/*
 * Gives each message name a dense index and answers which class handles which message, and through
 * which function. CreateMessageDispatchTable comes first, because registration needs the indices
 * it assigns. The register calls then fill pending records, one per class ID, and
 * BuildMessageDispatchTable lets classes inherit handlers from their bases and moves the result
 * into the table. Initialize condenses the records into one bit per class and message for quick
 * queries. All of it hangs on a single state object that lives until DestroyMessageDispatchTable.
 */
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Core/Objects/Classes/ClassIDs.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace
{
// Compares the text, not the addresses. Null equals only null, so a record without a script type
// conflicts with one that names a type.
bool SameScriptTypeName(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

void ReportConflictingDefinition(const char* name, int line)
{
    const std::string message = std::string("There are conflicting definitions of the message: ") +
                                name +
                                ". The parameter of one message has to be the same across all "
                                "definitions of that message.";
    ReportLogMessage(message.c_str(), 0, "", line, kLogModeError, 0);
}
} // namespace

// The flag selects which half of the list goes into the map: the messages with an index or those
// outside the dispatch table. The output is not cleared, so entries already in it count as first
// definitions. Its keys view the records' own name strings, which must outlive the map.
void BuildSortedMessageMap(const EngineMessageList& list, bool outsideDispatchTable,
                           SortedMessageMap& output)
{
    for (EngineMessageInfo* message = list.GetFirst(); message != nullptr; message = message->next)
    {
        const bool isOutside = (message->options & kMessageOutsideDispatchTable) != 0;
        if (isOutside != outsideDispatchTable)
            continue;
        // For a name already present, emplace changes nothing and returns the existing entry,
        // which the checks below compare with the newcomer.
        const auto [entry, inserted] = output.emplace(std::string_view(message->name), message);
        if (inserted)
            continue;
        // The first record of a name stays in force.
        const EngineMessageInfo& first = *entry->second;
        if (first.parameterKind != message->parameterKind)
            ReportConflictingDefinition(message->name, 52);
        else if (!SameScriptTypeName(first.scriptParameterTypeName,
                                     message->scriptParameterTypeName))
            ReportConflictingDefinition(message->name, 60);
        // Checked apart from the parameter, so one duplicate can cause two reports. The reports do
        // not stop the build.
        if (first.options != message->options)
        {
            const std::string text =
                std::string("There are conflicting options of the message: ") + message->name;
            ReportLogMessage(text.c_str(), 0, "", 67, kLogModeError, 0);
        }
    }
}

// Works in two passes: the sorted map first fills m_Messages in name order, then the indices are
// written back to the records in the list. Records named "B" and "A", in that order, end up with 1
// and 0.
void MessageDispatchTable::AssignMessageIndices(EngineMessageList& list)
{
    SortedMessageMap sorted;
    BuildSortedMessageMap(list, false, sorted);

    // Clearing first lets the assignment be repeated without leftovers from an earlier run.
    m_Messages.clear();
    m_MessageIndexByName.clear();
    m_Messages.reserve(sorted.size());
    for (const auto& [name, record] : sorted)
    {
        // Taken before the push, so the index equals the copy's position in m_Messages, which the
        // lookups by index rely on.
        const int index = static_cast<int>(m_Messages.size());
        // The table keeps its own copy, with the links cleared because the copy is in no list. A
        // later change to the options of the original record does not reach the table.
        EngineMessageInfo copy = *record;
        copy.messageIndex = index;
        copy.previous = nullptr;
        copy.next = nullptr;
        m_Messages.push_back(copy);
        m_MessageIndexByName.emplace(name, index);
    }
    // Walks the list and not the map, so that a second record of the same name also gets the
    // shared index.
    for (EngineMessageInfo* message = list.GetFirst(); message != nullptr; message = message->next)
    {
        // Records with option bit 1 are not in the map and keep -1.
        if ((message->options & kMessageOutsideDispatchTable) != 0)
            continue;
        message->messageIndex = FindMessageIndex(message->name);
    }
}

// The position of a record is its class ID. Indices must have been assigned before, because the
// number of messages sizes the bit table.
void MessageDispatchTable::Initialize(dynamic_array<MessageHandlerRecord> records)
{
    m_Records = std::move(records);
    m_ClassCount = static_cast<int>(m_Records.size());
    const std::size_t messageCount = m_Messages.size();
    const std::size_t bitCount = static_cast<std::size_t>(m_ClassCount) * messageCount;
    // Rounds up to whole 32-bit words: 40 bits give 71 / 32 = 2 words, and 0 bits give none.
    m_HandlesBits.resize((bitCount + 31) / 32);
    // The loop below only sets bits, so whatever an earlier build left in the words has to go
    // first.
    for (std::uint32_t& word : m_HandlesBits)
        word = 0;

    for (int classID = 0; classID < m_ClassCount; ++classID)
    {
        const MessageHandlerRecord& record = m_Records[classID];
        for (std::size_t index = 0; index < messageCount; ++index)
        {
            const EngineMessageInfo& message = m_Messages[index];
            bool handles = false;
            // A native handler takes precedence; the fallback is considered only where there is
            // none.
            if (GetNativeHandler(classID, static_cast<int>(index)) != nullptr)
            {
                // Kind 0 means that the handler accepts whatever the message carries. A handler
                // registered with 100001 for a message of kind 100000 is reported and its bit
                // stays clear, though the function remains in the record.
                const int expected =
                    index < record.parameterKinds.size() ? record.parameterKinds[index] : 0;
                handles = expected == 0 || expected == message.parameterKind;
                if (!handles)
                {
                    const std::string text = FormatString(
                        "The message: %s in the class with classID: %d uses a parameter type "
                        "that is different from the message's parameter type: %d != %d.",
                        message.name, classID, expected, message.parameterKind);
                    ReportLogMessage(text.c_str(), 0, "", 150, kLogModeError, 0);
                }
            }
            else
            {
                // canHandle needs an object and cannot be asked here, so the bit says only that
                // objects of this class may handle the message.
                handles =
                    record.fallback != nullptr && (message.options & kMessageSendToScripts) != 0;
            }
            if (handles)
            {
                // The class varies fastest. With 100 classes, class 5 and message 2 give bit 5 +
                // 200 = 205, which is bit 13 of word 6. HasMessageCallback and
                // SetClassHandlesMessage use the same formula, so the three must change together.
                const std::size_t bit = static_cast<std::size_t>(classID) +
                                        static_cast<std::size_t>(m_ClassCount) * index;
                m_HandlesBits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

// Messages outside the dispatch table give -1 too, as they never enter the name map.
int MessageDispatchTable::FindMessageIndex(std::string_view name) const
{
    const auto found = m_MessageIndexByName.find(name);
    return found == m_MessageIndexByName.end() ? -1 : found->second;
}

const char* MessageDispatchTable::GetMessageName(int messageIndex) const
{
    ORVIX_PRECONDITION(IsValidMessage(messageIndex), nullptr,
                       "GetMessageName: message index %d is out of range", messageIndex);
    return m_Messages[messageIndex].name;
}

// The 0 returned for a bad index is also kMessageParameterNone, so the result alone does not tell
// the two apart.
int MessageDispatchTable::GetParameterKind(int messageIndex) const
{
    ORVIX_PRECONDITION(IsValidMessage(messageIndex), 0,
                       "GetParameterKind: message index %d is out of range", messageIndex);
    return m_Messages[messageIndex].parameterKind;
}

// Returns a copy with null links, not the registered record, so changing it affects nothing else.
EngineMessageInfo MessageDispatchTable::GetMessage(int messageIndex) const
{
    ORVIX_PRECONDITION(IsValidMessage(messageIndex), EngineMessageInfo(nullptr, 0, 0),
                       "GetMessage: message index %d is out of range", messageIndex);
    return m_Messages[messageIndex];
}

bool MessageDispatchTable::HasMessageCallback(int classID, int messageIndex) const
{
    // Without the class check a wrong ID would read another pair's bit: with 100 classes, class
    // 105 and message 1 also give 205, the bit of class 5 and message 2.
    if (classID < 0 || classID >= m_ClassCount || !IsValidMessage(messageIndex))
        return false;
    const std::size_t bit =
        static_cast<std::size_t>(classID) +
        static_cast<std::size_t>(m_ClassCount) * static_cast<std::size_t>(messageIndex);
    return (m_HandlesBits[bit >> 5] >> (bit & 31)) & 1u;
}

// Changes the bit alone. The handlers in the class record stay as they are, so GetHandler and
// WillClassHandle answer as before, and a new Initialize recomputes the bit.
void MessageDispatchTable::SetClassHandlesMessage(int classID, int messageIndex, bool handles)
{
    ORVIX_CHECK_VOID(classID >= 0 && classID < m_ClassCount && IsValidMessage(messageIndex),
                     "SetClassHandlesMessage: class %d or message %d out of range", classID, messageIndex);
    const std::size_t bit =
        static_cast<std::size_t>(classID) +
        static_cast<std::size_t>(m_ClassCount) * static_cast<std::size_t>(messageIndex);
    if (handles)
        m_HandlesBits[bit >> 5] |= 1u << (bit & 31);
    else
        m_HandlesBits[bit >> 5] &= ~(1u << (bit & 31));
}

MessageHandlerFunction MessageDispatchTable::GetNativeHandler(int classID, int messageIndex) const
{
    if (classID < 0 || classID >= m_ClassCount || messageIndex < 0)
        return nullptr;
    const MessageHandlerRecord& record = m_Records[classID];
    // A class without native handlers has an empty array, so this test gives null for it and also
    // bounds the index from above.
    if (static_cast<std::size_t>(messageIndex) >= record.handlers.size())
        return nullptr;
    return record.handlers[messageIndex];
}

// Answers for one object where HasMessageCallback answers for its class. A native handler settles
// it at once; otherwise the class needs a fallback, the message the script option, and canHandle
// must agree for this object. A null canHandle counts as no.
bool MessageDispatchTable::WillClassHandle(Object* object, int classID, int messageIndex) const
{
    if (GetNativeHandler(classID, messageIndex) != nullptr)
        return true;
    if (classID < 0 || classID >= m_ClassCount || !IsValidMessage(messageIndex))
        return false;
    const MessageHandlerRecord& record = m_Records[classID];
    return record.fallback != nullptr &&
           (m_Messages[messageIndex].options & kMessageSendToScripts) != 0 &&
           record.canHandle != nullptr && record.canHandle(object, messageIndex);
}

// The fallback is returned without a look at the message options or canHandle, so a non-null
// result does not mean that the message is handled; the two queries above decide that.
MessageHandlerFunction MessageDispatchTable::GetHandler(int classID, int messageIndex) const
{
    if (MessageHandlerFunction handler = GetNativeHandler(classID, messageIndex))
        return handler;
    if (classID < 0 || classID >= m_ClassCount)
        return nullptr;
    return m_Records[classID].fallback;
}

namespace
{
// The table with the handler records registered before it is built.
struct DispatchTableState
{
    MessageDispatchTable table;
    // Indexed by class ID, filled by the register calls and moved out by
    // BuildMessageDispatchTable.
    dynamic_array<MessageHandlerRecord> pendingRecords{kMemBaseObject};
    // Highest class ID derived from Component; -1 until first needed.
    int highestComponentClassID = -1;
};

// Null until CreateMessageDispatchTable succeeds, and again after DestroyMessageDispatchTable.
DispatchTableState* s_DispatchState = nullptr;

int HighestComponentClassID(DispatchTableState& state)
{
    if (state.highestComponentClassID < 0)
    {
        dynamic_array<int> derived(kMemTempAlloc);
        ListDerivedClasses(kComponentClassID, derived, false);
        // Not cached while the class registry is still empty.
        if (derived.empty())
            return 0;
        // Taking the last entry as the highest relies on the classes being listed in ascending ID
        // order.
        state.highestComponentClassID = derived.back();
    }
    return state.highestComponentClassID;
}

// The pending record of the class, growing the records as described above;
// null (after a report) outside a Create .. Build window.
MessageHandlerRecord* PendingRecordFor(int classID, const char* caller)
{
    ORVIX_CHECK(s_DispatchState != nullptr, nullptr,
                "%s: the message dispatch table does not exist", caller);
    ORVIX_PRECONDITION(classID >= 0 && classID < kClassIDCount, nullptr,
                       "%s: class ID %d is out of range", caller, classID);
    dynamic_array<MessageHandlerRecord>& records = s_DispatchState->pendingRecords;
    // Growing to the highest component class at once spares repeated growth. If that class is 300,
    // registering class 5 gives 301 records and class 400 gives 401. Growth can move the records,
    // so a returned pointer is good only until the next call.
    std::size_t wanted = static_cast<std::size_t>(HighestComponentClassID(*s_DispatchState)) + 1;
    if (wanted < static_cast<std::size_t>(classID) + 1)
        wanted = static_cast<std::size_t>(classID) + 1;
    if (records.size() < wanted)
        records.resize(wanted);
    return &records[static_cast<std::size_t>(classID)];
}
} // namespace

void MessageDispatchTable::RegisterNativeHandler(int classID, const EngineMessageInfo& message,
                                                 MessageHandlerFunction handler, int parameterKind)
{
    MessageHandlerRecord* record = PendingRecordFor(classID, "RegisterNativeHandler");
    if (record == nullptr)
        return;
    // PendingRecordFor has returned a record, so s_DispatchState is known to exist from here on.
    const int index = message.messageIndex;
    ORVIX_PRECONDITION(index >= 0 && index < s_DispatchState->table.GetMessageCount(), ,
                       "RegisterNativeHandler: message %s has no dispatch index",
                       message.name != nullptr ? message.name : "(null)");
    const std::size_t messageCount =
        static_cast<std::size_t>(s_DispatchState->table.GetMessageCount());
    // Both arrays grow together to the full message count, so one index fits both. The new slots
    // hold null and 0, which means not handled.
    if (record->handlers.size() < messageCount)
    {
        record->handlers.resize(messageCount, nullptr);
        record->parameterKinds.resize(messageCount, 0);
    }
    // Registering the same class and message again replaces the earlier handler and its kind.
    record->handlers[static_cast<std::size_t>(index)] = handler;
    record->parameterKinds[static_cast<std::size_t>(index)] = parameterKind;
}

// The build step copies only native handlers from base classes, so a derived class that needs a
// fallback must register its own.
void MessageDispatchTable::RegisterFallbackHandler(int classID, MessageHandlerFunction handler,
                                                   MessageCanHandleFunction canHandle)
{
    MessageHandlerRecord* record = PendingRecordFor(classID, "RegisterFallbackHandler");
    if (record == nullptr)
        return;
    record->fallback = handler;
    record->canHandle = canHandle;
}

void CreateMessageDispatchTable()
{
    // A second call keeps the existing table and its registrations.
    if (s_DispatchState != nullptr)
        return;
    void* memory = MemoryAllocate(sizeof(DispatchTableState), kMemBaseObject,
                                  alignof(DispatchTableState), "", __LINE__);
    ORVIX_CHECK_VOID(memory != nullptr, "CreateMessageDispatchTable: out of memory");
    // Constructed in memory from the labelled allocator, so DestroyMessageDispatchTable has to run
    // the destructor by hand and free with the same label.
    s_DispatchState = ::new (memory) DispatchTableState();
    s_DispatchState->table.AssignMessageIndices();
}

// Belongs after the last registration, since it takes the pending records away. Handlers
// registered later would not reach the table.
void BuildMessageDispatchTable()
{
    ORVIX_CHECK_VOID(s_DispatchState != nullptr,
                     "BuildMessageDispatchTable: the message dispatch table does not exist");
    dynamic_array<MessageHandlerRecord> records(std::move(s_DispatchState->pendingRecords));
    // Gives the moved-from member a defined, empty value with its memory label.
    s_DispatchState->pendingRecords = dynamic_array<MessageHandlerRecord>(kMemBaseObject);

    int highestClassID = -1;
    for (int classID = 0; classID < kClassIDCount; ++classID)
    {
        if (FindClassInfo(classID) != nullptr)
            highestClassID = classID;
    }
    // Adds empty records for classes that registered nothing and drops those above the highest
    // registered class. With no class registered, -1 + 1 gives an empty table.
    records.resize(static_cast<std::size_t>(highestClassID + 1));
    const std::size_t messageCount =
        static_cast<std::size_t>(s_DispatchState->table.GetMessageCount());

    // Inheritance reads only the bases' own registrations: copy them first.
    const dynamic_array<MessageHandlerRecord> own(records);
    for (int classID = 0; classID <= highestClassID; ++classID)
    {
        const ClassInfo* info = FindClassInfo(classID);
        if (info == nullptr)
            continue;
        MessageHandlerRecord& record = records[static_cast<std::size_t>(classID)];
        // Walks from the nearest base to the root and fills only empty slots. If C derives from B
        // and B from A, C keeps its own handler, else takes B's, else A's.
        for (const ClassInfo* base = info->base; base != nullptr; base = base->base)
        {
            const std::size_t baseIndex = static_cast<std::size_t>(base->classID);
            if (baseIndex >= own.size())
                continue;
            const MessageHandlerRecord& baseRecord = own[baseIndex];
            for (std::size_t message = 0; message < baseRecord.handlers.size(); ++message)
            {
                if (baseRecord.handlers[message] == nullptr)
                    continue;
                // The arrays are sized only when there is something to inherit, so a class without
                // handlers keeps empty ones.
                if (record.handlers.size() < messageCount)
                {
                    record.handlers.resize(messageCount, nullptr);
                    record.parameterKinds.resize(messageCount, 0);
                }
                if (record.handlers[message] != nullptr)
                    continue;
                record.handlers[message] = baseRecord.handlers[message];
                // The kind travels with the handler, because Initialize checks it against the
                // message for the derived class as well.
                record.parameterKinds[message] = baseRecord.parameterKinds[message];
            }
        }
    }
    s_DispatchState->table.Initialize(std::move(records));
}

// Pointers obtained from GetMessageDispatchTable are invalid afterwards. The static message
// records keep their indices until the next create call assigns them anew.
void DestroyMessageDispatchTable()
{
    if (s_DispatchState == nullptr)
        return;
    s_DispatchState->~DispatchTableState();
    MemoryFree(s_DispatchState, kMemBaseObject);
    s_DispatchState = nullptr;
}

// Non-null from creation on, but the class data is in place only after BuildMessageDispatchTable.
MessageDispatchTable* GetMessageDispatchTable()
{
    return s_DispatchState != nullptr ? &s_DispatchState->table : nullptr;
}
