// A device for tests of code that sets matrices and viewports: it keeps the
// world, view and projection matrices and the viewport it is given, logs the
// order of the matrix setters, and reports a render texture as bound unless
// the test marks colour target 0 as the back buffer (m_Color.isDefault).
#pragma once

#include "tests/Support/CountingGfxDevice.h"

#include <string>
#include <vector>

class MatrixGfxDevice : public CountingDevice
{
public:
    // "world", "view", "projection" in call order.
    std::vector<std::string> matrixCalls;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    GfxRectInt viewport;

    MatrixGfxDevice()
    {
        world.SetIdentity();
        view.SetIdentity();
        projection.SetIdentity();
    }

    void UseBackBuffer(bool backBuffer) { m_Color.isDefault = backBuffer ? 1 : 0; }

    void SetWorldMatrix(const Matrix4x4f& m) override
    {
        world = m;
        matrixCalls.push_back("world");
    }
    void SetViewMatrix(const Matrix4x4f& m) override
    {
        view = m;
        matrixCalls.push_back("view");
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        projection = m;
        matrixCalls.push_back("projection");
    }
    const Matrix4x4f& GetWorldMatrix() const override { return world; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return projection; }
    void SetViewport(const GfxRectInt& rect) override { viewport = rect; }
    GfxRectInt GetViewport() const override { return viewport; }
};
