// The start-up baselines of the player benchmark: a program that only makes
// the OpenGL ES 3.2 context the player runs on (EGL on Mesa's surfaceless
// platform), clears a 640 x 480 renderbuffer and reads one pixel back, then
// tears everything down. With --draw it also compiles one small GLSL program
// and draws one triangle with it before the read-back: the least any first
// frame that draws costs on this driver (its shader compiler and its code
// generator start on first use). It prints the pixel and each step's time
// ("stage <name> <ms> <processor ms>") for the benchmark that runs it as a child.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>

#include "bench/player/StageClock.h"

#include <cstdio>
#include <cstring>

namespace
{
int Fail(const char* step)
{
    std::printf("failed: %s\n", step);
    return 1;
}

GLuint CompileStage(GLenum stage, const char* text)
{
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE ? shader : 0;
}

// One triangle over the middle of the target in a uniform colour.
bool DrawTriangle()
{
    const GLuint vertex =
        CompileStage(GL_VERTEX_SHADER, "#version 300 es\n"
                                       "in highp vec4 position;\n"
                                       "uniform highp mat4 mvp;\n"
                                       "void main() { gl_Position = mvp * position; }\n");
    const GLuint fragment =
        CompileStage(GL_FRAGMENT_SHADER, "#version 300 es\n"
                                         "precision mediump float;\n"
                                         "uniform vec4 color;\n"
                                         "out vec4 fragColor;\n"
                                         "void main() { fragColor = color; }\n");
    if (vertex == 0 || fragment == 0)
        return false;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
        return false;
    const float corners[12] = {-0.5f, -0.5f, 0.0f, 1.0f, 0.5f, -0.5f,
                               0.0f,  1.0f,  0.0f, 0.5f, 0.0f, 1.0f};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    // A surfaceless context starts with an empty viewport.
    glViewport(0, 0, 640, 480);
    glUseProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "mvp"), 1, GL_FALSE, identity);
    glUniform4f(glGetUniformLocation(program, "color"), 1.0f, 0.5f, 0.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    const bool draw = argc > 1 && std::strcmp(argv[1], "--draw") == 0;
    StageClock stages;
    const auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return Fail("eglGetPlatformDisplayEXT");
    const EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_ES_API))
        return Fail("display");
    // The surfaceless platform's configurations are all pbuffer ones.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return Fail("config");
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2,
                                        EGL_NONE};
    const EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT ||
        !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return Fail("context");
    stages.Stage("context");

    GLuint renderbuffer = 0;
    GLuint framebuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 640, 480);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
    glClearColor(0.2f, 0.3f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (draw && !DrawTriangle())
        return Fail("triangle");
    // The middle: the triangle's colour after a draw, else the clear colour.
    unsigned char pixel[4] = {};
    glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    stages.Stage("frame");

    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglTerminate(display);
    stages.Stage("teardown");
    std::printf("pixel %d %d %d\n", pixel[0], pixel[1], pixel[2]);
    return 0;
}
