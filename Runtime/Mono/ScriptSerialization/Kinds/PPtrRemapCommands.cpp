// Kind C. Only references and styles have commands that do anything; the
// rest of the dispatch table maps to a command that changes nothing, so a
// list of this kind (references only) never holds them. References go
// through the remapper's own TransferPPtr, which calls the functor with the
// meta flags in force and writes back when the remapper does.
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"

#include "Runtime/Core/Transfer/Kinds/PPtrRemapper.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Internal/PPtrRemapKind.h"
#include "Runtime/Mono/ScriptSerialization/ScriptCommandBuilder.inl"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptSerialization/Values/ScriptArrayBuffer.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"

#include <array>
#include <cstring>

namespace
{
// The type named here has to match the transfer the context was set up with. That holds because
// TransferScriptFields below starts this kind's commands with a PPtrRemapper.
PPtrRemapper& ScriptFieldRemapper(const ScriptCommandContext& context)
{
    return context.GetTransfer<PPtrRemapper>();
}

ScriptingObjectPtr LoadScriptReference(const ScriptFieldCommandData& data,
                                       const ScriptCommandContext& context)
{
    // The pointer is copied as bytes, so no typed pointer has to be formed over memory known only
    // by address and offset.
    ScriptingObjectPtr value = nullptr;
    std::memcpy(&value, context.target.FieldAddress(data.offset), sizeof(value));
    return value;
}

// Overwrites just the pointer held in the field. It makes no write-back test itself: the plain
// reference command tests before calling, while the style command calls it in every pass.
void StoreScriptReference(const ScriptFieldCommandData& data, const ScriptCommandContext& context,
                          ScriptingObjectPtr value)
{
    std::memcpy(context.target.FieldAddress(data.offset), &value, sizeof(value));
}

// Holds the meta flags for the scope of one command.
class ScriptRemapMetaFlagScope
{
public:
    // Zero flags push nothing, so the command then runs under whatever flags are already in force.
    // The choice is kept in m_Pushed because the destructor no longer has the flags to test.
    ScriptRemapMetaFlagScope(PPtrRemapper& remapper, std::uint32_t metaFlags)
        : m_Remapper(remapper), m_Pushed(metaFlags != 0)
    {
        if (m_Pushed)
            m_Remapper.PushMetaFlag(metaFlags);
    }
    // Pops when the scope ends, whichever way it is left. Scopes nested inside one another
    // therefore unwind in reverse order and the remapper's flag stack stays balanced.
    ~ScriptRemapMetaFlagScope()
    {
        if (m_Pushed)
            m_Remapper.PopMetaFlag();
    }
    // A copy would pop a second time for a single push and remove flags that belong to an
    // enclosing command.
    ScriptRemapMetaFlagScope(const ScriptRemapMetaFlagScope&) = delete;
    ScriptRemapMetaFlagScope& operator=(const ScriptRemapMetaFlagScope&) = delete;

private:
    PPtrRemapper& m_Remapper;
    bool m_Pushed;
};

// Numbers, strings, value structs, curves, gradients, offsets: no reference.
void RemapScriptValueWithoutReferences(const ScriptFieldCommandData&, ScriptCommandContext&) {}

// Without write-back the field keeps its managed reference: re-assigning it
// from its ID would null a reference whose object cannot be found now (not
// yet loaded on the loading thread, or destroyed) and a collecting pass
// would lose it.
void RemapScriptObjectField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    PPtrRemapper& remapper = ScriptFieldRemapper(context);
    InstanceID instanceID = GetInstanceIDFromScriptingWrapper(LoadScriptReference(data, context));
    // The functor works on a local ID, so its answer reaches the managed field only through the
    // store below. The meta flags are pushed inside this call.
    RemapScriptInstanceID(remapper, instanceID, data.metaFlags);
    if (remapper.WritesBack())
        StoreScriptReference(
            data, context,
            InstanceIDToScriptingObject(instanceID, data.klass,
                                        static_cast<int>(remapper.GetFlags())));
}

void RemapScriptObjectArray(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    PPtrRemapper& remapper = ScriptFieldRemapper(context);
    // The buffer holds the elements as IDs, which lets the whole array run under one push of the
    // flags. ToManagedArray works on the slot that ArrayWrapper owns, and ArrayWrapper then hands
    // that slot back to the field.
    ScriptArrayBuffer<ScriptReferenceElement> buffer(data.commandClass, remapper.GetFlags());
    buffer.FromManagedArray(*context.slot);
    RemapScriptInstanceIDs(remapper, buffer.data(), buffer.size(), data.metaFlags);
    if (remapper.WritesBack())
        buffer.ToManagedArray(*context.slot, data.commandClass);
}

