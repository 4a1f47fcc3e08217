/*
 * Stands in for a GL driver: each entry point is a plain function that writes its call as text
 * into the active RecordingGL, or answers a query from that object's fake driver. Constructing a
 * RecordingGL makes it the active one, and Resolve then hands out the functions by GL name, asking
 * the framebuffer, texture, program and compute tables before the one here. A test runs code
 * against those pointers and checks the recorded list with Filter and Count. The active pointer,
 * the name counter and the mapping scratch block are globals shared by all instances, with no
 * locking.
 */
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

#include "tests/Runtime/GfxDevice/GLES/RecordingGLPrograms.h"

#include <cstring>

// Named, not anonymous: the recording files share a program and define the
// same entry-point names.
namespace RecordingGLCore
{
// GL entry points carry no user pointer, so this global is how they find their instance. It is set
// by the constructor and cleared by the destructor, and it is not owned here.
RecordingGL* s_Active = nullptr;

void Record(std::string call)
{
    // Without an active instance the call is dropped, so a resolved pointer may still be called
    // after its RecordingGL is gone.
    if (s_Active != nullptr)
        s_Active->calls.push_back(std::move(call));
}

// Enums are recorded by value, not by name: glEnable(GL_BLEND) becomes "glEnable(3042)".
long long I(GLenum v)
{
    return static_cast<long long>(v);
}
// Any non-zero boolean is recorded as 1, so a mask of three trues and a false reads
// "glColorMask(1, 1, 1, 0)".
long long B(GLboolean v)
{
    return v ? 1 : 0;
}

// One counter serves every kind of object generated here, so a buffer and a texture do not get the
// same name. It is not reset between instances, so a name depends on what was generated earlier in
// the process; expectations should use the name handed out, not a fixed number.
GLuint s_NextName = 100;

// clang-format off
void GL_APIENTRY Enable(GLenum cap) { Record(Call("glEnable", I(cap))); }
void GL_APIENTRY Disable(GLenum cap) { Record(Call("glDisable", I(cap))); }
void GL_APIENTRY BlendFuncSeparate(GLenum a, GLenum b, GLenum c, GLenum d) { Record(Call("glBlendFuncSeparate", I(a), I(b), I(c), I(d))); }
void GL_APIENTRY BlendEquation(GLenum a) { Record(Call("glBlendEquation", I(a))); }
void GL_APIENTRY BlendEquationSeparate(GLenum a, GLenum b) { Record(Call("glBlendEquationSeparate", I(a), I(b))); }
void GL_APIENTRY BlendBarrier() { Record(Call("glBlendBarrier")); }
void GL_APIENTRY ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a) { Record(Call("glColorMask", B(r), B(g), B(b), B(a))); }
void GL_APIENTRY DepthFunc(GLenum f) { Record(Call("glDepthFunc", I(f))); }
void GL_APIENTRY DepthMask(GLboolean m) { Record(Call("glDepthMask", B(m))); }
// The reference keeps its sign and the mask stays unsigned, so a mask with all 32 bits set is
// recorded as 4294967295.
void GL_APIENTRY StencilFuncSeparate(GLenum face, GLenum f, GLint ref, GLuint mask) { Record(Call("glStencilFuncSeparate", I(face), I(f), ref, mask)); }
void GL_APIENTRY StencilOpSeparate(GLenum face, GLenum a, GLenum b, GLenum c) { Record(Call("glStencilOpSeparate", I(face), I(a), I(b), I(c))); }
void GL_APIENTRY StencilFunc(GLenum f, GLint ref, GLuint mask) { Record(Call("glStencilFunc", I(f), ref, mask)); }
void GL_APIENTRY StencilOp(GLenum a, GLenum b, GLenum c) { Record(Call("glStencilOp", I(a), I(b), I(c))); }
void GL_APIENTRY StencilMask(GLuint m) { Record(Call("glStencilMask", m)); }
void GL_APIENTRY CullFace(GLenum f) { Record(Call("glCullFace", I(f))); }
void GL_APIENTRY FrontFace(GLenum f) { Record(Call("glFrontFace", I(f))); }
// Both floats are cut toward zero for the record: a slope of -1.5 shows as -1 and 0.5 shows as 0.
// Fractional offsets therefore cannot be told apart by the text.
void GL_APIENTRY PolygonOffset(GLfloat slope, GLfloat units) { Record(Call("glPolygonOffset", static_cast<long long>(slope), static_cast<long long>(units))); }
void GL_APIENTRY BindSampler(GLuint unit, GLuint sampler) { Record(Call("glBindSampler", unit, sampler)); }
void GL_APIENTRY BindBuffer(GLenum target, GLuint buffer) { Record(Call("glBindBuffer", I(target), buffer)); }
void GL_APIENTRY BindBufferBase(GLenum target, GLuint point, GLuint buffer) { Record(Call("glBindBufferBase", I(target), point, buffer)); }
void GL_APIENTRY UseProgram(GLuint p) { Record(Call("glUseProgram", p)); }
void GL_APIENTRY BeginTransformFeedback(GLenum mode) { Record(Call("glBeginTransformFeedback", I(mode))); }
void GL_APIENTRY EndTransformFeedback() { Record(Call("glEndTransformFeedback")); }
void GL_APIENTRY ActiveTexture(GLenum t) { Record(Call("glActiveTexture", I(t))); }
void GL_APIENTRY BindTexture(GLenum target, GLuint t) { Record(Call("glBindTexture", I(target), t)); }
void GL_APIENTRY PixelStorei(GLenum p, GLint v) { Record(Call("glPixelStorei", I(p), v)); }
void GL_APIENTRY BindVertexArray(GLuint v) { Record(Call("glBindVertexArray", v)); }
// Generation is silent here, whereas deletion is recorded. glGenBuffers, in contrast, records its
// count.
void GL_APIENTRY GenVertexArrays(GLsizei n, GLuint* v) { for (GLsizei i = 0; i < n; ++i) v[i] = s_NextName++; }
// Only the first name is recorded and the count is dropped, so deleting several arrays at once
// looks like deleting one. The list must hold at least one name.
void GL_APIENTRY DeleteVertexArrays(GLsizei, const GLuint* v) { Record(Call("glDeleteVertexArrays", v[0])); }
void GL_APIENTRY EnableVertexAttribArray(GLuint i) { Record(Call("glEnableVertexAttribArray", i)); }
void GL_APIENTRY DisableVertexAttribArray(GLuint i) { Record(Call("glDisableVertexAttribArray", i)); }
// With a buffer bound the pointer argument is a byte offset, so it is recorded as a plain number:
// an attribute 12 bytes into the vertex ends in 12.
void GL_APIENTRY VertexAttribPointer(GLuint i, GLint n, GLenum type, GLboolean norm, GLsizei stride, const void* p)
{ Record(Call("glVertexAttribPointer", i, n, I(type), B(norm), stride, static_cast<long long>(reinterpret_cast<std::uintptr_t>(p)))); }
void GL_APIENTRY VertexAttribIPointer(GLuint i, GLint n, GLenum type, GLsizei stride, const void* p)
{ Record(Call("glVertexAttribIPointer", i, n, I(type), stride, static_cast<long long>(reinterpret_cast<std::uintptr_t>(p)))); }
void GL_APIENTRY Viewport(GLint x, GLint y, GLsizei w, GLsizei h) { Record(Call("glViewport", x, y, w, h)); }
void GL_APIENTRY Scissor(GLint x, GLint y, GLsizei w, GLsizei h) { Record(Call("glScissor", x, y, w, h)); }
void GL_APIENTRY ClearFn(GLbitfield bits) { Record(Call("glClear", bits)); }
// The colour is left out of the record; the text is just "glClearColor()" whatever the values. The
// depth clear value is treated the same way.
void GL_APIENTRY ClearColor(GLfloat, GLfloat, GLfloat, GLfloat) { Record(Call("glClearColor")); }
void GL_APIENTRY ClearDepthf(GLfloat) { Record(Call("glClearDepthf")); }
void GL_APIENTRY ClearStencil(GLint s) { Record(Call("glClearStencil", s)); }
void GL_APIENTRY BindFramebuffer(GLenum target, GLuint f) { Record(Call("glBindFramebuffer", I(target), f)); }
// Shared by textures and framebuffers, and silent. Resolve asks the other tables first, so this
// serves only names they do not answer.
void GL_APIENTRY GenNames(GLsizei n, GLuint* v) { for (GLsizei i = 0; i < n; ++i) v[i] = s_NextName++; }
// The count is recorded but not the new names, so two buffers made in one call give
// "glGenBuffers(2)".
void GL_APIENTRY GenBuffers(GLsizei n, GLuint* v) { for (GLsizei i = 0; i < n; ++i) v[i] = s_NextName++; Record(Call("glGenBuffers", n)); }
void GL_APIENTRY DeleteNames(GLsizei, const GLuint*) {}
void GL_APIENTRY DeleteBuffers(GLsizei, const GLuint* v) { Record(Call("glDeleteBuffers", v[0])); }
void GL_APIENTRY TexParameteri(GLenum, GLenum, GLint) {}
void GL_APIENTRY TexImage2D(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*) {}
void GL_APIENTRY FramebufferTexture2D(GLenum, GLenum, GLenum, GLuint, GLint) {}
// Tests steer this through driver.framebufferStatus, for example to make a framebuffer count as
// incomplete.
GLenum GL_APIENTRY CheckFramebufferStatus(GLenum) { return s_Active != nullptr ? s_Active->driver.framebufferStatus : GL_FRAMEBUFFER_COMPLETE; }
// Size and usage are recorded, but not whether data was passed, so an allocation with null data
// looks the same as an upload.
void GL_APIENTRY BufferData(GLenum target, GLsizeiptr size, const void*, GLenum usage) { Record(Call("glBufferData", I(target), static_cast<long long>(size), I(usage))); }
void GL_APIENTRY BufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void*) { Record(Call("glBufferSubData", I(target), static_cast<long long>(offset), static_cast<long long>(size))); }
// Mappings hand out one scratch block; the test reads what was written.
unsigned char s_MapScratch[1 << 16];
// The offset is recorded but does not move the pointer: every mapping starts at the beginning of
// the scratch block, so a later one overwrites what an earlier one wrote. The block holds 65536
// bytes; a request for 65537 is still recorded but returns null, like a failed mapping.
void* GL_APIENTRY MapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access)
{ Record(Call("glMapBufferRange", I(target), static_cast<long long>(offset), static_cast<long long>(length), access)); return length <= static_cast<GLsizeiptr>(sizeof(s_MapScratch)) ? s_MapScratch : nullptr; }
void GL_APIENTRY FlushMappedBufferRange(GLenum target, GLintptr offset, GLsizeiptr length) { Record(Call("glFlushMappedBufferRange", I(target), static_cast<long long>(offset), static_cast<long long>(length))); }
// GL_TRUE tells the caller that the contents survived, so the path for a lost mapping is not
// taken.
GLboolean GL_APIENTRY UnmapBuffer(GLenum target) { Record(Call("glUnmapBuffer", I(target))); return GL_TRUE; }
void GL_APIENTRY CopyBufferSubData(GLenum read, GLenum write, GLintptr from, GLintptr to, GLsizeiptr size)
{ Record(Call("glCopyBufferSubData", I(read), I(write), static_cast<long long>(from), static_cast<long long>(to), static_cast<long long>(size))); }
// The index offset is recorded in bytes, not in indices: starting at the sixth 16-bit index shows
// as 10.
void GL_APIENTRY DrawElements(GLenum mode, GLsizei count, GLenum type, const void* offset)
{ Record(Call("glDrawElements", I(mode), count, I(type), static_cast<long long>(reinterpret_cast<std::uintptr_t>(offset)))); }
void GL_APIENTRY DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* offset, GLint base)
{ Record(Call("glDrawElementsBaseVertex", I(mode), count, I(type), static_cast<long long>(reinterpret_cast<std::uintptr_t>(offset)), base)); }
void GL_APIENTRY DrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* offset, GLsizei n)
{ Record(Call("glDrawElementsInstanced", I(mode), count, I(type), static_cast<long long>(reinterpret_cast<std::uintptr_t>(offset)), n)); }
void GL_APIENTRY DrawArrays(GLenum mode, GLint first, GLsizei count) { Record(Call("glDrawArrays", I(mode), first, count)); }
void GL_APIENTRY DrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei n) { Record(Call("glDrawArraysInstanced", I(mode), first, count, n)); }
// Only the location is kept; neither the matrix count nor the values can be checked from the
// record.
void GL_APIENTRY UniformMatrix4fv(GLint location, GLsizei, GLboolean, const GLfloat*) { Record(Call("glUniformMatrix4fv", location)); }
// The number of attachments is recorded, not which ones.
void GL_APIENTRY InvalidateFramebuffer(GLenum target, GLsizei n, const GLenum*) { Record(Call("glInvalidateFramebuffer", I(target), n)); }
void GL_APIENTRY Finish() { Record(Call("glFinish")); }
// Wrong arguments do not raise an error here, so a clean error state says nothing about whether a
// real driver would accept the calls.
GLenum GL_APIENTRY GetError() { return GL_NO_ERROR; }
// Only the colour write mask has four values; every other query one.
void GL_APIENTRY GetBooleanv(GLenum name, GLboolean* v)
{
    // Writing four values for any other name could run past a caller's single GLboolean. The
    // answers are true regardless of earlier glColorMask or glDepthMask calls.
    const int count = name == GL_COLOR_WRITEMASK ? 4 : 1;
    for (int i = 0; i < count; ++i)
        v[i] = GL_TRUE;
}
// clang-format on

