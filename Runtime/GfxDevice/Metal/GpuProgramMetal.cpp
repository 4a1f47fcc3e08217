// Program creation from program texts, the constant writers, property
// blocks, and the device's program stages with their constants in the ring.
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/GfxDevice/image/HalfFloat.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
// The tag "metal_vs" or "metal_fs" is 8 characters and one separator follows it, so the source
// begins at offset 9.
constexpr std::size_t kTagAndSeparator = 9;
constexpr const char* kEntryPoint = "xlatMtlMain";

// The result is never null: a text that cannot be compiled still yields a program, marked as not
// supported.
GpuProgram* CreateFromText(const char* text, CreateGpuProgramOutput&)
{
    return GpuProgramMetal::Create(text);
}

void RegisterMetalProgramCreator(void*)
{
    RegisterGpuProgramCreator(kGpuProgramCreatorMetal, CreateFromText);
}

// Being a namespace-scope object, this registrar is constructed during static initialization, so
// nothing in this file has to call the registration explicitly.
StartupShutdownRegistrar s_MetalProgramCreatorRegistrar(RegisterMetalProgramCreator, nullptr);

// Advances the caller's pointer by the size of T, so successive values are packed without padding:
// three bools take 3 bytes, three halves 6. The copy goes through memcpy because such packing
// gives no alignment guarantee for T.
template <typename T> void Put(std::uint8_t*& out, T value)
{
    std::memcpy(out, &value, sizeof(value));
    out += sizeof(value);
}

// Truncation toward zero, kept inside the target's range.
template <typename T> T Truncated(float value)
{
    const float low = static_cast<float>(std::numeric_limits<T>::min());
    const float high = static_cast<float>(std::numeric_limits<T>::max());
    // NaN is the only value unequal to itself. It has to be caught here because clamp would let it
    // through and converting it to an integer is undefined.
    if (!(value == value))
        return 0;
    // For a 16-bit target, 70000 becomes 32767 signed or 65535 unsigned, and -3.7 becomes -3
    // signed or 0 unsigned.
    return static_cast<T>(std::clamp(value, low, high));
}
} // namespace

void PrintMetalCompileError(const mtl::Error& error, std::string_view text)
{
    const std::string& description = error.localizedDescription();
    ConsolePrint("%s\n%s\n\n", description.empty() ? "<unknown>" : description.c_str(),
                 error.localizedFailureReason().c_str());
    while (!text.empty())
    {
        // The last line may lack a newline; find then returns npos and the minimum turns that into
        // the remaining length.
        const std::size_t end = std::min(text.find('\n'), text.size());
        // The view is not terminated at the end of the line, so the length is passed as the
        // precision.
        ConsolePrint("%.*s\n", static_cast<int>(end), text.data());
        // Skips the line and its newline, but never more than is left, since remove_prefix past
        // the end is undefined. For "ab\nc" it removes 3 characters, then min(2, 1) = 1, and the
        // loop ends.
        text.remove_prefix(std::min(end + 1, text.size()));
    }
}

// The stage number is cast directly to GpuProgramType, so 1 and 2 must stay meaningful values of
// that enum as well.
GpuProgramMetal::GpuProgramMetal(int stage)
    : GpuProgram(static_cast<GpuProgramType>(stage)), m_Stage(stage)
{
}

// Always returns a new object that the caller owns; GfxDeviceMetal::DestroyGpuProgram is what
// deletes it. Callers detect failure through the not-supported flag, not through null.
GpuProgramMetal* GpuProgramMetal::Create(const char* text)
{
    // A string_view must not be built from a null pointer, so null is treated as an empty text and
    // ends in the no-source branch below.
    const std::string_view whole = text != nullptr ? std::string_view(text) : std::string_view();
    // Every text that does not start with the vertex tag, even an empty one, becomes a stage 2
    // program.
    auto* program = new GpuProgramMetal(whole.starts_with("metal_vs") ? 1 : 2);
    GfxDeviceMetal* device = GetMetalDevice();
    if (whole.size() <= kTagAndSeparator || device == nullptr)
    {
        ConsolePrint("Metal: %s\n", device == nullptr ? "no device to compile the program on"
                                                      : "the program text has no source");
        program->SetNotSupported(true);
        return program;
    }
    const std::string_view source = whole.substr(kTagAndSeparator);
    std::shared_ptr<mtl::Error> error;
    std::shared_ptr<mtl::Library> library =
        device->GetMetalDevice()->newLibraryWithSource(source, &error);
    // An error object alone does not fail the program, because warnings arrive the same way. Only
    // a missing function decides that, further down.
    if (error != nullptr)
        PrintMetalCompileError(*error, whole);
    if (library != nullptr)
    {
        program->m_Function = library->newFunctionWithName(kEntryPoint);
        if (program->m_Function == nullptr)
            ConsolePrint("Metal: Failed to get shader entry point '%s'\n", kEntryPoint);
    }
    // Covers both failures at once: without a library the function was never assigned, and without
    // the entry point the lookup gave null.
    if (program->m_Function == nullptr)
        program->SetNotSupported(true);
    return program;
}

