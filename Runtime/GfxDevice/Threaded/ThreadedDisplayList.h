// A block of device commands recorded once by the client and replayed many
// times: a replay writes one short command into the main stream and the
// worker executes the recorded bytes in place. Values that may change between
// replays (global properties, built-ins) are noted while recording as patch
// entries; each replay recomputes them and writes them over the recorded
// bytes before the worker plays them.
#pragma once

#include "Runtime/Base/Containers/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"

#include <array>
#include <cstdint>
#include <vector>

class GfxDeviceClient;
class GlobalShaderState;
struct CommandRecordingContext;

// One value to write over the recorded bytes at replay.
struct DisplayListPatch
{
    // Offset in the global sheet's value buffer; -1: looked up by name.
    std::int32_t sheetOffset = -1;
    std::int32_t nameID = -1;
    // Byte offset of the value in the recorded bytes.
    std::int64_t destination = 0;
    // Texture entries only.
    std::int32_t textureUnit = 0;
    std::int32_t samplerUnit = 0;
};
static_assert(sizeof(DisplayListPatch) == 24);

// The patch kinds, in the order their values travel.
enum DisplayListPatchKind
{
    kPatchFloat = 0,
    kPatchVector = 1,
    kPatchMatrix = 2,
    kPatchTexture = 3,
    kPatchBuffer = 4,
    kPatchKindCount = 5,
};
inline constexpr std::uint32_t kPatchValueSizes[kPatchKindCount] = {4, 16, 64, 12, 4};

using DisplayListPatches = std::array<std::vector<DisplayListPatch>, kPatchKindCount>;

// The values of one kind's entries, in entry order, into out (count x size).
void ComputePatchValues(DisplayListPatchKind kind, const std::vector<DisplayListPatch>& entries,
                        const GlobalShaderState& state, std::uint8_t* out);

class GfxDisplayList : public ThreadSharedObject
{
public:
    virtual void Call(const GlobalShaderState& state) = 0;
};

class ThreadedDisplayList : public GfxDisplayList
{
public:
    // Copies the recorded bytes and the context's patches, stage bytes and
    // stencil bits, and takes over the references the context holds on the
    // lists it called. Replays go through the client that recorded it.
    static ThreadedDisplayList* Create(GfxDeviceClient& client, const void* bytes,
                                       std::uint32_t size, const CommandRecordingContext& context);
    // Drops one reference; the last deletes the list.
    void Release();

    void Call(const GlobalShaderState& state) override;

    std::uint8_t* GetBytes() { return m_Bytes; }
    std::uint32_t GetSize() const { return m_Size; }
    const DisplayListPatches& GetPatches() const { return m_Patches; }
    // Writes values of a kind (entry count x value size bytes) over the bytes.
    void ApplyPatchValues(DisplayListPatchKind kind, const std::uint8_t* values);

    bool ShadersSet() const { return m_ShadersSet; }
    const std::array<bool, kShaderTypeCount>& StageActive() const { return m_StageActive; }
    int GlobalStencilBits() const { return m_GlobalStencilBits; }

private:
    ThreadedDisplayList(GfxDeviceClient& client, const void* bytes, std::uint32_t size,
                        const CommandRecordingContext& context);
    ~ThreadedDisplayList() override;

    GfxDeviceClient& m_Client;
    std::uint8_t* m_Bytes = nullptr;
    std::uint32_t m_Size = 0;
    DisplayListPatches m_Patches;
    std::vector<ThreadedDisplayList*> m_CalledLists;
    bool m_ShadersSet = false;
    std::array<bool, kShaderTypeCount> m_StageActive = {};
    int m_GlobalStencilBits = 0;
};