const GLubyte* GL_APIENTRY GetString(GLenum name)
{
    if (s_Active == nullptr)
        return nullptr;
    const FakeGLDriver& d = s_Active->driver;
    // Static because the returned pointer must outlive the call. The next GL_EXTENSIONS query
    // rebuilds the string, so callers should copy it; the other cases point straight into the
    // driver's own strings.
    static std::string s_Joined;
    switch (name)
    {
    case GL_VENDOR: return reinterpret_cast<const GLubyte*>(d.vendor.c_str());
    case GL_RENDERER: return reinterpret_cast<const GLubyte*>(d.renderer.c_str());
    case GL_VERSION: return reinterpret_cast<const GLubyte*>(d.version.c_str());
    case GL_EXTENSIONS:
        s_Joined.clear();
        // The separator goes in front of every entry but the first: two extensions A and B give "A
        // B", and an empty list gives an empty string, not null.
        for (const std::string& e : d.extensions)
            s_Joined += (s_Joined.empty() ? "" : " ") + e;
        return reinterpret_cast<const GLubyte*>(s_Joined.c_str());
    default: return nullptr;
    }
}

const GLubyte* GL_APIENTRY GetStringi(GLenum, GLuint index)
{
    // The name argument is ignored, so any query is answered from the extension list. An index at
    // or past its end gives null.
    if (s_Active == nullptr || index >= s_Active->driver.extensions.size())
        return nullptr;
    return reinterpret_cast<const GLubyte*>(s_Active->driver.extensions[index].c_str());
}