// Converts element by element and packs the results tightly, so the bytes written are the count
// times the element size: 4 for float and int, 2 for half and short, 1 for bool. The caller must
// supply that many source floats, 16 for a matrix, and enough room at the destination.
void WriteMetalConstant(std::uint8_t* destination, const float* values, int count, bool matrix,
                        std::int32_t type)
{
    if (matrix)
        count = 16;
    for (int i = 0; i < count; ++i)
    {
        const float value = values[i];
        switch (type)
        {
        case kMetalConstantFloat:
            Put(destination, value);
            break;
        case kMetalConstantInt:
            Put(destination, Truncated<std::int32_t>(value));
            break;
        case kMetalConstantBool:
            Put(destination, std::uint8_t(value != 0.0f ? 1 : 0));
            break;
        case kMetalConstantHalf:
            Put(destination, HalfFromFloatRounded(value));
            break;
        case kMetalConstantShort:
            if (matrix)
                Put(destination, Truncated<std::uint16_t>(value));
            else
                Put(destination, Truncated<std::int16_t>(value));
            break;
        // An unknown type leaves the destination untouched, as this is reached on the first
        // element.
        default:
            return;
        }
    }
}

// Walks the prepared stream with data as a cursor. The stream has no names or offsets, so entries
// must be consumed in exactly the order and sizes the parameters describe; one wrong step would
// shift every later constant and the texture bindings at the end. A null stream leaves both
// constants and textures as they are.
void GpuProgramMetal::ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& params,
                                      const std::uint8_t* data, std::uint8_t* block,
                                      int stage) const
{
    if (data == nullptr)
        return;
    // The stream: the global block, then each constant buffer's entries;
    // only the first buffer's values are written.
    const auto skip = [&data](const GpuProgramValueParameter& param)
    {
        // Matrices and arrays are stored as a 32-bit count followed by that many floats, so a
        // 16-float matrix takes 4 + 64 = 68 bytes. Anything else takes 16 bytes, whatever its
        // column count.
        if (param.isMatrix != 0 || param.arraySize > 1)
        {
            std::int32_t count = 0;
            std::memcpy(&count, data, sizeof(count));
            data += sizeof(count) + static_cast<std::size_t>(std::max(0, count)) * sizeof(float);
        }
        else
            data += 16;
    };
    for (const GpuProgramValueParameter& param : params.GetValueParams())
        skip(param);
    const std::vector<ConstantBufferDesc>& buffers = params.GetConstantBuffers();
    for (std::size_t index = 0; index < buffers.size(); ++index)
        for (const GpuProgramValueParameter& param : buffers[index].valueParams)
        {
            const bool matrix = param.isMatrix != 0 || param.arraySize > 1;
            // Entries that fail this test are not written, yet the skip below still has to pass
            // over them.
            if (index == 0 && block != nullptr && param.location >= 0)
            {
                // Zeroed so that a stored count below 16 leaves the remaining elements at 0.
                float values[16] = {};
                if (matrix)
                {
                    std::int32_t count = 0;
                    std::memcpy(&count, data, sizeof(count));
                    // The clamp protects the 16-element local array, while the skip uses the full
                    // count: with 32 floats stored, 16 are copied and the cursor moves 4 + 128
                    // bytes.
                    std::memcpy(values, data + sizeof(count),
                                static_cast<std::size_t>(std::clamp(count, 0, 16)) * sizeof(float));
                }
                else
                    std::memcpy(values, data, 16);
                WriteMetalConstant(block + param.location, values,
                                   std::min<int>(param.columnCount, 4), matrix, param.valueType);
            }
            skip(param);
        }
    // With every value entry consumed, the cursor now stands on the texture bindings. Their number
    // is not in the stream but comes from the parameters.
    const auto* bindings = reinterpret_cast<const GfxTextureBinding*>(data);
    if (params.HasTextures())
        device.SetTextures(static_cast<ShaderType>(stage),
                           static_cast<int>(params.GetTextureParams().size()), bindings);
}

