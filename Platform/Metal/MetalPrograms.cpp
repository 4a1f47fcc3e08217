// Libraries, functions and render pipelines: a program text's SPIR-V sections
// become Vulkan shader modules, and a pipeline descriptor a Vulkan pipeline
// drawn with dynamic rendering.
#include "Platform/Metal/MetalContext.h"

#include <cctype>
#include <charconv>
#include <iterator>

namespace mtl
{
namespace
{
// These are SPIR-V's own numbers as they appear in a module's words. The magic number is compared
// in this word order alone, so a module whose words were written byte-swapped is refused instead
// of being decoded wrongly.
constexpr std::uint32_t kSpirvMagic = 0x07230203u;
constexpr std::uint32_t kOpEntryPoint = 15;
constexpr std::uint32_t kExecutionModelVertex = 0;
constexpr std::uint32_t kExecutionModelFragment = 4;

// A caller that passes no error pointer loses the text and learns of a failure from the returned
// null alone. An error object that was already there is replaced, not extended.
void Report(std::shared_ptr<Error>* error, std::string description, std::string reason)
{
    if (error != nullptr)
        *error = std::make_shared<Error>(std::move(description), std::move(reason));
}

// The words of one section; empty with *problem set when a token is not a
// hexadecimal 32-bit word.
std::vector<std::uint32_t> ParseWords(std::string_view text, std::string* problem)
{
    // Text that is empty or all white space gives an empty list with no problem set; EntryPoints
    // then refuses it because it has no header.
    std::vector<std::uint32_t> words;
    std::size_t at = 0;
    while (at < text.size())
    {
        if (std::isspace(static_cast<unsigned char>(text[at])))
        {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])))
            ++end;
        // A token runs up to the next white space or the end of the text, so the line breaks and
        // indentation of a section do not matter.
        const std::string_view token = text.substr(at, end - at);
        std::uint32_t word = 0;
        const auto [last, result] =
            std::from_chars(token.data(), token.data() + token.size(), word, 16);
        // All three tests are needed. The length limit refuses nine digits even when leading zeros
        // keep the value small, the error code catches a token with no leading digit, and the end
        // pointer catches trailing characters. For example, "0x10" parses as 0 and stops at the x,
        // so it is refused, while "10" gives 16.
        if (token.size() > 8 || result != std::errc() || last != token.data() + token.size())
        {
            *problem =
                "'" + std::string(token.substr(0, 16)) + "' is not a 32-bit hexadecimal word";
            return {};
        }
        words.push_back(word);
        at = end;
    }
    return words;
}

// The module's vertex and fragment entry points; *problem set when the words
// are no SPIR-V module or hold another kind of entry point.
std::vector<ProgramEntryPoint> EntryPoints(const std::vector<std::uint32_t>& words,
                                           std::string* problem)
{
    std::vector<ProgramEntryPoint> entries;
    // A SPIR-V header is five words long, so a shorter list cannot be a module. The size is tested
    // first so that words[0] exists when it is read.
    if (words.size() < 5 || words[0] != kSpirvMagic)
    {
        *problem = "the section holds no SPIR-V module";
        return {};
    }
    // Instructions start right after the five header words, and each one tells its own length, so
    // the walk hops from one to the next without knowing the other opcodes.
    for (std::size_t at = 5; at < words.size();)
    {
        // The high half of an instruction's first word is its length in words, that word included,
        // and the low half is its opcode. 0x0005000F is thus an entry point instruction of five
        // words.
        const std::uint32_t count = words[at] >> 16;
        // A length of zero would keep the walk on the same word forever, and a length past the end
        // would make the name loop below read outside the list.
        if (count == 0 || at + count > words.size())
        {
            *problem = "the SPIR-V module is truncated";
            return {};
        }
        // An entry point holds its first word, the execution model, the function's id and then the
        // name, so four words are the least that can carry one.
        if ((words[at] & 0xFFFFu) == kOpEntryPoint && count >= 4)
        {
            // The name is a nul-terminated string packed four bytes a word.
            std::string name;
            bool ended = false;
            // The name ends at its nul byte, not at the end of the instruction, because the ids of
            // the interface variables follow it.
            for (std::size_t w = at + 3; w < at + count && !ended; ++w)
                for (int byte = 0; byte < 4 && !ended; ++byte)
                {
                    // The lowest byte comes first: the word 0x6E69616D yields m, a, i, n, and the
                    // nul is then found in the next word.
                    const char c = static_cast<char>((words[w] >> (8 * byte)) & 0xFFu);
                    ended = c == 0;
                    if (!ended)
                        name.push_back(c);
                }
            const std::uint32_t model = words[at + 1];
            // One entry point of another kind, such as a compute function, fails the whole module,
            // even when the others could be used.
            if (model != kExecutionModelVertex && model != kExecutionModelFragment)
            {
                *problem = "entry point '" + name + "' is neither a vertex nor a fragment function";
                return {};
            }
            entries.push_back({std::move(name), model == kExecutionModelVertex
                                                    ? FunctionType::Vertex
                                                    : FunctionType::Fragment});
        }
        at += count;
    }
    // The empty list is still returned here, so the caller has to go by the problem text and not
    // by the result.
    if (entries.empty())
        *problem = "the SPIR-V module has no entry point";
    return entries;
}

