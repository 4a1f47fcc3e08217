// The GUI tests' world: the camera tests' world with a device that keeps its
// sRGB-write flag, a camera with a GUILayer, and GUI texture elements that
// log their draws.
#pragma once

#include "Runtime/Camera/GUI/GUIElementRegistry.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"

#include <vector>

class SRGBRecordingDevice : public MatrixGfxDevice
{
public:
    bool srgbWrite = true;
    int srgbSets = 0;
    void SetSRGBWrite(bool enable) override
    {
        srgbWrite = enable;
        ++srgbSets;
    }
    bool GetSRGBWrite() override { return srgbWrite; }
};

// A GUI texture whose draws are logged (instance ID and the sRGB flag then).
class LoggingGUITexture : public GUITexture
{
public:
    struct Draw
    {
        InstanceID instanceID;
        bool srgbWrite;
        Rectf cameraRect;
    };
    static std::vector<Draw>& Draws()
    {
        static std::vector<Draw> draws;
        return draws;
    }

    LoggingGUITexture(MemoryLabel label, ObjectCreationMode mode) : GUITexture(label, mode) {}
    void Render(const Rectf& cameraRect) override
    {
        Draws().push_back(Draw{GetInstanceID(), GetGfxDevice().GetSRGBWrite(), cameraRect});
    }
};

class GUITest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetGfxDevice(&m_SRGBDevice);
        LoggingGUITexture::Draws().clear();
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        SetGfxDevice(nullptr);
    }

    // A camera over the whole screen (1000 x 800) with an enabled GUILayer.
    GUILayer& MakeCameraWithLayer(Camera*& cameraOut)
    {
        Camera& camera = MakeCamera("GUI camera");
        auto& layer = *static_cast<GUILayer*>(Object::CreateByClassID(
            GUILayer::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        layer.Reset();
        AttachComponent(*camera.GetGameObjectPtr(), layer);
        cameraOut = &camera;
        return layer;
    }

    // An active element at (x, y) of the camera rectangle, scale (w, h), local
    // depth z, on the layer.
    LoggingGUITexture& MakeElement(float x, float y, float w, float h, float z, int layer = 0)
    {
        Orvix::GameObject& gameObject = MakeGameObject("element", false);
        gameObject.SetLayer(layer);
        Transform& transform = *gameObject.GetTransform();
        transform.SetLocalPosition(Vector3f(x, y, z));
        transform.SetLocalScale(Vector3f(w, h, 1.0f));
        auto* element = NewObjectOfClass<LoggingGUITexture>(kMemBaseObject, kCreateObjectDefault);
        element->AllocateInstanceID();
        element->CacheClassID();
        element->Reset();
        AttachComponent(gameObject, *element);
        gameObject.Activate();
        return *element;
    }

    static GUIElementRegistry& Registry() { return *GetGUIElementRegistry(); }

    SRGBRecordingDevice m_SRGBDevice;
};
