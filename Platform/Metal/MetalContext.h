// What every object of one device shares: the Vulkan device and queue, the
// logs and the completion thread. Private to the layer.
#pragma once

#include "Platform/Metal/Metal.h"

#include <vulkan/vulkan.h>

#include <condition_variable>
#include <deque>
#include <thread>

namespace mtl
{
template <typename T> T FromHandle(std::uint64_t handle)
{
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(handle));
    else
        return static_cast<T>(handle);
}
template <typename T> std::uint64_t ToHandle(T handle)
{
    if constexpr (std::is_pointer_v<T>)
        return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
    else
        return static_cast<std::uint64_t>(handle);
}

VkFormat ToVkFormat(PixelFormat format);

struct Context
{
    ~Context();

    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    std::string name;

    // Command pool and queue: Vulkan wants both used by one thread at a time.
    std::mutex vulkanMutex;
    VkCommandPool pool = VK_NULL_HANDLE;

    // Fragment textures 0..3 reach shaders as push descriptors of set 0
    // (combined image samplers); unbound samplers are linear and clamped.
    VkDescriptorSetLayout textureSetLayout = VK_NULL_HANDLE;
    PFN_vkCmdPushDescriptorSetKHR pushDescriptorSet = nullptr;
    VkSampler defaultSampler = VK_NULL_HANDLE;
    // Buffer 0 of the vertex stage (when no vertex stream) and of the
    // fragment stage reach shaders as uniform buffers at bindings 8 and 9.
    VkDeviceSize uniformAlignment = 256;

    mutable std::mutex logMutex;
    std::vector<CommandRecord> commands;
    std::vector<std::string> validation;
    std::uint64_t nextID = 1;

    void Log(CommandRecord record);
    void Invalid(std::string message);
    // "call: text".
    void Invalid(std::string_view call, std::string_view text);
    std::uint64_t NewID();
    // A memory type of the bits with the properties; ~0u when none.
    std::uint32_t MemoryType(std::uint32_t bits, VkMemoryPropertyFlags properties) const;
    // Memory of the type; null when the type is ~0u or allocation fails.
    VkDeviceMemory Allocate(VkDeviceSize size, std::uint32_t type);
    // A buffer of shared memory, zero-filled; null (and a validation record
    // for length 0) when none can be made.
    static std::shared_ptr<Buffer> NewBuffer(const std::shared_ptr<Context>& context,
                                             std::size_t length);
    // Records, submits and waits for a one-off command buffer.
    void RunNow(const std::function<void(VkCommandBuffer)>& record);

    // The completion thread: waits for each submitted command buffer's fence
    // in submission order, then runs its handlers (or holds them).
    struct Pending
    {
        std::shared_ptr<CommandBuffer> buffer;
    };
    void StartCompletionThread();
    void StopCompletionThread();
    void Submitted(std::shared_ptr<CommandBuffer> buffer);
    void CompletionLoop();
    std::thread completionThread;
    mutable std::mutex completionMutex;
    std::condition_variable completionWake;
    std::condition_variable completionDone;
    std::deque<Pending> inFlight;
    std::deque<Pending> held;
    std::deque<Pending> released;
    bool hold = false;
    bool stopping = false;
    std::size_t runningHandlers = 0;
};

// One SPIR-V module of a library, shared by its functions.
struct ShaderModule
{
    ~ShaderModule();
    std::shared_ptr<Context> context;
    VkShaderModule module = VK_NULL_HANDLE;
};

// The Vulkan objects of one pipeline state.
struct PipelineObjects
{
    ~PipelineObjects();
    std::shared_ptr<Context> context;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
};

// A full barrier between what came before and what comes next: every image
// stays in the general layout, so ordering is all an encoder needs.
void FullBarrier(VkCommandBuffer commandBuffer);
} // namespace mtl
