/*
 * Turns a program's parameter lists into one packed run of bytes. Each parameter is resolved
 * against the material sheet, the global state and the built-ins, then appended at a moving write
 * pointer, which is handed from step to step and finally returned. With a recorder, entries whose
 * value did not come from the material are also noted by offset. StageValueBlocks does this for
 * six stages in one allocation, and SetShadersOnDevice feeds those blocks to devices that can take
 * them.
 */
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertyResolution.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"

#include <cstring>

using Glintform::FastPropertyName;

namespace
{
// Only values the material does not hold are worth recording: those are
// the ones a later update of the global sheet or the built-ins changes.
bool IsRecordedSource(int kind)
{
    // A parameter without a valid name is left out too, since no later update could reach it by
    // id.
    return kind == kPropertySourceGlobal || kind == kPropertySourceBuiltin || kind == kPropertySourceDefault;
}

// Copies bytes instead of storing through a cast pointer, because entries are packed: a matrix,
// for example, begins 4 bytes after its count.
template <class T> std::uint8_t* Put(std::uint8_t* destination, const T& value)
{
    std::memcpy(destination, static_cast<const void*>(&value), sizeof(T));
    return destination + sizeof(T);
}

// The base can lie before the place being written, so offsets count from the start of a larger
// buffer. Writing at base + 64 gives the first entry offset 64.
std::int32_t OffsetOf(const std::uint8_t* at, const std::uint8_t* base)
{
    return static_cast<std::int32_t>(at - base);
}

std::uint8_t* WriteValueParam(const GpuProgramValueParameter& param, const Glintform::PropertySheet* material,
                              const GlobalShaderState& global, std::uint8_t* out, const std::uint8_t* base,
                              GpuProgramValueSourceRecorder* recorder)
{
    const FastPropertyName name{param.nameID};
    PropertySource source = 0;
    std::vector<GpuProgramValueRecord>* records = nullptr;
    // Marks the entry's first byte for the record. For a matrix that is the count, so the matrix
    // itself lies 4 bytes past the recorded offset.
    std::uint8_t* const start = out;
    // Arrays take the matrix path even when isMatrix is 0. What remains is a single column (float)
    // or several columns (vector).
    if (param.isMatrix != 0 || param.arraySize > 1)
    {
        const Matrix4x4f value = ResolveMatrixProperty(material, global, name, &source);
        out = Put(out, static_cast<std::uint32_t>(16));
        out = Put(out, value);
        records = recorder != nullptr ? &recorder->matrices : nullptr;
    }
    else if (param.columnCount == 1)
    {
        const float value = ResolveFloatProperty(material, global, name, &source);
        const float padded[4] = {value, 0.0f, 0.0f, 0.0f};
        out = Put(out, padded);
        records = recorder != nullptr ? &recorder->floats : nullptr;
    }
    else
    {
        const Vector4f value = ResolveVectorProperty(material, global, name, &source);
        out = Put(out, value);
        records = recorder != nullptr ? &recorder->vectors : nullptr;
    }
    const int kind = GetPropertySourceKind(source);
    if (records != nullptr && IsRecordedSource(kind))
        records->push_back(GpuProgramValueRecord{static_cast<std::uint32_t>(kind), param.nameID, OffsetOf(start, base)});
    return out;
}
} // namespace

// Takes the parameters as non-const because MakeReady may change them; all the writing is left to
// PrepareReadyValues.
std::uint8_t* PrepareValues(GpuProgramParameters& params, const Glintform::PropertySheet* material,
                            const GlobalShaderState& global, std::uint8_t* destination,
                            const std::uint8_t* destinationBase, GpuProgramValueSourceRecorder* recorder,
                            bool* missing)
{
    params.MakeReady();
    return PrepareReadyValues(params, material, global, destination, destinationBase, recorder, missing);
}