// Overrides single constants and textures by looking up each entry's id in the stage's parameters.
// Ids the program does not use are ignored, so one block can serve several stages.
void ApplyMetalPropertyBlock(GfxDeviceMetal& device, const GpuProgramParameters& params,
                             const ShaderPropertyBlock& block, std::uint8_t* data, int stage)
{
    const ShaderPropertyBlockDesc* descs = block.GetDescs();
    const std::uint32_t* words = block.GetValues();
    for (int i = 0; i < block.GetDescCount(); ++i)
    {
        const ShaderPropertyBlockDesc& desc = descs[i];
        // An entry whose index lies outside the value words is dropped before any pointer is
        // formed from it.
        if (desc.valueIndex < 0 || desc.valueIndex >= block.GetValueCount())
            continue;
        const std::uint32_t* value = words + desc.valueIndex;
        if (desc.textureDimension != 0)
        {
            const GpuProgramTextureParameter* texture =
                params.FindTextureParam(desc.id, desc.textureDimension);
            if (texture == nullptr)
                continue;
            // For a texture entry the value word holds the texture id itself, not a float.
            const GfxTextureBinding binding{texture->location, texture->samplerUnit,
                                            static_cast<TextureID>(*value)};
            device.SetTextures(static_cast<ShaderType>(stage), 1, &binding);
            continue;
        }
        std::int32_t bufferIndex = -1;
        const GpuProgramValueParameter* constant = params.FindParam(desc.id, &bufferIndex);
        // Only constant buffer 0 has space in the ring block, so constants found elsewhere cannot
        // be written here.
        if (constant == nullptr || bufferIndex != 0 || data == nullptr || constant->location < 0)
            continue;
        // Words left from this entry to the end of the values; it keeps the copies below from
        // reading past them.
        const int available = block.GetValueCount() - desc.valueIndex;
        float values[16] = {};
        if (desc.rows == 4 && desc.columns == 4 && available >= 16)
        {
            // The words hold float bit patterns, so they are copied as bits, not converted
            // numerically.
            std::memcpy(values, value, sizeof(values));
            WriteMetalConstant(data + constant->location, values, 16, false,
                               constant->valueType == kMetalConstantFloat ? kMetalConstantFloat
                                                                          : kMetalConstantHalf);
        }
        else if (desc.rows == 1)
        {
            // A four-column entry with only 2 words left copies just 1 float; the other components
            // stay 0.
            std::memcpy(values, value,
                        (desc.columns == 4 && available >= 4 ? 4 : 1) * sizeof(float));
            // The number of components written follows the program's constant, not the block's
            // entry.
            WriteMetalConstant(data + constant->location, values,
                               std::clamp<int>(constant->columnCount, 1, 4), false,
                               constant->valueType);
        }
    }
}

// The device's stages

void GfxDeviceMetal::SetShadersThreadable(
    GpuProgram* const programs[kShaderTypeCount],
    const GpuProgramParameters* const params[kShaderTypeCount],
    const std::uint8_t* const data[kShaderTypeCount])
{
    // Sets up the programs for the following draws in two passes: the first stores them and
    // reserves ring space per stage, the second fills that space. The parameter pointers are kept
    // for ApplyShaderPropertyBlock and BindShaderBuffers, so they must outlive those calls.
    EnsureRenderPass();
    m_Ring.BeginBlock();
    for (int stage = 1; stage < kMetalStageCount; ++stage)
    {
        // The cast is unchecked; programs given to this device must have been made by
        // GpuProgramMetal.
        m_Programs[stage] = static_cast<GpuProgramMetal*>(programs[stage]);
        m_ProgramParams[stage] = params[stage];
        if (m_Programs[stage] != nullptr && params[stage] != nullptr &&
            !params[stage]->GetConstantBuffers().empty())
            m_Ring.ReserveStage(stage, params[stage]->GetConstantBuffers()[0].sizeBytes);
    }
    // Stage pointers are requested only after all reservations and this alignment, when the
    // block's layout is settled.
    m_Ring.AlignBlock();
    for (int stage = 1; stage < kMetalStageCount; ++stage)
        if (m_Programs[stage] != nullptr && m_ProgramParams[stage] != nullptr)
            m_Programs[stage]->ApplyGpuProgram(*this, *m_ProgramParams[stage],
                                               data != nullptr ? data[stage] : nullptr,
                                               m_Ring.StageData(stage), stage);
}

