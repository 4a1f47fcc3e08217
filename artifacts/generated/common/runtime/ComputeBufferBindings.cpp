// Native bodies of OrvixEngine.ComputeBuffer and Material.SetBuffer. A
// managed ComputeBuffer is no engine object: it keeps its native buffer in
// its first field (`nativeBuffer`), which these bodies read and write. Main
// thread, except DestroyBuffer, which the collector's finaliser thread
// reaches: the buffer is then destroyed on the main thread at the next frame.
#include "Runtime/GfxDevice/Core/ComputeBuffer.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/ManagedNativeField.h"
#include "artifacts/generated/common/runtime/ScriptPropertyName.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
void ComputeBufferInitBufferBody(ScriptingObjectPtr self, std::int32_t count, std::int32_t stride,
                                 std::int32_t type)
{
    if (self == nullptr)
        RaiseNullExceptionObject(self);
    // Widened unchecked, a negative value would ask the device for a buffer
    // of nearly 2^64 elements or bytes.
    if (count < 0 || stride < 0)
        RaiseArgumentException("ComputeBuffer count and stride must not be negative (count %d, stride %d).",
                               static_cast<int>(count), static_cast<int>(stride));
    auto buffer = std::make_unique<ComputeBuffer>();
    buffer->Create(static_cast<std::uint64_t>(count), static_cast<std::uint64_t>(stride),
                   static_cast<std::uint32_t>(type));
    WriteManagedNativeField(self, buffer.release());
}

// The managed side clears nativeBuffer afterwards.
void ComputeBufferDestroyBufferBody(ScriptingObjectPtr self)
{
    ComputeBuffer::DestroyFromAnyThread(ReadManagedNativeField<ComputeBuffer>(self));
}

// The native buffer keeps whole elements up to its size.
void ComputeBufferInternalSetDataBody(ScriptingObjectPtr self, ScriptingArrayPtr data, std::int32_t elementSize)
{
    ComputeBuffer* buffer = ReadManagedNativeField<ComputeBuffer>(self);
    if (buffer == nullptr)
        RaiseNullException("GetRef");
    if (data == nullptr)
        RaiseNullException("data");
    const std::int32_t length = ScriptingArrayGetLength(data);
    if (length <= 0 || elementSize <= 0)
        return;
    buffer->SetData(ScriptingArrayElementAddress(data, 0, static_cast<std::size_t>(elementSize)),
                    static_cast<std::size_t>(elementSize) * static_cast<std::size_t>(length));
}

void ComputeBufferCopyCountBody(ScriptingObjectPtr source, ScriptingObjectPtr destination,
                                std::int32_t destinationOffset)
{
    ComputeBuffer::CopyCount(ReadManagedNativeField<ComputeBuffer>(source),
                             ReadManagedNativeField<ComputeBuffer>(destination),
                             static_cast<std::uint32_t>(destinationOffset));
}

// Handle 0 for a null buffer or one already released.
void MaterialSetBufferBody(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    Orvix::Material* material = NativeFromScriptingWrapperChecked<Orvix::Material>(self);
    const ComputeBuffer* native = ReadManagedNativeField<ComputeBuffer>(buffer);
    const std::int32_t handle = native != nullptr ? static_cast<std::int32_t>(native->GetBufferID()) : 0;
    material->SetComputeBuffer(PropertyIDFromScriptString(name), handle);
}

void Register_OrvixEngine_ComputeBuffer_InitBuffer()
{
    AddInternalCall("OrvixEngine.ComputeBuffer::InitBuffer", reinterpret_cast<const void*>(&ComputeBufferInitBufferBody));
}
void Register_OrvixEngine_ComputeBuffer_DestroyBuffer()
{
    AddInternalCall("OrvixEngine.ComputeBuffer::DestroyBuffer",
                    reinterpret_cast<const void*>(&ComputeBufferDestroyBufferBody));
}
void Register_OrvixEngine_ComputeBuffer_InternalSetData()
{
    AddInternalCall("OrvixEngine.ComputeBuffer::InternalSetData",
                    reinterpret_cast<const void*>(&ComputeBufferInternalSetDataBody));
}
void Register_OrvixEngine_ComputeBuffer_CopyCount()
{
    AddInternalCall("OrvixEngine.ComputeBuffer::CopyCount", reinterpret_cast<const void*>(&ComputeBufferCopyCountBody));
}
void Register_OrvixEngine_Material_SetBuffer()
{
    AddInternalCall("OrvixEngine.Material::SetBuffer", reinterpret_cast<const void*>(&MaterialSetBufferBody));
}

const ScriptBindingRegistrationFunction kComputeBufferBindings[] = {
    &Register_OrvixEngine_ComputeBuffer_InitBuffer,
    &Register_OrvixEngine_ComputeBuffer_DestroyBuffer,
    &Register_OrvixEngine_ComputeBuffer_InternalSetData,
    &Register_OrvixEngine_ComputeBuffer_CopyCount,
    &Register_OrvixEngine_Material_SetBuffer,
};
const ScriptBindingRegistrationList s_ComputeBufferBindings(kComputeBufferBindings);
} // namespace
