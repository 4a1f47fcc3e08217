// The device, its resources, the descriptor classes and the completion thread.
#include "Platform/Metal/MetalContext.h"

#include "Runtime/Base/Diagnostics/PinModules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mtl
{
namespace
{
// One row ties a Metal pixel format to its Vulkan twin and to the bytes one pixel takes.
struct FormatInfo
{
    PixelFormat format;
    VkFormat vk;
    std::size_t bytes;
};
// For packed formats the two APIs name the channels from opposite ends: Metal from the lowest
// bits, Vulkan from the highest. RGB10A2Unorm and A2B10G10R10 are therefore the same layout, with
// red in the low ten bits. A new row must keep to this or the channels come out swapped.
constexpr FormatInfo kFormats[] = {
    {PixelFormat::R8Unorm, VK_FORMAT_R8_UNORM, 1},
    {PixelFormat::R8Unorm_sRGB, VK_FORMAT_R8_SRGB, 1},
    {PixelFormat::R16Unorm, VK_FORMAT_R16_UNORM, 2},
    {PixelFormat::R16Float, VK_FORMAT_R16_SFLOAT, 2},
    {PixelFormat::B5G6R5Unorm, VK_FORMAT_R5G6B5_UNORM_PACK16, 2},
    {PixelFormat::ABGR4Unorm, VK_FORMAT_R4G4B4A4_UNORM_PACK16, 2},
    {PixelFormat::R32Uint, VK_FORMAT_R32_UINT, 4},
    {PixelFormat::RGB10A2Unorm, VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4},
    {PixelFormat::RG11B10Float, VK_FORMAT_B10G11R11_UFLOAT_PACK32, 4},
    {PixelFormat::RG32Uint, VK_FORMAT_R32G32_UINT, 8},
    {PixelFormat::RGBA32Uint, VK_FORMAT_R32G32B32A32_UINT, 16},
    {PixelFormat::RG8Unorm, VK_FORMAT_R8G8_UNORM, 2},
    {PixelFormat::R32Float, VK_FORMAT_R32_SFLOAT, 4},
    {PixelFormat::RG16Float, VK_FORMAT_R16G16_SFLOAT, 4},
    {PixelFormat::RGBA8Unorm, VK_FORMAT_R8G8B8A8_UNORM, 4},
    {PixelFormat::RGBA8Unorm_sRGB, VK_FORMAT_R8G8B8A8_SRGB, 4},
    {PixelFormat::BGRA8Unorm, VK_FORMAT_B8G8R8A8_UNORM, 4},
    {PixelFormat::BGRA8Unorm_sRGB, VK_FORMAT_B8G8R8A8_SRGB, 4},
    {PixelFormat::RG32Float, VK_FORMAT_R32G32_SFLOAT, 8},
    {PixelFormat::RGBA16Float, VK_FORMAT_R16G16B16A16_SFLOAT, 8},
    {PixelFormat::RGBA32Float, VK_FORMAT_R32G32B32A32_SFLOAT, 16},
    {PixelFormat::Depth32Float, VK_FORMAT_D32_SFLOAT, 4},
    {PixelFormat::Stencil8, VK_FORMAT_S8_UINT, 1},
    {PixelFormat::Depth32Float_Stencil8, VK_FORMAT_D32_SFLOAT_S8_UINT, 8},
};

// A format without a row gives null, which BytesPerPixel turns into 0 and ToVkFormat into
// VK_FORMAT_UNDEFINED; newTextureWithDescriptor then refuses it. Supporting another format
// therefore starts with a row in the table.
const FormatInfo* FindFormat(PixelFormat format)
{
    for (const FormatInfo& info : kFormats)
        if (info.format == format)
            return &info;
    return nullptr;
}

// Gives each descriptor type a factory of the same signature, so that one table can hold them. The
// shared pointer remembers how to destroy T although it is handed out as an Object.
template <typename T> std::shared_ptr<Object> Make()
{
    return std::make_shared<T>();
}

// The descriptor classes that ClassNamed can find by their Metal names. A descriptor type without
// a row here cannot be reached by name.
const Class kClasses[] = {
    {"MTLDepthStencilDescriptor", Make<DepthStencilDescriptor>},
    {"MTLStencilDescriptor", Make<StencilDescriptor>},
    {"MTLRenderPipelineDescriptor", Make<RenderPipelineDescriptor>},
    {"MTLRenderPipelineColorAttachmentDescriptor", Make<RenderPipelineColorAttachmentDescriptor>},
    {"MTLRenderPassDescriptor", Make<RenderPassDescriptor>},
    {"MTLRenderPassAttachmentDescriptor", Make<RenderPassAttachmentDescriptor>},
    {"MTLRenderPassColorAttachmentDescriptor", Make<RenderPassColorAttachmentDescriptor>},
    {"MTLRenderPassDepthAttachmentDescriptor", Make<RenderPassDepthAttachmentDescriptor>},
    {"MTLRenderPassStencilAttachmentDescriptor", Make<RenderPassStencilAttachmentDescriptor>},
    {"MTLSamplerDescriptor", Make<SamplerDescriptor>},
    {"MTLVertexDescriptor", Make<VertexDescriptor>},
    {"MTLVertexAttributeDescriptor", Make<VertexAttributeDescriptor>},
    {"MTLVertexBufferLayoutDescriptor", Make<VertexBufferLayoutDescriptor>},
    {"MTLTextureDescriptor", Make<TextureDescriptor>},
};

// No device without a GPU; the reason is said once per process.
void ReportNoDevice(const char* why)
{
    // One flag serves all reasons: the first failure is printed, and a later attempt that fails
    // for another reason prints nothing.
    static std::once_flag once;
    std::call_once(once, [why] { std::fprintf(stderr, "Metal layer: no GPU device (%s)\n", why); });
}
} // namespace

std::size_t BytesPerPixel(PixelFormat format)
{
    const FormatInfo* info = FindFormat(format);
    return info != nullptr ? info->bytes : 0;
}

// The combined format counts as depth here and as stencil in IsStencilFormat, so code that picks
// aspects or usage has to ask both questions and not treat them as exclusive.
bool IsDepthFormat(PixelFormat format)
{
    return format == PixelFormat::Depth32Float || format == PixelFormat::Depth32Float_Stencil8;
}

bool IsStencilFormat(PixelFormat format)
{
    return format == PixelFormat::Stencil8 || format == PixelFormat::Depth32Float_Stencil8;
}

VkFormat ToVkFormat(PixelFormat format)
{
    const FormatInfo* info = FindFormat(format);
    return info != nullptr ? info->vk : VK_FORMAT_UNDEFINED;
}

// The match is exact, including case. The result points into the static table, so the caller does
// not free it; an unknown name gives null.
const Class* ClassNamed(std::string_view name)
{
    for (const Class& cls : kClasses)
        if (name == cls.name())
            return &cls;
    return nullptr;
}

// Makes what was written before visible to whatever reads or writes after, across all stages. The
// source mask names writes alone because earlier reads leave nothing to make visible; the stage
// dependency is enough to order them. No image barrier is needed since images stay in the general
// layout.
void FullBarrier(VkCommandBuffer commandBuffer)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
}