void GL_APIENTRY GetIntegerv(GLenum name, GLint* value)
{
    *value = 0;
    if (s_Active == nullptr)
        return;
    // The count is taken from the list itself, so it agrees with what GetStringi can return; a
    // GL_NUM_EXTENSIONS entry in the integers map has no effect.
    if (name == GL_NUM_EXTENSIONS)
    {
        *value = static_cast<GLint>(s_Active->driver.extensions.size());
        return;
    }
    // A name that is not in the map leaves the zero written above and raises no error. Using find
    // keeps the query from adding entries to the map.
    auto found = s_Active->driver.integers.find(name);
    if (found != s_Active->driver.integers.end())
        *value = found->second;
}

// Pairs a GL name with its recorder. The pointer type is erased, since one table holds functions
// of many signatures.
struct Entry
{
    const char* name;
    void* function;
};

// The cast drops the signature, so the compiler does not notice a recorder whose parameters differ
// from those GL declares; the caller would simply pass the wrong arguments.
#define ENTRY(glName, fn) {glName, reinterpret_cast<void*>(fn)}
// A recorder takes effect only once it has a row here. One function may serve several names, as
// GenNames does for textures and framebuffers.
const Entry kEntries[] = {
    ENTRY("glEnable", Enable), ENTRY("glDisable", Disable), ENTRY("glBlendFuncSeparate", BlendFuncSeparate),
    ENTRY("glBlendEquation", BlendEquation), ENTRY("glBlendEquationSeparate", BlendEquationSeparate),
    ENTRY("glBlendBarrier", BlendBarrier), ENTRY("glColorMask", ColorMask), ENTRY("glDepthFunc", DepthFunc),
    ENTRY("glDepthMask", DepthMask), ENTRY("glStencilFuncSeparate", StencilFuncSeparate),
    ENTRY("glStencilOpSeparate", StencilOpSeparate), ENTRY("glStencilFunc", StencilFunc),
    ENTRY("glStencilOp", StencilOp), ENTRY("glStencilMask", StencilMask), ENTRY("glCullFace", CullFace),
    ENTRY("glFrontFace", FrontFace), ENTRY("glPolygonOffset", PolygonOffset), ENTRY("glBindSampler", BindSampler),
    ENTRY("glBindBuffer", BindBuffer), ENTRY("glBindBufferBase", BindBufferBase), ENTRY("glUseProgram", UseProgram),
    ENTRY("glBeginTransformFeedback", BeginTransformFeedback), ENTRY("glEndTransformFeedback", EndTransformFeedback),
    ENTRY("glActiveTexture", ActiveTexture), ENTRY("glBindTexture", BindTexture), ENTRY("glPixelStorei", PixelStorei),
    ENTRY("glBindVertexArray", BindVertexArray), ENTRY("glGenVertexArrays", GenVertexArrays),
    ENTRY("glDeleteVertexArrays", DeleteVertexArrays), ENTRY("glEnableVertexAttribArray", EnableVertexAttribArray),
    ENTRY("glDisableVertexAttribArray", DisableVertexAttribArray), ENTRY("glVertexAttribPointer", VertexAttribPointer),
    ENTRY("glVertexAttribIPointer", VertexAttribIPointer), ENTRY("glViewport", Viewport), ENTRY("glScissor", Scissor),
    ENTRY("glClear", ClearFn), ENTRY("glClearColor", ClearColor), ENTRY("glClearDepthf", ClearDepthf),
    ENTRY("glClearStencil", ClearStencil), ENTRY("glBindFramebuffer", BindFramebuffer),
    ENTRY("glGenFramebuffers", GenNames), ENTRY("glGenTextures", GenNames), ENTRY("glGenBuffers", GenBuffers),
    ENTRY("glDeleteTextures", DeleteNames), ENTRY("glDeleteFramebuffers", DeleteNames),
    ENTRY("glDeleteBuffers", DeleteBuffers), ENTRY("glTexParameteri", TexParameteri), ENTRY("glTexImage2D", TexImage2D),
    ENTRY("glFramebufferTexture2D", FramebufferTexture2D), ENTRY("glCheckFramebufferStatus", CheckFramebufferStatus),
    ENTRY("glBufferData", BufferData), ENTRY("glBufferSubData", BufferSubData), ENTRY("glDrawElements", DrawElements),
    ENTRY("glMapBufferRange", MapBufferRange), ENTRY("glFlushMappedBufferRange", FlushMappedBufferRange),
    ENTRY("glUnmapBuffer", UnmapBuffer), ENTRY("glCopyBufferSubData", CopyBufferSubData),
    ENTRY("glDrawElementsBaseVertex", DrawElementsBaseVertex), ENTRY("glDrawElementsInstanced", DrawElementsInstanced),
    ENTRY("glDrawArrays", DrawArrays), ENTRY("glDrawArraysInstanced", DrawArraysInstanced),
    ENTRY("glUniformMatrix4fv", UniformMatrix4fv), ENTRY("glInvalidateFramebuffer", InvalidateFramebuffer),
    ENTRY("glFinish", Finish), ENTRY("glGetError", GetError), ENTRY("glGetBooleanv", GetBooleanv),
    ENTRY("glGetString", GetString), ENTRY("glGetStringi", GetStringi), ENTRY("glGetIntegerv", GetIntegerv),
};
#undef ENTRY
} // namespace RecordingGLCore

