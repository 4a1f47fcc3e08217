// A compiled GPU program as the device sees it, the record a back end fills
// while it creates one, the program-tag rules that decide which variant of a
// shader can run on the current device, and the creation of a program from a
// variant's text. Back ends derive their program objects from GpuProgram and
// register how they make one from text. Creation may run on a render thread:
// it reads only the real device and the capability record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ChannelAssigns;
class GpuProgramParameters;
struct GpuProgramPropertyNameCollector;

enum GpuProgramType : std::int32_t
{
    kShaderImplUndefined = -1,
    kShaderImplGLSL = 6,
};

class GpuProgram
{
public:
    explicit GpuProgram(GpuProgramType type = kShaderImplUndefined) : m_Type(type) {}
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    GpuProgramType GetImplType() const { return m_Type; }
    virtual bool IsSupported() const { return !m_NotSupported; }

protected:
    void SetNotSupported(bool notSupported) { m_NotSupported = notSupported; }

private:
    GpuProgramType m_Type;
    bool m_NotSupported = false;
};

// What a back end fills while it creates a program: the parameter set and the
// vertex channel bindings, each made on first request and freed with the
// record. The caller may name the shader (console lines) and hand a collector
// of the user property names the program reads.
class CreateGpuProgramOutput
{
public:
    CreateGpuProgramOutput();
    ~CreateGpuProgramOutput();
    CreateGpuProgramOutput(const CreateGpuProgramOutput&) = delete;
    CreateGpuProgramOutput& operator=(const CreateGpuProgramOutput&) = delete;

    GpuProgramParameters& GetParameters();
    // Every target unbound until the back end binds them.
    ChannelAssigns& GetChannelAssigns();
    bool HasParameters() const { return m_Parameters != nullptr; }
    bool HasChannelAssigns() const { return m_ChannelAssigns != nullptr; }
    // Hands the parameter set over to the caller (null when none was made).
    std::unique_ptr<GpuProgramParameters> TakeParameters();

    // "<unknown>" when the caller gave none.
    const char* GetShaderName() const { return m_ShaderName.empty() ? "<unknown>" : m_ShaderName.c_str(); }
    void SetShaderName(const char* name) { m_ShaderName = name != nullptr ? name : ""; }
    GpuProgramPropertyNameCollector* GetNameCollector() const { return m_NameCollector; }
    void SetNameCollector(GpuProgramPropertyNameCollector* collector) { m_NameCollector = collector; }

private:
    std::unique_ptr<GpuProgramParameters> m_Parameters;
    std::unique_ptr<ChannelAssigns> m_ChannelAssigns;
    std::string m_ShaderName;
    GpuProgramPropertyNameCollector* m_NameCollector = nullptr;
};

// True when the variant cannot run on the main device (skip it); on the null
// renderer every text counts as runnable.
bool IsGpuProgramUnsupported(const char* text);

// The device shader level (DeviceCaps::shaderCapsLevel) a variant text's
// profile was made for: 30 OpenGL ES 2.0, 40 ES 3.0, 50 ES 3.1; 0 for the
// profiles that name no level.
int GetGpuProgramShaderLevel(const char* text);

// The program of a variant text for the real device, or null with the
// message the text calls for. The output record is left as it was on failure.
GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output);

// How a back end makes a program from the code after the tag. The GLES back
// end registers the GLSL creator, the Metal back end its own (it gets the
// whole text). Until one is registered its texts create nothing (reported).
enum GpuProgramCreatorKind
{
    kGpuProgramCreatorGLSL = 0,
    kGpuProgramCreatorMetal = 1,
    kGpuProgramCreatorCount = 2,
};
typedef GpuProgram* (*GpuProgramCreator)(const char* code, CreateGpuProgramOutput& output);
// Null removes the creator.
void RegisterGpuProgramCreator(GpuProgramCreatorKind kind, GpuProgramCreator creator);

// Concatenated bodies of every "#ifdef <keyword>" block of source (nested
// #if/#endif pairs stay inside; an unterminated block is left out). When
// remainder is given it receives the source without those blocks.
std::string ExtractDefineBlock(const std::string& keyword, const std::string& source, std::string* remainder);
