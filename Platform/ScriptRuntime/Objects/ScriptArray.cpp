/*
 * Allocates zeroed one-dimensional managed arrays. The length is checked first, then the array
 * class derived from the element class gives the element size and decides which kind of collector
 * memory is used, and the header is filled last.
 */
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <cstring>

System::Array* ScriptArrayNew(ScriptClass* elementClass, std::int64_t length)
{
    ORVIX_CHECK(elementClass != nullptr, nullptr, "ScriptArrayNew: null element class");
    // The upper limit keeps the count within a positive int32, which GetLength casts it to.
    if (length < 0 || length > 0x7FFFFFFF) [[unlikely]]
        ScriptRaiseOverflow();
    ScriptClass* arrayClass = ScriptArrayClassOf(elementClass);
    const std::size_t elementSize = static_cast<std::size_t>(arrayClass->elementSize);
    const std::size_t count = static_cast<std::size_t>(length);
    // Lengths below 2^31 times elements of at most a few KiB cannot overflow
    // 64 bits; the allocator refuses what it cannot serve.
    const std::size_t bytes = kScriptArrayHeaderSize + count * elementSize;
    ScriptRequireAttachedThread("allocated a managed array");
    void* memory = arrayClass->hasReferences ? GC_MALLOC(bytes) : GC_MALLOC_ATOMIC(bytes);
    if (memory == nullptr) [[unlikely]]
        ScriptRaiseOutOfMemory();
    ScriptNoteAllocation(memory);
    // GC_MALLOC returns cleared memory and GC_MALLOC_ATOMIC does not. The clearing covers the
    // header too, so it must come before the fields are set.
    if (!arrayClass->hasReferences)
        std::memset(memory, 0, bytes);
    System::Array* array = static_cast<System::Array*>(memory);
    array->m_Class = arrayClass;
    array->m_Bounds = nullptr;
    array->m_MaxLength = count;
    return array;
}