// Normalized formats reach the shader as floats and the plain UChar ones as unsigned integers, so
// the two groups must not be swapped. A format without a case becomes VK_FORMAT_UNDEFINED, which
// the pipeline code takes as a reason to refuse the attribute.
VkFormat ToVk(VertexFormat format)
{
    switch (format)
    {
    case VertexFormat::UChar2:
        return VK_FORMAT_R8G8_UINT;
    case VertexFormat::UChar3:
        return VK_FORMAT_R8G8B8_UINT;
    case VertexFormat::UChar4:
        return VK_FORMAT_R8G8B8A8_UINT;
    case VertexFormat::UChar4Normalized:
        return VK_FORMAT_R8G8B8A8_UNORM;
    case VertexFormat::Char2Normalized:
        return VK_FORMAT_R8G8_SNORM;
    case VertexFormat::Char3Normalized:
        return VK_FORMAT_R8G8B8_SNORM;
    case VertexFormat::Char4Normalized:
        return VK_FORMAT_R8G8B8A8_SNORM;
    case VertexFormat::Half2:
        return VK_FORMAT_R16G16_SFLOAT;
    case VertexFormat::Half3:
        return VK_FORMAT_R16G16B16_SFLOAT;
    case VertexFormat::Half4:
        return VK_FORMAT_R16G16B16A16_SFLOAT;
    case VertexFormat::Float:
        return VK_FORMAT_R32_SFLOAT;
    case VertexFormat::Float2:
        return VK_FORMAT_R32G32_SFLOAT;
    case VertexFormat::Float3:
        return VK_FORMAT_R32G32B32_SFLOAT;
    case VertexFormat::Float4:
        return VK_FORMAT_R32G32B32A32_SFLOAT;
    default:
        return VK_FORMAT_UNDEFINED;
    }
}

// The factor is an index into the table, so the order of the entries is the mapping: 4 gives
// VK_BLEND_FACTOR_SRC_ALPHA and 10 the saturated source alpha. From 11 on the result is
// VK_BLEND_FACTOR_MAX_ENUM, a marker that the caller must test for and not hand to Vulkan.
VkBlendFactor ToVkBlendFactor(std::uint32_t factor)
{
    constexpr VkBlendFactor kFactors[] = {
        VK_BLEND_FACTOR_ZERO,
        VK_BLEND_FACTOR_ONE,
        VK_BLEND_FACTOR_SRC_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR,
        VK_BLEND_FACTOR_SRC_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA,
        VK_BLEND_FACTOR_DST_COLOR,
        VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR,
        VK_BLEND_FACTOR_DST_ALPHA,
        VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
        VK_BLEND_FACTOR_SRC_ALPHA_SATURATE,
    };
    return factor < std::size(kFactors) ? kFactors[factor] : VK_BLEND_FACTOR_MAX_ENUM;
}

