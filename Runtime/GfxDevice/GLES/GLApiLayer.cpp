// The GL function layer: entry points by name, initialisation order, the
// extension test, string and integer queries, shader and program checks.
// The cached state operations are in GLApiLayerCache.cpp.
#include "Runtime/GfxDevice/GLES/Internal/GLApiLayer.h"

#include "Platform/EAGL/GLContext.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"

#include <cstring>
#include <vector>

namespace
{
// Fills a slot only while it is still null, so for several calls on one slot the first name that
// resolves wins and the order of the calls is the order of preference. A name that does not
// resolve leaves the slot null for the next call to try.
template <class T> void Resolve(T& slot, GLEntryPointResolver resolver, void* user, const char* name)
{
    if (slot == nullptr)
        slot = reinterpret_cast<T>(resolver(name, user));
}

// Indexed by the result of GetShaderStageFromGLEnum, so the order has to match the stage numbering
// that function returns. CheckShader tests the index against 6 before using it; change both
// together.
const char* const kStageNames[6] = {"vertex shader",
                                    "tessellation control shader",
                                    "tessellation evaluation shader",
                                    "geometry evaluation shader",
                                    "fragment evaluation shader",
                                    "compute evaluation shader"};
} // namespace

// Default resolver, used by Init when the caller passes none. The unnamed second parameter is
// there to fit the GLEntryPointResolver signature; the user pointer is ignored.
void* ResolveGLEntryPoint(const char* name, void*)
{
    return GetGLProcAddress(name);
}

// Allocates the translation tables but does not fill them; that happens in Init, once the caps are
// known. No GL function is resolved here either.
GLApiLayer::GLApiLayer() : m_Tables(std::make_unique<GLTranslationTables>())
{
    for (int& dimension : m_BoundDimensions)
        dimension = 2;
    m_ContextHandle = GetCurrentGLContext();
}

// Defaulted in this file because destroying the unique_ptr needs the complete GLTranslationTables
// type, which is included above.
GLApiLayer::~GLApiLayer() = default;

// Must run with the GL context current. The order matters: the level has to be stored before
// ResolveFunctions, since HasGLExtension branches on it; the functions have to be loaded before
// the caps code is handed this layer; and the translation tables are built from the caps just
// filled in.
void GLApiLayer::Init(GLESLevel level, DeviceCaps& caps, GLEntryPointResolver resolver,
                      void* resolverUser)
{
    // Taken again because the context current now may not be the one that was current at
    // construction.
    m_ContextHandle = GetCurrentGLContext();
    m_Level = level;
    // Only the address is kept, so the caller's caps object must outlive this layer's use of it.
    // QueryFramebufferBits reads it later and copes with a null pointer.
    m_Caps = &caps;
    caps.gles.level = level;
    ResolveFunctions(resolver != nullptr ? resolver : ResolveGLEntryPoint, resolverUser);
    InitDeviceCapsGLES(*this, caps, level);
    BuildGLTranslationTables(*m_Tables, caps);
    InitRenderTextureFormatCaps(*this, caps);
}

