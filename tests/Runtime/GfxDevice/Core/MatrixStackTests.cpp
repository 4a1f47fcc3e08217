/*
 * Tests the matrix stack at its full and empty limits, and the saving and restoring of a device's
 * three matrices. Each pushed matrix carries a number, so a pop shows which push it brings back.
 * Going past either limit gives a report and leaves the depth as it was.
 */
#include "Runtime/GfxDevice/Core/MatrixStack.h"

#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/MatrixGfxDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// An identity with one translation element replaced, so element 12 tells the matrices apart.
Matrix4x4f Marked(float mark)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = mark;
    return m;
}

TEST(MatrixStack, FifteenPushesFitAndThePopBringsBackWhatWasPushed)
{
    ReportCapture reports;
    MatrixStack stack;
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetMatrix()[0], 1.0f);
    for (int i = 1; i <= 15; ++i)
        stack.Push(Marked(float(i)));
    EXPECT_EQ(reports.Messages().size(), 0u);
    EXPECT_EQ(stack.GetDepth(), 16);

    // A new stack has depth 1, so fifteen pushes reach 16 and this sixteenth is refused.
    stack.Push(Marked(99.0f));
    EXPECT_EQ(reports.CountContaining("Matrix stack full depth reached"), 1);
    EXPECT_EQ(stack.GetDepth(), 16);

    stack.Pop();
    // Push stores its matrix at the current level and then steps up, so one pop returns to 15.
    // Fourteen more reach 1, not the identity the stack began with.
    EXPECT_EQ(stack.GetMatrix()[12], 15.0f);
    for (int i = 0; i < 14; ++i)
        stack.Pop();
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetMatrix()[12], 1.0f);
    EXPECT_EQ(reports.Messages().size(), 1u);
}

TEST(MatrixStack, APopOfANewStackIsReportedAndKeepsTheIdentity)
{
    ReportCapture reports;
    MatrixStack stack;
    stack.Pop();
    EXPECT_EQ(reports.CountContaining("Matrix stack empty"), 1);
    EXPECT_EQ(stack.GetDepth(), 1);
    EXPECT_EQ(stack.GetMatrix()[0], 1.0f);
    EXPECT_EQ(stack.GetMatrix()[12], 0.0f);
}

TEST(MatrixStack, DeviceMatricesComeBackInViewWorldProjectionOrder)
{
    MatrixGfxDevice device;
    device.view = Marked(1.0f);
    device.world = Marked(2.0f);
    device.projection = Marked(3.0f);
    PushDeviceMatrices(device);
    device.SetViewMatrix(Marked(10.0f));
    device.SetWorldMatrix(Marked(20.0f));
    device.SetProjectionMatrix(Marked(30.0f));
    // Forgets the calls made by the setters above, so that only those of the pop are compared.
    device.matrixCalls.clear();

    PopDeviceMatrices(device);
    EXPECT_EQ(device.view[12], 1.0f);
    EXPECT_EQ(device.world[12], 2.0f);
    EXPECT_EQ(device.projection[12], 3.0f);
    EXPECT_EQ(device.matrixCalls, (std::vector<std::string>{"view", "world", "projection"}));
}
} // namespace