// Context

Context::~Context()
{
    // CreateSystemDefaultDevice drops a half-built context on its error paths, so each handle may
    // still be null here. Objects made from the device go before it, and the device before the
    // instance.
    if (device != VK_NULL_HANDLE)
    {
        // Destroying the pool frees its command buffers, which the GPU must no longer be
        // executing.
        vkDeviceWaitIdle(device);
        if (pool != VK_NULL_HANDLE)
            vkDestroyCommandPool(device, pool, nullptr);
        if (textureSetLayout != VK_NULL_HANDLE)
            vkDestroyDescriptorSetLayout(device, textureSetLayout, nullptr);
        if (defaultSampler != VK_NULL_HANDLE)
            vkDestroySampler(device, defaultSampler, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    if (instance != VK_NULL_HANDLE)
        vkDestroyInstance(instance, nullptr);
}

void Context::Log(CommandRecord record)
{
    std::lock_guard<std::mutex> lock(logMutex);
    commands.push_back(std::move(record));
}

// Misuse is noted as text in a log that Device::validationLog hands out; the failing call itself
// answers null or goes on as its own code decides.
void Context::Invalid(std::string message)
{
    std::lock_guard<std::mutex> lock(logMutex);
    validation.push_back(std::move(message));
}

// Joins the two parts as "call: text"; the 2 in the reserve is for the colon and the space. It
// must not take logMutex itself, because the overload it ends in locks that non-recursive mutex.
void Context::Invalid(std::string_view call, std::string_view text)
{
    std::string message;
    message.reserve(call.size() + 2 + text.size());
    message.append(call).append(": ").append(text);
    Invalid(std::move(message));
}

// Shares logMutex with the logs, so two threads creating resources at once cannot get the same
// number.
std::uint64_t Context::NewID()
{
    std::lock_guard<std::mutex> lock(logMutex);
    return nextID++;
}

// Finds the lowest memory type that the resource accepts and that has at least the wanted
// properties. Bit i of bits stands for type i: with bits 0b1010, types 1 and 3 are looked at, and
// 3 is returned if 1 lacks a property. Properties of 0 accept any allowed type; ~0u means none
// fits.
std::uint32_t Context::MemoryType(std::uint32_t bits, VkMemoryPropertyFlags properties) const
{
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
        if ((bits & (1u << i)) != 0 &&
            (memory.memoryTypes[i].propertyFlags & properties) == properties)
            return i;
    return ~0u;
}

VkDeviceMemory Context::Allocate(VkDeviceSize size, std::uint32_t type)
{
    // Takes MemoryType's answer for "none" directly, so callers can chain the two calls and check
    // for a null handle once.
    if (type == ~0u)
        return VK_NULL_HANDLE;
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = size;
    allocate.memoryTypeIndex = type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    return vkAllocateMemory(device, &allocate, nullptr, &memory) == VK_SUCCESS ? memory
                                                                               : VK_NULL_HANDLE;
}

// Records commands through the callback, submits them and returns after the GPU has finished. The
// callback may therefore capture locals by reference. It runs with vulkanMutex held, so it must
// not call RunNow again.
void Context::RunNow(const std::function<void(VkCommandBuffer)>& record)
{
    // Vulkan does not synchronise the command pool or the queue itself. The completion thread
    // takes the same mutex before it frees a command buffer from this pool.
    std::lock_guard<std::mutex> lock(vulkanMutex);
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    // The callback is not run in this case, and the caller is not told.
    if (vkAllocateCommandBuffers(device, &allocate, &commandBuffer) != VK_SUCCESS)
        return;
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(commandBuffer, &begin);
    record(commandBuffer);
    vkEndCommandBuffer(commandBuffer);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    vkQueueSubmit(queue, 1, &submit, VK_NULL_HANDLE);
    // Waits for the whole queue, earlier submissions included; after that the command buffer is no
    // longer in use and can be freed.
    vkQueueWaitIdle(queue);
    vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
}

// The thread works on a raw pointer to this context, so StopCompletionThread has to join it before
// the context is destroyed. Device's destructor does that.
void Context::StartCompletionThread()
{
    completionThread = std::thread([this] { CompletionLoop(); });
}

void Context::StopCompletionThread()
{
    {
        std::unique_lock<std::mutex> lock(completionMutex);
        // Whatever is still held runs before the device goes.
        hold = false;
        while (!held.empty())
        {
            released.push_back(std::move(held.front()));
            held.pop_front();
        }
        // Set under the lock so that the loop cannot miss it between testing its condition and
        // going to sleep. The loop looks at it last, after the released and in-flight queues, so
        // submitted work is still completed and its handlers run before the join returns.
        stopping = true;
    }
    completionWake.notify_all();
    if (completionThread.joinable())
        completionThread.join();
}

// Hands a submitted buffer to the completion thread, which waits for buffers in the order they
// arrive here. The queue's reference keeps the buffer alive until its handlers have run, even if
// the caller drops its own.
void Context::Submitted(std::shared_ptr<CommandBuffer> buffer)
{
    {
        std::lock_guard<std::mutex> lock(completionMutex);
        inFlight.push_back({std::move(buffer)});
    }
    completionWake.notify_all();
}

// Moves each buffer from inFlight, once its fence signals, to released or held, and runs the
// handlers of the released ones. The lock is given up for waiting on a fence, freeing and running
// handlers, so other threads can submit meanwhile.
void Context::CompletionLoop()
{
    std::unique_lock<std::mutex> lock(completionMutex);
    for (;;)
    {
        completionWake.wait(lock,
                            [this] { return stopping || !inFlight.empty() || !released.empty(); });
        // Released handlers come before the next fence wait; otherwise they would be held up by
        // GPU work that has nothing to do with them.
        if (!released.empty())
        {
            Pending pending = std::move(released.front());
            released.pop_front();
            // Counted before the lock is given up. With the entry already popped,
            // releaseHeldCompletionHandlers would otherwise see an empty queue and return while
            // the handler is still running.
            ++runningHandlers;
            // Handlers may submit more work or ask the device for its held count, and both take
            // completionMutex.
            lock.unlock();
            for (auto& handler : pending.buffer->m_Handlers)
                handler(*pending.buffer);
            // Drops what the handlers captured, which may include the buffer itself, and then this
            // thread's reference. Both happen without the lock, since destructors of captured
            // objects may run here.
            pending.buffer->m_Handlers.clear();
            pending.buffer.reset();
            lock.lock();
            --runningHandlers;
            completionDone.notify_all();
            continue;
        }
        if (!inFlight.empty())
        {
            // Copied, not moved: the entry stays in inFlight during the wait, so the queue still
            // shows the buffer as unfinished. This thread alone pops the queue, so the front is
            // the same entry when the lock is taken again.
            std::shared_ptr<CommandBuffer> buffer = inFlight.front().buffer;
            lock.unlock();
            VkFence fence = FromHandle<VkFence>(buffer->m_Fence);
            // Waits in slices of 100,000,000 ns, a tenth of a second, and repeats while the answer
            // is a timeout. An error such as a lost device also ends the loop, and the buffer is
            // then completed like any other.
            while (vkWaitForFences(device, 1, &fence, VK_TRUE, 100000000ull) == VK_TIMEOUT)
            {
            }
            {
                std::lock_guard<std::mutex> vulkanLock(vulkanMutex);
                VkCommandBuffer commandBuffer =
                    FromHandle<VkCommandBuffer>(buffer->m_CommandBuffer);
                vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
                vkDestroyFence(device, fence, nullptr);
                buffer->m_CommandBuffer = 0;
                buffer->m_Fence = 0;
            }
            // The references kept the resources alive while the GPU could use them. They are
            // dropped after the fence and before the lock, as the last one may destroy a buffer or
            // texture.
            buffer->m_Resources.clear();
            lock.lock();
            inFlight.pop_front();
            // The status changes before the handlers run, so a buffer whose handlers are held
            // already reads as completed.
            buffer->m_Status = CommandBufferStatus::Completed;
            completionDone.notify_all();
            (hold ? held : released).push_back({std::move(buffer)});
            continue;
        }
        // Reached when both queues are empty, so stopping loses no buffer.
        if (stopping)
            return;
    }
}

// Resources

Buffer::~Buffer()
{
    // NewBuffer sets the context before it creates any Vulkan object, so without one there is
    // nothing to destroy. The shared reference also keeps the device alive until this destructor
    // is done, even if the Device object went first.
    if (m_Context == nullptr)
        return;
    VkDevice device = m_Context->device;
    if (m_Memory != 0)
    {
        vkUnmapMemory(device, FromHandle<VkDeviceMemory>(m_Memory));
        vkFreeMemory(device, FromHandle<VkDeviceMemory>(m_Memory), nullptr);
    }
    if (m_Buffer != 0)
        vkDestroyBuffer(device, FromHandle<VkBuffer>(m_Buffer), nullptr);
}

Texture::~Texture()
{
    if (m_Context == nullptr)
        return;
    VkDevice device = m_Context->device;
    // The cached views go before the image they refer to, and the image before its memory.
    for (auto& [key, view] : m_Views)
        vkDestroyImageView(device, FromHandle<VkImageView>(view), nullptr);
    if (m_Image != 0)
        vkDestroyImage(device, FromHandle<VkImage>(m_Image), nullptr);
    if (m_Memory != 0)
        vkFreeMemory(device, FromHandle<VkDeviceMemory>(m_Memory), nullptr);
}

// Returns a 2D view of one mip level and one slice for rendering into, made on first use and owned
// by the texture. It answers 0 when Vulkan cannot make the view; that is not cached, so the next
// call tries again.
std::uint64_t Texture::AttachmentView(std::uint32_t level, std::uint32_t slice)
{
    // Packs both numbers into one key: level 2, slice 3 gives 131. This stays unique while slices
    // are below 64, and a cube has 6.
    const std::uint32_t key = level * 64u + slice;
    for (auto& [viewKey, view] : m_Views)
        if (viewKey == key)
            return view;
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = FromHandle<VkImage>(m_Image);
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = ToVkFormat(m_Format);
    // An attachment view of the combined format covers depth and stencil together, unlike
    // SampledView, which has to choose one.
    VkImageAspectFlags aspect = 0;
    if (IsDepthFormat(m_Format))
        aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (IsStencilFormat(m_Format))
        aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    info.subresourceRange = {aspect != 0 ? aspect : VkImageAspectFlags(VK_IMAGE_ASPECT_COLOR_BIT),
                             level, 1, slice, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(m_Context->device, &info, nullptr, &view) != VK_SUCCESS)
        return 0;
    m_Views.emplace_back(key, ToHandle(view));
    return ToHandle(view);
}

// Returns the view shaders read through, covering the whole mip chain and each slice. It shares
// m_Views with AttachmentView, under a key that level times 64 plus slice does not reach for real
// levels.
std::uint64_t Texture::SampledView()
{
    constexpr std::uint32_t kSampledKey = ~0u;
    for (auto& [viewKey, view] : m_Views)
        if (viewKey == kSampledKey)
            return view;
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = FromHandle<VkImage>(m_Image);
    info.viewType = m_Type == TextureType::TypeCube ? VK_IMAGE_VIEW_TYPE_CUBE
                    : m_Type == TextureType::Type3D ? VK_IMAGE_VIEW_TYPE_3D
                                                    : VK_IMAGE_VIEW_TYPE_2D;
    info.format = ToVkFormat(m_Format);
    // A view that is sampled may name depth or stencil but not both, so the combined format is
    // read as depth.
    const VkImageAspectFlags aspect = IsDepthFormat(m_Format)     ? VK_IMAGE_ASPECT_DEPTH_BIT
                                      : IsStencilFormat(m_Format) ? VK_IMAGE_ASPECT_STENCIL_BIT
                                                                  : VK_IMAGE_ASPECT_COLOR_BIT;
    info.subresourceRange = {aspect, 0, m_Levels, 0, sliceCount()};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(m_Context->device, &info, nullptr, &view) != VK_SUCCESS)
        return 0;
    m_Views.emplace_back(kSampledKey, ToHandle(view));
    return ToHandle(view);
}

// Device

std::shared_ptr<Device> Device::CreateSystemDefaultDevice()
{
    auto context = std::make_shared<Context>();
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Orvix";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo instanceInfo{};
    instanceInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instanceInfo.pApplicationInfo = &app;
    if (vkCreateInstance(&instanceInfo, nullptr, &context->instance) != VK_SUCCESS)
    {
        ReportNoDevice("no Vulkan instance");
        return nullptr;
    }
    std::uint32_t count = 0;
    // The first call asks for the count and the second fills the array. A count of 0 skips the
    // loop below and ends in the "no device" report.
    vkEnumeratePhysicalDevices(context->instance, &count, nullptr);
    // The driver the loader opened (sanitizer builds).
    PinLoadedModules("libvulkan_");
    std::vector<VkPhysicalDevice> physicals(count);
    vkEnumeratePhysicalDevices(context->instance, &count, physicals.data());
    for (VkPhysicalDevice physical : physicals)
    {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(physical, &properties);
        // Dynamic rendering, switched on below, is core from Vulkan 1.3, so older devices are
        // passed over. Among the rest the first one listed with a graphics queue family is taken,
        // without ranking.
        if (properties.apiVersion < VK_API_VERSION_1_3)
            continue;
        std::uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, nullptr);
        std::vector<VkQueueFamilyProperties> familyProperties(families);
        vkGetPhysicalDeviceQueueFamilyProperties(physical, &families, familyProperties.data());
        for (std::uint32_t i = 0; i < families; ++i)
        {
            if ((familyProperties[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0)
            {
                context->physical = physical;
                context->queueFamily = i;
                context->name = properties.deviceName;
                break;
            }
        }
        if (context->physical != VK_NULL_HANDLE)
            break;
    }
    if (context->physical == VK_NULL_HANDLE)
    {
        ReportNoDevice("no Vulkan 1.3 device with graphics");
        return nullptr;
    }
    vkGetPhysicalDeviceMemoryProperties(context->physical, &context->memory);

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = context->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkPhysicalDeviceVulkan13Features features13{};
    features13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    // Lets passes begin directly on image views, with no render pass or framebuffer objects.
    features13.dynamicRendering = VK_TRUE;
    const char* extensions[] = {VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    VkDeviceCreateInfo deviceInfo{};
    deviceInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    deviceInfo.pNext = &features13;
    deviceInfo.enabledExtensionCount = 1;
    deviceInfo.ppEnabledExtensionNames = extensions;
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    // Also fails when the device lacks the push descriptor extension, because a requested
    // extension has to be present.
    if (vkCreateDevice(context->physical, &deviceInfo, nullptr, &context->device) != VK_SUCCESS)
    {
        ReportNoDevice("Vulkan device creation failed");
        return nullptr;
    }
    vkGetDeviceQueue(context->device, context->queueFamily, 0, &context->queue);
    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = context->queueFamily;
    if (vkCreateCommandPool(context->device, &poolInfo, nullptr, &context->pool) != VK_SUCCESS)
    {
        ReportNoDevice("no command pool");
        return nullptr;
    }
    // An extension's function has to be fetched from the device. The result may be null and is
    // tested together with the layout and sampler below.
    context->pushDescriptorSet = reinterpret_cast<PFN_vkCmdPushDescriptorSetKHR>(
        vkGetDeviceProcAddr(context->device, "vkCmdPushDescriptorSetKHR"));
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(context->physical, &properties);
    // Offsets at which a uniform buffer is bound must be multiples of this.
    context->uniformAlignment = properties.limits.minUniformBufferOffsetAlignment;
    VkDescriptorSetLayoutBinding textureBindings[6]{};
    // Bindings 0 to 3 are the fragment stage's textures, each with its sampler. Shaders must use
    // the same numbers as this layout.
    for (std::uint32_t binding = 0; binding < 4; ++binding)
    {
        textureBindings[binding].binding = binding;
        textureBindings[binding].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        textureBindings[binding].descriptorCount = 1;
        textureBindings[binding].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    for (std::uint32_t stage = 0; stage < 2; ++stage)
    {
        // Array slots and binding numbers differ: slots 4 and 5 describe bindings 8 (vertex
        // uniforms) and 9 (fragment uniforms), and 4 to 7 stay unused as binding numbers.
        VkDescriptorSetLayoutBinding& binding = textureBindings[4 + stage];
        binding.binding = 8 + stage;
        binding.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
        binding.descriptorCount = 1;
        binding.stageFlags = stage == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
    }
    VkDescriptorSetLayoutCreateInfo setInfo{};
    setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // Descriptors for this layout are written straight into the command buffer, so there is no
    // descriptor pool to size or reset.
    setInfo.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    setInfo.bindingCount = 6;
    setInfo.pBindings = textureBindings;
    VkSamplerCreateInfo samplerInfo{};
    samplerInfo.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    samplerInfo.magFilter = samplerInfo.minFilter = VK_FILTER_LINEAR;
    samplerInfo.addressModeU = samplerInfo.addressModeV = samplerInfo.addressModeW =
        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    // The zero-filled default would limit sampling to the base level; this opens the whole mip
    // chain.
    samplerInfo.maxLod = VK_LOD_CLAMP_NONE;
    // The tests run in order and stop at the first failure, so nothing more is created once one
    // step is missing.
    if (context->pushDescriptorSet == nullptr ||
        vkCreateDescriptorSetLayout(context->device, &setInfo, nullptr,
                                    &context->textureSetLayout) != VK_SUCCESS ||
        vkCreateSampler(context->device, &samplerInfo, nullptr, &context->defaultSampler) !=
            VK_SUCCESS)
    {
        ReportNoDevice("no texture bindings");
        return nullptr;
    }
    // Started after the last step that can return null. An error path would otherwise destroy a
    // context whose thread is still running.
    context->StartCompletionThread();
    auto device = std::make_shared<Device>();
    device->m_Context = std::move(context);
    return device;
}

// Resources and queues share the context and may outlive the device, but the completion thread
// ends here, after it has run the handlers still waiting.
Device::~Device()
{
    if (m_Context != nullptr)
        m_Context->StopCompletionThread();
}

const std::string& Device::name() const
{
    return m_Context->name;
}

std::shared_ptr<CommandQueue> Device::newCommandQueue()
{
    auto queue = std::make_shared<CommandQueue>();
    queue->m_Context = m_Context;
    return queue;
}

// Makes a zero-filled buffer that stays mapped for its whole life, so contents can be read and
// written directly. Null means a zero length, which is also logged as invalid, or a Vulkan
// failure.
std::shared_ptr<Buffer> Context::NewBuffer(const std::shared_ptr<Context>& context, std::size_t length)
{
    if (length == 0)
    {
        context->Invalid("newBufferWithLength: length must be at least 1");
        return nullptr;
    }
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = length;
    // Metal does not say at creation what a buffer will be used for, so each use this layer may
    // need is allowed from the start.
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                 VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT |
                 VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkDevice device = context->device;
    auto buffer = std::make_shared<Buffer>();
    buffer->m_Context = context;
    VkBuffer vkBuffer = VK_NULL_HANDLE;
    if (vkCreateBuffer(device, &info, nullptr, &vkBuffer) != VK_SUCCESS)
        return nullptr;
    // Stored at once so that the buffer's destructor destroys it if no memory is found below.
    buffer->m_Buffer = ToHandle(vkBuffer);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device, vkBuffer, &requirements);
    // Shared memory: the CPU writes what the GPU reads when it runs.
    const std::uint32_t type = context->MemoryType(requirements.memoryTypeBits,
                                                     VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                         VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    const VkDeviceMemory memory = context->Allocate(requirements.size, type);
    if (memory == VK_NULL_HANDLE)
        return nullptr;
    buffer->m_Memory = ToHandle(memory);
    vkBindBufferMemory(device, vkBuffer, memory, 0);
    if (vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &buffer->m_Contents) != VK_SUCCESS)
        return nullptr;
    // Clears the requested length; the allocation behind it may be larger because of alignment.
    std::memset(buffer->m_Contents, 0, length);
    buffer->m_Length = length;
    buffer->m_ID = context->NewID();
    return buffer;
}

std::shared_ptr<Buffer> Device::newBufferWithLength(std::size_t length, std::uint32_t)
{
    return Context::NewBuffer(m_Context, length);
}

std::shared_ptr<Buffer> Device::newBufferWithBytes(const void* bytes, std::size_t length,
                                                   std::uint32_t options)
{
    std::shared_ptr<Buffer> buffer = newBufferWithLength(length, options);
    // Without source bytes the buffer is still returned, with the zeros NewBuffer put there.
    if (buffer != nullptr && bytes != nullptr)
        std::memcpy(buffer->contents(), bytes, length);
    return buffer;
}

// Checks the descriptor, creates the image with its memory and moves it to the general layout
// before returning. A refused descriptor is logged and gives null; running out of memory gives
// null without a log entry.
std::shared_ptr<Texture> Device::newTextureWithDescriptor(const TextureDescriptor& descriptor)
{
    const VkFormat format = ToVkFormat(descriptor.pixelFormat);
    if (format == VK_FORMAT_UNDEFINED)
    {
        m_Context->Invalid("newTextureWithDescriptor: invalid pixel format " +
                           std::to_string(static_cast<std::uint32_t>(descriptor.pixelFormat)));
        return nullptr;
    }
    if (descriptor.width == 0 || descriptor.height == 0 || descriptor.depth == 0)
    {
        m_Context->Invalid("newTextureWithDescriptor: width, height and depth must be at least 1");
        return nullptr;
    }
    const std::uint32_t samples = descriptor.sampleCount;
    const bool multisample = descriptor.textureType == TextureType::Type2DMultisample;
    // One or four samples are accepted, and they must agree with the type: four samples on a plain
    // 2D texture are refused, and so is one sample on a multisample texture.
    if ((samples != 1 && samples != 4) || multisample != (samples > 1))
    {
        m_Context->Invalid("newTextureWithDescriptor: sample count " + std::to_string(samples) +
                           " does not match the texture type");
        return nullptr;
    }
    std::uint32_t maxLevels = 1;
    // Counts how often the longer side can be halved before it reaches 1, plus the base level: 256
    // by 64 takes 8 halvings and allows 9 levels.
    for (std::uint32_t side = std::max(descriptor.width, descriptor.height); side > 1; side >>= 1)
        ++maxLevels;
    if (descriptor.mipmapLevelCount == 0 || descriptor.mipmapLevelCount > maxLevels ||
        (multisample && descriptor.mipmapLevelCount != 1))
    {
        m_Context->Invalid("newTextureWithDescriptor: mipmap level count " +
                           std::to_string(descriptor.mipmapLevelCount) + " out of range");
        return nullptr;
    }
    const bool depthStencil =
        IsDepthFormat(descriptor.pixelFormat) || IsStencilFormat(descriptor.pixelFormat);
    const bool cube = descriptor.textureType == TextureType::TypeCube;
    const bool volume = descriptor.textureType == TextureType::Type3D;

    VkImageCreateInfo info{};

    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.flags = cube ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
    info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = format;
    // Depth matters for 3D textures alone; for other types it is replaced by 1, here and in
    // m_Depth.
    info.extent = {descriptor.width, descriptor.height, volume ? descriptor.depth : 1u};
    info.mipLevels = descriptor.mipmapLevelCount;
    info.arrayLayers = cube ? 6 : 1;
    // Vulkan's flag for a sample count has the count as its value, so the cast holds for the 1 and
    // 4 let through above.
    info.samples = static_cast<VkSampleCountFlagBits>(samples);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // As with buffers, the uses are not known yet, so sampling, copying and rendering are all
    // allowed. Depth and stencil formats need a different attachment bit from colour formats.
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 VK_IMAGE_USAGE_SAMPLED_BIT |
                 (depthStencil ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                               : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkDevice device = m_Context->device;
    auto texture = std::make_shared<Texture>();
    texture->m_Context = m_Context;
    VkImage image = VK_NULL_HANDLE;
    if (vkCreateImage(device, &info, nullptr, &image) != VK_SUCCESS)
    {
        m_Context->Invalid("newTextureWithDescriptor: the GPU rejects the descriptor");
        return nullptr;
    }
    texture->m_Image = ToHandle(image);
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device, image, &requirements);
    std::uint32_t type =
        m_Context->MemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Device-local memory is preferred, not required: a property mask of 0 accepts whichever type
    // the image allows.
    if (type == ~0u)
        type = m_Context->MemoryType(requirements.memoryTypeBits, 0);
    const VkDeviceMemory memory = m_Context->Allocate(requirements.size, type);
    if (memory == VK_NULL_HANDLE)
        return nullptr;
    texture->m_Memory = ToHandle(memory);
    vkBindImageMemory(device, image, memory, 0);
    texture->m_Type = descriptor.textureType;
    texture->m_Format = descriptor.pixelFormat;
    texture->m_Width = descriptor.width;
    texture->m_Height = descriptor.height;
    texture->m_Depth = volume ? descriptor.depth : 1u;
    texture->m_Levels = descriptor.mipmapLevelCount;
    texture->m_Samples = samples;
    texture->m_ID = m_Context->NewID();

    // Every image lives in the general layout from here on.
    VkImageAspectFlags aspect = 0;
    // The combined format needs both bits, since the barrier below has to move depth and stencil
    // together.
    if (IsDepthFormat(descriptor.pixelFormat))
        aspect |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (IsStencilFormat(descriptor.pixelFormat))
        aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    if (aspect == 0)
        aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    // RunNow returns after the GPU has made the change, so the texture can be used at once and no
    // later code has to track its layout.
    m_Context->RunNow(
        [&](VkCommandBuffer commandBuffer)
        {
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
            // Coming from the undefined layout discards the contents, which is fine for a new
            // image that holds nothing yet. For the same reason the barrier has no source access
            // to wait for.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = {aspect, 0, VK_REMAINING_MIP_LEVELS, 0,
                                        VK_REMAINING_ARRAY_LAYERS};
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                 &barrier);
        });
    return texture;
}

// Returns a copy taken under the lock, so the caller can walk through it while other threads go on
// logging.
std::vector<CommandRecord> Device::commandLog() const
{
    std::lock_guard<std::mutex> lock(m_Context->logMutex);
    return m_Context->commands;
}

void Device::clearCommandLog()
{
    std::lock_guard<std::mutex> lock(m_Context->logMutex);
    m_Context->commands.clear();
}

std::vector<std::string> Device::validationLog() const
{
    std::lock_guard<std::mutex> lock(m_Context->logMutex);
    return m_Context->validation;
}

void Device::clearValidationLog()
{
    std::lock_guard<std::mutex> lock(m_Context->logMutex);
    m_Context->validation.clear();
}

// Decides where buffers go whose fence signals from now on; those already released still run.
// Switching it off does not let go of buffers held before: releaseHeldCompletionHandlers or
// stopping the thread does.
void Device::holdCompletionHandlers(bool hold)
{
    std::lock_guard<std::mutex> lock(m_Context->completionMutex);
    m_Context->hold = hold;
}

// Passes the held buffers on in completion order and returns after their handlers have run on the
// completion thread. It must not be called from a handler, which would wait for itself to finish.
// The hold setting is unchanged, so later buffers are held again.
void Device::releaseHeldCompletionHandlers()
{
    Context& context = *m_Context;
    std::unique_lock<std::mutex> lock(context.completionMutex);
    while (!context.held.empty())
    {
        context.released.push_back(std::move(context.held.front()));
        context.held.pop_front();
    }
    context.completionWake.notify_all();
    // An empty queue alone is not enough, because the loop pops an entry before running its
    // handlers; the counter covers that time.
    context.completionDone.wait(
        lock, [&] { return context.released.empty() && context.runningHandlers == 0; });
}

// Counts command buffers, not single handlers, and leaves out those still on the GPU or already
// released.
std::size_t Device::heldCompletionCount() const
{
    std::lock_guard<std::mutex> lock(m_Context->completionMutex);
    return m_Context->held.size();
}
} // namespace mtl