// Defaults describe an ES 3.0 driver. The version string and these integers are separate, so a
// test that plays another version has to change both to keep the queries consistent. Anything not
// listed answers 0, including the alpha, depth and stencil bits.
FakeGLDriver::FakeGLDriver()
{
    integers = {{GL_MAJOR_VERSION, 3},
                {GL_MINOR_VERSION, 0},
                {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 4},
                {GL_MAX_TEXTURE_SIZE, 4096},
                {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096},
                {GL_MAX_RENDERBUFFER_SIZE, 4096},
                {GL_MAX_COLOR_ATTACHMENTS, 4},
                {GL_MAX_VERTEX_ATTRIBS, 4},
                {GL_MAX_UNIFORM_BUFFER_BINDINGS, 2},
                {GL_MAX_SAMPLES, 4},
                {GL_RED_BITS, 8},
                {GL_GREEN_BITS, 8},
                {GL_BLUE_BITS, 8}};
}

RecordingGL::RecordingGL()
{
    // The newest instance takes over recording. An older one stops receiving calls and does not
    // become active again when the newer one is destroyed.
    RecordingGLCore::s_Active = this;
}

RecordingGL::~RecordingGL()
{
    // The check protects a newer instance: with A made before B, destroying A leaves B recording,
    // and only destroying B clears the pointer.
    if (RecordingGLCore::s_Active == this)
        RecordingGLCore::s_Active = nullptr;
}