// This works by table position like the blend factors: 2 gives reverse subtract, and 5 or more
// gives the marker VK_BLEND_OP_MAX_ENUM.
VkBlendOp ToVkBlendOp(std::uint32_t operation)
{
    constexpr VkBlendOp kOperations[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT,
                                         VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN,
                                         VK_BLEND_OP_MAX};
    return operation < std::size(kOperations) ? kOperations[operation] : VK_BLEND_OP_MAX_ENUM;
}

// The framework's write mask names red 8, green 4, blue 2, alpha 1.
VkColorComponentFlags ToVkWriteMask(std::uint32_t mask)
{
    // Vulkan numbers the channels the other way round, with red 1 and alpha 8, so the bits are
    // moved one by one. A mask of 12, red and green, becomes 3. Bits above the lowest four are
    // ignored.
    VkColorComponentFlags flags = 0;
    if (mask & 8u)
        flags |= VK_COLOR_COMPONENT_R_BIT;
    if (mask & 4u)
        flags |= VK_COLOR_COMPONENT_G_BIT;
    if (mask & 2u)
        flags |= VK_COLOR_COMPONENT_B_BIT;
    if (mask & 1u)
        flags |= VK_COLOR_COMPONENT_A_BIT;
    return flags;
}
} // namespace

// The functions made from one section share the module, so it is destroyed when the last of them
// goes. Vulkan lets a module go once the pipelines built from it exist. The handle is still null
// when creation failed.
ShaderModule::~ShaderModule()
{
    if (module != VK_NULL_HANDLE)
        vkDestroyShaderModule(context->device, module, nullptr);
}

// This also cleans up a half-built object, where the layout exists but the pipeline was refused.
// Vulkan forbids destroying a pipeline that pending commands use, so whoever records draws has to
// hold these objects until the GPU is done.
PipelineObjects::~PipelineObjects()
{
    if (pipeline != VK_NULL_HANDLE)
        vkDestroyPipeline(context->device, pipeline, nullptr);
    if (layout != VK_NULL_HANDLE)
        vkDestroyPipelineLayout(context->device, layout, nullptr);
}

// Names come in the order of the sections in the text and, within a section, in the order of the
// module's entry points.
std::vector<std::string> Library::functionNames() const
{
    std::vector<std::string> names;
    for (const auto& function : m_Functions)
        names.push_back(function->name());
    return names;
}

// The comparison is exact and an unknown name gives null. newLibraryWithSource relies on that null
// while it fills the library, to find duplicate names.
std::shared_ptr<Function> Library::newFunctionWithName(std::string_view name) const
{
    for (const auto& function : m_Functions)
        if (function->name() == name)
            return function;
    return nullptr;
}

