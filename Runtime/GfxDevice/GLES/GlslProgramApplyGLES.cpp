// Applying a GLSL program's values at draw time: the per-location uniform
// cache that drops unchanged values, the value buffer walk (uniforms,
// constant-buffer members, textures, storage buffers) and property blocks
// set on the bound program. Runs on the thread that owns the device.
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"

#include <array>
#include <cstring>

namespace
{
// Feeds a linked program from a packed byte buffer or, when there is none, from the device's
// built-in vectors and matrices. ApplyGpuProgramGLES binds the program, then moves one cursor
// through value parameters, block members, textures and storage buffers in that order, so whoever
// fills the buffer must keep the same order and item sizes. Plain vectors pass through the linked
// program's UniformCacheGLES, sized by AllocUniformCache; matrices go out without it. Property
// blocks write to whichever program is current, so they come after the bind.
constexpr int kMatrixWords = 16;

bool IsIntegerType(int valueType)
{
    return valueType == kGpuValueInt || valueType == kGpuValueBool || valueType == kGpuValueUInt;
}

// Sends n values when the cache says they changed.
void SetUniformN(UniformCacheGLES& cache, int valueType, GLint location, const float* values, int n)
{
    // The cache compares floats before conversion, so 1.2 followed by 1.7 on an int uniform is
    // sent twice although both become 1. Update also stores the values, so once it returns true
    // the GL call must follow, or the cache no longer matches the program.
    if (location < 0 || !cache.Update(location, values, n))
        return;
    const GLFunctions& f = g_CurrentApi->Functions();
    if (!IsIntegerType(valueType))
    {
        switch (n)
        {
        case 1: f.Uniform1fv(location, 1, values); break;
        case 2: f.Uniform2fv(location, 1, values); break;
        case 3: f.Uniform3fv(location, 1, values); break;
        default: f.Uniform4fv(location, 1, values); break;
        }
        return;
    }
    // Conversion rounds toward zero. Unsigned uniforms only accept the
    // unsigned entry points.
    if (valueType == kGpuValueUInt)
    {
        GLuint words[4];
        // The step through int32 keeps negative input defined: -1.0 becomes -1 and then
        // 0xFFFFFFFF, while casting -1.0 straight to unsigned is undefined in C++.
        for (int i = 0; i < n; ++i)
            words[i] = static_cast<GLuint>(static_cast<std::int32_t>(values[i]));
        switch (n)
        {
        case 1: f.Uniform1uiv(location, 1, words); break;
        case 2: f.Uniform2uiv(location, 1, words); break;
        case 3: f.Uniform3uiv(location, 1, words); break;
        default: f.Uniform4uiv(location, 1, words); break;
        }
        return;
    }
    GLint words[4];
    for (int i = 0; i < n; ++i)
        words[i] = static_cast<GLint>(values[i]);
    switch (n)
    {
    case 1: f.Uniform1iv(location, 1, words); break;
    case 2: f.Uniform2iv(location, 1, words); break;
    case 3: f.Uniform3iv(location, 1, words); break;
    default: f.Uniform4iv(location, 1, words); break;
    }
}

void SetUniformByColumns(UniformCacheGLES& cache, int valueType, GLint location, const float* values, int columns)
{
    // Clamped because SetUniformN fills four-element arrays and a four-float cache entry: 0
    // columns are sent as 1, and 6 as 4.
    SetUniformN(cache, valueType, location, values, columns < 1 ? 1 : (columns > 4 ? 4 : columns));
}

void SendMatrix(GLint location, int rows, const float* matrix)
{
    const GLFunctions& f = g_CurrentApi->Functions();
    if (rows == 3)
    {
        // The upper-left 3x3 of the column-major 4x4 value.
        float upper[9];
        // Column 1, row 2 goes from matrix[6] to upper[5]; the fourth row and the fourth column
        // are dropped.
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                upper[column * 3 + row] = matrix[column * 4 + row];
        f.UniformMatrix3fv(location, 1, GL_FALSE, upper);
        return;
    }
    f.UniformMatrix4fv(location, 1, GL_FALSE, matrix);
}

// The device's built-in value of a parameter fed by one; false otherwise.
bool ReadBuiltinValue(const GfxDevice& device, const GpuProgramValueParameter& param, float* out)
{
    // The top two bits of the name ID tell a vector (01) from a matrix (10), and the lower 30 bits
    // are the index: 0x40000005 is vector 5, 0x80000002 is matrix 2. For 00 or 11 there is no
    // built-in value and out stays untouched.
    const std::uint32_t id = static_cast<std::uint32_t>(param.nameID);
    const int index = static_cast<int>(id & 0x3FFFFFFFu);
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    switch (id & 0xC0000000u)
    {
    case 0x40000000u:
        if (index >= kBuiltinVectorCount)
            return false;
        std::memcpy(out, &values.GetVectorParam(index), sizeof(float) * 4);
        return true;
    case 0x80000000u:
        if (index >= kBuiltinMatrixCount)
            return false;
        std::memcpy(out, values.GetMatrixParam(index).m_Data, sizeof(float) * kMatrixWords);
        return true;
    default: return false;
    }
}
} // namespace

