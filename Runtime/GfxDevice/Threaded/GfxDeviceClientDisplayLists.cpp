// The client's half of display lists: recording into the growable stream,
// noting the values each replay recomputes, and replaying.
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/GpuProgramValues.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedCommands.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"

#include <vector>

namespace
{
// A prepared matrix is its word count, then the 16 floats.
constexpr std::int64_t kPreparedMatrixValueOffset = 4;

void AddValuePatches(std::vector<DisplayListPatch>& patches,
                     const std::vector<GpuProgramValueRecord>& records, std::int64_t base,
                     std::int64_t valueOffset)
{
    for (const GpuProgramValueRecord& record : records)
    {
        DisplayListPatch patch;
        patch.nameID = record.nameID;
        patch.destination = base + record.offset + valueOffset;
        patches.push_back(patch);
    }
}
} // namespace

bool GfxDeviceClient::BeginRecording()
{
    // The client has one recording context; a second recording would take
    // the stream of the first.
    if (m_RecordingDepth != 0)
    {
        ReportLogMessage("BeginRecording called while a display list is being recorded", 0,
                         __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    const CommandRecordingContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    m_Recording = true;
    CommandRecordingContext& context = m_Contexts[m_RecordingDepth];
    context.stageActive = previous.stageActive;
    context.shadersSet = false;
    context.globalStencilBits = 0;
    m_CurrentContext = &context;
    m_CurrentStream = context.stream.get();
    m_Serialize = true;
    return true;
}

bool GfxDeviceClient::EndRecording(GfxDisplayList*& out, const GlobalShaderState& state)
{
    out = nullptr;
    if (m_RecordingDepth == 0)
    {
        ReportLogMessage("EndRecording called without a display list being recorded", 0, __FILE__,
                         __LINE__, kLogModeError, 0);
        return false;
    }
    CommandRecordingContext& context = *m_CurrentContext;
    CommandStreamBuffer& stream = *context.stream;
    WriteCommandId(kGfxCmd_EndDisplayList);
    const bool blocked = context.blocksReuse;
    ThreadedDisplayList* list =
        ThreadedDisplayList::Create(*this, stream.GetBuffer(), stream.GetCurrentSize(), context);
    if (list == nullptr)
        for (ThreadedDisplayList* called : context.calledLists)
            called->Release();
    // The list holds the references on the lists it calls now.
    context.calledLists.clear();

    context.globalStencilBits = 0;
    context.blocksReuse = false;
    context.shadersSet = false;
    context.stageActive = {};
    stream.ResetPositions();
    for (std::vector<DisplayListPatch>& patches : context.patches)
        patches.clear();

    --m_RecordingDepth;
    m_Recording = m_RecordingDepth != 0;
    m_Serialize = (m_Threaded && m_OwnershipCount == 0) || m_RecordingDepth != 0;
    m_CurrentContext = &m_Contexts[m_RecordingDepth];
    m_CurrentStream = m_CurrentContext->stream.get();
    if (list == nullptr)
        return false;

    list->Call(state);
    if (blocked)
    {
        list->Release();
        return false;
    }
    out = list;
    return true;
}

void GfxDeviceClient::CallDisplayList(ThreadedDisplayList& list, const GlobalShaderState& state)
{
    const DisplayListPatches& patches = list.GetPatches();
    if (m_Serialize)
    {
        // Taken before the pointer can reach the worker. From the main
        // stream it is the worker's, dropped at the list's end; in a
        // recording it is the recorded list's, and the worker takes its own
        // for each play.
        list.AddRef();
        if (m_RecordingDepth != 0)
            m_CurrentContext->calledLists.push_back(&list);
        m_CurrentStream->WriteValue(static_cast<std::uint32_t>(kGfxCmd_CallDisplayList));
        m_CurrentStream->WriteValue(&list);
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const std::vector<DisplayListPatch>& entries = patches[kind];
            if (entries.empty())
                continue;
            const auto bytes = static_cast<std::uint32_t>(entries.size()) * kPatchValueSizes[kind];
            auto* values = static_cast<std::uint8_t*>(m_CurrentStream->GetWritePointer(bytes, 4));
            if (values != nullptr)
                ComputePatchValues(static_cast<DisplayListPatchKind>(kind), entries, state, values);
        }
        Submit();
    }
    else if (m_Worker != nullptr)
    {
        std::vector<std::uint8_t> values;
        for (int kind = 0; kind < kPatchKindCount; ++kind)
        {
            const std::vector<DisplayListPatch>& entries = patches[kind];
            if (entries.empty())
                continue;
            values.resize(entries.size() * kPatchValueSizes[kind]);
            ComputePatchValues(static_cast<DisplayListPatchKind>(kind), entries, state,
                               values.data());
            list.ApplyPatchValues(static_cast<DisplayListPatchKind>(kind), values.data());
        }
        m_Worker->CallDisplayList(list);
    }
    if (list.ShadersSet())
        m_CurrentContext->stageActive = list.StageActive();
    SetGlobalStencilBits(list.GlobalStencilBits());
}

void GfxDeviceClient::AddPatches(const GpuProgramValueSourceRecorder& recorder,
                                 const std::uint8_t* block)
{
    const std::int64_t base =
        block - static_cast<const std::uint8_t*>(m_CurrentStream->GetBuffer());
    DisplayListPatches& patches = m_CurrentContext->patches;
    AddValuePatches(patches[kPatchFloat], recorder.floats, base, 0);
    AddValuePatches(patches[kPatchVector], recorder.vectors, base, 0);
    AddValuePatches(patches[kPatchMatrix], recorder.matrices, base, kPreparedMatrixValueOffset);
    AddValuePatches(patches[kPatchBuffer], recorder.buffers, base, 0);
    for (const GpuProgramTextureRecord& record : recorder.textures)
    {
        DisplayListPatch patch;
        patch.nameID = record.nameID;
        patch.destination = base + record.offset;
        patch.textureUnit = record.textureUnit;
        patch.samplerUnit = record.samplerUnit;
        patches[kPatchTexture].push_back(patch);
    }
}