// The style is copied back and told so in every pass: without write-back
// its IDs come back unchanged.
void RemapScriptGUIStyleField(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    PPtrRemapper& remapper = ScriptFieldRemapper(context);
    ScriptingObjectPtr object = LoadScriptReference(data, context);
    GUIStyle style;
    ManagedToEngineValue(data.klass, &object, style);
    {
        // RemapGUIStyleReferences pushes no flags of its own, so they are pushed here. The inner
        // braces pop them before the style is copied back and managed code is called.
        ScriptRemapMetaFlagScope flags(remapper, data.metaFlags);
        RemapGUIStyleReferences(remapper, style);
    }
    // The reference is passed by address and stored afterwards, so if the copy puts another object
    // there, the field and the callback both get that one.
    EngineValueToManaged(data.klass, style, &object);
    StoreScriptReference(data, context, object);
    InvokeGUIStyleAfterDeserialize(object);
}

void RemapScriptGUIStyleArray(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    PPtrRemapper& remapper = ScriptFieldRemapper(context);
    // Held by reference, so the loop at the end sees the array and length as ToManagedArray left
    // them.
    ScriptArraySlot& slot = *context.slot;
    ScriptArrayBuffer<GUIStyle> buffer(data.commandClass, remapper.GetFlags());
    buffer.FromManagedArray(slot);
    {
        ScriptRemapMetaFlagScope flags(remapper, data.metaFlags);
        for (GUIStyle& style : buffer)
            RemapGUIStyleReferences(remapper, style);
    }
    buffer.ToManagedArray(slot, data.commandClass);
    // The callbacks wait until the whole array is copied back, so none of them runs while a later
    // element still has its old values.
    for (std::int32_t i = 0; i < slot.length; ++i)
        InvokeGUIStyleAfterDeserialize(
            static_cast<ScriptingObjectPtr>(ScriptingArrayGetElementPtr(slot.array, i)));
}

// The field table and the array table differ in two entries, which are the parameters. The loop
// starts just past kScriptValueNone, so that entry stays null from the initialisation.
constexpr std::array<ScriptCommandFunction, kScriptValueKindCount> MakePPtrRemapCommands(
    ScriptCommandFunction styleCommand, ScriptCommandFunction referenceCommand)
{
    std::array<ScriptCommandFunction, kScriptValueKindCount> table{};
    for (int kind = kScriptValueNone + 1; kind < kScriptValueKindCount; ++kind)
        table[static_cast<std::size_t>(kind)] = &RemapScriptValueWithoutReferences;
    // These two assignments must follow the loop, which fills their entries with the empty command
    // as well.
    table[kScriptValueGUIStyle] = styleCommand;
    table[kScriptValueObjectReference] = referenceCommand;
    return table;
}
} // namespace

// Commands in this table find their value through context.target and the field offset. Those in
// the array table below use context.slot, which ArrayWrapper sets, so the two sets cannot be
// swapped.
const std::array<ScriptCommandFunction, kScriptValueKindCount> PPtrRemapKind::kFieldCommands =
    MakePPtrRemapCommands(&RemapScriptGUIStyleField, &RemapScriptObjectField);
const std::array<ScriptCommandFunction, kScriptValueKindCount> PPtrRemapKind::kArrayCommands =
    MakePPtrRemapCommands(&RemapScriptGUIStyleArray, &RemapScriptObjectArray);

void PPtrRemapKind::NestedCommand(const ScriptFieldCommandData& data,
                                  ScriptCommandContext& context)
{
    // The target and the command range are both fetched before the test, so TakeNestedCommands
    // runs even when the nested object is null. A null object has no references to visit and is
    // left null.
    const ScriptTransferTarget nested = ResolveNestedScriptTarget(data, context.target);
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    if (nested.base == nullptr || range.begin == nullptr)
        return;
    // The outer field's flags stay in force for the nested fields. A nested field with flags of
    // its own pushes them on top, and one with zero flags runs under these.
    ScriptRemapMetaFlagScope flags(ScriptFieldRemapper(context), data.metaFlags);
    RunNestedCommands(range, context, nested);
}

