// Reflection of a linked GLSL program into its parameter set: uniform
// blocks, atomic counters, plain uniforms (arrays split per element, cut at
// 99), matrices, samplers, images and storage buffers, each under the
// engine property it is fed from. Runs on the thread that owns the device.
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"

#include <cstring>

namespace
{
// Turns what the GL reports about a linked program into the parameter set that is walked at draw
// time. ReflectProgramParameters takes uniform blocks, atomic counter buffers, active uniforms and
// storage blocks in that order, since uniforms refer to the first two by index and storage blocks
// look up counters found among the uniforms. RegisterUniformArray and RegisterMatrixUniform add
// the value parameters, whose location is a GL uniform location when block is -1 and a byte offset
// inside a uniform block otherwise. The program must be current, because sampler units are set
// with glUniform1i.
constexpr GLsizei kMaxNameLength = 1024;
constexpr int kMaxArraySize = 99;
// The byte stride of a block member array element (std140 vectors).
constexpr int kBlockArrayStride = 16;
// The length of "hlslcc_zcmp" without its terminator; it must change together with that literal in
// LookupBuiltinUniform.
constexpr std::size_t kDepthCompareSamplerPrefixLength = 11;

// One translation: glslName has to equal the name the GL reports character for character, index
// and member included, and engineName is the property that feeds the uniform.
struct BuiltinUniformName
{
    const char* glslName;
    const char* engineName;
};

// Uniforms of older GLSL texts that stand for the engine's built-in values.
const BuiltinUniformName kBuiltinUniforms[] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "orvix_LightColor0"},
    {"_glesLightSource[1].diffuse", "orvix_LightColor1"},
    {"_glesLightSource[2].diffuse", "orvix_LightColor2"},
    {"_glesLightSource[3].diffuse", "orvix_LightColor3"},
    {"_glesLightSource[0].position", "orvix_LightPosition0"},
    {"_glesLightSource[1].position", "orvix_LightPosition1"},
    {"_glesLightSource[2].position", "orvix_LightPosition2"},
    {"_glesLightSource[3].position", "orvix_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "orvix_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "orvix_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "orvix_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "orvix_SpotDirection3"},
    {"_glesLightSource[0].atten", "orvix_LightAtten0"},
    {"_glesLightSource[1].atten", "orvix_LightAtten1"},
    {"_glesLightSource[2].atten", "orvix_LightAtten2"},
    {"_glesLightSource[3].atten", "orvix_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};

// An image type not listed here is treated like other unsupported uniform types: reflection adds
// nothing for it.
bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
    default: return false;
    }
}

// Value type and column count of a vector-like uniform type; false for others.
bool VectorTypeOf(GLenum type, int& valueType, int& columns)
{
    static const struct
    {
        GLenum type;
        int valueType;
        int columns;
    } kTypes[] = {
        {GL_FLOAT, kGpuValueFloat, 1},        {GL_FLOAT_VEC2, kGpuValueFloat, 2},
        {GL_FLOAT_VEC3, kGpuValueFloat, 3},   {GL_FLOAT_VEC4, kGpuValueFloat, 4},
        {GL_INT, kGpuValueInt, 1},            {GL_INT_VEC2, kGpuValueInt, 2},
        {GL_INT_VEC3, kGpuValueInt, 3},       {GL_INT_VEC4, kGpuValueInt, 4},
        {GL_BOOL, kGpuValueBool, 1},          {GL_BOOL_VEC2, kGpuValueBool, 2},
        {GL_BOOL_VEC3, kGpuValueBool, 3},     {GL_BOOL_VEC4, kGpuValueBool, 4},
        {GL_UNSIGNED_INT, kGpuValueUInt, 1},  {GL_UNSIGNED_INT_VEC2, kGpuValueUInt, 2},
        {GL_UNSIGNED_INT_VEC3, kGpuValueUInt, 3}, {GL_UNSIGNED_INT_VEC4, kGpuValueUInt, 4},
    };
    for (const auto& entry : kTypes)
    {
        if (entry.type == type)
        {
            valueType = entry.valueType;
            columns = entry.columns;
            return true;
        }
    }
    // The outputs stay as the caller set them, and reflection goes on to its matrix, sampler,
    // image and counter tests.
    return false;
}