// The whole text is parsed before the first Vulkan call, so malformed text costs no GPU object.
// When a later step fails, the shared pointers release the modules made so far and the caller gets
// null.
std::shared_ptr<Library> Device::newLibraryWithSource(std::string_view source,
                                                      std::shared_ptr<Error>* error)
{
    const std::string description = "Compilation failed";
    auto library = std::make_shared<Library>();
    library->m_Source = source;
    std::vector<ProgramSection> sections;
    std::string problem;
    if (!ReadProgramSections(source, sections, &problem))
    {
        Report(error, description, std::move(problem));
        return nullptr;
    }
    for (ProgramSection& section : sections)
    {
        const std::vector<std::uint32_t>& words = section.words;
        auto module = std::make_shared<ShaderModule>();
        module->context = m_Context;
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // Vulkan wants the size in bytes, not in words: a module of 100 words has a code size of
        // 400.
        info.codeSize = words.size() * sizeof(std::uint32_t);
        info.pCode = words.data();
        // The handle is written straight into the ShaderModule, so from here on its destructor
        // takes care of it on each way out.
        if (vkCreateShaderModule(m_Context->device, &info, nullptr, &module->module) != VK_SUCCESS)
        {
            Report(error, description, "program_source: error: the GPU rejects the SPIR-V module");
            return nullptr;
        }
        for (ProgramEntryPoint& entry : section.entries)
        {
            // Functions are added one at a time, so this finds a name repeated within a section as
            // well as across sections. It has to come before the name is moved out of the entry.
            if (library->newFunctionWithName(entry.name) != nullptr)
            {
                Report(error, description,
                       "program_source: error: function '" + entry.name + "' is defined twice");
                return nullptr;
            }
            auto function = std::make_shared<Function>();
            function->m_Name = std::move(entry.name);
            function->m_Type = entry.type;
            // The function holds a share of the module, because the pipeline code reads the module
            // handle through it long after this call.
            function->m_Module = module;
            library->m_Functions.push_back(std::move(function));
        }
    }
    // The framework's compiler reports a #warning directive and still makes
    // the library; so does this layer, for the source before the sections.
    const std::string_view text = source.substr(0, source.find(kSpirvSectionBegin));
    // Warnings are gathered over all lines and reported once, since each Report replaces the error
    // before it.
    std::string warnings;
    int line = 1;
    // The line number goes up with each pass, blank lines included, so it matches the position in
    // the source counted from 1.
    for (std::size_t at = 0; at < text.size(); ++line)
    {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view current = text.substr(at, end - at);
        const std::size_t first = current.find_first_not_of(" \t");
        // Blanks may stand before the directive but not between the hash sign and the word. This
        // is a plain text search that knows no comments or conditionals, so a directive inside a
        // block comment is reported too.
        if (first != std::string_view::npos && current.substr(first).starts_with("#warning"))
        {
            std::string_view message = current.substr(first + 8);
            message.remove_prefix(std::min(message.find_first_not_of(" \t"), message.size()));
            warnings += (warnings.empty() ? "" : "\n") + std::string("program_source:") +
                        std::to_string(line) + ": warning: " + std::string(message);
        }
        at = end + 1;
    }
    // The error is filled although the call succeeds, so callers must tell success by the returned
    // library and not by an empty error.
    if (!warnings.empty())
        Report(error, "Compilation succeeded with warnings", std::move(warnings));
    return library;
}

// The problem pointer is written without a test and must not be null. On false, the list may still
// hold the sections read before the bad one and should not be used.
bool ReadProgramSections(std::string_view source, std::vector<ProgramSection>& sections,
                         std::string* problem)
{
    sections.clear();
    std::size_t at = source.find(kSpirvSectionBegin);
    if (at == std::string_view::npos)
    {
        *problem = "program_source: error: Platform/Metal compiles no Metal source; the program "
                   "text has no SPIR-V section (" +
                   std::string(kSpirvSectionBegin) + " ... " + std::string(kSpirvSectionEnd) +
                   ") built from it";
        return false;
    }
    // Text between two sections is skipped. The search goes on from the position left by the last
    // pass, which lies behind the closing mark.
    for (; at != std::string_view::npos; at = source.find(kSpirvSectionBegin, at))
    {
        at += kSpirvSectionBegin.size();
        // The search for the closing mark starts after the opening one. An opening mark inside an
        // unclosed section is therefore taken as part of its words and fails in ParseWords.
        const std::size_t end = source.find(kSpirvSectionEnd, at);
        if (end == std::string_view::npos)
        {
            *problem = "program_source: error: a SPIR-V section is not closed";
            return false;
        }
        std::string reason;
        ProgramSection section;
        section.words = ParseWords(source.substr(at, end - at), &reason);
        // Entry points are read only from words that parsed, so the first reason found is the one
        // reported.
        if (reason.empty())
            section.entries = EntryPoints(section.words, &reason);
        if (!reason.empty())
        {
            *problem = "program_source: error: " + reason;
            return false;
        }
        sections.push_back(std::move(section));
        at = end + kSpirvSectionEnd.size();
    }
    return true;
}