void PPtrRemapKind::ArrayWrapper(const ScriptFieldCommandData& data,
                                 ScriptCommandContext& context)
{
    ScriptArrayAccessor accessor;
    accessor.Init(context.target, data.field);
    // Without a base there is no field to read, so the slot stays empty and is not stored at the
    // end either.
    ScriptArraySlot slot = context.target.base != nullptr ? accessor.Get() : ScriptArraySlot();
    // Element commands are given a real array even when the field is null. With write-back, a null
    // field comes out as the empty array made here, unless the element command changes the slot;
    // without write-back the new array is dropped and the field stays null.
    if (slot.array == nullptr)
    {
        slot.array = ScriptingArrayNew(accessor.ElementClass(), 0);
        slot.length = 0;
    }
    // The slot is set on a copy, so the caller's context does not keep a pointer to this local
    // after the return.
    ScriptCommandContext elements = context;
    elements.slot = &slot;
    data.elementCommand(data, elements);
    // A slot whose length is -1 is not stored, and neither is anything in a pass without
    // write-back.
    if (ScriptFieldRemapper(context).WritesBack() && slot.length != -1 &&
        context.target.base != nullptr)
        accessor.Set(slot);
}

void PPtrRemapKind::NestedElementCommand(const ScriptFieldCommandData& data,
                                         ScriptCommandContext& context)
{
    const ScriptCommandRange range = TakeNestedCommands(data, context);
    if (range.begin == nullptr)
        return;
    const ScriptArraySlot& slot = *context.slot;
    const bool isStruct = data.commandTypeCode == kScriptingTypeValueType;
    // Pushed once around the loop, so all elements share the array field's flags.
    ScriptRemapMetaFlagScope flags(ScriptFieldRemapper(context), data.metaFlags);
    for (std::int32_t i = 0; i < slot.length; ++i)
    {
        // Struct elements and class elements are located differently, hence isStruct. An element
        // that gives no base, such as a null object, is skipped, and the same range is run from
        // its start for the next one.
        const ScriptTransferTarget element =
            GetScriptArrayElementTarget(slot, i, data.commandClass, isStruct);
        if (element.base != nullptr)
            RunNestedCommands(range, context, element);
    }
}

void PPtrRemapKind::Callback(const ScriptFieldCommandData& data, ScriptCommandContext& context)
{
    // A before-serialize callback runs in every pass, since managed code may have to bring its
    // fields up to date before they are visited. An after-deserialize callback runs only with
    // write-back, when the fields may have changed.
    if (data.beforeSerialize != 0 ||
        (data.afterDeserialize != 0 && ScriptFieldRemapper(context).WritesBack()))
        InvokeScriptSerializationCallback(data, context);
}

// The builder's template code comes from the included .inl. Instantiating it here gives this
// kind's builder one home, with the tables and commands above in view.
template struct ScriptCommandBuilder<PPtrRemapKind>;

// The ID is changed in place. Callers pass an InstanceID, which works because that is the same
// type as std::int32_t; a non-const reference would not bind to a converted value.
void RemapScriptInstanceID(PPtrRemapper& remapper, std::int32_t& instanceID,
                           std::uint32_t metaFlags)
{
    ScriptRemapMetaFlagScope flags(remapper, metaFlags);
    remapper.TransferPPtr(instanceID);
}

void RemapScriptInstanceIDs(PPtrRemapper& remapper, ScriptReferenceElement* elements,
                            std::size_t count, std::uint32_t metaFlags)
{
    ScriptRemapMetaFlagScope flags(remapper, metaFlags);
    // Each ID is passed by reference, so answers land in the caller's buffer. With a count of zero
    // the flags are pushed and popped and the elements pointer is not touched.
    for (std::size_t i = 0; i < count; ++i)
        remapper.TransferPPtr(elements[i].instanceID);
}

void RemapGUIStyleReferences(PPtrRemapper& remapper, GUIStyle& style)
{
    // The table holds pointers, not copies, so an ID the remapper changes is changed in the
    // caller's style. One style makes nine calls: eight backgrounds and the font.
    GUIStyleState* const states[] = {&style.m_Normal,   &style.m_Hover,    &style.m_Active,
                                     &style.m_Focused,  &style.m_OnNormal, &style.m_OnHover,
                                     &style.m_OnActive, &style.m_OnFocused};
    for (GUIStyleState* state : states)
        remapper.TransferPPtr(state->m_Background.instanceID);
    remapper.TransferPPtr(style.m_Font.instanceID);
}

void TransferScriptFields(PPtrRemapper& remapper, ScriptingObjectPtr instance,
                          ScriptingClassPtr klass, ScriptCache* cache)
{
    // The overload on PPtrRemapper is what selects this kind; the shared template does the rest
    // with PPtrRemapKind's tables and structural commands.
    TransferScriptFieldsOfKind<PPtrRemapKind>(remapper, instance, klass, cache);
}

void BuildPPtrRemapCommands(const ScriptCommandBuildState& state,
                            ScriptSerializationCommandList& list, bool isRecursive)
{
    ScriptCommandBuilder<PPtrRemapKind>::Build(state, list, isRecursive);
}
