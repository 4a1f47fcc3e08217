/*
 * Classifies a shader variant by the tag its text starts with, decides whether the device can run
 * it, and has a registered back end create the program. The support query asks the main device,
 * while creation asks the real one; both use the same tag table and level rules. A back end has to
 * register its creator before its texts are created, or they yield null. A separate helper cuts
 * "#ifdef" blocks out of shader source.
 */
#include "Runtime/GfxDevice/Core/GpuProgram.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"

#include <atomic>
#include <cstring>

namespace
{
constexpr std::size_t kEndifLength = 6;
// Reported as a warning.

enum ProgramTag
{
    // The order matters: IsGLSLTag tests the range from kTagGLES31AEP to kTagGL4x, so a new GLSL
    // tag belongs inside it and other tags outside. kTagOldGLSL is kept out on purpose of that
    // test, as its texts are refused.
    kTagOldGLSL,
    kTagGLES31AEP,
    kTagGLES31,
    kTagGLES3,
    kTagGLES,
    kTagGL3x,
    kTagGL4x,
    kTagDirect3D,
    kTagAGAL,
    kTagMetal,
    kTagARB,
    kTagNone,
};

struct TagEntry
{
    const char* prefix;
    ProgramTag tag;
};

// Matched by prefix in this order: where one tag is a prefix of another the
// longer one comes first.
const TagEntry kProgramTags[] = {
    {"!!GLSL", kTagOldGLSL},
    {"!!GLES31AEP", kTagGLES31AEP},
    {"!!GLES31", kTagGLES31},
    {"!!GLES3", kTagGLES3},
    {"!!GLES", kTagGLES},
    {"!!GL3x", kTagGL3x},
    {"!!GL4x", kTagGL4x},
    {"vs_2_0", kTagDirect3D},
    {"vs_3_0", kTagDirect3D},
    {"ps_2_0", kTagDirect3D},
    {"ps_3_0", kTagDirect3D},
    {"vs_4_0_level_9", kTagDirect3D},
    {"ps_4_0_level_9", kTagDirect3D},
    {"vs_dx11", kTagDirect3D},
    {"vs_4_0", kTagDirect3D},
    {"vs_5_0", kTagDirect3D},
    {"ps_dx11", kTagDirect3D},
    {"ps_4_0", kTagDirect3D},
    {"ps_5_0", kTagDirect3D},
    {"gs_4_0", kTagDirect3D},
    {"gs_5_0", kTagDirect3D},
    {"hs_5_0", kTagDirect3D},
    {"ds_5_0", kTagDirect3D},
    {"agal_vs", kTagAGAL},
    {"agal_ps", kTagAGAL},
    {"metal_vs", kTagMetal},
    {"metal_fs", kTagMetal},
    {"!!ARBvp1.0", kTagARB},
    {"3.0-!!ARBvp1.0", kTagARB},
    {"!!ARBfp1.0", kTagARB},
    {"3.0-!!ARBfp1.0", kTagARB},
};

// Returns the tag of the first matching table entry and its length, so that the caller can step
// over it: text starting with "!!GLES31AEP" gives 11. Text without a known tag gives kTagNone and
// length 0. The text must not be null.
ProgramTag FindProgramTag(const char* text, std::size_t* tagLength)
{
    for (const TagEntry& entry : kProgramTags)
    {
        const std::size_t length = std::strlen(entry.prefix);
        // The comparison stops at the terminator, so a text shorter than the prefix simply does
        // not match.
        if (std::strncmp(text, entry.prefix, length) == 0)
        {
            *tagLength = length;
            return entry.tag;
        }
    }
    *tagLength = 0;
    return kTagNone;
}

// Whether a GLSL tag runs at the device's GL level L (1 ES 2.0, 2 ES 3.0,
// 3 ES 3.1, 4 ES 3.1 with the extension pack, 6 to 13 desktop, 11 to 13 the
// 4.x levels), counting desktop GL's ES-compatibility extensions.
bool GLSLTagRunsAtLevel(ProgramTag tag, int level, const DeviceCapsGLES& gles)
{
    switch (tag)
    {
    case kTagGLES31AEP: return level == kGLES31AEP || gles.hasES31Compatibility;
    // The upper bound keeps desktop levels out of the ES range; they qualify through the
    // compatibility flag alone.
    case kTagGLES31: return (level >= kGLES31 && level <= kGLES31AEP) || gles.hasES31Compatibility;
    case kTagGLES3: return (level >= kGLES30 && level <= kGLES31AEP) || gles.hasES3Compatibility;
    case kTagGLES: return (level >= kGLES20 && level <= kGLES31AEP) || gles.hasES2Compatibility;
    case kTagGL3x: return level >= 6 && level <= 13;
    case kTagGL4x: return level >= 11 && level <= 13;
    default: return false;
    }
}

bool IsGLSLTag(ProgramTag tag)
{
    return tag >= kTagGLES31AEP && tag <= kTagGL4x;
}

int RendererOf(GfxDevice* device)
{
    return device != nullptr ? device->GetRenderer() : kGfxRendererNull;
}

// Static storage starts out null, which means not registered. The slots are atomic because a back
// end may register on one thread while another creates programs.
std::atomic<GpuProgramCreator> s_Creators[kGpuProgramCreatorCount];

GpuProgram* CreateWith(GpuProgramCreatorKind kind, const char* code, CreateGpuProgramOutput& output)
{
    // Loaded once, so the pointer that is tested is also the one called, even if the creator is
    // removed in between.
    GpuProgramCreator creator = s_Creators[kind].load();
    if (creator == nullptr)
    {
        ReportLogMessageOnce(kind == kGpuProgramCreatorGLSL ? "No GLSL program back end is linked in"
                                                            : "No Metal program back end is linked in",
                             kLogModeError, 0);
        return nullptr;
    }
    return creator(code, output);
}
} // namespace

