/*
 * Keeps fixed-size stacks of matrices and uses three of them to save and restore the device's
 * view, world and projection matrices. The three are pushed and popped together, so their depths
 * stay equal, and each push of the device's matrices needs a matching pop.
 */
#include "Runtime/GfxDevice/Core/MatrixStack.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"

MatrixStack::MatrixStack()
{
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& m)
{
    // Depth starts at 1 and stops at 16, so 15 pushes fit.
    if (m_Depth >= kMaxDepth)
    {
        ReportLogMessage("Matrix stack full depth reached", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    // The matrix goes into the current top slot before the depth grows, so the matching Pop makes
    // it the top again.
    m_Matrices[m_Depth - 1] = m;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ReportLogMessage("Matrix stack empty", 0, __FILE__, __LINE__, kLogModeError, 0);
        return;
    }
    --m_Depth;
}

namespace
{
struct DeviceMatrixStacks
{
    MatrixStack view;
    MatrixStack world;
    MatrixStack projection;
};

DeviceMatrixStacks& Stacks()
{
    static DeviceMatrixStacks s_Stacks;
    return s_Stacks;
}
} // namespace

void PushDeviceMatrices(GfxDevice& device)
{
    DeviceMatrixStacks& stacks = Stacks();
    stacks.view.Push(device.GetViewMatrix());
    stacks.world.Push(device.GetWorldMatrix());
    stacks.projection.Push(device.GetProjectionMatrix());
}

void PopDeviceMatrices(GfxDevice& device)
{
    DeviceMatrixStacks& stacks = Stacks();
    stacks.view.Pop();
    stacks.world.Pop();
    stacks.projection.Pop();
    device.SetViewMatrix(stacks.view.GetMatrix());
    device.SetWorldMatrix(stacks.world.GetMatrix());
    device.SetProjectionMatrix(stacks.projection.GetMatrix());
}