// A shadow sampler gets the dimension of its plain form. With -1 the uniform gets neither a
// texture unit nor a texture parameter.
int SamplerDimensionOf(GLenum type)
{
    switch (type)
    {
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW: return Glintform::kTexDim2D;
    case GL_SAMPLER_3D: return Glintform::kTexDim3D;
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW: return Glintform::kTexDimCube;
    default: return -1;
    }
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const std::size_t length = std::strlen(suffix);
    // The length test comes first because the unsigned subtraction would wrap for a text shorter
    // than the suffix.
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}
} // namespace

// Gives the engine's name for a GLSL uniform, or null when the GLSL name serves as it is. After
// the exact matches the depth-compare prefix is cut off: "hlslcc_zcmp_ShadowMap" gives
// "_ShadowMap". That result points into name and lives only as long as the caller's buffer, so
// ReflectProgramParameters copies it into a string at once.
const char* LookupBuiltinUniform(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const BuiltinUniformName& entry : kBuiltinUniforms)
    {
        if (std::strcmp(entry.glslName, name) == 0)
            return entry.engineName;
    }
    if (std::strncmp(name, "hlslcc_zcmp", kDepthCompareSamplerPrefixLength) == 0)
        return name + kDepthCompareSamplerPrefixLength;
    return nullptr;
}

// Adds an array under its bare name and again for each element: "_Colors" with size 3 gives
// _Colors, _Colors0, _Colors1 and _Colors2. A size of 0 or 1 gives a single parameter without a
// number.
void GlslGpuProgramGLES::RegisterUniformArray(GpuProgramParameters& params, GpuProgramPropertyNameCollector* collector,
                                              int valueType, int columns, GLint location, int arraySize, int block,
                                              const std::string& name, const std::string& glslBase)
{
    if (arraySize <= 1)
    {
        params.AddVectorParam(name.c_str(), GetPropertyNameID(name.c_str()), location, valueType, columns, block,
                              collector);
        return;
    }
    const GLFunctions& f = g_CurrentApi->Functions();
    // The GL resolves a bare array name to its first element. Block members have no uniform
    // location, so they skip the query and, as after a failed query, the location passed in is
    // used.
    GLint baseLocation = block < 0 ? f.GetUniformLocation(m_Program, glslBase.c_str()) : -1;
    if (baseLocation < 0)
        baseLocation = location;
    params.AddVectorParam(name.c_str(), GetPropertyNameID(name.c_str()), baseLocation, valueType, columns, block,
                          collector);
    for (int i = 0; i < arraySize; ++i)
    {
        const std::string elementName = name + std::to_string(i);
        // The GL is asked with the bracketed GLSL name, while the engine name carries the bare
        // number. An element the GL does not know gets -1, which SetUniformN ignores. In a block
        // the location is a byte offset: from 32, element 2 lies at 32 + 16 * 2 = 64.
        const GLint elementLocation =
            block < 0 ? f.GetUniformLocation(m_Program, (glslBase + "[" + std::to_string(i) + "]").c_str())
                      : location + kBlockArrayStride * i;
        params.AddVectorParam(elementName.c_str(), GetPropertyNameID(elementName.c_str()), elementLocation, valueType,
                              columns, block, collector);
    }
}

// Unlike RegisterUniformArray, this adds no parameter under the bare name of an array, only one
// per element. The row count is passed as the column count too, so only square matrices fit.
void GlslGpuProgramGLES::RegisterMatrixUniform(GpuProgramParameters& params,
                                               GpuProgramPropertyNameCollector* collector, int rows, GLint location,
                                               int arraySize, int block, const std::string& name,
                                               const std::string& glslBase)
{
    if (arraySize < 2)
    {
        params.AddMatrixParam(name.c_str(), GetPropertyNameID(name.c_str()), location, kGpuValueFloat, rows, rows,
                              block, collector);
        return;
    }
    const GLFunctions& f = g_CurrentApi->Functions();
    // A block member matrix element takes one 16-byte column per row.
    for (int i = 0; i < arraySize; ++i)
    {
        const std::string elementName = name + std::to_string(i);
        // A mat4 element spans 64 bytes and a mat3 element 48, so element 2 of a mat4 array at
        // offset 64 lies at 64 + 16 * 4 * 2 = 192.
        const GLint elementLocation =
            block < 0 ? f.GetUniformLocation(m_Program, (glslBase + "[" + std::to_string(i) + "]").c_str())
                      : location + kBlockArrayStride * rows * i;
        params.AddMatrixParam(elementName.c_str(), GetPropertyNameID(elementName.c_str()), elementLocation,
                              kGpuValueFloat, rows, rows, block, collector);
    }
}

