// Definitions of ScriptCommandBuilder.h; included by the kinds' sources only.
#pragma once

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Mono/CommonClassTable.h"
#include "Runtime/Mono/ScriptSerialization/ScriptArrayAccessor.h"
#include "Runtime/Mono/ScriptSerialization/ScriptCommandBuilder.h"
#include "Runtime/Mono/ScriptSerialization/ScriptCommandRunner.h"
#include "Runtime/Mono/ScriptSerialization/ScriptSerializationCache.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

template <class Kind>
void ScriptCommandBuilder<Kind>::Build(const ScriptCommandBuildState& state,
                                       ScriptSerializationCommandList& list, bool isRecursive)
{
    const CommonClassTable& common = *state.commonClasses;
    if (!isRecursive)
        AddCallbackCommand(common.m_OnBeforeSerialize, common.m_ISerializationCallbackReceiver,
                           state.serializedClass, list, false, true);

    ScriptingClassPtr parent = ScriptingClassGetParent(state.walkedClass);
    if (parent != nullptr && parent != common.m_MonoBehaviour &&
        parent != common.m_ScriptableObject && parent != common.m_SystemObject)
    {
        ScriptCommandBuildState parentState = state;
        parentState.walkedClass = parent;
        Build(parentState, list, true);
    }

    dynamic_array<ScriptingFieldPtr> fields(kMemTempAlloc);
    ScriptingClassGetFields(state.walkedClass, fields);
    for (ScriptingFieldPtr field : fields)
    {
        ScriptFieldInfo info;
        info.field = field;
        info.fieldType = ScriptingFieldGetType(field);
        info.fieldClass = ScriptingClassFromType(info.fieldType);
        info.typeCode = ScriptingTypeGetTypeEnum(info.fieldType);
        info.attributes = ScriptingFieldGetFlags(field);
        info.name = ScriptingFieldGetName(field);
        info.kindCode = state.kindCode;
        info.depth = state.depth;
        info.commonClasses = state.commonClasses;
        if (IsScriptFieldSerialized(list, state.walkedClass, state.depth, info, common))
            AddFieldCommand(info, list);
    }

    if (!isRecursive)
        AddCallbackCommand(common.m_OnAfterDeserialize, common.m_ISerializationCallbackReceiver,
                           state.serializedClass, list, true, false);
}

template <class Kind>
void ScriptCommandBuilder<Kind>::AddFieldCommand(const ScriptFieldInfo& info,
                                                 ScriptSerializationCommandList& list)
{
    if (IsArrayOrGenericList(info.fieldClass))
    {
        AddArrayFieldCommand(info, list);
        return;
    }
    ScriptSerializationCommand command;
    InitScriptFieldCommandData(command.data, info.field);
    command.data.metaFlags = info.metaFlags;
    command.data.commandClass = info.fieldClass;
    command.data.commandTypeCode = info.typeCode;

    bool holdsReferences = false;
    if (ScriptCommandFunction function = SelectFieldCommand(info, command.data, holdsReferences))
    {
        if (IsReferencesOnlyTransferKind(Kind::kKindCode) && !holdsReferences)
            return;
        command.function = function;
        list.commands.push_back(command);
        return;
    }
    if ((info.typeCode != kScriptingTypeValueType && info.typeCode != kScriptingTypeClass) ||
        !IsSerializableScriptClass(info.fieldClass))
        return;

    ScriptSerializationCommandList nested;
    nested.depthLimitReported = list.depthLimitReported;
    const ScriptCommandBuildState nestedState{info.fieldClass, info.fieldClass, info.commonClasses,
                                              info.depth + 1, Kind::kKindCode};
    Build(nestedState, nested, false);
    if (IsReferencesOnlyTransferKind(Kind::kKindCode) && nested.commands.empty())
        return;
    command.function = &Kind::NestedCommand;
    command.data.subCommandCount = static_cast<std::uint32_t>(nested.commands.size());
    list.commands.push_back(command);
    for (const ScriptSerializationCommand& sub : nested.commands)
        list.commands.push_back(sub);
    list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
}

template <class Kind>
void ScriptCommandBuilder<Kind>::AddArrayFieldCommand(const ScriptFieldInfo& info,
                                                      ScriptSerializationCommandList& list)
{
    // A target without a base: only the element class is wanted.
    ScriptArrayAccessor accessor;
    accessor.Init(ScriptTransferTarget{true, nullptr, nullptr}, info.field);

    ScriptFieldInfo element = info;
    element.elementClass = accessor.ElementClass();
    if (element.elementClass == nullptr)
        return;
    element.elementTypeCode = ScriptingTypeGetTypeEnum(ScriptingClassGetType(element.elementClass));
    element.depth = info.depth + 1;

    ScriptSerializationCommand wrapper;
    wrapper.function = &Kind::ArrayWrapper;
    InitScriptFieldCommandData(wrapper.data, info.field);
    wrapper.data.metaFlags = info.metaFlags;
    wrapper.data.commandClass = element.elementClass;
    wrapper.data.commandTypeCode = element.elementTypeCode;

    bool holdsReferences = false;
    if (ScriptCommandFunction function = SelectArrayCommand(element, wrapper.data, holdsReferences))
    {
        if (IsReferencesOnlyTransferKind(Kind::kKindCode) && !holdsReferences)
            return;
        wrapper.data.elementCommand = function;
        list.commands.push_back(wrapper);
        return;
    }
    if ((element.elementTypeCode == kScriptingTypeValueType ||
         element.elementTypeCode == kScriptingTypeClass) &&
        IsSerializableScriptClass(element.elementClass))
        AddClassArrayCommand(element, wrapper, list);
}