// Checks that need no GPU object come first, then the layout and the pipeline are made. The state
// is filled along the way, but it gets its id and its Vulkan objects only after the last step has
// succeeded, so a caller does not see a partly built one.
std::shared_ptr<RenderPipelineState>
Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor,
                                             std::shared_ptr<Error>* error)
{
    const std::string description = "Invalid render pipeline descriptor";
    if (descriptor.vertexFunction == nullptr ||
        descriptor.vertexFunction->functionType() != FunctionType::Vertex)
    {
        Report(error, description, "a vertex function is required");
        return nullptr;
    }
    // The fragment function may be missing, as in a depth-only pass; the pipeline then has the
    // vertex stage alone.
    if (descriptor.fragmentFunction != nullptr &&
        descriptor.fragmentFunction->functionType() != FunctionType::Fragment)
    {
        Report(error, description, "the fragment function is not a fragment function");
        return nullptr;
    }
    // The number is later cast straight to Vulkan's sample count bit, which works because the bits
    // for 1 and 4 have the values 1 and 4. Any further count let through here must have that
    // property too.
    if (descriptor.sampleCount != 1 && descriptor.sampleCount != 4)
    {
        Report(error, description,
               "sample count " + std::to_string(descriptor.sampleCount) + " is not supported");
        return nullptr;
    }
    auto state = std::make_shared<RenderPipelineState>();
    state->setLabel(descriptor.label());
    state->m_SampleCount = descriptor.sampleCount;

    // Zeroed entries read as VK_FORMAT_UNDEFINED, which is how dynamic rendering marks a slot
    // without an attachment.
    VkFormat colorFormats[kMaxColorAttachments]{};
    VkPipelineColorBlendAttachmentState blends[kMaxColorAttachments]{};
    std::uint32_t colorCount = 0;
    for (int i = 0; i < kMaxColorAttachments; ++i)
    {
        const auto& attachment = descriptor.colorAttachments[i];
        blends[i].colorWriteMask = 0;
        if (attachment == nullptr || attachment->pixelFormat == PixelFormat::Invalid)
            continue;
        // A depth or stencil format has a texel size too, so the size test alone would let it
        // through as a colour target.
        if (BytesPerPixel(attachment->pixelFormat) == 0 || IsDepthFormat(attachment->pixelFormat) ||
            IsStencilFormat(attachment->pixelFormat))
        {
            Report(error, description,
                   "colour attachment " + std::to_string(i) + " has no colour format");
            return nullptr;
        }
        state->m_ColorFormats[i] = attachment->pixelFormat;
        colorFormats[i] = ToVkFormat(attachment->pixelFormat);
        // This is the highest used slot plus one, not the number of attachments. With slots 0 and
        // 2 in use it becomes 3, and slot 1 stays in the arrays as an undefined format with an
        // empty write mask, so slot 2 keeps its index in the shader.
        colorCount = static_cast<std::uint32_t>(i) + 1;
        blends[i].blendEnable = attachment->blendingEnabled ? VK_TRUE : VK_FALSE;
        blends[i].srcColorBlendFactor = ToVkBlendFactor(attachment->sourceRGBBlendFactor);
        blends[i].srcAlphaBlendFactor = ToVkBlendFactor(attachment->sourceAlphaBlendFactor);
        blends[i].dstColorBlendFactor = ToVkBlendFactor(attachment->destinationRGBBlendFactor);
        blends[i].dstAlphaBlendFactor = ToVkBlendFactor(attachment->destinationAlphaBlendFactor);
        blends[i].colorBlendOp = ToVkBlendOp(attachment->rgbBlendOperation);
        blends[i].alphaBlendOp = ToVkBlendOp(attachment->alphaBlendOperation);
        blends[i].colorWriteMask = ToVkWriteMask(attachment->writeMask);
        // The blend values are checked even when blending is off, so an unknown one fails the
        // descriptor in either case.
        if (blends[i].srcColorBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
            blends[i].srcAlphaBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
            blends[i].dstColorBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
            blends[i].dstAlphaBlendFactor == VK_BLEND_FACTOR_MAX_ENUM ||
            blends[i].colorBlendOp == VK_BLEND_OP_MAX_ENUM ||
            blends[i].alphaBlendOp == VK_BLEND_OP_MAX_ENUM)
        {
            Report(error, description,
                   "colour attachment " + std::to_string(i) + " has an unknown blend factor or operation");
            return nullptr;
        }
    }
    state->m_DepthFormat = descriptor.depthAttachmentPixelFormat;
    state->m_StencilFormat = descriptor.stencilAttachmentPixelFormat;
    // Invalid stands for no attachment and passes; any other format must be of the kind its slot
    // needs.
    if ((state->m_DepthFormat != PixelFormat::Invalid && !IsDepthFormat(state->m_DepthFormat)) ||
        (state->m_StencilFormat != PixelFormat::Invalid &&
         !IsStencilFormat(state->m_StencilFormat)))
    {
        Report(error, description, "the depth or stencil attachment format is not one");
        return nullptr;
    }

    // Vertex input: attribute i reads location i, a buffer index is a binding.
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<VkVertexInputBindingDescription> bindings;
    if (descriptor.vertexDescriptor != nullptr)
    {
        const VertexDescriptor& vertex = *descriptor.vertexDescriptor;
        for (int i = 0; i < kMaxVertexAttributes; ++i)
        {
            const auto& attribute = vertex.attributes[i];
            if (attribute == nullptr || attribute->format == VertexFormat::Invalid)
                continue;
            // The buffer index comes from the caller and is compared with the table's size before
            // it is used, both for the layout here and as a bit number in the mask below.
            const std::uint32_t index = attribute->bufferIndex;
            const auto& layout = index < static_cast<std::uint32_t>(kMaxBufferArguments)
                                     ? vertex.layouts[index]
                                     : nullptr;
            if (layout == nullptr || ToVk(attribute->format) == VK_FORMAT_UNDEFINED)
            {
                Report(error, description,
                       "vertex attribute " + std::to_string(i) +
                           " has no buffer layout or an unknown format");
                return nullptr;
            }
            // Vulkan does not promise vertex fetch for every format, three-component ones such as
            // R8G8B8 among them, so the device is asked before the pipeline is built.
            VkFormatProperties properties{};
            vkGetPhysicalDeviceFormatProperties(m_Context->physical, ToVk(attribute->format),
                                                &properties);
            if ((properties.bufferFeatures & VK_FORMAT_FEATURE_VERTEX_BUFFER_BIT) == 0)
            {
                Report(error, description,
                       "vertex format " +
                           std::to_string(static_cast<std::uint32_t>(attribute->format)) +
                           " of attribute " + std::to_string(i) + " is not read by this GPU");
                return nullptr;
            }
            attributes.push_back(
                {static_cast<std::uint32_t>(i), index, ToVk(attribute->format), attribute->offset});
            // Several attributes may read one buffer, but Vulkan allows a binding number only
            // once. The mask remembers which bindings are listed: attributes in buffers 0, 0 and 2
            // give two bindings and the mask 5.
            if ((state->m_VertexBufferMask & (1u << index)) == 0)
            {
                state->m_VertexBufferMask |= 1u << index;
                // A constant step reads the same element for every vertex:
                // a binding of stride 0.
                const bool constant = layout->stepFunction == VertexStepFunction::Constant;
                bindings.push_back(
                    {index, constant ? 0u : layout->stride, VK_VERTEX_INPUT_RATE_VERTEX});
            }
        }
    }

    // The objects have an owner before the first handle is made, so returning early after a later
    // failure still destroys the layout.
    auto objects = std::make_shared<PipelineObjects>();
    objects->context = m_Context;
    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // Each pipeline uses the context's one set layout and no push constants, so their layouts are
    // compatible and a bound texture set can stay bound across a pipeline change.
    layoutInfo.setLayoutCount = 1;
    layoutInfo.pSetLayouts = &m_Context->textureSetLayout;
    if (vkCreatePipelineLayout(m_Context->device, &layoutInfo, nullptr, &objects->layout) !=
        VK_SUCCESS)
    {
        Report(error, description, "no pipeline layout");
        return nullptr;
    }

    VkPipelineShaderStageCreateInfo stages[2]{};
    std::uint32_t stageCount = 0;
    // The vertex function is known to exist by now. A missing fragment function is skipped and the
    // stages stay packed at the front of the array.
    for (const Function* function :
         {descriptor.vertexFunction.get(), descriptor.fragmentFunction.get()})
    {
        if (function == nullptr)
            continue;
        VkPipelineShaderStageCreateInfo& stage = stages[stageCount++];
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.stage = function->functionType() == FunctionType::Vertex
                          ? VK_SHADER_STAGE_VERTEX_BIT
                          : VK_SHADER_STAGE_FRAGMENT_BIT;
        stage.module = function->m_Module->module;
        stage.pName = function->name().c_str();
    }
    VkPipelineVertexInputStateCreateInfo vertexInput{};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<std::uint32_t>(bindings.size());
    vertexInput.pVertexBindingDescriptions = bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertexInput.pVertexAttributeDescriptions = attributes.data();
    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // The topology is dynamic, but Vulkan still takes the topology class from this value unless
    // the device reports unrestricted dynamic topology. Triangle list puts the pipeline in the
    // triangle class.
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are part of the pipeline although the rectangles are dynamic, so one viewport and
    // one scissor must be set before a draw.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    raster.cullMode = VK_CULL_MODE_NONE;
    // Line width is not in the dynamic list, so this value is the one used; zero would need the
    // wide lines feature.
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(descriptor.sampleCount);
    // The tests, operations and masks left at zero here are overridden by the dynamic states
    // below. The depth bounds test is not in that list and stays off.
    VkPipelineDepthStencilStateCreateInfo depthStencil{};
    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = colorCount;
    blend.pAttachments = blends;
    // Depth-stencil and raster state come from the encoder at each draw.
    const VkDynamicState dynamics[] = {
        VK_DYNAMIC_STATE_VIEWPORT,           VK_DYNAMIC_STATE_SCISSOR,
        VK_DYNAMIC_STATE_PRIMITIVE_TOPOLOGY, VK_DYNAMIC_STATE_CULL_MODE,
        VK_DYNAMIC_STATE_FRONT_FACE,         VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE, VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,
        VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE, VK_DYNAMIC_STATE_STENCIL_OP,
        VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK, VK_DYNAMIC_STATE_STENCIL_WRITE_MASK,
        VK_DYNAMIC_STATE_STENCIL_REFERENCE,  VK_DYNAMIC_STATE_DEPTH_BIAS,
        VK_DYNAMIC_STATE_DEPTH_BIAS_ENABLE};
    // Vulkan ignores the pipeline's own values for the listed states, so each of them that a draw
    // depends on must be set in the command buffer before that draw. Adding a state to the list
    // means setting it in the encoder too.
    VkPipelineDynamicStateCreateInfo dynamic{};
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<std::uint32_t>(std::size(dynamics));
    dynamic.pDynamicStates = dynamics;
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    // This count has to equal the one in the blend state, and the formats must match those of the
    // attachments bound when rendering begins.
    rendering.colorAttachmentCount = colorCount;
    rendering.pColorAttachmentFormats = colorFormats;
    rendering.depthAttachmentFormat = state->m_DepthFormat != PixelFormat::Invalid
                                          ? ToVkFormat(state->m_DepthFormat)
                                          : VK_FORMAT_UNDEFINED;
    rendering.stencilAttachmentFormat = state->m_StencilFormat != PixelFormat::Invalid
                                            ? ToVkFormat(state->m_StencilFormat)
                                            : VK_FORMAT_UNDEFINED;
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    // No render pass is given, so this chained structure is the sole place where the pipeline
    // learns its attachment formats.
    info.pNext = &rendering;
    info.stageCount = stageCount;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depthStencil;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic;
    info.layout = objects->layout;
    if (vkCreateGraphicsPipelines(m_Context->device, VK_NULL_HANDLE, 1, &info, nullptr,
                                  &objects->pipeline) != VK_SUCCESS)
    {
        Report(error, description, "the GPU rejects the pipeline");
        return nullptr;
    }
    // Ids are taken after the last possible failure, so a refused descriptor uses none up.
    state->m_ID = m_Context->NewID();
    state->m_Objects = std::move(objects);
    return state;
}
} // namespace mtl
