// A compiled GPU program as the device sees it: its implementation type and
// whether it loaded. Back ends derive their program objects from it.
#pragma once

#include <cstdint>

enum GpuProgramType : std::int32_t
{
    kShaderImplUndefined = 0,
    kShaderImplGLSL = 6,
};

class GpuProgram
{
public:
    explicit GpuProgram(GpuProgramType type) : m_Type(type) {}
    virtual ~GpuProgram() = default;
    GpuProgram(const GpuProgram&) = delete;
    GpuProgram& operator=(const GpuProgram&) = delete;

    GpuProgramType GetImplType() const { return m_Type; }

private:
    GpuProgramType m_Type;
};

#include <string>

// Concatenated bodies of every "#ifdef <keyword>" block of source (nested
// #if/#endif pairs stay inside; an unterminated block is left out). When
// remainder is given it receives the source without those blocks.
std::string ExtractDefineBlock(const std::string& keyword, const std::string& source, std::string* remainder);
