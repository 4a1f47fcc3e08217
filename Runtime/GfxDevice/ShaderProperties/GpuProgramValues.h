// Writes the current values of everything a GPU program reads into one
// buffer, in the order its back end reads them: value parameters (global
// block, then each constant buffer), texture binding records, buffer
// handles. A recorder can note which values came from the global sheet, the
// built-ins or defaults, so a later update rewrites just those. Used by the
// pass code and the back ends on the thread that applies the program.
#pragma once

#include <cstdint>
#include <vector>

class GfxDevice;
class GlobalShaderState;
class GpuProgram;
class GpuProgramParameters;
namespace Glintform
{
class PropertySheet;
}

// Byte layout of one entry: a vector or float is 16 bytes (a float is
// followed by three zeros); a matrix is the 32-bit word count 16 and the
// 64-byte column-major matrix; a texture is (texture unit, sampler unit,
// texture id); a buffer is one 32-bit handle.
enum : std::int32_t
{
    kPreparedVectorSize = 16,
    kPreparedMatrixSize = 68,
    kPreparedTextureSize = 12,
    kPreparedBufferSize = 4,
};

// A texture found in the global sheet has the two top bits set on its source.
constexpr std::uint32_t kRecordedTextureGlobalMark = 0xC0000000u;

struct GpuProgramValueRecord
{
    // 1 global sheet, 2 built-in, 4 default.
    std::uint32_t source;
    std::int32_t nameID;
    // Bytes from the destination base.
    std::int32_t offset;
};

struct GpuProgramTextureRecord
{
    std::uint32_t source;
    std::int32_t nameID;
    std::int32_t offset;
    std::int32_t textureUnit;
    std::int32_t samplerUnit;
};

// Where the values that do not belong to the material came from.
struct GpuProgramValueSourceRecorder
{
    std::vector<GpuProgramValueRecord> floats;
    std::vector<GpuProgramValueRecord> vectors;
    std::vector<GpuProgramValueRecord> matrices;
    std::vector<GpuProgramTextureRecord> textures;
    std::vector<GpuProgramValueRecord> buffers;
};

// Makes the parameters ready when needed, writes their values at destination
// (GetValueSize() bytes) and returns the end of the written data. missing
// (with a recorder) is set when a texture was not found.
std::uint8_t* PrepareValues(GpuProgramParameters& params, const Glintform::PropertySheet* material,
                            const GlobalShaderState& global, std::uint8_t* destination,
                            const std::uint8_t* destinationBase, GpuProgramValueSourceRecorder* recorder,
                            bool* missing);

// The same for a parameter set that is ready already (a program's set after
// creation); a set with parameters added since is reported and nothing is
// written.
// The prepared values of each stage that has parameters, for a device that
// binds programs from values; null for a stage without. Parameters not ready
// yet are made ready first.
class StageValueBlocks
{
public:
    StageValueBlocks(const GpuProgramParameters* const params[6],
                     const Glintform::PropertySheet* const sheets[6]);
    const std::uint8_t* const* Get() const { return m_Blocks; }

private:
    std::vector<std::uint8_t> m_Storage;
    const std::uint8_t* m_Blocks[6] = {};
};

// Binds the stages' programs on the device: a threadable back end from
// prepared values, any other device (a client) through its main-thread
// operation, which prepares them itself.
void SetShadersOnDevice(GfxDevice& device, GpuProgram* const programs[6],
                        const GpuProgramParameters* const params[6],
                        const Glintform::PropertySheet* const sheets[6]);

std::uint8_t* PrepareReadyValues(const GpuProgramParameters& params, const Glintform::PropertySheet* material,
                                 const GlobalShaderState& global, std::uint8_t* destination,
                                 const std::uint8_t* destinationBase, GpuProgramValueSourceRecorder* recorder,
                                 bool* missing);