// Works in three passes: core names, then suffixed names tried without an extension test, then
// names tried only if their extension is reported. The core pass has to come first because
// HasGLExtension itself calls through GetString, GetIntegerv and GetStringi in m_Functions.
void GLApiLayer::ResolveFunctions(GLEntryPointResolver resolver, void* user)
{
    // Drops pointers from an earlier Init. Without this, a slot that the core pass does not assign
    // would keep its old address, and Resolve would leave it alone.
    m_Functions = GLFunctions();
    GLFunctions& f = m_Functions;
    // Core names first.
#define GL_FUNCTION(name, type) f.name = reinterpret_cast<type>(resolver("gl" #name, user));
#include "Runtime/GfxDevice/GLES/Internal/GLFunctionList.inc"
#undef GL_FUNCTION

    // Suffixed names, only for slots still empty.
    Resolve(f.PatchParameteri, resolver, user, "glPatchParameteriOES");
    Resolve(f.PatchParameteri, resolver, user, "glPatchParameteriEXT");
    // Tried in the order EXT, IMG, APPLE, NV after the core name. For example, if the core and EXT
    // names give null and IMG resolves, the APPLE and NV calls do nothing.
    Resolve(f.RenderbufferStorageMultisample, resolver, user, "glRenderbufferStorageMultisampleEXT");
    Resolve(f.RenderbufferStorageMultisample, resolver, user, "glRenderbufferStorageMultisampleIMG");
    Resolve(f.RenderbufferStorageMultisample, resolver, user, "glRenderbufferStorageMultisampleAPPLE");
    Resolve(f.RenderbufferStorageMultisample, resolver, user, "glRenderbufferStorageMultisampleNV");
    // The slot name already carries the EXT suffix, so IMG is the fallback here.
    Resolve(f.FramebufferTexture2DMultisampleEXT, resolver, user, "glFramebufferTexture2DMultisampleIMG");
    Resolve(f.DebugMessageControl, resolver, user, "glDebugMessageControlKHR");
    Resolve(f.DebugMessageCallback, resolver, user, "glDebugMessageCallbackKHR");
    Resolve(f.DebugMessageInsert, resolver, user, "glDebugMessageInsertKHR");
    Resolve(f.ObjectLabel, resolver, user, "glObjectLabelKHR");
    Resolve(f.GetObjectLabel, resolver, user, "glGetObjectLabelKHR");
    Resolve(f.PushDebugGroup, resolver, user, "glPushDebugGroupKHR");
    Resolve(f.PopDebugGroup, resolver, user, "glPopDebugGroupKHR");
    Resolve(f.GenQueries, resolver, user, "glGenQueriesEXT");
    Resolve(f.DeleteQueries, resolver, user, "glDeleteQueriesEXT");
    Resolve(f.BeginQuery, resolver, user, "glBeginQueryEXT");
    Resolve(f.EndQuery, resolver, user, "glEndQueryEXT");
    Resolve(f.GetQueryObjectuiv, resolver, user, "glGetQueryObjectuivEXT");

    // Extension entry points, each only when its extension is present.
    auto fromExtension = [&](auto& slot, const char* extension, const char* name) {
        // The null test comes first, so a slot that already has a function costs no extension
        // query. The extension test matters because a resolver may return a non-null address for a
        // function the current context does not support.
        if (slot == nullptr && HasGLExtension(extension))
            Resolve(slot, resolver, user, name);
    };
    fromExtension(f.TexImage3D, "GL_OES_texture_3D", "glTexImage3DOES");
    fromExtension(f.TexSubImage3D, "GL_OES_texture_3D", "glTexSubImage3DOES");
    fromExtension(f.BindVertexArray, "GL_OES_vertex_array_object", "glBindVertexArrayOES");
    fromExtension(f.DeleteVertexArrays, "GL_OES_vertex_array_object", "glDeleteVertexArraysOES");
    fromExtension(f.GenVertexArrays, "GL_OES_vertex_array_object", "glGenVertexArraysOES");
    // EXT is preferred; the NV name is tried only if the slot is still empty after this call.
    fromExtension(f.DrawBuffers, "GL_EXT_draw_buffers", "glDrawBuffersEXT");
    fromExtension(f.DrawBuffers, "GL_NV_draw_buffers", "glDrawBuffersNV");
    fromExtension(f.ReadBuffer, "GL_NV_read_buffer", "glReadBufferNV");
    fromExtension(f.BlitFramebuffer, "GL_NV_framebuffer_blit", "glBlitFramebufferNV");
    // Same arguments as glInvalidateFramebuffer.
    fromExtension(f.InvalidateFramebuffer, "GL_EXT_discard_framebuffer", "glDiscardFramebufferEXT");
    fromExtension(f.MapBufferRange, "GL_EXT_map_buffer_range", "glMapBufferRangeEXT");
    fromExtension(f.FlushMappedBufferRange, "GL_EXT_map_buffer_range", "glFlushMappedBufferRangeEXT");
    // The EXT extension reuses the OES-suffixed unmap function, so the same name appears under two
    // extensions and either one is enough to load it.
    fromExtension(f.UnmapBuffer, "GL_EXT_map_buffer_range", "glUnmapBufferOES");
    fromExtension(f.UnmapBuffer, "GL_OES_map_buffer", "glUnmapBufferOES");
    fromExtension(f.GetProgramBinary, "GL_OES_get_program_binary", "glGetProgramBinaryOES");
    fromExtension(f.ProgramBinary, "GL_OES_get_program_binary", "glProgramBinaryOES");
    // One extension is chosen for both slots, so the fallback never takes one function from OES
    // and the other from EXT. When both extensions are reported, OES is used.
    if (HasGLExtension("GL_OES_draw_elements_base_vertex"))
    {
        Resolve(f.DrawElementsBaseVertex, resolver, user, "glDrawElementsBaseVertexOES");
        Resolve(f.DrawElementsInstancedBaseVertex, resolver, user,
                "glDrawElementsInstancedBaseVertexOES");
    }
    else if (HasGLExtension("GL_EXT_draw_elements_base_vertex"))
    {
        Resolve(f.DrawElementsBaseVertex, resolver, user, "glDrawElementsBaseVertexEXT");
        Resolve(f.DrawElementsInstancedBaseVertex, resolver, user,
                "glDrawElementsInstancedBaseVertexEXT");
    }
    fromExtension(f.TexStorage2D, "GL_EXT_texture_storage", "glTexStorage2DEXT");
    fromExtension(f.TexStorage3D, "GL_EXT_texture_storage", "glTexStorage3DEXT");
    if (HasGLExtension("GL_KHR_blend_equation_advanced"))
        Resolve(f.BlendBarrier, resolver, user, "glBlendBarrierKHR");
    else if (HasGLExtension("GL_NV_blend_equation_advanced"))
        Resolve(f.BlendBarrier, resolver, user, "glBlendBarrierNV");
}

