// The GLES device's GPU program: one GLSL text holding every stage in
// "#ifdef" blocks, compiled (the fragment stage patched for ES 2.0), its
// attributes bound to the engine's fixed locations, linked and reflected into
// the program's parameter set. At draw time it binds the program and sends
// only the uniform values that changed. Also the program binding every GLES
// path shares (BindProgram). Used by the thread that owns the device.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CreateGpuProgramOutput;
struct GpuProgramPropertyNameCollector;

// Makes the GL program current (through the GL layer's cache), sets the
// patch size for tessellation, and marks every built-in matrix dirty so the
// next draw uploads them to the new program.
void BindProgram(GLuint program, bool usesTessellation, int patchVertices);

// The engine property a GLSL uniform name stands for: the old GLSL built-ins
// map to the engine's built-in names, a sampler used with depth comparison
// ("hlslcc_zcmp" + name) to its name; null for every other name.
const char* LookupBuiltinUniform(const char* name);

// An image uniform: the property it is fed from and its image unit; the
// parameter set has no room for images.
struct GlslImageParam
{
    std::int32_t nameID;
    std::int32_t unit;
};

// Reflects a linked program, current on the GL layer, into a parameter set:
// uniform blocks, values, samplers and storage blocks; images and the
// bindings of atomic counter buffers go to the two lists. Shared by the
// GLSL programs and the device's compute programs.
void ReflectGlslProgramParameters(GLuint program, GpuProgramParameters& params,
                                  GpuProgramPropertyNameCollector* collector, std::vector<GlslImageParam>& images,
                                  std::vector<GLint>& atomicCounterBindings);

// One 16-byte entry per uniform location of the default block; all bytes
// 0xFF until a value is sent, so the first value always goes out.
class UniformCacheGLES
{
public:
    void Allocate(int entryCount);
    // True when the n values differ from the entry, which then takes them.
    // Locations outside the cache are always sent.
    bool Update(int location, const float* values, int count);
    int GetCount() const { return static_cast<int>(m_Entries.size() / 4); }

private:
    std::vector<float> m_Entries;
};

// Uniform setters (n = 1 to 4): send only what changed; integer parameters
// go out as signed integers rounded toward zero (unsigned ones as unsigned).
void SetUniform1(UniformCacheGLES& cache, int valueType, GLint location, const float* values);
void SetUniform2(UniformCacheGLES& cache, int valueType, GLint location, const float* values);
void SetUniform3(UniformCacheGLES& cache, int valueType, GLint location, const float* values);
void SetUniform4(UniformCacheGLES& cache, int valueType, GLint location, const float* values);

// What the driver made of one program text: the shader and program names,
// the stage facts, the attribute bindings, and the uniform cache (uniform
// values belong to the GL program, whoever sent them). Shared by every
// program built from the same text on one device (LinkedGlslProgramsGLES);
// the last owner deletes the GL objects.
struct LinkedGlslProgramGLES : std::enable_shared_from_this<LinkedGlslProgramGLES>
{
    explicit LinkedGlslProgramGLES(const std::string& programText) : text(programText) {}
    LinkedGlslProgramGLES(const LinkedGlslProgramGLES&) = delete;
    LinkedGlslProgramGLES& operator=(const LinkedGlslProgramGLES&) = delete;
    ~LinkedGlslProgramGLES();

    const std::string text;
    // The device list holding it; null while it is in none.
    LinkedGlslProgramsGLES* list = nullptr;
    GLuint shaders[6] = {};
    GLuint program = 0;
    bool hasGeometry = false;
    bool hasHull = false;
    bool hasDomain = false;
    int geometryInputTopology = -1;
    int patchVertices = 0;
    ChannelAssigns bindings;
    UniformCacheGLES uniformCache;
};

class GlslGpuProgramGLES : public GpuProgramGLES
{
public:
    // Builds from the code after the program tag; stays unsupported when any
    // step fails (reported) or the program samples more textures than the
    // device has units.
    GlslGpuProgramGLES(const std::string& text, CreateGpuProgramOutput& owner);
    ~GlslGpuProgramGLES() override;

    // Writes the program's values (material sheet, global sheet, built-ins)
    // and applies them.
    void ApplyGpuProgram(GfxDeviceGLES& device, const GpuProgramParameters& params,
                         const std::uint8_t* values) override;
    bool HasStage(ShaderType stage) const override;
    GLuint GetGLProgram() const override { return m_Program; }
    int GetGeometryInputTopology() const override { return m_HasGeometry ? m_GeometryInputTopology : -1; }

    // Binds the program and applies a value buffer in the layout
    // PrepareValues writes; without a buffer, parameters fed by built-in
    // values take them from the device.
    void ApplyGpuProgramGLES(GfxDeviceGLES& device, const GpuProgramParameters& params,
                             const std::uint8_t* values);

    // Sets the values of a property block directly on the bound program:
    // textures through the device, values whose row count matches the
    // parameter's.
    void ApplyPropertyBlockToProgram(const ShaderPropertyBlock& block, const GpuProgramParameters& params,
                                     GfxDeviceGLES& device);
    void ApplyPropertyBlock(GfxDeviceGLES& device, const GpuProgramParameters& params,
                            const ShaderPropertyBlock& block) override;

    bool UsesTessellation() const { return m_HasHull || m_HasDomain; }
    int GetPatchVertices() const { return m_PatchVertices; }

    const std::vector<GlslImageParam>& GetImageParams() const { return m_ImageParams; }
    const std::vector<GLint>& GetAtomicCounterBindings() const { return m_AtomicCounterBindings; }

private:
    bool BuildGlslProgram(LinkedGlslProgramGLES& linked, ChannelAssigns& bindings);
    bool CompileAndLinkProgram(LinkedGlslProgramGLES& linked, const std::string& vertex, const std::string& fragment,
                               const std::string& geometry, const std::string& hull, const std::string& domain,
                               ChannelAssigns& bindings);
    bool BindVertexAttributes(const std::string& vertex, ChannelAssigns& bindings, GLuint program);
    GLuint CompileFragmentShader(const std::string& fragment);
    void FinishProgramCreation(GpuProgramParameters& params, GpuProgramPropertyNameCollector* collector);
    void ReflectProgramParameters(GpuProgramParameters& params, GpuProgramPropertyNameCollector* collector);
    void AllocUniformCache(const GpuProgramParameters& params);
    void ReleaseGLObjects();

    // Null when building failed or after the program was found unsupported;
    // the members below repeat its facts.
    std::shared_ptr<LinkedGlslProgramGLES> m_Linked;
    bool m_HasGeometry = false;
    bool m_HasHull = false;
    bool m_HasDomain = false;
    GLuint m_Program = 0;
    int m_GeometryInputTopology = -1;
    int m_PatchVertices = 0;
    std::vector<GlslImageParam> m_ImageParams;
    std::vector<GLint> m_AtomicCounterBindings;
    std::vector<std::uint8_t> m_ValueScratch;
};

// The GLSL creator the GLES back end registers for program texts.
GpuProgram* CreateGlslGpuProgramGLES(const char* code, CreateGpuProgramOutput& output);
