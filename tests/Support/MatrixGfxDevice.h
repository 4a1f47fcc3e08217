// A device for tests of code that sets matrices, viewports and clears: it
// keeps the world, view and projection matrices, the viewport and scissor it
// is given and its clears, logs the order of the matrix setters, and reports
// a render texture as bound unless the test marks colour target 0 as the back
// buffer (m_Color.isDefault).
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
    void SetBackBufferSurfacesForTest(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        m_BackBufferColor = color;
        m_BackBufferDepth = depth;
    }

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
    struct ClearCall
    {
        int flags;
        ColorRGBAf color;
        GfxRectInt scissor;
        bool scissorOn;
    };
    std::vector<ClearCall> clears;
    GfxRectInt scissor;
    bool scissorOn = false;
    void Clear(int flags, const ColorRGBAf& color, float, int) override
    {
        clears.push_back({flags, color, scissor, scissorOn});
    }
    void SetScissorRect(const GfxRectInt& rect) override
    {
        scissor = rect;
        scissorOn = true;
    }
    void DisableScissor() override { scissorOn = false; }
    bool IsScissorEnabled() const override { return scissorOn; }
    GfxRectInt GetViewport() const override { return viewport; }
};
