// Framebuffer, renderbuffer, blit, read-back and label entry points of the
// recording table, and scripted shader entry points a test installs itself.
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

#include <cmath>
#include <cstring>

// Named, not anonymous: the recording files share a program and define the
// same entry-point names.
namespace RecordingGLFramebuffers
{
// Widening keeps the enum's value, so GL_FRAMEBUFFER is passed on as 36160.
long long I(GLenum v)
{
    return static_cast<long long>(v);
}

// One counter serves framebuffers, renderbuffers, shaders and programs, so no two of them share a
// name here. It is not reset between tests, so the numbers a test sees depend on what ran before
// it in the process.
GLuint s_NextName = 700;
// Keyed by type and name together, since GL numbers each kind of object separately: texture 5 and
// buffer 5 keep their own labels.
std::map<std::pair<GLenum, GLuint>, std::string> s_Labels;

// clang-format off
void GL_APIENTRY GenFramebuffers(GLsizei n, GLuint* v) { for (GLsizei i = 0; i < n; ++i) v[i] = s_NextName++; RecordGLCall(Call("glGenFramebuffers", n)); }
// Only the first name is recorded and the count is dropped, so the array needs at least one
// element and a delete of three names shows just one.
void GL_APIENTRY DeleteFramebuffers(GLsizei, const GLuint* v) { RecordGLCall(Call("glDeleteFramebuffers", v[0])); }
void GL_APIENTRY FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level)
{ RecordGLCall(Call("glFramebufferTexture2D", I(target), I(attachment), I(textarget), texture, level)); }
// The recorded name carries the EXT suffix under which the table lists this function.
void GL_APIENTRY FramebufferTexture2DMultisample(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level, GLsizei samples)
{ RecordGLCall(Call("glFramebufferTexture2DMultisampleEXT", I(target), I(attachment), I(textarget), texture, level, samples)); }
void GL_APIENTRY FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum rbTarget, GLuint renderbuffer)
{ RecordGLCall(Call("glFramebufferRenderbuffer", I(target), I(attachment), I(rbTarget), renderbuffer)); }
// With the counter at 700 and n = 2 the caller gets 700 and 701. The record holds the count, not
// the names, so a test learns them from the array or from later calls.
void GL_APIENTRY GenRenderbuffers(GLsizei n, GLuint* v) { for (GLsizei i = 0; i < n; ++i) v[i] = s_NextName++; RecordGLCall(Call("glGenRenderbuffers", n)); }
void GL_APIENTRY BindRenderbuffer(GLenum target, GLuint renderbuffer) { RecordGLCall(Call("glBindRenderbuffer", I(target), renderbuffer)); }
void GL_APIENTRY RenderbufferStorage(GLenum target, GLenum format, GLsizei w, GLsizei h)
{ RecordGLCall(Call("glRenderbufferStorage", I(target), I(format), w, h)); }
void GL_APIENTRY RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum format, GLsizei w, GLsizei h)
{ RecordGLCall(Call("glRenderbufferStorageMultisample", I(target), samples, I(format), w, h)); }
void GL_APIENTRY DeleteRenderbuffers(GLsizei, const GLuint* v) { RecordGLCall(Call("glDeleteRenderbuffers", v[0])); }
// The argument count varies, so the text is put together by hand.
void GL_APIENTRY DrawBuffers(GLsizei n, const GLenum* buffers)
{
    // Two buffers, GL_COLOR_ATTACHMENT0 and GL_NONE, give "glDrawBuffers(2, 36064, 0)". With n = 0
    // the array is not read and the text is "glDrawBuffers(0)".
    std::string call = "glDrawBuffers(" + std::to_string(n);
    for (GLsizei i = 0; i < n; ++i)
        call += ", " + std::to_string(buffers[i]);
    RecordGLCall(call + ")");
}
void GL_APIENTRY BlitFramebuffer(GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask, GLenum filter)
{ RecordGLCall(Call("glBlitFramebuffer", sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, I(filter))); }
void GL_APIENTRY ReadBuffer(GLenum buffer) { RecordGLCall(Call("glReadBuffer", I(buffer))); }
// The destination is left unwritten, so the caller's buffer keeps its old contents and a test can
// check the request but not pixels.
void GL_APIENTRY ReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void*)
{ RecordGLCall(Call("glReadPixels", x, y, w, h, I(format), I(type))); }
void GL_APIENTRY CopyTexSubImage2D(GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h)
{ RecordGLCall(Call("glCopyTexSubImage2D", I(target), level, xo, yo, x, y, w, h)); }
// GL resolves from the bound read framebuffer to the bound draw framebuffer, so there are no
// arguments to record, just the place in the call order.
void GL_APIENTRY ResolveMultisampleFramebuffer() { RecordGLCall(Call("glResolveMultisampleFramebufferAPPLE")); }
// The label is read up to its terminating zero, both for the record and for the map; length is
// recorded but does not cut the text.
void GL_APIENTRY LabelObject(GLenum type, GLuint name, GLsizei length, const GLchar* label)
{
    RecordGLCall(Call("glLabelObjectEXT", I(type), name, length) + " " + label);
    // A second label for the same object replaces the first, so GetObjectLabel answers with the
    // latest.
    s_Labels[{type, name}] = label;
}
// Gives back what LabelObject stored, cut to the caller's buffer; length receives the characters
// copied, without the terminator, and must not be null.
void GL_APIENTRY GetObjectLabel(GLenum type, GLuint name, GLsizei size, GLsizei* length, GLchar* label)
{
    // find() is used because operator[] would add an empty label for each object asked about.
    auto found = s_Labels.find({type, name});
    const std::string text = found != s_Labels.end() ? found->second : std::string();
    // One byte is held back for the terminator: "Shadow" read with size 4 copies "Sha" and reports
    // length 3. An unlabelled object gives an empty string and 0.
    const std::size_t count = std::min<std::size_t>(text.size(), size > 0 ? std::size_t(size) - 1 : 0);
    std::memcpy(label, text.data(), count);
    label[count] = 0;
    *length = static_cast<GLsizei>(count);
}

