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
