// What a device needs of a GPU program's parameter set when it binds the
// program: the per-object built-in matrix slots and the constant buffers the
// program reads.
#pragma once

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <cstdint>
#include <vector>

struct ConstantBufferDesc
{
    // Property name index of the buffer; the device's key is name | size << 16.
    std::int32_t name = 0;
    std::int32_t sizeBytes = 0;
    // -1: not bound.
    std::int32_t bindIndex = -1;
};

class GpuProgramParameters
{
public:
    BuiltinMatrixParamSlot* GetBuiltinMatrixParams() { return m_BuiltinMatrixParams; }
    const BuiltinMatrixParamSlot* GetBuiltinMatrixParams() const { return m_BuiltinMatrixParams; }
    std::vector<ConstantBufferDesc>& GetConstantBuffers() { return m_ConstantBuffers; }
    const std::vector<ConstantBufferDesc>& GetConstantBuffers() const { return m_ConstantBuffers; }

private:
    BuiltinMatrixParamSlot m_BuiltinMatrixParams[kBuiltinPerObjectMatrixCount];
    std::vector<ConstantBufferDesc> m_ConstantBuffers;
};
