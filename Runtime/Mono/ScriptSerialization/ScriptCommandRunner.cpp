/*
 * Runs a flat command list through a cursor that the commands themselves can move. A nested
 * command is followed by its sub-commands: it takes them off the outer cursor and runs them on the
 * nested target with a cursor of their own, after which the outer loop continues behind them. The
 * other functions resolve those nested targets and invoke the managed callbacks.
 */
#include "Runtime/Mono/ScriptSerialization/ScriptCommandRunner.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

const ScriptSerializationCommand* ScriptCommandCursor::TakeSubCommands(std::uint32_t subCount)
{
    // A claim beyond the end yields null and leaves the cursor where it was. With 5 commands left
    // and a count of 3, the cursor moves on by 3 and 2 remain.
    ORVIX_PRECONDITION(subCount <= remaining, nullptr,
                       "Script field commands: a nested command claims %u of %u commands left",
                       subCount, remaining);
    const ScriptSerializationCommand* first = current;
    current += subCount;
    remaining -= subCount;
    return first;
}

void RunScriptSerializationCommands(const ScriptSerializationCommand* begin,
                                    const ScriptSerializationCommand* end, void* transfer,
                                    const ScriptTransferTarget& target)
{
    const auto count = static_cast<std::uint32_t>(end - begin);
    ScriptCommandCursor cursor{begin, begin, end, count, count};
    ScriptCommandContext context;
    context.target = target;
    context.cursor = &cursor;
    context.transfer = transfer;
    while (cursor.current != cursor.end)
    {
        const ScriptSerializationCommand& command = *cursor.current;
        // The cursor must be past the command before the call, because a nested command expects
        // its first sub-command at the current position.
        ++cursor.current;
        cursor.remaining = static_cast<std::uint32_t>(cursor.end - cursor.current);
        command.function(command.data, context);
    }
}

ScriptCommandRange TakeNestedCommands(const ScriptFieldCommandData& data,
                                      ScriptCommandContext& context)
{
    const ScriptSerializationCommand* first = context.cursor->TakeSubCommands(data.subCommandCount);
    // The empty range makes a later run a no-op instead of a walk from a null pointer.
    if (first == nullptr)
        return ScriptCommandRange();
    return {first, first + data.subCommandCount};
}

ScriptTransferTarget GetOrCreateScriptFieldObject(ScriptingFieldPtr field,
                                                  const ScriptTransferTarget& target, bool store)
{
    ScriptTransferTarget object;
    object.isObject = true;
    object.klass = ScriptingClassFromType(ScriptingFieldGetType(field));
    // The class is already set here, so a caller without an instance still learns the field's
    // type.
    if (target.base == nullptr)
        return object;
    void* address = target.FieldAddress(ScriptingFieldGetOffset(field));
    ScriptingObjectPtr value = nullptr;
    std::memcpy(&value, address, sizeof(value));
    if (value == nullptr)
    {
        value = ScriptingObjectNew(object.klass);
        ScriptingRunDefaultConstructor(value);
        if (store)
            std::memcpy(address, &value, sizeof(value));
    }
    object.base = value;
    return object;
}

ScriptTransferTarget ResolveNestedScriptTarget(const ScriptFieldCommandData& data,
                                               const ScriptTransferTarget& target)
{
    // The base is an address inside the outer target, so sub-commands change the struct where it
    // lies and nothing has to be stored back.
    if (data.typeCode == kScriptingTypeValueType)
        return ScriptTransferTarget{false, target.FieldAddress(data.offset), data.klass};
    return GetOrCreateScriptFieldObject(data.field, target, true);
}

void InvokeScriptSerializationCallback(const ScriptFieldCommandData& data,
                                       const ScriptCommandContext& context)
{
    if (context.target.base == nullptr)
        return;
    ScriptingInvocationNoArgs invocation(data.method);
    if (context.target.isObject)
        invocation.m_Target = static_cast<ScriptingObjectPtr>(context.target.base);
    else
        invocation.m_TargetValueData = context.target.base;
    invocation.Invoke();
}

void InvokeGUIStyleAfterDeserialize(ScriptingObjectPtr style)
{
    if (style == nullptr)
        return;
    // The look-up starts from the object's own class on each call, and a style without such a
    // method is left as it is.
    const ScriptingMethodHandle method = ScriptingClassFindMethodWithFlags(
        ScriptingObjectGetClass(style), "InternalOnAfterDeserialize", 0,
        kScriptingMethodInstanceOnly);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.m_Target = style;
    invocation.Invoke();
}