// The stage is dropped and nothing is recorded, which is why GetShaderiv cannot tell shaders
// apart.
GLuint GL_APIENTRY CreateShader(GLenum) { return s_NextName++; }
// Each string of the array becomes its own element of sources, so a shader passed in two pieces
// adds two. The lengths are ignored, so the pieces must be zero-terminated.
void GL_APIENTRY ShaderSource(GLuint, GLsizei n, const GLchar* const* text, const GLint*)
{ for (GLsizei i = 0; i < n; ++i) RecordedShaders().sources.push_back(text[i]); }
// Does nothing: whether compilation succeeded is scripted by the compiles flag and read through
// GetShaderiv.
void GL_APIENTRY CompileShader(GLuint) {}
void GL_APIENTRY GetShaderiv(GLuint, GLenum name, GLint* value)
{
    const FakeShaderCompiler& compiler = RecordedShaders();
    switch (name)
    {
    case GL_COMPILE_STATUS: *value = compiler.compiles ? 1 : 0; break;
    // GL counts the terminator in this length, so the log "bad" reports 4 and an empty log reports
    // 1.
    case GL_INFO_LOG_LENGTH: *value = static_cast<GLint>(compiler.log.size() + 1); break;
    // The same answer for each shader, whatever stage was passed to CreateShader.
    case GL_SHADER_TYPE: *value = GL_FRAGMENT_SHADER; break;
    default: *value = 0;
    }
}
void GL_APIENTRY GetShaderInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log)
{
    const std::string& text = RecordedShaders().log;
    // A buffer of the size reported by GL_INFO_LOG_LENGTH holds the whole log and its terminator.
    // The written length is not returned.
    std::strncpy(log, text.c_str(), static_cast<std::size_t>(size));
}
GLuint GL_APIENTRY CreateProgram() { return s_NextName++; }
void GL_APIENTRY AttachShader(GLuint, GLuint) {}
// The attribute name follows the call text after a space; RecordingGLPrograms.cpp puts it among
// the arguments, so expected strings differ between the two.
void GL_APIENTRY BindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{ RecordGLCall(Call("glBindAttribLocation", program, index) + " " + name); }
void GL_APIENTRY LinkProgram(GLuint program) { RecordGLCall(Call("glLinkProgram", program)); }
void GL_APIENTRY GetProgramiv(GLuint, GLenum name, GLint* value)
{
    // Success comes from the scripted links flag alone, not from what was attached. Compile and
    // link share one log text.
    const FakeShaderCompiler& compiler = RecordedShaders();
    *value = name == GL_LINK_STATUS ? (compiler.links ? 1 : 0)
           : name == GL_INFO_LOG_LENGTH ? static_cast<GLint>(compiler.log.size() + 1) : 0;
}
void GL_APIENTRY GetProgramInfoLog(GLuint, GLsizei size, GLsizei*, GLchar* log)
{ std::strncpy(log, RecordedShaders().log.c_str(), static_cast<std::size_t>(size)); }
void GL_APIENTRY DeleteShader(GLuint) {}
void GL_APIENTRY DeleteProgram(GLuint program) { RecordGLCall(Call("glDeleteProgram", program)); }
// Knows two uniforms, at 3 and 4, which lets a test trace later uniform calls back to their names.
// Others give -1, the location GL ignores.
GLint GL_APIENTRY GetUniformLocation(GLuint, const GLchar* name)
{ return std::strcmp(name, "tex") == 0 ? 3 : std::strcmp(name, "uvOffsetAndScale") == 0 ? 4 : -1; }
void GL_APIENTRY Uniform1i(GLint location, GLint value) { RecordGLCall(Call("glUniform1i", location, value)); }
// Values in thousandths.
void GL_APIENTRY Uniform4fv(GLint location, GLsizei, const GLfloat* v)
{
    // Rounding instead of truncating keeps float error out of the record: 0.5 gives 500, and 0.29
    // gives 290 even if the product falls just below it.
    auto m = [](float f) { return static_cast<long long>(std::lround(f * 1000.0f)); };
    RecordGLCall(Call("glUniform4fv", location, m(v[0]), m(v[1]), m(v[2]), m(v[3])));
}
// clang-format on

