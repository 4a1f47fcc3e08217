// The Metal device on the framework layer over lavapipe as the device
// benchmarks use it: the shell played with a back buffer of one size, and
// one frame run as the shell runs it (started, encoded, committed, waited
// for), so every case pays for its GPU work.
#pragma once

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <memory>

struct MetalBenchDevice
{
    explicit MetalBenchDevice(int size)
    {
        layer = mtl::Device::CreateSystemDefaultDevice();
        if (layer == nullptr)
            return;
        MetalShell shell;
        shell.device = layer;
        shell.queue = layer->newCommandQueue();
        shell.screenWidth = shell.screenHeight = size;
        SetMetalShell(shell);
        device.reset(CreateGfxDeviceMetal());
        back.width = back.height = size;
        back.isColor = back.isDefault = 1;
        back.samples = 1;
        mtl::TextureDescriptor descriptor;
        descriptor.width = descriptor.height = static_cast<std::uint32_t>(size);
        back.texture = layer->newTextureWithDescriptor(descriptor);
    }
    ~MetalBenchDevice()
    {
        device.reset();
        SetMetalShell(MetalShell());
    }

    template <typename Body> void RunFrame(Body&& body)
    {
        MetalStartFrame(&back, nullptr);
        device->BeginFrame();
        body();
        device->EndFrame();
        device->PresentFrame(nullptr);
        auto commandBuffer = MetalTakeFrameCommandBuffer();
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        layer->clearCommandLog();
    }

    std::shared_ptr<mtl::Device> layer;
    std::unique_ptr<GfxDeviceMetal> device;
    RenderSurfaceMetal back;
};
