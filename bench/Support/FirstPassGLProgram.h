// The GL program a shader's first pass draws with on the GLES device: the
// first variant of the pass's vertex-slot program (a GLSL program holds every
// stage). The raw GL twins of the drawing benchmarks use it to draw with the
// very program the engine draws with. Header only: it links nothing more than
// the benchmarks that include it link already.
#pragma once

#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Passes/GlintformProgram.h"
#include "Runtime/Shaders/Shader/Shader.h"

// 0 when the shader has no pass or the variant no GL program.
inline GLuint FirstPassGLProgram(const Shader* shader)
{
    const Glintform::ShaderRuntime* runtime =
        shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 ||
        runtime->GetSubShader(0)->GetPassCount() == 0)
        return 0;
    const Glintform::Program* program =
        runtime->GetSubShader(0)->GetPass(0)->GetState().GetProgram(1);
    if (program == nullptr || program->GetSubProgramCount() == 0)
        return 0;
    const auto* gpuProgram =
        static_cast<const GpuProgramGLES*>(program->GetSubProgram(0)->GetGpuProgram());
    return gpuProgram != nullptr ? gpuProgram->GetGLProgram() : 0;
}
