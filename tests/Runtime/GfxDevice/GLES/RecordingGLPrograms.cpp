/*
 * Plays the shader and program part of a GL driver: commands are logged, while queries are
 * answered from two maps and the shared FakeGLPrograms() data. CreateShader notes the stage under
 * the new name; ShaderSource stores it with the text, and AttachShader uses it to mark programs
 * that have a vertex shader, which decides the link status. Shaders must therefore be created here
 * before they are sourced or attached. Uniform queries ignore the program name and read one list,
 * which a test fills first. The maps and counters last for the whole process.
 */
#include "tests/Runtime/GfxDevice/GLES/RecordingGLPrograms.h"

#include <cstring>
#include <map>

// Named, not anonymous: the recording files share a program and define the
// same entry-point names.
namespace RecordingGLPrograms
{
long long I(GLenum v)
{
    return static_cast<long long>(v);
}

// Separate starting points make shaders and programs easy to tell apart in a short log. Neither
// counter is reset here, so exact names depend on earlier tests.
GLuint s_NextShader = 700;
GLuint s_NextProgram = 800;
// Stage by shader name. DeleteShader leaves the entry in place, which does no harm as names are
// not handed out twice.
std::map<GLuint, GLenum> s_ShaderTypes;
// Programs with a vertex shader attached; only those link, as on a driver.
std::map<GLuint, bool> s_HasVertexShader;

// clang-format off
GLuint GL_APIENTRY CreateShader(GLenum type) { const GLuint s = s_NextShader++; s_ShaderTypes[s] = type; RecordGLCall(Call("glCreateShader", I(type))); return s; }
// Joins the pieces into one text, so "#version 310 es\n" and a body make a single element of
// sources. Pieces must be zero-terminated, as the lengths are ignored.
void GL_APIENTRY ShaderSource(GLuint shader, GLsizei count, const GLchar* const* text, const GLint*)
{
    std::string source;
    for (GLsizei i = 0; i < count; ++i)
        source += text[i];
    // Setting the source of one shader twice adds a second element instead of replacing the first.
    // A name CreateShader did not give out gets stage 0.
    FakeGLPrograms().sources.emplace_back(s_ShaderTypes[shader], source);
    RecordGLCall(Call("glShaderSource", shader));
}
void GL_APIENTRY CompileShader(GLuint shader) { RecordGLCall(Call("glCompileShader", shader)); }
void GL_APIENTRY GetShaderiv(GLuint, GLenum pname, GLint* value) { *value = pname == GL_COMPILE_STATUS ? 1 : 0; }
void GL_APIENTRY DeleteShader(GLuint shader) { RecordGLCall(Call("glDeleteShader", shader)); }
GLuint GL_APIENTRY CreateProgram() { RecordGLCall(Call("glCreateProgram")); return s_NextProgram++; }
// The mark is set once and not taken back, so the order in which stages are attached does not
// matter.
void GL_APIENTRY AttachShader(GLuint program, GLuint shader)
{
    if (s_ShaderTypes[shader] == GL_VERTEX_SHADER)
        s_HasVertexShader[program] = true;
    RecordGLCall(Call("glAttachShader", program, shader));
}
// Built by hand to place the name inside the parentheses, as in "glBindAttribLocation(800, 0,
// vertex)".
void GL_APIENTRY BindAttribLocation(GLuint program, GLuint index, const GLchar* name)
{ RecordGLCall("glBindAttribLocation(" + std::to_string(program) + ", " + std::to_string(index) + ", " + name + ")"); }
// Just logged: the status is worked out when GetProgramiv asks, from the shaders attached by then.
void GL_APIENTRY LinkProgram(GLuint program) { RecordGLCall(Call("glLinkProgram", program)); }
void GL_APIENTRY DeleteProgram(GLuint program) { RecordGLCall(Call("glDeleteProgram", program)); }
void GL_APIENTRY GetProgramiv(GLuint program, GLenum pname, GLint* value)
{
    switch (pname)
    {
    // An unknown program, or one with just a fragment shader, has no mark and reads as 0.
    case GL_LINK_STATUS: *value = s_HasVertexShader[program] ? 1 : 0; break;
    // Also the upper bound for GetActiveUniform: with 3 uniforms the valid indices are 0 to 2.
    case GL_ACTIVE_UNIFORMS: *value = static_cast<GLint>(FakeGLPrograms().uniforms.size()); break;
    case GL_GEOMETRY_INPUT_TYPE: *value = FakeGLPrograms().geometryInputType; break;
    default: *value = 0; break;
    }
}
void GL_APIENTRY GetActiveUniform(GLuint, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name)
{
    // An index outside the list throws std::out_of_range.
    const FakeGLUniform& u = FakeGLPrograms().uniforms.at(index);
    std::strncpy(name, u.name.c_str(), static_cast<std::size_t>(bufSize));
    if (length != nullptr)
        *length = static_cast<GLsizei>(u.name.size());
    *size = u.size;
    *type = u.type;
}
// "name", "name[0]" and "name[i]" of an array all resolve.
GLint GL_APIENTRY GetUniformLocation(GLuint, const GLchar* name)
{
    const std::string asked = name;
    for (const FakeGLUniform& u : FakeGLPrograms().uniforms)
    {
        // The exact match comes first, so a plain uniform, or an array asked for just as it is
        // listed, needs no parsing.
        if (asked == u.name)
            return u.location;
        const std::size_t bracket = u.name.find('[');
        // Compares the part before the bracket. For a listed "bones[0]", "bo" and "bone" fail
        // here, so past this line asked has at least the five characters of "bones".
        if (bracket == std::string::npos || asked.compare(0, bracket, u.name, 0, bracket) != 0)
            continue;
        // The bare array name means element 0: "bones" gives the listed location.
        if (asked.size() == bracket)
            return u.location;
        // The bracket test rejects longer names such as "bonesExtra". stoi stops at the closing
        // bracket, so with "bones[0]" at location 10, "bones[3]" gives 10 + 3 = 13.
        if (asked[bracket] == '[')
            return u.location + std::stoi(asked.substr(bracket + 1));
    }
    return -1;
}
void GL_APIENTRY Uniform1i(GLint location, GLint v) { RecordGLCall(Call("glUniform1i", location, v)); }
// Logs the location without values, as do the 2fv, 3fv and matrix versions, so tests can check
// that an upload happened but not what it held.
void GL_APIENTRY Uniform1fv(GLint location, GLsizei, const GLfloat*) { RecordGLCall(Call("glUniform1fv", location)); }
void GL_APIENTRY Uniform2fv(GLint location, GLsizei, const GLfloat*) { RecordGLCall(Call("glUniform2fv", location)); }
void GL_APIENTRY Uniform3fv(GLint location, GLsizei, const GLfloat*) { RecordGLCall(Call("glUniform3fv", location)); }
// Fractions are dropped, so 0.5 is logged as 0; the scripted version in
// RecordingGLFramebuffers.cpp logs thousandths instead.
void GL_APIENTRY Uniform4fv(GLint location, GLsizei, const GLfloat* v)
{ RecordGLCall(Call("glUniform4fv", location, static_cast<long long>(v[0]), static_cast<long long>(v[1]), static_cast<long long>(v[2]), static_cast<long long>(v[3]))); }
void GL_APIENTRY Uniform1iv(GLint location, GLsizei, const GLint* v) { RecordGLCall(Call("glUniform1iv", location, v[0])); }
void GL_APIENTRY Uniform4iv(GLint location, GLsizei, const GLint* v) { RecordGLCall(Call("glUniform4iv", location, v[0], v[1], v[2], v[3])); }
void GL_APIENTRY Uniform2uiv(GLint location, GLsizei, const GLuint* v) { RecordGLCall(Call("glUniform2uiv", location, v[0], v[1])); }
void GL_APIENTRY UniformMatrix3fv(GLint location, GLsizei, GLboolean, const GLfloat*) { RecordGLCall(Call("glUniformMatrix3fv", location)); }
void GL_APIENTRY PatchParameteri(GLenum pname, GLint value) { RecordGLCall(Call("glPatchParameteri", I(pname), value)); }
// clang-format on

struct Entry
{
    const char* name;
    void* function;
};

// The name is typed by hand, so it must match the GL spelling exactly or the lookup misses it.
#define ENTRY(glName, fn) {glName, reinterpret_cast<void*>(fn)}
const Entry kEntries[] = {
    ENTRY("glCreateShader", CreateShader),       ENTRY("glShaderSource", ShaderSource),
    ENTRY("glCompileShader", CompileShader),     ENTRY("glGetShaderiv", GetShaderiv),
    ENTRY("glDeleteShader", DeleteShader),       ENTRY("glCreateProgram", CreateProgram),
    ENTRY("glAttachShader", AttachShader),       ENTRY("glBindAttribLocation", BindAttribLocation),
    ENTRY("glLinkProgram", LinkProgram),         ENTRY("glDeleteProgram", DeleteProgram),
    ENTRY("glGetProgramiv", GetProgramiv),       ENTRY("glGetActiveUniform", GetActiveUniform),
    ENTRY("glGetUniformLocation", GetUniformLocation), ENTRY("glUniform1i", Uniform1i),
    ENTRY("glUniform1fv", Uniform1fv),           ENTRY("glUniform2fv", Uniform2fv),
    ENTRY("glUniform3fv", Uniform3fv),           ENTRY("glUniform4fv", Uniform4fv),
    ENTRY("glUniform1iv", Uniform1iv),           ENTRY("glUniform4iv", Uniform4iv),
    ENTRY("glUniform2uiv", Uniform2uiv),         ENTRY("glUniformMatrix3fv", UniformMatrix3fv), ENTRY("glPatchParameteri", PatchParameteri),
};
#undef ENTRY
} // namespace RecordingGLPrograms

// One driver for all tests in the process: uniforms and blocks stay listed, and sources keep
// growing, until a test clears them.
FakeGLProgramDriver& FakeGLPrograms()
{
    static FakeGLProgramDriver driver;
    return driver;
}

// Returns the function without its signature; the caller must cast it back to the matching GL
// type. Unknown names give null.
void* ResolveProgramGLEntry(const char* name)
{
    for (const RecordingGLPrograms::Entry& entry : RecordingGLPrograms::kEntries)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    return nullptr;
}