// Exact, case-sensitive test for one extension name. The "no-extensions" option makes every test
// fail, which also keeps ResolveFunctions from loading the extension-guarded entry points. Returns
// false when the query functions are not loaded, so it gives no useful answer before the core
// pass.
bool GLApiLayer::HasGLExtension(const char* name) const
{
    if (name == nullptr || HasGfxCommandLineOption("no-extensions"))
        return false;
    // GLES 2.0 reports all extensions as one space-separated string; indexed queries through
    // glGetStringi arrived with 3.0, so other levels take the loop further down.
    if (m_Level == kGLES20)
    {
        if (m_Functions.GetString == nullptr)
            return false;
        const char* extensions = reinterpret_cast<const char*>(m_Functions.GetString(GL_EXTENSIONS));
        if (extensions == nullptr)
            return false;
        const std::size_t length = std::strlen(name);
        // A substring hit counts only if it is a whole word. Searching for GL_EXT_draw_buffers
        // finds the start of GL_EXT_draw_buffers_indexed, but the character after the match is
        // '_', so the search resumes one character further on.
        for (const char* found = std::strstr(extensions, name); found != nullptr;
             found = std::strstr(found + 1, name))
        {
            const bool startOk = found == extensions || found[-1] == ' ';
            const bool endOk = found[length] == ' ' || found[length] == 0;
            if (startOk && endOk)
                return true;
        }
        return false;
    }
    if (m_Functions.GetIntegerv == nullptr || m_Functions.GetStringi == nullptr)
        return false;
    GLint count = 0;
    m_Functions.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(m_Functions.GetStringi(GL_EXTENSIONS, i));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Returns the driver's own string on GLES 2.0. At other levels it joins the indexed names with a
// space before each, so a non-empty result starts with a space. Unlike HasGLExtension, it ignores
// the "no-extensions" option.
std::string GLApiLayer::GetGLExtensionsString() const
{
    std::string result;
    if (m_Level == kGLES20)
    {
        const char* extensions = GetGLString(3);
        // Building a std::string from a null pointer is undefined, hence the substitute.
        return extensions != nullptr ? extensions : "";
    }
    if (m_Functions.GetIntegerv == nullptr || m_Functions.GetStringi == nullptr)
        return result;
    GLint count = 0;
    m_Functions.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        const char* extension = reinterpret_cast<const char*>(m_Functions.GetStringi(GL_EXTENSIONS, i));
        result += ' ';
        if (extension != nullptr)
            result += extension;
    }
    return result;
}

