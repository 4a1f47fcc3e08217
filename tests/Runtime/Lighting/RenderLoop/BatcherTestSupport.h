// The batcher tests' world: engine classes and a build-settings manager,
// a recording device that also notes applied property blocks and world
// translations, renderers that log their draws, and two applied passes.
#pragma once

#include "DrawRecordingRenderer.h"
#include "Runtime/Lighting/RenderLoop/DrawCallBatcher.h"
#include "Runtime/Services/Settings/BuildSettings.h"
#include "tests/Runtime/Services/Time/ManagerTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <memory>
#include <string>
#include <vector>

// Sets up what a batcher needs to run without a real graphics device, and records what it sends to
// one. The fixture installs the recording device and a build-settings manager that permits dynamic
// batching. Make creates renderers that share one log, and Add passes them to a batcher with one
// of two passes. Draws then show up in the log, while matrices and property blocks show up in the
// device's vectors.
class BatcherTestDevice : public RecordingGfxDevice
{
public:
    void ApplyShaderPropertyBlock(const ShaderPropertyBlock& block) override
    {
        // Counts single values, so a vector adds 4 and a float 1.
        appliedBlockSizes.push_back(block.GetValueCount());
    }
    void SetWorldMatrix(const Matrix4x4f& matrix) override
    {
        RecordingGfxDevice::SetWorldMatrix(matrix);
        // Element 12 is the x translation, which Make sets differently for each renderer.
        worldTranslations.push_back(matrix[12]);
    }
    std::vector<int> appliedBlockSizes;
    std::vector<float> worldTranslations;
};

class DrawCallBatcherTest : public ManagerTest
{
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        SetGfxDevice(&m_Device);
        m_Build = CreateManager<BuildSettings>(kManagerBuildSettings);
        m_Build->enableDynamicBatching = true;
    }
    void TearDown() override
    {
        // The device is a member of the fixture, so it is uninstalled before the base class takes
        // down the rest.
        SetGfxDevice(nullptr);
        ManagerTest::TearDown();
    }

    DrawRecordingRenderer& Make(const char* name, RendererType type = kRendererMesh, bool canMerge = true)
    {
        m_Renderers.emplace_back(std::make_unique<DrawRecordingRenderer>(name, &m_Log, type, canMerge));
        DrawRecordingRenderer& renderer = *m_Renderers.back();
        renderer.Transform().worldMatrix.SetIdentity();
        // The size is read after the insertion, so the first renderer sits at x = 1 and the second
        // at 2.
        renderer.Transform().worldMatrix[12] = static_cast<float>(m_Renderers.size());
        return renderer;
    }
    void Add(DrawCallBatcher& batcher, DrawRecordingRenderer& renderer, const AppliedPass& pass, int subMesh = 0)
    {
        batcher.Add(renderer, renderer.Transform(), subMesh, pass);
    }

    BatcherTestDevice m_Device;
    BuildSettings* m_Build = nullptr;
    std::vector<std::string> m_Log;
    std::vector<std::unique_ptr<DrawRecordingRenderer>> m_Renderers;
    ChannelAssigns m_ChannelsA;
    ChannelAssigns m_ChannelsB;
    // The passes differ only in the channel object they point to, which lets a test tell them
    // apart by address.
    AppliedPass m_PassA{&m_ChannelsA, kAppliedPassBatchable};
    AppliedPass m_PassB{&m_ChannelsB, kAppliedPassBatchable};
};