void UniformCacheGLES::Allocate(int entryCount)
{
    // Each location gets four floats whatever the uniform's width, so an entry starts at location
    // * 4. Calling this again forgets all stored values.
    m_Entries.assign(static_cast<std::size_t>(entryCount > 0 ? entryCount : 0) * 4, 0.0f);
    // All bytes 0xFF: a NaN no value compares equal to bytewise.
    if (!m_Entries.empty())
        std::memset(m_Entries.data(), 0xFF, m_Entries.size() * sizeof(float));
}

// Tells whether the caller has to send the values and, if so, stores them. The bytewise test sees
// 0.0 and -0.0 as different.
bool UniformCacheGLES::Update(int location, const float* values, int count)
{
    // A location outside the table cannot be remembered, so it counts as changed each time and is
    // sent uncached.
    if (location < 0 || location >= GetCount())
        return true;
    float* entry = &m_Entries[static_cast<std::size_t>(location) * 4];
    const std::size_t bytes = sizeof(float) * static_cast<std::size_t>(count);
    if (std::memcmp(entry, values, bytes) == 0)
        return false;
    std::memcpy(entry, values, bytes);
    return true;
}

void SetUniform1(UniformCacheGLES& cache, int valueType, GLint location, const float* values)
{
    SetUniformN(cache, valueType, location, values, 1);
}
void SetUniform2(UniformCacheGLES& cache, int valueType, GLint location, const float* values)
{
    SetUniformN(cache, valueType, location, values, 2);
}
void SetUniform3(UniformCacheGLES& cache, int valueType, GLint location, const float* values)
{
    SetUniformN(cache, valueType, location, values, 3);
}
void SetUniform4(UniformCacheGLES& cache, int valueType, GLint location, const float* values)
{
    SetUniformN(cache, valueType, location, values, 4);
}

// Sizes the cache by the highest location, not the number of parameters: locations 0, 3 and 7 give
// 8 entries. Without value parameters largest stays -1 and the cache is empty. Block members are
// left out, as their location is a byte offset and they bypass the cache.
void GlslGpuProgramGLES::AllocUniformCache(const GpuProgramParameters& params)
{
    int largest = -1;
    for (const GpuProgramValueParameter& param : params.GetValueParams())
        largest = param.location > largest ? param.location : largest;
    m_Linked->uniformCache.Allocate(largest + 1);
}

void GlslGpuProgramGLES::ApplyGpuProgram(GfxDeviceGLES& device, const GpuProgramParameters& params,
                                         const std::uint8_t* values)
{
    ApplyGpuProgramGLES(device, params, values);
}

