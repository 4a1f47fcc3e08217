// Compute entry points of the recording table: image bindings, dispatches,
// indirect draws, program uniforms (recorded with their first value, in
// decimal), and the program-interface queries that reflect storage blocks
// from the fake program driver.
#include "tests/Runtime/GfxDevice/GLES/RecordingGLPrograms.h"

#include <cstring>

// Named, not anonymous: the recording files share a program and define the
// same entry-point names.
namespace RecordingGLCompute
{
// GLenum is unsigned 32-bit; signed 64 bits holds each of its values unchanged, so GL_RGBA8 stays
// 32856.
long long I(GLenum v)
{
    return static_cast<long long>(v);
}

// Shared by the float, int and unsigned variants below. Only v[0] is read, so v must point at one
// element or more, and two uploads that differ after their first component leave the same record.
template <class T> void RecordUniform(const char* name, GLuint program, GLint location, GLsizei count, const T* v)
{
    // The cast drops the fraction towards zero: 0.75 is recorded as 0 and -1.5 as -1, so a test
    // needs whole numbers to tell float values apart.
    RecordGLCall(Call(name, program, location, count, static_cast<long long>(v[0])));
}

// clang-format off
void GL_APIENTRY BindImageTexture(GLuint unit, GLuint texture, GLint level, GLboolean layered, GLint layer, GLenum access, GLenum format)
{ RecordGLCall(Call("glBindImageTexture", unit, texture, level, layered ? 1 : 0, layer, I(access), I(format))); }
void GL_APIENTRY DispatchCompute(GLuint x, GLuint y, GLuint z) { RecordGLCall(Call("glDispatchCompute", x, y, z)); }
// With an indirect buffer bound, GL takes this pointer as a byte offset, so it is recorded as a
// number: an offset of 16 reads 16.
void GL_APIENTRY DrawArraysIndirect(GLenum mode, const void* offset)
{ RecordGLCall(Call("glDrawArraysIndirect", I(mode), static_cast<long long>(reinterpret_cast<std::uintptr_t>(offset)))); }
// The argument is pasted into both the function name and the recorded string, which keeps them in
// step: FV(3) defines ProgramUniform3fv and records "glProgramUniform3fv". It does not change how
// much of v is read.
#define FV(n) void GL_APIENTRY ProgramUniform##n##fv(GLuint p, GLint l, GLsizei c, const GLfloat* v) { RecordUniform("glProgramUniform" #n "fv", p, l, c, v); }
#define IV(n) void GL_APIENTRY ProgramUniform##n##iv(GLuint p, GLint l, GLsizei c, const GLint* v) { RecordUniform("glProgramUniform" #n "iv", p, l, c, v); }
#define UIV(n) void GL_APIENTRY ProgramUniform##n##uiv(GLuint p, GLint l, GLsizei c, const GLuint* v) { RecordUniform("glProgramUniform" #n "uiv", p, l, c, v); }
// The transpose flag is recorded as 1 or 0, then the first matrix element without its fraction, so
// an identity matrix ends in 1.
#define MAT(shape) void GL_APIENTRY ProgramUniformMatrix##shape##fv(GLuint p, GLint l, GLsizei c, GLboolean t, const GLfloat* v) \
{ RecordGLCall(Call("glProgramUniformMatrix" #shape "fv", p, l, c, t ? 1 : 0, static_cast<long long>(v[0]))); }
FV(1) FV(2) FV(3) FV(4) IV(1) IV(2) IV(3) IV(4) UIV(1) UIV(2) UIV(3) UIV(4)
MAT(2) MAT(3) MAT(4) MAT(2x3) MAT(3x2) MAT(2x4) MAT(4x2) MAT(3x4) MAT(4x3)
#undef FV
#undef IV
#undef UIV
#undef MAT
// clang-format on

void GL_APIENTRY GetProgramInterfaceiv(GLuint, GLenum interface, GLenum pname, GLint* value)
{
    *value = 0;
    // Any other interface or property keeps the 0 set above, which a caller reads as having no
    // such resources. With two blocks in the fake list the answer is 2.
    if (interface == GL_SHADER_STORAGE_BLOCK && pname == GL_ACTIVE_RESOURCES)
        *value = static_cast<GLint>(FakeGLPrograms().storageBlocks.size());
}

// The index counts through storageBlocks in list order, from 0 up to the count
// GetProgramInterfaceiv gave. Program and interface are ignored, so each program shows the same
// blocks.
void GL_APIENTRY GetProgramResourceName(GLuint, GLenum, GLuint index, GLsizei bufSize, GLsizei* length, GLchar* name)
{
    // at() throws std::out_of_range for an index past the list, so a bad query stops the test
    // instead of reading stray memory.
    const std::string& text = FakeGLPrograms().storageBlocks.at(index).first;
    std::strncpy(name, text.c_str(), static_cast<std::size_t>(bufSize));
    if (length != nullptr)
        *length = static_cast<GLsizei>(text.size());
}

// Looks at the first property alone and writes one value, so a caller must ask for the binding in
// a query of its own.
void GL_APIENTRY GetProgramResourceiv(GLuint, GLenum interface, GLuint index, GLsizei, const GLenum* props, GLsizei,
                                      GLsizei*, GLint* values)
{
    // A block stored as ("Lights", 3) answers 3. Other queries get -1, which cannot be mistaken
    // for the valid binding 0.
    values[0] = interface == GL_SHADER_STORAGE_BLOCK && props[0] == GL_BUFFER_BINDING
                    ? FakeGLPrograms().storageBlocks.at(index).second
                    : -1;
}

// Image uniforms answer their location as their unit.
void GL_APIENTRY GetUniformiv(GLuint, GLint location, GLint* value)
{
    *value = location;
}

// The pointer has lost its signature, so whoever receives it must cast it back to the exact GL
// function type before calling.
struct Entry
{
    const char* name;
    void* function;
};

// Builds the lookup name from the function's own name, so ENTRY(DispatchCompute) answers to
// "glDispatchCompute". A function listed here must therefore be spelled as in GL without the
// prefix.
#define ENTRY(fn) {"gl" #fn, reinterpret_cast<void*>(fn)}
const Entry kEntries[] = {
    ENTRY(BindImageTexture),        ENTRY(DispatchCompute),          ENTRY(DrawArraysIndirect),
    ENTRY(ProgramUniform1fv),       ENTRY(ProgramUniform2fv),        ENTRY(ProgramUniform3fv),
    ENTRY(ProgramUniform4fv),       ENTRY(ProgramUniform1iv),        ENTRY(ProgramUniform2iv),
    ENTRY(ProgramUniform3iv),       ENTRY(ProgramUniform4iv),        ENTRY(ProgramUniform1uiv),
    ENTRY(ProgramUniform2uiv),      ENTRY(ProgramUniform3uiv),       ENTRY(ProgramUniform4uiv),
    ENTRY(ProgramUniformMatrix2fv), ENTRY(ProgramUniformMatrix3fv),  ENTRY(ProgramUniformMatrix4fv),
    ENTRY(ProgramUniformMatrix2x3fv), ENTRY(ProgramUniformMatrix3x2fv), ENTRY(ProgramUniformMatrix2x4fv),
    ENTRY(ProgramUniformMatrix4x2fv), ENTRY(ProgramUniformMatrix3x4fv), ENTRY(ProgramUniformMatrix4x3fv),
    ENTRY(GetProgramInterfaceiv),   ENTRY(GetProgramResourceName),   ENTRY(GetProgramResourceiv),
    ENTRY(GetUniformiv),
};
#undef ENTRY
} // namespace RecordingGLCompute

// Names are compared exactly, case included, and name must not be null.
void* ResolveComputeGLEntry(const char* name)
{
    for (const RecordingGLCompute::Entry& entry : RecordingGLCompute::kEntries)
    {
        if (std::strcmp(entry.name, name) == 0)
            return entry.function;
    }
    // Null tells the caller that this table has no such entry; nothing is recorded for a failed
    // lookup.
    return nullptr;
}
