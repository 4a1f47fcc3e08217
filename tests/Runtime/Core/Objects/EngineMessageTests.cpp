/*
 * Checks how engine messages get their indices and which classes can then receive them. Each test
 * has a MessageDispatchTable assign indices, from the built-in list or a private one, before it
 * looks up a name, because an index depends on the sorted set of names. The handler test goes on
 * to fill one record per class, hands the records to Initialize and asks about pairs of class and
 * message. Assigning also writes the index into the message objects, so the built-in ones are
 * state that the tests share. Reports are read back through ObjectLogCapture.
 */
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"

#include "ObjectTestSupport.h"

#include <string>

namespace
{
// Two separate empty functions, because the test tells them apart by the address that GetHandler
// returns.
void NativeHandler(Object*, int, MessageData&) {}
void ScriptFallback(Object*, int, MessageData&) {}
// The one index CanHandleOneMessage accepts. It starts at -1, so no message of the table matches
// until a test sets it.
int g_ScriptableMessage = -1;
bool CanHandleOneMessage(Object*, int messageIndex)
{
    return messageIndex == g_ScriptableMessage;
}

// A handler record with one native handler at the message's index.
MessageHandlerRecord RecordWithHandler(const MessageDispatchTable& table, const char* message,
                                       int expectedKind)
{
    MessageHandlerRecord record;
    const int index = table.FindMessageIndex(message);
    // The arrays end right at the message's slot, so a record may be shorter than the message
    // count. The message must be in the table: an index of -1 would wrap the size to 0 and leave
    // the writes below outside the arrays.
    record.handlers.resize(static_cast<std::size_t>(index) + 1);
    record.parameterKinds.resize(static_cast<std::size_t>(index) + 1);
    record.handlers[index] = NativeHandler;
    // The kind the handler claims to take, which Initialize compares with the kind the message
    // declares.
    record.parameterKinds[index] = expectedKind;
    return record;
}
} // namespace

TEST(EngineMessages, DispatchIndicesFollowByteWiseNameOrder)
{
    MessageDispatchTable table;
    table.AssignMessageIndices();

    // The list holds one entry more than the table, 69 against 68, because OnDestroyedComponent is
    // listed but gets no index. The valid indices are therefore 0 to 67.
    EXPECT_EQ(69u, GetMessageList().GetSize());
    ASSERT_EQ(68, table.GetMessageCount());
    EXPECT_STREQ("ForceRecreateCollider", table.GetMessageName(0));
    EXPECT_STREQ("OnAnimatorIK", table.GetMessageName(1));
    EXPECT_STREQ("OnWillRenderObject", table.GetMessageName(67));
    EXPECT_EQ(0, kMessageForceRecreateCollider.messageIndex);
    EXPECT_EQ(67, kMessageOnWillRenderObject.messageIndex);
    // Option bit 1 keeps a message out of the table.
    EXPECT_EQ(-1, kMessageOnDestroyedComponent.messageIndex);
    EXPECT_EQ(-1, table.FindMessageIndex("OnDestroyedComponent"));

    const int trigger = table.FindMessageIndex("OnTriggerEnter");
    EXPECT_EQ(trigger, kMessageOnTriggerEnter.messageIndex);
    EXPECT_EQ(56, table.GetParameterKind(trigger));
    const EngineMessageInfo server = table.GetMessage(kMessageOnServerInitialized.messageIndex);
    EXPECT_STREQ("OnServerInitialized", server.name);
    EXPECT_STREQ("NetworkPlayer", server.scriptParameterTypeName);
    EXPECT_EQ(kMessageParameterInt, server.parameterKind);
    EXPECT_EQ(kMessageSendToScripts, server.options);
    // Strictly less, so this also proves that no name appears twice.
    for (int i = 1; i < table.GetMessageCount(); ++i)
        EXPECT_LT(std::string(table.GetMessageName(i - 1)), std::string(table.GetMessageName(i)));
}