// Takes an offset from GL_VENDOR, relying on consecutive enum values: 0 is vendor, 1 renderer, 2
// version and 3 extensions. The offset is not range-checked, and the result may be null.
const char* GLApiLayer::GetGLString(int which) const
{
    if (m_Functions.GetString == nullptr)
        return nullptr;
    return reinterpret_cast<const char*>(m_Functions.GetString(GL_VENDOR + which));
}

int GLApiLayer::GetGLInteger(GLenum pname) const
{
    // Stays 0 if the function is not loaded or the driver rejects pname without writing a value,
    // so callers cannot tell those cases from a real 0.
    GLint value = 0;
    if (m_Functions.GetIntegerv != nullptr)
        m_Functions.GetIntegerv(pname, &value);
    return value;
}

// Describes the framebuffer bound at the time of the call. Stencil, multisample and coverage
// values are queried only when the caps report them; otherwise those fields keep their defaults
// from GLFramebufferBits, as they all do if Init has not set the caps.
GLFramebufferBits GLApiLayer::QueryFramebufferBits() const
{
    GLFramebufferBits bits;
    bits.red = GetGLInteger(GL_RED_BITS);
    bits.green = GetGLInteger(GL_GREEN_BITS);
    bits.blue = GetGLInteger(GL_BLUE_BITS);
    bits.alpha = GetGLInteger(GL_ALPHA_BITS);
    bits.depth = GetGLInteger(GL_DEPTH_BITS);
    if (m_Caps != nullptr && m_Caps->hasRenderTargetStencil)
        bits.stencil = GetGLInteger(GL_STENCIL_BITS);
    if (m_Caps != nullptr && m_Caps->hasMultisampling)
    {
        bits.samples = GetGLInteger(GL_SAMPLES);
        bits.sampleBuffers = GetGLInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_Caps != nullptr && m_Caps->gles.hasNVCoverageSample)
    {
        bits.coverageSamples = GetGLInteger(GL_COVERAGE_SAMPLES_NV);
        bits.coverageBuffers = GetGLInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return bits;
}

// Starts compilation without looking at the result; CheckShader does that. The stage indexes
// kGLShaderStage unchecked, and the null length array means the source must be zero-terminated.
GLuint GLApiLayer::CompileShader(GLShaderStage stage, const char* source)
{
    GLuint shader = m_Functions.CreateShader(kGLShaderStage[stage]);
    m_Functions.ShaderSource(shader, 1, &source, nullptr);
    m_Functions.CompileShader(shader);
    return shader;
}

// On failure, logs the source and the driver's message, then deletes the shader and sets the
// caller's handle to -1 through the reference. On success the handle is untouched.
bool GLApiLayer::CheckShader(GLuint& shader)
{
    const GLFunctions& f = m_Functions;
    GLint status = 0;
    f.GetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    f.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        // One byte more than the driver asked for, all zeroed, so the text is terminated whatever
        // the driver writes. A reported length of 120 gives 121 bytes, of which at most 120 are
        // written.
        std::vector<char> log(static_cast<std::size_t>(logLength) + 1, 0);
        f.GetShaderInfoLog(shader, logLength, nullptr, log.data());
        GLint sourceLength = 0;
        f.GetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength >= 1)
        {
            std::vector<char> source(static_cast<std::size_t>(sourceLength) + 1, 0);
            f.GetShaderSource(shader, sourceLength, nullptr, source.data());
            GLint type = 0;
            f.GetShaderiv(shader, GL_SHADER_TYPE, &type);
            const GLenum stage = GetShaderStageFromGLEnum(static_cast<GLenum>(type));
            ConsolePrint("-------- Shader compilation failed\n");
            ConsolePrintLongText(source.data());
            ConsolePrint("-------- failed compiling:\n");
            ConsolePrintLongText(stage < 6 ? kStageNames[stage] : "unknown shader");
        }
        ConsolePrint("-------- GLSL error:\n\n");
        ConsolePrintLongText(log.data());
    }
    else
    {
        ReportLogMessage("GLSL compilation failed, no infolog provided", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
    }
    DeleteShader(shader);
    return false;
}

