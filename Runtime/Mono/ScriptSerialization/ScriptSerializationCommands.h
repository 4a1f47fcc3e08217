// The command model of script-field serialization. A script class becomes a
// flat list of per-field commands, one list per transfer kind: each command
// is a function chosen by the field's type and the kind, with a fixed block
// describing the field. Running a list calls the functions in order against
// one managed object (or struct), each reading or writing its field through
// the transfer object. A command standing for a nested class (or an array of
// them) is followed in the list by its sub-commands.
//
// Lists hold metadata only (classes, fields, methods, names: the runtime's
// static records), never a managed object: they live in native memory the
// collector does not scan. Targets and slots, which do hold managed
// references, live on the running thread's stack.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

struct CommonClassTable;

// Identifies a transfer kind in the cache: the low byte is the kind number,
// the high byte 1 for a kind that visits only fields that can hold object
// references.
typedef std::uint16_t TransferKindCode;

enum : TransferKindCode
{
    kTransferKindBinaryReader = 1,
    kTransferKindSwappedBinaryReader = 2,
    kTransferKindBinaryWriter = 3,
    kTransferKindConvertingReader = 5,
    kTransferKindTypeTreeGenerator = 6,
    kTransferKindPPtrRemapper = 0x107,
};

inline bool IsReferencesOnlyTransferKind(TransferKindCode kind)
{
    return (kind >> 8) == 1;
}

// Meta flags of script fields (what the type-tree kind records).
enum : std::uint32_t
{
    kScriptFieldMetaFlags = kMetaFlagScriptField,
    kScriptFieldBooleanMetaFlag = kMetaFlagBooleanValue,
    kScriptFieldCharMetaFlag = kMetaFlagCharacterValue,
};

// Nesting depth from which class, array and list fields are cut.
inline constexpr int kScriptSerializationDepthLimit = 8;

// One field while commands are built (a local value, never stored).
struct ScriptFieldInfo
{
    ScriptingFieldPtr field = nullptr;
    // The class of the field's type; for an array type, the array class.
    ScriptingClassPtr fieldClass = nullptr;
    ScriptingTypePtr fieldType = nullptr;
    int typeCode = 0;
    std::uint32_t attributes = 0;
    const char* name = nullptr;
    TransferKindCode kindCode = 0;
    std::uint32_t metaFlags = 0;
    // Of the class that declares the field; 0 for the script class itself.
    int depth = 0;
    const CommonClassTable* commonClasses = nullptr;
    // Filled on the array path only.
    ScriptingClassPtr elementClass = nullptr;
    int elementTypeCode = 0;
};

struct ScriptFieldCommandData;
struct ScriptCommandContext;
typedef void (*ScriptCommandFunction)(const ScriptFieldCommandData& data,
                                      ScriptCommandContext& context);

// The fixed block of one command, copied by value into the list. Parts a
// command does not use are zero.
struct ScriptFieldCommandData
{
    ScriptingFieldPtr field = nullptr;
    const char* name = nullptr;
    // The names the field was stored under before (its former-name
    // attributes), null-terminated and kept for the process; null for none.
    const char* const* formerNames = nullptr;
    // Name of the field type's class.
    const char* className = nullptr;
    ScriptingClassPtr klass = nullptr;
    int typeCode = 0;
    // As the runtime reports it: from the start of a boxed object, header
    // included.
    std::int32_t offset = 0;
    std::uint32_t metaFlags = 0;
    // The field class for a plain field; the element class on the array path.
    ScriptingClassPtr commandClass = nullptr;
    int commandTypeCode = 0;
    // Array commands: the element class's name (arrays of serializable
    // classes) and the element command the array wrapper calls.
    const char* elementClassName = nullptr;
    ScriptCommandFunction elementCommand = nullptr;
    // Nested commands: how many sub-commands follow in the list.
    std::uint32_t subCommandCount = 0;
    // Callback commands.
    ScriptingMethodHandle method;
    std::uint8_t beforeSerialize = 0;
    std::uint8_t afterDeserialize = 0;
};

struct ScriptSerializationCommand
{
    ScriptCommandFunction function = nullptr;
    ScriptFieldCommandData data;
};

// A list as it is built (label DynamicArray); the flag says whether the
// depth-limit message was reported for it.
struct ScriptSerializationCommandList
{
    dynamic_array<ScriptSerializationCommand> commands{kMemDynamicArray};
    bool depthLimitReported = false;
};

// What a list runs against: a managed object, or the raw data of a struct
// stored inline in its container (field offsets count the object header,
// which such data lacks).
struct ScriptTransferTarget
{
    bool isObject = true;
    void* base = nullptr;
    ScriptingClassPtr klass = nullptr;

    void* FieldAddress(std::int32_t offset) const
    {
        return static_cast<char*>(base) + offset - (isObject ? 0 : kScriptObjectHeaderBytes);
    }

    static constexpr std::int32_t kScriptObjectHeaderBytes = 16;
};

// The run position in a list: `remaining` counts the records after the one
// being run.
struct ScriptCommandCursor
{
    const ScriptSerializationCommand* begin = nullptr;
    const ScriptSerializationCommand* current = nullptr;
    const ScriptSerializationCommand* end = nullptr;
    std::uint32_t remaining = 0;
    std::uint32_t count = 0;

    // The `count` records after the one being run, which the loop then skips
    // (a nested command's sub-range). Null when fewer remain (a broken list,
    // reported).
    const ScriptSerializationCommand* TakeSubCommands(std::uint32_t subCount);
};

// A managed array with its length; -1 (with a null array) for a null array.
// For a list, the length is the list's element count.
struct ScriptArraySlot
{
    ScriptingArrayPtr array = nullptr;
    std::int32_t length = -1;
};

// The second argument of every command function. The transfer object's type
// is the kind's (a BinaryWriter for kind A); array element commands also get
// the slot their wrapper read.
struct ScriptCommandContext
{
    ScriptTransferTarget target;
    ScriptCommandCursor* cursor = nullptr;
    void* transfer = nullptr;
    ScriptArraySlot* slot = nullptr;

    template <class Transfer> Transfer& GetTransfer() const
    {
        return *static_cast<Transfer*>(transfer);
    }
};