// The constructor and destructor are defined here because the header only forward-declares the two
// types held by unique_ptr, and destroying them needs the complete types.
CreateGpuProgramOutput::CreateGpuProgramOutput() = default;
CreateGpuProgramOutput::~CreateGpuProgramOutput() = default;

GpuProgramParameters& CreateGpuProgramOutput::GetParameters()
{
    // The set is tied to the renderer of the main device at the first request. That choice matters
    // later, because AddBufferParam lays out its list differently for GL renderers.
    if (m_Parameters == nullptr)
        m_Parameters = std::make_unique<GpuProgramParameters>(
            static_cast<GfxDeviceRenderer>(RendererOf(GetGfxDevicePtr())));
    return *m_Parameters;
}

ChannelAssigns& CreateGpuProgramOutput::GetChannelAssigns()
{
    if (m_ChannelAssigns == nullptr)
        m_ChannelAssigns = std::make_unique<ChannelAssigns>();
    return *m_ChannelAssigns;
}

std::unique_ptr<GpuProgramParameters> CreateGpuProgramOutput::TakeParameters()
{
    // The move leaves the member null, so HasParameters turns false and a later GetParameters
    // starts a fresh set.
    return std::move(m_Parameters);
}

void RegisterGpuProgramCreator(GpuProgramCreatorKind kind, GpuProgramCreator creator)
{
    s_Creators[kind].store(creator);
}

bool IsGpuProgramUnsupported(const char* text)
{
    const int renderer = RendererOf(GetGfxDevicePtr());
    if (renderer == kGfxRendererNull || text == nullptr)
        return false;
    std::size_t tagLength = 0;
    const ProgramTag tag = FindProgramTag(text, &tagLength);
    const DeviceCaps& caps = GetDeviceCaps();
    switch (tag)
    {
    case kTagOldGLSL:
    case kTagDirect3D:
    case kTagARB: return true;
    case kTagMetal: return renderer != kGfxRendererMetal;
    case kTagAGAL:
    // False means only that the text is not ruled out here. Untagged text goes on to
    // CreateGpuProgram, which logs why it makes nothing of it.
    case kTagNone: return false;
    default: break;
    }
    // Only the GLES and GL tags get this far, and they need a renderer of the GL family.
    if (!IsGfxRendererGLFamily(renderer))
        return true;
    return !GLSLTagRunsAtLevel(tag, caps.gles.level, caps.gles);
}

int GetGpuProgramShaderLevel(const char* text)
{
    if (text == nullptr)
        return 0;
    std::size_t tagLength = 0;
    switch (FindProgramTag(text, &tagLength))
    {
    case kTagGLES:
        return 30;
    case kTagGLES3:
        return 40;
    case kTagGLES31:
    // The extension pack shares the level of plain ES 3.1, so the number alone cannot tell the two
    // apart.
    case kTagGLES31AEP:
        return 50;
    default:
        return 0;
    }
}

