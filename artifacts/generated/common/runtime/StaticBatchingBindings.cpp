// Native bodies of OrvixEngine.StaticBatchingUtility: the script's combine
// records handed to the engine's static-batch merge. The records arrive
// packed in script arrays, laid out as the engine's MeshInstance and
// SubMeshInstance. Main thread.
#include "Runtime/Camera/StaticBatching/StaticBatchingUtility.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
// Gives a typed view of the script array's own memory and sets count through the reference. The
// records are not copied, so the pointer is good only while the array's storage stays in place.
template <class Record> const Record* BatchRecordsOfScriptArray(ScriptingArrayPtr array, std::size_t& count)
{
    const std::int32_t length = GetScriptingArrayLength(array);
    // A zero or negative length becomes count 0 with a null pointer, so the address of element 0
    // is never asked for when there is no such element.
    count = length > 0 ? static_cast<std::size_t>(length) : 0;
    // sizeof(Record) is the element stride: record 2 lies 2 * sizeof(Record) bytes after the
    // first, so the managed and native sizes must agree.
    return count != 0 ? static_cast<const Record*>(ScriptingArrayElementAddress(array, 0, sizeof(Record))) : nullptr;
}

ScriptingObjectPtr StaticBatchingCombineVerticesBody(ScriptingArrayPtr meshes, ICallString meshName)
{
    std::size_t count = 0;
    const MeshInstance* records = BatchRecordsOfScriptArray<MeshInstance>(meshes, count);
    // Kept in a local so that the text outlives the merge call that receives its pointer.
    const std::string name = meshName.ToUTF8();
    return GetOrCreateManagedWrapper(InternalCombineVertices(records, count, name.c_str()));
}

// A null or destroyed combined mesh raises NullReferenceException.
void StaticBatchingCombineIndicesBody(ScriptingArrayPtr subMeshes, ScriptingObjectPtr combinedMesh)
{
    // Converted before the array is read, so a bad mesh raises even when there are no records.
    Mesh* mesh = NativeFromScriptingWrapperChecked<Mesh>(combinedMesh);
    std::size_t count = 0;
    const SubMeshInstance* records = BatchRecordsOfScriptArray<SubMeshInstance>(subMeshes, count);
    // The mesh is passed by reference and receives the result; nothing is returned to the script.
    InternalCombineIndices(records, count, *mesh);
}

void Register_OrvixEngine_StaticBatchingUtility_InternalCombineVertices()
{
    AddInternalCall("OrvixEngine.StaticBatchingUtility::InternalCombineVertices",
                    reinterpret_cast<const void*>(&StaticBatchingCombineVerticesBody));
}
void Register_OrvixEngine_StaticBatchingUtility_InternalCombineIndices()
{
    AddInternalCall("OrvixEngine.StaticBatchingUtility::InternalCombineIndices",
                    reinterpret_cast<const void*>(&StaticBatchingCombineIndicesBody));
}

const ScriptBindingRegistrationFunction kStaticBatchingBindings[] = {
    &Register_OrvixEngine_StaticBatchingUtility_InternalCombineVertices,
    &Register_OrvixEngine_StaticBatchingUtility_InternalCombineIndices,
};
// Takes both steps of the merge, vertices and indices, as one list.
const ScriptBindingRegistrationList s_StaticBatchingBindings(kStaticBatchingBindings);
} // namespace