// The order of the loops is the layout, so it has to match what the back end reads. One float, one
// matrix, one texture and one buffer take 16 + 68 + 12 + 4 = 100 bytes, with the texture at 84 and
// the buffer at 96.
std::uint8_t* PrepareReadyValues(const GpuProgramParameters& params, const Glintform::PropertySheet* material,
                                 const GlobalShaderState& global, std::uint8_t* destination,
                                 const std::uint8_t* destinationBase, GpuProgramValueSourceRecorder* recorder,
                                 bool* missing)
{
    // Returning the unchanged destination tells the caller that nothing was written.
    if (params.GetStatus() != GpuProgramParameters::kStatusReady)
    {
        ReportLogMessageOnce("GPU program values asked of parameters that are not ready", kLogModeError, 0);
        return destination;
    }
    std::uint8_t* out = destination;
    for (const GpuProgramValueParameter& param : params.GetValueParams())
        out = WriteValueParam(param, material, global, out, destinationBase, recorder);
    for (const ConstantBufferDesc& buffer : params.GetConstantBuffers())
    {
        for (const GpuProgramValueParameter& param : buffer.valueParams)
            out = WriteValueParam(param, material, global, out, destinationBase, recorder);
    }

    for (const GpuProgramTextureParameter& param : params.GetTextureParams())
    {
        PropertySource source = 0;
        Glintform::TexEnv* texEnv =
            ResolveTextureProperty(material, global, FastPropertyName{param.nameID}, param.dimension, &source);
        // No null check is needed, as ResolveTextureProperty falls back to a default record.
        const Glintform::TexEnvBinding binding = texEnv->PrepareBinding(param.location, param.samplerUnit);
        std::uint8_t* const start = out;
        out = Put(out, static_cast<std::int32_t>(binding.textureUnit));
        out = Put(out, static_cast<std::int32_t>(binding.samplerUnit));
        out = Put(out, binding.textureID);
        const int kind = GetPropertySourceKind(source);
        // The bytes are already written here; without a recorder both the missing flag and the
        // record are skipped.
        if (recorder == nullptr)
            continue;
        // The flag is raised but not cleared here, so the caller sets its starting value.
        if (kind == kPropertySourceDefault && missing != nullptr)
            *missing = true;
        if (IsRecordedSource(kind))
        {
            std::uint32_t recorded = static_cast<std::uint32_t>(kind);
            // Kind 1 becomes 0xC0000001, while built-in and default keep the plain values 2 and 4.
            if (kind == kPropertySourceGlobal)
                recorded |= kRecordedTextureGlobalMark;
            // Stores the location and sampler unit the program asked for, not the units
            // PrepareBinding returned, so that the binding can be prepared again from them.
            recorder->textures.push_back(GpuProgramTextureRecord{recorded, param.nameID, OffsetOf(start, destinationBase),
                                                                 param.location, param.samplerUnit});
        }
    }

    for (const GpuProgramBufferParameter& param : params.GetBufferParams())
    {
        PropertySource source = 0;
        // An unresolved buffer still writes its handle 0, which keeps the offsets of the following
        // entries fixed.
        const std::int32_t handle =
            ResolveComputeBufferProperty(material, global, FastPropertyName{param.nameID}, &source);
        std::uint8_t* const start = out;
        out = Put(out, handle);
        const int kind = GetPropertySourceKind(source);
        if (recorder != nullptr && IsRecordedSource(kind))
            recorder->buffers.push_back(
                GpuProgramValueRecord{static_cast<std::uint32_t>(kind), param.nameID, OffsetOf(start, destinationBase)});
    }
    return out;
}

// Works in two passes: the first sizes all blocks, the second fills them. m_Blocks points into
// m_Storage, so the storage must have its final size before any pointer is taken.
StageValueBlocks::StageValueBlocks(const GpuProgramParameters* const params[6],
                                   const Glintform::PropertySheet* const sheets[6])
{
    if (params == nullptr)
        return;
    // Value sizes of 20 and 68 round up to 32 and 80, giving offsets 0 and 32 and a total of 112.
    std::size_t offsets[6] = {};
    std::size_t total = 0;
    for (int stage = 0; stage < 6; ++stage)
    {
        if (params[stage] == nullptr)
            continue;
        // The const is cast away because MakeReady changes the set, and the value size is read
        // only after that.
        auto& stageParams = const_cast<GpuProgramParameters&>(*params[stage]);
        if (stageParams.GetStatus() != GpuProgramParameters::kStatusReady)
            stageParams.MakeReady();
        offsets[stage] = total;
        // Each block starts 16-aligned, as the values hold matrices.
        total += (static_cast<std::size_t>(stageParams.GetValueSize()) + 15) & ~std::size_t(15);
    }
    m_Storage.resize(total);
    for (int stage = 0; stage < 6; ++stage)
    {
        if (params[stage] == nullptr)
            continue;
        std::uint8_t* block = m_Storage.data() + offsets[stage];
        // The block is its own base, and without a recorder nothing is noted. A null sheets array
        // means that every stage resolves without a material.
        PrepareReadyValues(*params[stage], sheets != nullptr ? sheets[stage] : nullptr,
                           GetGlobalShaderState(), block, block, nullptr, nullptr);
        m_Blocks[stage] = block;
    }
}

void SetShadersOnDevice(GfxDevice& device, GpuProgram* const programs[6],
                        const GpuProgramParameters* const params[6],
                        const Glintform::PropertySheet* const sheets[6])
{
    if (!device.AreShadersThreadable())
    {
        device.SetShadersMainThread(programs, params, sheets);
        return;
    }
    // The blocks live until this function returns, so the pointers passed on are valid no longer
    // than that.
    const StageValueBlocks values(params, sheets);
    // The cast relies on the AreShadersThreadable test above.
    static_cast<GfxThreadableDevice&>(device).SetShadersThreadable(programs, params, values.Get());
}
