/*
 * Answers script questions about the collector by forwarding to the runtime's counters; the class
 * keeps no state of its own.
 */
#include "Platform/ScriptRuntime/BaseLibrary/GC.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <limits>

namespace System
{
std::int32_t GC::CollectionCount(std::int32_t generation)
{
    if (generation < 0)
        ScriptRaiseArgumentOutOfRange("generation");
    const std::uint64_t count = ScriptGCCollectionCount();
    // The runtime counts in 64 bits and the result has 32, so larger counts stay at 2147483647
    // instead of turning negative.
    return count > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(count);
}

std::int64_t GC::GetTotalMemory(bool forceFullCollection)
{
    if (forceFullCollection)
        ScriptGCCollect();
    return static_cast<std::int64_t>(ScriptGCHeapBytesInUse());
}

namespace
{
ORVIX_SCRIPT_CLASS(System::GC, "mscorlib.dll", "System")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_METHODS(CollectionCount, GetTotalMemory);
}
} // namespace
} // namespace System