TEST(EngineMessages, HandlerBitsFollowNativeHandlersAndTheScriptFallback)
{
    ObjectLogCapture log;
    MessageDispatchTable table;
    table.AssignMessageIndices();
    const int transformChanged = table.FindMessageIndex("OnTransformChanged");
    const int triggerEnter = table.FindMessageIndex("OnTriggerEnter");
    const int pause = table.FindMessageIndex("OnApplicationPause");
    const int focus = table.FindMessageIndex("OnApplicationFocus");

    dynamic_array<MessageHandlerRecord> records;
    // The class ID is the position in this array, so four records cover classes 0 to 3. Class 0
    // keeps an empty record and class 4 lies just outside.
    records.resize(4);
    // Class 1: a native handler for "OnTransformChanged" of the right kind.
    records[1] = RecordWithHandler(table, "OnTransformChanged", kMessageParameterInt);
    // Class 2: a handler for "OnTriggerEnter" expecting a collision record.
    records[2] = RecordWithHandler(table, "OnTriggerEnter", kMessageParameterCollision);
    // Class 3 runs scripts.
    records[3].fallback = ScriptFallback;
    records[3].canHandle = CanHandleOneMessage;
    table.Initialize(std::move(records));

    EXPECT_EQ(4, table.GetClassCount());
    EXPECT_TRUE(table.HasMessageCallback(1, transformChanged));
    EXPECT_FALSE(table.HasMessageCallback(1, pause));
    // The mismatched handler is dropped and reported, not kept: it expects 100004 while the
    // message carries 56.
    EXPECT_FALSE(table.HasMessageCallback(2, triggerEnter));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("The message: OnTriggerEnter in the class with classID: 2 uses a parameter type that "
              "is different from the message's parameter type: 100004 != 56.",
              log.Messages()[0].text);
    EXPECT_EQ(150, log.Messages()[0].line);

    // g_ScriptableMessage is still -1 here, so this answer comes from the fallback and the
    // message's options, without the consent of canHandle.
    EXPECT_TRUE(table.HasMessageCallback(3, pause));
    EXPECT_FALSE(table.HasMessageCallback(3, transformChanged)) << "options 0: not for scripts";
    EXPECT_FALSE(table.HasMessageCallback(0, pause));
    // A message index of -1 and a class ID past the last record both answer false, so callers may
    // pass the result of a failed lookup.
    EXPECT_FALSE(table.HasMessageCallback(3, -1));
    EXPECT_FALSE(table.HasMessageCallback(4, pause));

    // From here on canHandle accepts the pause message alone, which WillClassHandle takes into
    // account for class 3, unlike HasMessageCallback.
    g_ScriptableMessage = pause;
    EXPECT_TRUE(table.WillClassHandle(nullptr, 3, pause));
    EXPECT_FALSE(table.WillClassHandle(nullptr, 3, focus)) << "the script has no such method";
    EXPECT_FALSE(table.WillClassHandle(nullptr, 3, transformChanged));
    EXPECT_TRUE(table.WillClassHandle(nullptr, 1, transformChanged));
    EXPECT_EQ(&NativeHandler, table.GetHandler(1, transformChanged));
    EXPECT_EQ(&ScriptFallback, table.GetHandler(3, pause));
    EXPECT_EQ(nullptr, table.GetHandler(0, pause));
}

TEST(EngineMessages, ConflictingDefinitionsAreReportedAndTheFirstStays)
{
    ObjectLogCapture log;
    // Each of the next three definitions differs from this one in a single field: the options, the
    // parameter kind or the script type name.
    EngineMessageInfo first("OnTest", kMessageParameterNone, kMessageSendToScripts);
    EngineMessageInfo otherOptions("OnTest", kMessageParameterNone, 5);
    EngineMessageInfo otherKind("OnTest", kMessageParameterInt, kMessageSendToScripts);
    EngineMessageInfo otherScriptType("OnTest", kMessageParameterNone, kMessageSendToScripts,
                                      "NetworkPlayer");
    EngineMessageInfo outside("OnOutside", kMessageParameterNone, kMessageOutsideDispatchTable);
    // Messages are linked through their own next field, so they have to outlive the list.
    // Declaring them before it ensures that.
    EngineMessageList list;
    for (EngineMessageInfo* message :
         {&first, &otherOptions, &otherKind, &otherScriptType, &outside})
        list.PushBack(*message);

    MessageDispatchTable table;
    table.AssignMessageIndices(list);

    ASSERT_EQ(3u, log.Messages().size());
    EXPECT_EQ("There are conflicting options of the message: OnTest", log.Messages()[0].text);
    EXPECT_EQ(67, log.Messages()[0].line);
    const std::string definitions = "There are conflicting definitions of the message: OnTest. The "
                                    "parameter of one message has to be the same across all "
                                    "definitions of that message.";
    EXPECT_EQ(definitions, log.Messages()[1].text);
    // Both parameter conflicts give the same text, so the line number is what tells the two
    // reports apart.
    EXPECT_EQ(52, log.Messages()[1].line);
    EXPECT_EQ(definitions, log.Messages()[2].text);
    EXPECT_EQ(60, log.Messages()[2].line);

    ASSERT_EQ(1, table.GetMessageCount());
    EXPECT_EQ(kMessageSendToScripts, table.GetMessage(0).options) << "the first definition stays";
    // A definition that lost still receives the index of its name, here 0, so it can be used to
    // look the message up.
    EXPECT_EQ(0, otherKind.messageIndex);
    EXPECT_EQ(-1, outside.messageIndex);

    list.Remove(otherKind);
    EXPECT_EQ(4u, list.GetSize());
    EXPECT_EQ(nullptr, otherKind.next);
}