void GlslGpuProgramGLES::ReflectProgramParameters(GpuProgramParameters& params,
                                                  GpuProgramPropertyNameCollector* collector)
{
    const GLFunctions& f = g_CurrentApi->Functions();
    const DeviceCaps& caps = GetDeviceCaps();
    const GLuint program = m_Program;
    char name[kMaxNameLength + 1];

    if (caps.gles.hasUniformBuffers && f.GetActiveUniformBlockiv != nullptr)
    {
        GLint blockCount = 0;
        f.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        std::vector<ConstantBufferDesc>& buffers = params.GetConstantBuffers();
        buffers.clear();
        // Block i of the program becomes entry i of the list, matching the block index that its
        // member uniforms report later.
        buffers.resize(static_cast<std::size_t>(blockCount > 0 ? blockCount : 0));
        for (GLint i = 0; i < blockCount; ++i)
        {
            // Emptied before the query so that a failing call leaves an empty name and not the
            // previous block's.
            name[0] = '\0';
            f.GetActiveUniformBlockName(program, static_cast<GLuint>(i), kMaxNameLength, nullptr, name);
            GLint size = 0;
            f.GetActiveUniformBlockiv(program, static_cast<GLuint>(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            // Each block gets the binding point equal to its index. bindIndex must repeat that
            // number, because ApplyGpuProgramGLES passes it to FindConstantBuffer.
            f.UniformBlockBinding(program, static_cast<GLuint>(i), static_cast<GLuint>(i));
            ConstantBufferDesc& desc = buffers[static_cast<std::size_t>(i)];
            desc.name = GetPropertyNameID(name);
            desc.sizeBytes = size;
            desc.bindIndex = i;
        }
    }

    if (caps.hasComputeShaders && f.GetProgramInterfaceiv != nullptr)
    {
        GLint counterBuffers = 0;
        f.GetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &counterBuffers);
        for (GLint i = 0; i < counterBuffers; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            f.GetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(i), 1, &property, 1,
                                   nullptr, &binding);
            // Pushed even if the query left -1, since the position in the list has to equal the
            // GL's counter buffer index.
            m_AtomicCounterBindings.push_back(binding);
        }
    }

    std::vector<AtomicCounter> counters;
    GLint uniformCount = 0;
    f.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    for (GLint index = 0; index < uniformCount; ++index)
    {
        GLint size = 0;
        GLenum type = 0;
        GLsizei length = 0;
        name[0] = '\0';
        f.GetActiveUniform(program, static_cast<GLuint>(index), kMaxNameLength, &length, &size, &type, name);
        // GLSL reserves the gl_ prefix for its own variables, so these get no parameter.
        if (std::strncmp(name, "gl_", 3) == 0)
            continue;
        const char* builtin = LookupBuiltinUniform(name);
        // Two names are carried from here on: engineName selects the property, while glslBase
        // stays untranslated because the GL is asked for locations with it.
        std::string engineName = builtin != nullptr ? builtin : name;
        std::string glslBase = name;

        GLint location = f.GetUniformLocation(program, name);
        GLint block = -1;
        // Block members and atomic counters have no location. For them location takes the byte
        // offset, and block takes the uniform block index or, failing that, the atomic counter
        // buffer index. The type decides below which of the two it is. A uniform with a location
        // keeps block at -1.
        if (location == -1)
        {
            const GLuint uniformIndex = static_cast<GLuint>(index);
            if (f.GetActiveUniformsiv != nullptr)
            {
                f.GetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_OFFSET, &location);
                f.GetActiveUniformsiv(program, 1, &uniformIndex, GL_UNIFORM_BLOCK_INDEX, &block);
            }
            if (block < 0 && f.GetProgramResourceiv != nullptr)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                f.GetProgramResourceiv(program, GL_UNIFORM, uniformIndex, 1, &property, 1, nullptr, &block);
            }
        }

        bool endsWithIndex = false;
        if (IsArrayParameterName(name, std::strlen(name), size, &endsWithIndex))
        {
            // An array of 120 is logged and cut to 99, so elements 0 to 98 are registered and the
            // others get no parameter.
            if (size >= 100)
            {
                ReportLogMessage("GLSL: array sizes larger than 99 not supported", 0, __FILE__, __LINE__,
                                 kLogModeError, 0);
                size = kMaxArraySize;
            }
            if (endsWithIndex)
            {
                // The GL reports an array by its first element, so "_Weights[0]" becomes
                // "_Weights" and the element names can be built from it. engineName is shortened
                // only if it still has the suffix, as a translated name may have none.
                glslBase.resize(glslBase.size() - 3);
                if (EndsWith(engineName, "[0]"))
                    engineName.resize(engineName.size() - 3);
            }
        }

        int valueType = 0;
        int columns = 0;
        if (VectorTypeOf(type, valueType, columns))
        {
            RegisterUniformArray(params, collector, valueType, columns, location, size, block, engineName, glslBase);
            continue;
        }
        if (type == GL_FLOAT_MAT3 || type == GL_FLOAT_MAT4)
        {
            RegisterMatrixUniform(params, collector, type == GL_FLOAT_MAT3 ? 3 : 4, location, size, block, engineName,
                                  glslBase);
            continue;
        }
        const int dimension = SamplerDimensionOf(type);
        if (dimension >= 0)
        {
            // The number of texture parameters so far serves as the unit: the first sampler gets
            // 0, the second 1. The program object keeps the value, so draws need not set it again.
            const int unit = static_cast<int>(params.GetTextureParams().size());
            f.Uniform1i(location, unit);
            params.AddTextureParam(engineName.c_str(), GetPropertyNameID(engineName.c_str()), unit, -1, dimension,
                                   collector);
            continue;
        }
        if (IsImageType(type))
        {
            // Image units are read and not assigned, because GLSL ES fixes them with the binding
            // qualifier in the shader.
            GLint unit = 0;
            f.GetUniformiv(program, location, &unit);
            m_ImageParams.push_back(ImageParam{GetPropertyNameID(engineName.c_str()), unit});
            continue;
        }
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER && caps.hasComputeShaders)
        {
            // A counter is tied to the storage block whose name it extends: "_Particles_counter"
            // becomes "_Particles". The suffix has 8 characters, so a size of at least 9 leaves a
            // name that is not empty.
            if (engineName.size() >= 9 && EndsWith(engineName, "_counter"))
            {
                engineName.resize(engineName.size() - 8);
                // Here block is a counter buffer index, translated to the binding collected above;
                // an index outside that list gives -1. The location stored with it is the
                // counter's byte offset.
                const int binding = block >= 0 && static_cast<std::size_t>(block) < m_AtomicCounterBindings.size()
                                        ? m_AtomicCounterBindings[static_cast<std::size_t>(block)]
                                        : -1;
                counters.push_back(AtomicCounter{GetPropertyNameID(engineName.c_str()), binding, location});
            }
            continue;
        }
        // GL_FLOAT_MAT2 and other types have no engine values.
    }

    // This has to follow the uniform loop, which fills counters.
    if (caps.hasComputeShaders && f.GetProgramInterfaceiv != nullptr)
    {
        GLint storageBlocks = 0;
        f.GetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &storageBlocks);
        for (GLint i = 0; i < storageBlocks; ++i)
        {
            name[0] = '\0';
            f.GetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), kMaxNameLength,
                                     nullptr, name);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            f.GetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(i), 1, &property, 1, nullptr,
                                   &binding);
            const std::int32_t nameID = GetPropertyNameID(name);
            std::int32_t counterBinding = -1;
            std::int32_t counterOffset = -1;
            // The first counter with the block's name ID is taken. Without a match both values
            // stay -1 and the buffer is registered without a counter.
            for (const AtomicCounter& counter : counters)
            {
                if (counter.nameID == nameID)
                {
                    counterBinding = counter.binding;
                    counterOffset = counter.offset;
                    break;
                }
            }
            params.AddBufferParam(binding, name, nameID, collector, counterBinding, counterOffset);
        }
    }
}