struct Entry
{
    const char* name;
    void* function;
};

// Takes the GL name separately because some entries have an EXT or APPLE suffix that their
// function lacks.
#define ENTRY(glName, fn) {glName, reinterpret_cast<void*>(fn)}
// The shader and program functions above are not listed, so a lookup by name does not find them;
// they are reached through InstallScriptedShaderEntries.
const Entry kEntries[] = {
    ENTRY("glGenFramebuffers", GenFramebuffers), ENTRY("glDeleteFramebuffers", DeleteFramebuffers),
    ENTRY("glFramebufferTexture2D", FramebufferTexture2D),
    ENTRY("glFramebufferTexture2DMultisampleEXT", FramebufferTexture2DMultisample),
    ENTRY("glFramebufferRenderbuffer", FramebufferRenderbuffer), ENTRY("glGenRenderbuffers", GenRenderbuffers),
    ENTRY("glBindRenderbuffer", BindRenderbuffer), ENTRY("glRenderbufferStorage", RenderbufferStorage),
    ENTRY("glRenderbufferStorageMultisample", RenderbufferStorageMultisample),
    ENTRY("glDeleteRenderbuffers", DeleteRenderbuffers), ENTRY("glDrawBuffers", DrawBuffers),
    ENTRY("glBlitFramebuffer", BlitFramebuffer), ENTRY("glReadBuffer", ReadBuffer), ENTRY("glReadPixels", ReadPixels),
    ENTRY("glCopyTexSubImage2D", CopyTexSubImage2D),
    ENTRY("glResolveMultisampleFramebufferAPPLE", ResolveMultisampleFramebuffer),
    ENTRY("glLabelObjectEXT", LabelObject), ENTRY("glGetObjectLabelEXT", GetObjectLabel),
};
#undef ENTRY
} // namespace RecordingGLFramebuffers

// One script for the whole process, built on first use. Flags, log and sources a test changes stay
// changed until something sets them back.
FakeShaderCompiler& RecordedShaders()
{
    static FakeShaderCompiler compiler;
    return compiler;
}

// Labels outlast the test that set them, so clear them before checking that an object has none.
// The name counter keeps running.
void ClearRecordedLabels()
{
    RecordingGLFramebuffers::s_Labels.clear();
}

// Linear search by exact name; null means the name is not in this table.
void* ResolveFramebufferGLEntry(const char* name)
{
    for (const RecordingGLFramebuffers::Entry& entry : RecordingGLFramebuffers::kEntries)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    return nullptr;
}

// Overwrites the pointers directly, without a lookup by name. Run it after f has been filled,
// since whichever assignment comes last wins; members not named here keep their values.
void InstallScriptedShaderEntries(GLFunctions& f)
{
    f.CreateShader = RecordingGLFramebuffers::CreateShader;
    f.ShaderSource = RecordingGLFramebuffers::ShaderSource;
    f.CompileShader = RecordingGLFramebuffers::CompileShader;
    f.GetShaderiv = RecordingGLFramebuffers::GetShaderiv;
    f.GetShaderInfoLog = RecordingGLFramebuffers::GetShaderInfoLog;
    f.CreateProgram = RecordingGLFramebuffers::CreateProgram;
    f.AttachShader = RecordingGLFramebuffers::AttachShader;
    f.BindAttribLocation = RecordingGLFramebuffers::BindAttribLocation;
    f.LinkProgram = RecordingGLFramebuffers::LinkProgram;
    f.GetProgramiv = RecordingGLFramebuffers::GetProgramiv;
    f.GetProgramInfoLog = RecordingGLFramebuffers::GetProgramInfoLog;
    f.DeleteShader = RecordingGLFramebuffers::DeleteShader;
    f.DeleteProgram = RecordingGLFramebuffers::DeleteProgram;
    f.GetUniformLocation = RecordingGLFramebuffers::GetUniformLocation;
    f.Uniform1i = RecordingGLFramebuffers::Uniform1i;
    f.Uniform4fv = RecordingGLFramebuffers::Uniform4fv;
}