template <class Kind>
void ScriptCommandBuilder<Kind>::AddClassArrayCommand(const ScriptFieldInfo& element,
                                                      ScriptSerializationCommand& wrapper,
                                                      ScriptSerializationCommandList& list)
{
    // The element class's own depth report, not handed back to this list.
    ScriptSerializationCommandList elementCommands;
    const ScriptCommandBuildState elementState{element.elementClass, element.elementClass,
                                               element.commonClasses, element.depth,
                                               Kind::kKindCode};
    Build(elementState, elementCommands, false);
    if (IsReferencesOnlyTransferKind(Kind::kKindCode) && elementCommands.commands.empty())
        return;
    wrapper.data.elementCommand = &Kind::NestedElementCommand;
    wrapper.data.subCommandCount = static_cast<std::uint32_t>(elementCommands.commands.size());
    wrapper.data.elementClassName = ScriptingClassGetName(element.elementClass);
    list.commands.push_back(wrapper);
    for (const ScriptSerializationCommand& sub : elementCommands.commands)
        list.commands.push_back(sub);
}

template <class Kind>
void ScriptCommandBuilder<Kind>::AddCallbackCommand(ScriptingMethodHandle method,
                                                    ScriptingClassPtr interfaceClass,
                                                    ScriptingClassPtr klass,
                                                    ScriptSerializationCommandList& list,
                                                    bool afterDeserialize, bool beforeSerialize)
{
    if (method.IsNull() || interfaceClass == nullptr ||
        !ScriptingClassIsSubclassOf(klass, interfaceClass))
        return;
    // Resolved on the class, so building allocates no managed object.
    const ScriptingMethodHandle implementation =
        ScriptingClassGetVirtualMethod(klass, method.method);
    if (implementation.IsNull() || implementation.method == method.method)
        return;
    ScriptSerializationCommand command;
    command.function = &Kind::Callback;
    command.data.method = implementation;
    command.data.beforeSerialize = beforeSerialize ? 1 : 0;
    command.data.afterDeserialize = afterDeserialize ? 1 : 0;
    list.commands.push_back(command);
}

template <class Kind>
ScriptCommandFunction ScriptCommandBuilder<Kind>::SelectFieldCommand(const ScriptFieldInfo& info,
                                                                     ScriptFieldCommandData& data,
                                                                     bool& holdsReferences)
{
    return Kind::kFieldCommands[SelectScriptValueKind(info, info.fieldClass, info.typeCode, data,
                                                      holdsReferences)];
}

template <class Kind>
ScriptCommandFunction ScriptCommandBuilder<Kind>::SelectArrayCommand(const ScriptFieldInfo& element,
                                                                     ScriptFieldCommandData& data,
                                                                     bool& holdsReferences)
{
    return Kind::kArrayCommands[SelectScriptValueKind(
        element, element.elementClass, element.elementTypeCode, data, holdsReferences)];
}

template <class Kind>
void TransferScriptFieldsOfKind(typename Kind::Transfer& transfer, ScriptingObjectPtr instance,
                                ScriptingClassPtr klass, ScriptCache* cache)
{
    ORVIX_PRECONDITION(instance != nullptr && klass != nullptr, ,
                       "TransferScriptFields: no managed instance or class");
    const ScriptTransferTarget target{true, instance, klass};
    bool reported = false;
    if (const ScriptSerializationCommandList* cached =
            GetScriptSerializationCache(cache, Kind::kKindCode, reported))
    {
        RunScriptSerializationCommands(*cached, &transfer, target);
        return;
    }
    const ScriptingManager* manager = GetScriptingManagerPtr();
    ORVIX_CHECK_VOID(manager != nullptr, "TransferScriptFields: no scripting manager for %s",
                     ScriptingClassGetName(klass));
    ScriptSerializationCommandList list;
    const ScriptCommandBuildState state{klass, klass, &manager->GetCommonClasses(), 0,
                                        Kind::kKindCode};
    ScriptCommandBuilder<Kind>::Build(state, list, false);
    RunScriptSerializationCommands(list, &transfer, target);
}
