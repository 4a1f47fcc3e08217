// A fixed-depth stack of matrices, and the three stacks (view, world,
// projection) behind the scripting API's push and pop of the device's
// matrices. Main thread only.
#pragma once

#include "Runtime/Base/Math/Matrix4x4f.h"

class GfxDevice;

class MatrixStack
{
public:
    static constexpr int kMaxDepth = 16;

    // Depth 1 with an identity top.
    MatrixStack();

    // Stores m under the top; reported and ignored when the stack is full.
    void Push(const Matrix4x4f& m);
    // Reported and ignored on a stack at its first slot.
    void Pop();
    Matrix4x4f& GetMatrix() { return m_Matrices[m_Depth - 1]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kMaxDepth];
    int m_Depth = 1;
};

// Saves the device's view, world and projection matrices on their stacks.
void PushDeviceMatrices(GfxDevice& device);
// Pops the three stacks and sets the device's view, world and projection
// matrices from their tops.
void PopDeviceMatrices(GfxDevice& device);
