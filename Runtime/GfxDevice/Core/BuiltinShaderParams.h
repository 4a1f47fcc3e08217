// Engine-provided shader values by well-known name: the four name tables
// (per-object matrices, matrices, vectors, textures) with their lookups, the
// block of values every device holds, vertex channel names and the
// channel-to-shader-input binding record.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstdint>
#include <string>

enum : int
{
    kBuiltinPerObjectMatrixCount = 6,
    kBuiltinMatrixCount = 17,
    kBuiltinVectorCount = 116,
    kBuiltinTextureCount = 24,
};

// Per-object matrices, computed by the device for each draw.
enum BuiltinPerObjectMatrix
{
    kShaderMatMVP = 0,
    kShaderMatModelView = 1,
    kShaderMatObject2World = 2,
    kShaderMatWorld2Object = 3,
    kShaderMatTransModelView = 4,
    kShaderMatInvTransModelView = 5,
};

// The matrices and vectors the device itself writes.
enum
{
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
};
enum
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
    kShaderVecLODFade = 60,
};

// One built-in texture slot. Layout matches the property sheet's texture
// environment record.
struct BuiltinTexEnv
{
    std::int32_t currentDimension = 0;
    std::int32_t expectedDimension = 5;
    std::int32_t assignedTextureID = 0;
    std::int32_t resolvedTextureID = 0;
    const void* ownerSheet = nullptr;
    std::int32_t companionValueOffset = -1;
    float uvScale[2] = {1.0f, 1.0f};
    float scale[2] = {1.0f, 1.0f};
    float offset[2] = {0.0f, 0.0f};
    std::int32_t defaultTextureName = -1;
};

// The values block of a device (116 vectors, 17 matrices, 24 textures).
class BuiltinShaderParamValues
{
public:
    // Everything zero except x = 1 of the eight light positions.
    BuiltinShaderParamValues();

    const Vector4f& GetVectorParam(int index) const { return m_Vectors[index]; }
    Vector4f& GetWritableVectorParam(int index) { return m_Vectors[index]; }
    void SetVectorParam(int index, const Vector4f& value) { m_Vectors[index] = value; }
    const Matrix4x4f& GetMatrixParam(int index) const { return m_Matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return m_Matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& value) { m_Matrices[index] = value; }
    const BuiltinTexEnv& GetTexEnvParam(int index) const { return m_Textures[index]; }
    BuiltinTexEnv& GetWritableTexEnvParam(int index) { return m_Textures[index]; }

private:
    Vector4f m_Vectors[kBuiltinVectorCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixCount];
    BuiltinTexEnv m_Textures[kBuiltinTextureCount];
};

// Builds the four sorted tables once; a second call does nothing.
void InitBuiltinShaderParamNames();
void CleanupBuiltinShaderParamNames();

// Linear scans with C string comparison (case-sensitive); on a match the
// index is written when the out pointer is given.
bool IsBuiltinPerObjectMatrix(const char* name, int* index = nullptr);
bool IsBuiltinVector(const char* name, int* index = nullptr);
bool IsBuiltinMatrix(const char* name, int* index = nullptr);
bool IsBuiltinTexture(const char* name, int* index = nullptr);

// Writes a built-in vector or matrix found by name; false, with nothing
// written, when the name is not one.
bool SetBuiltinVectorByName(BuiltinShaderParamValues& values, const char* name, const Vector4f& value);
bool SetBuiltinMatrixByName(BuiltinShaderParamValues& values, const char* name, const Matrix4x4f& value);

const char* GetBuiltinPerObjectMatrixName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinTextureName(int index);

// One per-object matrix slot of a program: location or byte offset (negative:
// unused), row and column counts, constant-buffer key (0: plain uniform).
struct BuiltinMatrixParamSlot
{
    std::int32_t location = -1;
    std::uint16_t rowCount = 0;
    std::uint16_t columnCount = 0;
    std::int32_t constantBufferKey = 0;
};

// Stores the slot when the name is a per-object matrix name.
bool SetBuiltinPerObjectMatrixParam(BuiltinMatrixParamSlot* slots, const char* name,
                                    std::int32_t location, std::uint16_t rowCount,
                                    std::uint16_t columnCount, std::int32_t constantBufferKey);

// Vertex channels of a mesh.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,
    kShaderChannelCount = 8,
};

// Upper-cases a-z, then matches "VERTEX", "NORMAL", "COLOR", "TEXCOORD",
// "TEXCOORD1".."TEXCOORD3", "TANGENT"; -1 when none.
int GetShaderChannelFromName(const std::string& name);

enum
{
    kMaxShaderInputs = 28,
};

// Which vertex channel feeds which shader input of one GPU program.
class ChannelAssigns
{
public:
    ChannelAssigns();

    // target -1 only records the source channel.
    void Bind(int sourceChannel, int target);

    std::uint32_t GetTargetMap() const { return m_TargetMap; }
    std::uint32_t GetSourceMap() const { return m_SourceMap; }
    int GetSourceForTarget(int target) const { return m_Channels[target]; }

private:
    std::uint32_t m_TargetMap;
    std::uint32_t m_SourceMap;
    std::int8_t m_Channels[kMaxShaderInputs];
};