GpuProgram* CreateGpuProgram(const std::string& text, CreateGpuProgramOutput& output)
{
    // May run on the render thread: the real device decides.
    GfxDevice* device = GetGfxDevicePtr() != nullptr ? &GetRealGfxDevice() : nullptr;
    // Without a device this is the null renderer, which fails both the GL family test and the
    // Metal test below, so no creator is called.
    const int renderer = RendererOf(device);
    std::size_t tagLength = 0;
    const ProgramTag tag = FindProgramTag(text.c_str(), &tagLength);
    if (IsGLSLTag(tag))
    {
        const DeviceCaps& caps = GetDeviceCaps();
        if (!IsGfxRendererGLFamily(renderer) || !GLSLTagRunsAtLevel(tag, caps.gles.level, caps.gles))
            return nullptr;
        // The tag is not GLSL and is skipped: for "!!GLES3" the code starts at offset 7. The
        // pointer refers to the buffer of text, so a creator must copy whatever it keeps.
        return CreateWith(kGpuProgramCreatorGLSL, text.c_str() + tagLength, output);
    }
    switch (tag)
    {
    case kTagOldGLSL:
    case kTagDirect3D:
    case kTagAGAL: return nullptr;
    case kTagMetal:
        return renderer == kGfxRendererMetal ? CreateWith(kGpuProgramCreatorMetal, text.c_str(), output) : nullptr;
    default: break;
    }
    // This marker is not in the tag table, so it arrives here as untagged text. It has to be
    // tested before the general message, and only an exact match counts.
    if (text == "!!error")
    {
        ConsolePrint("Shader had programs with errors, disabling subshader\n");
        return nullptr;
    }
    if (text.empty())
    {
        ReportLogMessage("GpuProgram creation error: empty shader string", 0, __FILE__, __LINE__, kLogModeWarning,
                         0);
        return nullptr;
    }
    // The array is zeroed and one byte longer than the copy, so it stays terminated when strncpy
    // fills all ten characters.
    char start[11] = {};
    std::strncpy(start, text.c_str(), 10);
    std::string message = "Failed to create a shader variant (starts with '";
    message += start;
    message += "'). You probably have precompiled shader asset from an old Orvix version.";
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, 0);
    return nullptr;
}

// For keyword "VERTEX", the source "a#ifdef VERTEX\nb\n#endif\nc" gives "\nb\n" and the remainder
// "ac". The remainder must not be the source string itself, since it is cleared before the source
// is read.
std::string ExtractDefineBlock(const std::string& keyword, const std::string& source, std::string* remainder)
{
    if (remainder != nullptr)
        remainder->clear();
    std::string result;
    const std::string needle = "#ifdef " + keyword;
    std::size_t searchFrom = 0;
    // One past the last taken block's "#endif" plus the character after it.
    std::size_t copiedUpTo = 0;
    for (;;)
    {
        const std::size_t start = source.find(needle, searchFrom);
        if (start == std::string::npos)
            break;
        const std::size_t body = start + needle.size();
        // A longer keyword ("VERTEXLIT") is not this block.
        if (body >= source.size() || !(source[body] == ' ' || (source[body] >= 9 && source[body] <= 13)))
        {
            searchFrom = body;
            continue;
        }
        int depth = 1;
        std::size_t cursor = body;
        std::size_t endif = std::string::npos;
        while (depth > 0)
        {
            endif = source.find("#endif", cursor);
            if (endif == std::string::npos)
                break;
            const std::size_t nestedIf = source.find("#if", cursor);
            // "#if" also matches "#ifdef" and "#ifndef" but not "#endif". Whichever comes first
            // moves the depth, so one nested pair takes it through 1, 2, 1, 0 and the outer
            // "#endif" ends the block.
            if (nestedIf != std::string::npos && nestedIf < endif)
            {
                ++depth;
                cursor = nestedIf + 1;
            }
            else
            {
                --depth;
                cursor = endif + 1;
            }
        }
        // This ends the whole search. Blocks taken earlier stay in the result, and the text from
        // copiedUpTo on, with the open block, goes to the remainder.
        if (depth > 0)
            break; // unterminated
        result.append(source, body, endif - body);
        // A block may start directly after the previous "#endif", which puts start one below
        // copiedUpTo. Without the test the unsigned difference would wrap and append the rest of
        // the source.
        if (remainder != nullptr && start > copiedUpTo)
            remainder->append(source, copiedUpTo, start - copiedUpTo);
        copiedUpTo = endif + kEndifLength + 1;
        searchFrom = endif + 1;
    }
    if (remainder != nullptr)
    {
        // A taken body holds at least the whitespace after the keyword, so an empty result means
        // that no block was taken.
        if (result.empty())
            *remainder = source;
        else if (copiedUpTo < source.size())
            remainder->append(source, copiedUpTo, std::string::npos);
    }
    return result;
}