void* RecordingGL::Resolve(const char* name, void*)
{
    // The first table that answers wins, so these four take precedence over a row of the same name
    // in kEntries. The user argument is not used.
    if (void* framebuffer = ResolveFramebufferGLEntry(name))
        return framebuffer;
    if (void* texture = ResolveTextureGLEntry(name))
        return texture;
    if (void* program = ResolveProgramGLEntry(name))
        return program;
    if (void* compute = ResolveComputeGLEntry(name))
        return compute;
    for (const RecordingGLCore::Entry& entry : RecordingGLCore::kEntries)
    {
        // The whole name must match, so glDrawElements does not pick up glDrawElementsInstanced.
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    // Null marks an entry point this fake does not offer, so a device must cope with it or not
    // call it.
    return nullptr;
}

void RecordGLCall(std::string call)
{
    // Goes into the same list as the calls recorded here, which keeps the order across all the
    // entry-point tables.
    RecordingGLCore::Record(std::move(call));
}

const FakeGLDriver* ActiveFakeGLDriver()
{
    // Null when no RecordingGL is active. The pointer lasts only as long as that instance, so it
    // should be fetched anew for each call.
    return RecordingGLCore::s_Active != nullptr ? &RecordingGLCore::s_Active->driver : nullptr;
}

std::vector<std::string> RecordingGL::Filter(const char* prefix) const
{
    std::vector<std::string> result;
    for (const std::string& call : calls)
    {
        // Searching backwards from position 0 can only match at the start. The prefix
        // "glBlendEquation" also takes in glBlendEquationSeparate; adding the opening bracket
        // narrows it to the one function.
        if (call.rfind(prefix, 0) == 0)
            result.push_back(call);
    }
    return result;
}

// Compares the complete text, arguments included, so the expected string is best built with Call
// to get the same spacing and number format.
int RecordingGL::Count(const std::string& call) const
{
    int count = 0;
    for (const std::string& c : calls)
        count += c == call ? 1 : 0;
    return count;
}

// Handles calls without arguments, such as "glFinish()"; overload resolution prefers it to the
// template with an empty pack.
std::string Call(const char* name)
{
    return std::string(name) + "()";
}
