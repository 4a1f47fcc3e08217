// OrvixEngine.ComputeBuffer: a plain managed object (no engine object) that
// owns one native compute buffer from construction until Dispose, Release or
// its finaliser. The finaliser runs on the collector's finaliser thread; the
// engine then destroys the buffer on the main thread at the next frame.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace OrvixEngine
{
// Flags passed to the engine unchanged; Append and Counter buffers carry the
// hidden counter CopyCount reads.
enum class ComputeBufferType : std::int32_t
{
    Default = 0,
    Raw = 1,
    Append = 2,
    Counter = 4,
    DrawIndirect = 256,
};

struct ComputeBuffer : System::Object
{
    // The native buffer; null when none (never made or released).
    void* nativeBuffer;

    void Ctor(std::int32_t count, std::int32_t stride, ComputeBufferType type);
    // Releases the native buffer; the finaliser is no longer needed.
    void Dispose();
    void Release();
    void Dispose(bool disposing);
    void Finalize_Impl();

    // Null raises NullReferenceException before the engine is called; the
    // element size is the marshalled size of the array's element type.
    void SetData(System::Array* data);
    static void CopyCount(ComputeBuffer* src, ComputeBuffer* dst, std::int32_t dstOffset);

    static void InitBuffer(ComputeBuffer* buffer, std::int32_t count, std::int32_t stride, ComputeBufferType type);
    static void DestroyBuffer(ComputeBuffer* buffer);
    void InternalSetData(System::Array* data, std::int32_t elementSize);
};
} // namespace OrvixEngine
