// Native bodies of OrvixEngine.GL.
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/MatrixStack.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// Without a device (a player started without graphics) there are no
// matrices to keep.
void GLPushMatrixBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        PushDeviceMatrices(*device);
}

void GLPopMatrixBody()
{
    if (GfxDevice* device = GetGfxDevicePtr())
        PopDeviceMatrices(*device);
}

void Register_OrvixEngine_GL_PushMatrix()
{
    AddInternalCall("OrvixEngine.GL::PushMatrix", reinterpret_cast<const void*>(&GLPushMatrixBody));
}
void Register_OrvixEngine_GL_PopMatrix()
{
    AddInternalCall("OrvixEngine.GL::PopMatrix", reinterpret_cast<const void*>(&GLPopMatrixBody));
}

const ScriptBindingRegistrationFunction kGLBindings[] = {
    &Register_OrvixEngine_GL_PushMatrix,
    &Register_OrvixEngine_GL_PopMatrix,
};
const ScriptBindingRegistrationList s_GLBindings(kGLBindings);
} // namespace
