// A program stage of the device: a framework function made from a
// "metal_vs"/"metal_fs" text, and how its constants are written into the
// constant ring's block.
#pragma once

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class GfxDeviceMetal;
class GpuProgramParameters;
class ShaderPropertyBlock;

// Data types of constants as this device writes them.
enum MetalConstantType : std::int32_t
{
    kMetalConstantFloat = 0,
    kMetalConstantInt = 1,
    kMetalConstantBool = 2,
    kMetalConstantHalf = 3,
    kMetalConstantShort = 4,
};

class GpuProgramMetal : public GpuProgram
{
public:
    // The program of a whole text (its tag, one separator character, the
    // source) compiled on the device's framework device; the failed flag is
    // set when there is no library or no "xlatMtlMain" function.
    static GpuProgramMetal* Create(const char* text);

    // 1 vertex, 2 fragment.
    int GetStage() const { return m_Stage; }
    const std::shared_ptr<mtl::Function>& GetFunction() const { return m_Function; }
    const std::string& GetLabel() const { return m_Label; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }

    // Writes the values of the first constant buffer from the prepared data
    // stream into the block at block, then binds the stage's textures.
    void ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& params,
                         const std::uint8_t* data, std::uint8_t* block, int stage) const;

private:
    explicit GpuProgramMetal(int stage);
    int m_Stage;
    std::string m_Label;
    std::shared_ptr<mtl::Function> m_Function;
};

// A compile error or warning as the device prints it: description and
// reason, then the program text line by line.
void PrintMetalCompileError(const mtl::Error& error, std::string_view text);

// Writes count components (a vector) or 16 elements (a matrix) of values in
// the constant type at destination (short matrices clamp negatives to 0).
void WriteMetalConstant(std::uint8_t* destination, const float* values, int count, bool matrix,
                        std::int32_t type);
// The property block's values for the stage's program.
void ApplyMetalPropertyBlock(GfxDeviceMetal& device, const GpuProgramParameters& params,
                             const ShaderPropertyBlock& block, std::uint8_t* data, int stage);