// Both 0 and -1 count as "no shader". Setting the handle to -1 afterwards makes a second call with
// the same variable harmless.
void GLApiLayer::DeleteShader(GLuint& shader)
{
    if (shader == 0 || shader == static_cast<GLuint>(-1))
        return;
    m_Functions.DeleteShader(shader);
    shader = static_cast<GLuint>(-1);
}

// Attaches the given stages but does not link, leaving room for calls that must come before
// LinkProgram. A handle of 0 marks an absent stage.
GLuint GLApiLayer::CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation,
                                 GLuint geometry, GLuint fragment)
{
    GLuint program = m_Functions.CreateProgram();
    for (GLuint shader : {vertex, tessControl, tessEvaluation, geometry, fragment})
    {
        if (shader != 0)
            m_Functions.AttachShader(program, shader);
    }
    return program;
}

// Links at once, unlike CreateProgram, so the next step for the caller is CheckProgram.
GLuint GLApiLayer::CreateComputeProgram(GLuint compute)
{
    const GLuint program = m_Functions.CreateProgram();
    m_Functions.AttachShader(program, compute);
    m_Functions.LinkProgram(program);
    return program;
}

void GLApiLayer::LinkProgram(GLuint program)
{
    m_Functions.LinkProgram(program);
}

// Counterpart of CheckShader for linking: a failed program is reported, deleted and its handle set
// to -1. Reading the link status may wait for the driver to finish linking.
bool GLApiLayer::CheckProgram(GLuint& program)
{
    GLint status = 0;
    m_Functions.GetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;
    GLint logLength = 0;
    m_Functions.GetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        std::vector<char> log(static_cast<std::size_t>(logLength) + 1, 0);
        m_Functions.GetProgramInfoLog(program, logLength, nullptr, log.data());
        std::string message = "-------- GLSL link error: ";
        message += log.data();
        message += "\n\n";
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    }
    else
    {
        ReportLogMessage("-------- GLSL link failed, no info log provided.", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
    }
    DeleteProgram(program);
    return false;
}

void GLApiLayer::DeleteProgram(GLuint& program)
{
    if (program == 0 || program == static_cast<GLuint>(-1))
        return;
    // GL only flags a program for deletion while it is in use, so it is unbound first. Resetting
    // the cached id matters too: GL may hand out the same number again, and a stale match would
    // make the new program look already bound.
    if (program == m_CurrentProgram)
    {
        m_CurrentProgram = 0;
        m_ProgramUsesTessellation = false;
        m_Functions.UseProgram(0);
    }
    m_Functions.DeleteProgram(program);
    program = static_cast<GLuint>(-1);
}

// Binds the framebuffer for the test and then restores the previous one. Both binds go through
// BindFramebuffer rather than the raw GL call, so m_Bindings and the GL state stay in step.
bool GLApiLayer::CheckFramebufferComplete(GLuint framebuffer)
{
    const GLuint previous = m_Bindings[0];
    BindFramebuffer(0, framebuffer);
    const GLenum status = m_Functions.CheckFramebufferStatus(GL_FRAMEBUFFER);
    BindFramebuffer(0, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}