// Writes into the block begun by SetShadersThreadable, so it must run after that call, and its
// values replace those from the stream. It belongs before BindShaderBuffers, which commits the
// ring.
void GfxDeviceMetal::ApplyShaderPropertyBlock(const ShaderPropertyBlock& block)
{
    for (int stage = 1; stage < kMetalStageCount; ++stage)
        if (m_Programs[stage] != nullptr && m_ProgramParams[stage] != nullptr)
            ApplyMetalPropertyBlock(*this, *m_ProgramParams[stage], block, m_Ring.StageData(stage),
                                    stage);
}

bool GfxDeviceMetal::IsShaderStageActive(ShaderType stage) const
{
    // The range is tested first because the stage is used as an array index.
    return stage >= 0 && stage < kMetalStageCount && m_Programs[stage] != nullptr;
}

void GfxDeviceMetal::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The program is cleared from every slot before deletion, so later loops over the stages skip
    // it instead of using a dangling pointer.
    for (int stage = 0; stage < kMetalStageCount; ++stage)
        if (m_Programs[stage] == program)
        {
            m_Programs[stage] = nullptr;
            m_ProgramParams[stage] = nullptr;
        }
    delete program;
}

void GfxDeviceMetal::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (program != nullptr)
        static_cast<GpuProgramMetal*>(program)->SetLabel(name);
}

// Last step before a draw: adds the per-object matrices to each active stage's block, binds the
// blocks to the encoder and commits the ring. Matrices written here replace earlier values at the
// same locations.
void GfxDeviceMetal::BindShaderBuffers()
{
    const Matrix4x4f& worldView = GetWorldViewMatrix();
    EnsureRenderPass();
    Matrix4x4f matrices[kBuiltinPerObjectMatrixCount];
    // The matrices are the same for all stages, so they are computed once, on the first active
    // stage, and not at all when none is active.
    bool computed = false;
    for (int stage = 1; stage < kMetalStageCount; ++stage)
    {
        if (m_Programs[stage] == nullptr || m_ProgramParams[stage] == nullptr)
            continue;
        const BuiltinMatrixParamSlot* slots = m_ProgramParams[stage]->GetBuiltinMatrixParams();
        m_BuiltinMatrixParams = slots;
        if (!computed)
        {
            MulMatrix4x4(GetDeviceProjectionMatrix(), worldView, matrices[kShaderMatMVP]);
            CopyMatrix4x4(worldView, matrices[kShaderMatModelView]);
            CopyMatrix4x4(m_World, matrices[kShaderMatObject2World]);
            InvertMatrix3x4(m_World, matrices[kShaderMatWorld2Object]);
            TransposeMatrix4x4(worldView, matrices[kShaderMatTransModelView]);
            // The inverse transpose of the model-view matrix keeps normals perpendicular to
            // surfaces under non-uniform scale.
            Matrix4x4f inverse;
            InvertMatrix3x4(worldView, inverse);
            TransposeMatrix4x4(inverse, matrices[kShaderMatInvTransModelView]);
            computed = true;
        }
        std::uint8_t* data = m_Ring.StageData(stage);
        // A negative location means the program does not use that matrix. The copy is 16 raw
        // floats, 64 bytes, with no conversion to the constant's type.
        for (int i = 0; i < kBuiltinPerObjectMatrixCount; ++i)
            if (slots[i].location >= 0 && data != nullptr)
                std::memcpy(data + slots[i].location, matrices[i].m_Data, 64);
        if (m_Encoder != nullptr)
            m_Ring.BindStage(stage, *m_Encoder);
    }
    // Committed once, after the loop, because all stages share the same block.
    m_Ring.Commit();
}