void GlslGpuProgramGLES::ApplyGpuProgramGLES(GfxDeviceGLES& device, const GpuProgramParameters& params,
                                             const std::uint8_t* values)
{
    if (m_Program == 0)
        return;
    BindProgram(m_Program, UsesTessellation(), m_PatchVertices);

    const std::uint8_t* cursor = values;
    float value[kMatrixWords];
    // Fills value from the buffer (or the built-ins); false: nothing to send.
    const auto read = [&](const GpuProgramValueParameter& param) {
        // Matrices and arrays are stored behind a word count; other values take four floats even
        // when the uniform has fewer columns.
        const bool matrix = param.isMatrix != 0 || param.arraySize > 1;
        if (cursor == nullptr)
            return ReadBuiltinValue(device, param, value);
        if (matrix)
        {
            std::uint32_t words = 0;
            std::memcpy(&words, cursor, sizeof(words));
            cursor += sizeof(words);
            // At most 16 words are copied, yet the cursor passes all of them so that the next
            // parameter starts in the right place: a count of 32 copies 64 bytes and skips 128.
            const std::uint32_t kept = words < kMatrixWords ? words : kMatrixWords;
            std::memcpy(value, cursor, sizeof(float) * kept);
            cursor += sizeof(float) * words;
        }
        else
        {
            std::memcpy(value, cursor, sizeof(float) * 4);
            cursor += sizeof(float) * 4;
        }
        return true;
    };

    for (const GpuProgramValueParameter& param : params.GetValueParams())
    {
        if (!read(param))
            continue;
        if (param.isMatrix != 0)
            SendMatrix(param.location, param.rowCount, value);
        else
            SetUniformByColumns(m_Linked->uniformCache, param.valueType, param.location, value, param.columnCount);
    }
    // Members of uniform blocks go to the device's shadow of the block.
    ConstantBufferSetGLES& shadows = device.GetState().constantBuffers;
    for (const ConstantBufferDesc& buffer : params.GetConstantBuffers())
    {
        const int index = shadows.FindConstantBuffer(buffer.name, buffer.bindIndex, buffer.sizeBytes);
        for (const GpuProgramValueParameter& param : buffer.valueParams)
        {
            // read has to stay first in this test: it moves the cursor even when no shadow was
            // found for the block, and everything behind this member depends on that.
            if (!read(param) || index < 0)
                continue;
            // A matrix takes 16 bytes per column, so a 3x3 sends 48 bytes, three padded columns
            // straight from the 4x4 value. A three-component vector sends 12. The location is the
            // member's byte offset in the block.
            const int bytes = param.isMatrix != 0 ? 16 * param.columnCount : 4 * param.columnCount;
            shadows.UpdateConstantBuffer(index, param.location, value, bytes);
        }
    }
    if (cursor == nullptr)
        return;

    const std::size_t textureCount = params.GetTextureParams().size();
    if (textureCount > 0)
    {
        std::array<GfxTextureBinding, kGLMaxTextureUnits> bindings;
        // Checked before the copy because the array is fixed in size. Returning also leaves out
        // the storage buffers, whose handles lie behind the texture bindings.
        if (textureCount > bindings.size())
        {
            ReportLogMessageOnce("GLSL program samples more textures than the device has units", kLogModeError, 0);
            return;
        }
        std::memcpy(bindings.data(), cursor, sizeof(GfxTextureBinding) * textureCount);
        cursor += sizeof(GfxTextureBinding) * textureCount;
        params.ApplyTextures(bindings.data(), device, kShaderFragment);
    }
    // Each buffer goes to its storage binding with its counter; the program
    // only reads it here, so no counter reset, use or write mark.
    for (const GpuProgramBufferParameter& buffer : params.GetBufferParams())
    {
        ComputeBufferID handle = 0;
        std::memcpy(&handle, cursor, sizeof(handle));
        cursor += sizeof(handle);
        // A zero handle or a negative slot is passed over only after its bytes were consumed,
        // which keeps the cursor in step.
        if (handle != 0 && buffer.slotIndex >= 0)
            device.BindComputeBuffer(handle, buffer.slotIndex, buffer.value0, buffer.value1, false, false, false);
    }
}

void GlslGpuProgramGLES::ApplyPropertyBlock(GfxDeviceGLES& device, const GpuProgramParameters& params,
                                            const ShaderPropertyBlock& block)
{
    ApplyPropertyBlockToProgram(block, params, device);
}

void GlslGpuProgramGLES::ApplyPropertyBlockToProgram(const ShaderPropertyBlock& properties,
                                                     const GpuProgramParameters& params, GfxDeviceGLES& device)
{
    const ShaderPropertyBlockDesc* entries = properties.GetDescs();
    const std::uint32_t* words = properties.GetValues();
    for (int i = 0; i < properties.GetDescCount(); ++i)
    {
        const ShaderPropertyBlockDesc& entry = entries[i];
        const std::uint32_t* first = words + entry.valueIndex;
        if (entry.textureDimension != 0)
        {
            const GpuProgramTextureParameter* texture = params.FindTextureParam(entry.id, entry.textureDimension);
            if (texture == nullptr)
                continue;
            GfxTextureBinding binding;
            binding.unit = texture->location;
            binding.reserved = texture->samplerUnit;
            binding.texture = static_cast<TextureID>(*first);
            device.SetTextures(kShaderFragment, 1, &binding);
            continue;
        }
        std::int32_t block = -1;
        const GpuProgramValueParameter* param = params.FindParam(entry.id, &block);
        // Block members are passed over because their location is an offset, not a uniform
        // location. Equal row counts keep a vector entry from being written to a matrix uniform.
        if (param == nullptr || block >= 0 || param->rowCount != entry.rows)
            continue;
        // Zeroed so that a short entry is padded: 1 row by 2 columns copies two floats, and a
        // four-column uniform gets 0 for the other two.
        float value[kMatrixWords] = {};
        const int wordCount = entry.rows * entry.columns;
        std::memcpy(value, first, sizeof(float) * static_cast<std::size_t>(wordCount < kMatrixWords ? wordCount : kMatrixWords));
        // Four rows go out as a matrix, past the cache. One row goes through the cache, so the
        // next ApplyGpuProgram compares against this override and sends its own value again if it
        // differs.
        if (entry.rows == 4)
            g_CurrentApi->Functions().UniformMatrix4fv(param->location, 1, GL_FALSE, value);
        else if (entry.rows == 1 && m_Linked != nullptr)
            SetUniformByColumns(m_Linked->uniformCache, param->valueType, param->location, value, param->columnCount);
    }
}
