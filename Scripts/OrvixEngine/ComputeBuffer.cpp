/*
 * Ties the life of a native compute buffer to a script object. Construction asks the engine for
 * the buffer, and explicit disposal and the finaliser meet in Dispose(bool), which destroys it and
 * clears nativeBuffer. The engine calls receive the whole ComputeBuffer object, not the bare
 * address, so the field must still be set when DestroyBuffer runs.
 */
#include "Scripts/OrvixEngine/ComputeBuffer.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::ComputeBuffer;
using OrvixEngine::ComputeBufferType;

namespace
{
ScriptBinding<void(ComputeBuffer*, std::int32_t, std::int32_t, ComputeBufferType)> s_ComputeBufferInit(
    "OrvixEngine.ComputeBuffer::InitBuffer(OrvixEngine.ComputeBuffer,System.Int32,System.Int32,"
    "OrvixEngine.ComputeBufferType)");
ScriptBinding<void(ComputeBuffer*)> s_ComputeBufferDestroy(
    "OrvixEngine.ComputeBuffer::DestroyBuffer(OrvixEngine.ComputeBuffer)");
ScriptBinding<void(ComputeBuffer*, System::Array*, std::int32_t)> s_ComputeBufferSetData(
    "OrvixEngine.ComputeBuffer::InternalSetData(System.Array,System.Int32)");
ScriptBinding<void(ComputeBuffer*, ComputeBuffer*, std::int32_t)> s_ComputeBufferCopyCount(
    "OrvixEngine.ComputeBuffer::CopyCount(OrvixEngine.ComputeBuffer,OrvixEngine.ComputeBuffer,System.Int32)");
} // namespace

void ComputeBuffer::Ctor(std::int32_t count, std::int32_t stride, ComputeBufferType type)
{
    // Cleared first, so that if InitBuffer raises, the field reads as no buffer when the finaliser
    // later runs.
    nativeBuffer = nullptr;
    InitBuffer(this, count, stride, type);
}

void ComputeBuffer::Dispose()
{
    Dispose(true);
    // Comes after the release: if Dispose(true) raises, the finaliser stays registered and can
    // still try.
    ScriptGCSuppressFinalize(this);
}

void ComputeBuffer::Release()
{
    Dispose();
}

// The flag is ignored because both paths do the same work. A second call, such as Release after
// Dispose, reaches DestroyBuffer again, then with a null nativeBuffer.
void ComputeBuffer::Dispose(bool)
{
    DestroyBuffer(this);
    nativeBuffer = nullptr;
}

void ComputeBuffer::Finalize_Impl()
{
    try
    {
        Dispose(false);
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // Works like a script finally block: the base finaliser runs whether or not Dispose
        // raised, and the exception then goes on.
        System::Object::Finalize_Impl();
        throw;
    }
    System::Object::Finalize_Impl();
}

void ComputeBuffer::SetData(System::Array* data)
{
    ScriptNullCheck(data);
    // The size is read from the array's class, so the null check must come first. An array of
    // Color, four floats, gives 16.
    InternalSetData(data, data->GetClass()->elementSize);
}

void ComputeBuffer::CopyCount(ComputeBuffer* src, ComputeBuffer* dst, std::int32_t dstOffset)
{
    s_ComputeBufferCopyCount(src, dst, dstOffset);
}

void ComputeBuffer::InitBuffer(ComputeBuffer* buffer, std::int32_t count, std::int32_t stride,
                               ComputeBufferType type)
{
    s_ComputeBufferInit(buffer, count, stride, type);
}

void ComputeBuffer::DestroyBuffer(ComputeBuffer* buffer)
{
    s_ComputeBufferDestroy(buffer);
}

void ComputeBuffer::InternalSetData(System::Array* data, std::int32_t elementSize)
{
    s_ComputeBufferSetData(this, data, elementSize);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::ComputeBufferType, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // The values are single bits that can be combined: Raw with DrawIndirect is 1 + 256 = 257.
    builder.Attribute<System::FlagsAttribute>();
    ORVIX_ENUM_VALUES(Default, Raw, Append, Counter, DrawIndirect);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::ComputeBuffer, "OrvixEngine.dll", "OrvixEngine")
{
    using C = OrvixEngine::ComputeBuffer;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    builder.Interface<System::IDisposable>();
    builder.Field("nativeBuffer", &C::nativeBuffer, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(std::int32_t, std::int32_t, ComputeBufferType);
    ORVIX_OVERRIDES(Finalize);
    // The casts separate the two Dispose overloads: the one without arguments is public and serves
    // IDisposable, the one with the flag is private.
    builder.Method<static_cast<void (C::*)()>(&C::Dispose)>("Dispose");
    ORVIX_METHODS(Release);
    builder.Method<static_cast<void (C::*)(bool)>(&C::Dispose)>("Dispose", kScriptMethodPrivate);
    ORVIX_METHODS(SetData, CopyCount);
    BindingMethod<&C::InitBuffer>(builder, "InitBuffer", kScriptMethodPrivate);
    BindingMethod<&C::DestroyBuffer>(builder, "DestroyBuffer", kScriptMethodPrivate);
    BindingMethod<&C::InternalSetData>(builder, "InternalSetData", kScriptMethodPrivate);
}
} // namespace
