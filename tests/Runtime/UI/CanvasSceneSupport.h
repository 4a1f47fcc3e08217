// Scenes of canvases for the canvas component tests, the Mesa frames and the
// benchmark: a fresh object model with the engine's classes (the canvas
// classes bring their manager), game objects with rectangles, canvases,
// renderers and quad meshes.
#pragma once

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/SizedScreen.h"

#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

// The errors reported while alive.
class CanvasLogCapture
{
public:
    // The hooks are plain functions with no object behind them, so the messages live in static
    // storage. Emptying the list here keeps one test's messages out of the next.
    CanvasLogCapture()
    {
        Messages().clear();
        SetLogMessageHook(&Collect);
        SetConsolePrintHook(&Silence);
    }
    // Sets the hooks to null rather than to what was there before, so captures must not overlap:
    // the first to end would stop the other from collecting.
    ~CanvasLogCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    // A copy's destructor would remove the hooks while the original is still in use.
    CanvasLogCapture(const CanvasLogCapture&) = delete;
    CanvasLogCapture& operator=(const CanvasLogCapture&) = delete;

    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }
    // Counts messages that contain the text, not occurrences: a message holding it twice adds one.
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const std::string& message : Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    // Stores a copy of the text, so nothing depends on how long the caller's string lives.
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
    {
        Messages().push_back(message);
    }
    static bool Silence(int, const char*, va_list) { return false; }
};

// One scene of canvases on a screen of the given size; the job scheduler
// runs the batch jobs.
class CanvasScene
{
public:
    // The scheduler comes up before the object model, and the screen and shader state after it.
    // All of these are global, so only one scene may be alive at a time.
    explicit CanvasScene(int screenWidth = 200, int screenHeight = 100)
    {
        JobSchedulerCreate();
        StartEngineObjectsForTest();
        InitScreenManager(std::make_unique<SizedScreen>(screenWidth, screenHeight));
        GlobalShaderState::Create();
    }
    ~CanvasScene()
    {
        // Objects are shut down first, while the shader state, the screen manager and the
        // scheduler still exist; the scheduler goes last.
        StopEngineObjectsForTest();
        GlobalShaderState::Destroy();
        ReleaseScreenManager();
        JobSchedulerDestroy();
    }
    CanvasScene(const CanvasScene&) = delete;
    CanvasScene& operator=(const CanvasScene&) = delete;

    // Takes a component from creation to the state of one added at run time: reset, attach, reset
    // again with the owner known, notify, then the after-load step. The class id must name a
    // component class, since the downcast is unchecked.
    static Orvix::Component& AddComponentOfClass(Orvix::GameObject& gameObject, int classID)
    {
        Object* object = Object::CreateByClassID(classID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
        auto& component = *static_cast<Orvix::Component*>(object);
        component.Reset();
        AttachComponent(gameObject, component);
        component.Reset();
        component.ResetAndNotify();
        component.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return component;
    }
    // The class id comes from T itself, so the cast back to T matches the object that was created.
    template <class T> static T& Add(Orvix::GameObject& gameObject)
    {
        return static_cast<T&>(AddComponentOfClass(gameObject, T::kClassID));
    }

    // A game object with a RectTransform (or a plain Transform) under the
    // parent, local values kept, active unless asked otherwise.
    static Orvix::GameObject& MakeGameObject(const char* name, Orvix::GameObject* parent = nullptr,
                                             bool rect = true, bool active = true)
    {
        // Created with no instance id of its own choosing, unlike tests that pass a fixed one to
        // CreateByClassID.
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.SetName(name);
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = static_cast<Transform&>(
            AddComponentOfClass(gameObject, rect ? RectTransform::kClassID : Transform::kClassID));
        // Done after the transform is attached, since both ends of the link are transforms; a
        // parent passed here must already have one.
        if (parent != nullptr)
            transform.SetParent(parent->GetTransform(), Transform::kLocalPositionStays);
        // Last, so that the object becomes active with its transform and parent in place.
        // Components added later, as by MakeCanvas and MakeRenderer, join an object that is
        // already active.
        if (active)
            gameObject.Activate();
        return gameObject;
    }

    // The mode is set after the canvas is attached, so it goes through the setter like a change at
    // run time. No update is run here; tests call Update() before they look at batches.
    static UI::Canvas& MakeCanvas(const char* name, int renderMode, Orvix::GameObject* parent = nullptr)
    {
        Orvix::GameObject& gameObject = MakeGameObject(name, parent);
        auto& canvas = Add<UI::Canvas>(gameObject);
        canvas.SetRenderMode(renderMode);
        return canvas;
    }

    // A renderer game object under the parent, its rectangle's pivot at the
    // parent's origin, drawing the mesh with the material.
    static UI::CanvasRenderer& MakeRenderer(const char* name, Orvix::GameObject& parent, Mesh* mesh,
                                     Orvix::Material* material)
    {
        Orvix::GameObject& gameObject = MakeGameObject(name, &parent);
        auto& renderer = Add<UI::CanvasRenderer>(gameObject);
        renderer.SetMesh(mesh);
        // Must come before SetMaterial: an index not below the count is reported as out of bounds
        // and changes nothing.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
        return renderer;
    }

    // subMeshes copies of the quad (x, y)-(x + w, y + h), one sub-mesh each,
    // in the colour.
    static Mesh* MakeQuadMesh(float x, float y, float w, float h, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255),
                       int subMeshes = 1)
    {
        // The mesh gets an instance id so that it can be referred to by id like a loaded object.
        // Callers receive a plain pointer and do not free it; it belongs to the scene's object
        // model.
        Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
        mesh->AllocateInstanceID();
        std::vector<Vector3f> positions;
        std::vector<ColorRGBA32> colors;
        std::vector<float> uvs;
        for (int s = 0; s < subMeshes; ++s)
        {
            // Corners run (x, y), (x + w, y), (x + w, y + h), (x, y + h), and the texture
            // coordinates below follow the same order. The index pattern relies on it.
            positions.insert(positions.end(), {Vector3f(x, y, 0), Vector3f(x + w, y, 0), Vector3f(x + w, y + h, 0),
                                               Vector3f(x, y + h, 0)});
            colors.insert(colors.end(), 4, color);
            uvs.insert(uvs.end(), {0, 0, 1, 0, 1, 1, 0, 1});
        }
        const std::uint32_t count = std::uint32_t(positions.size());
        mesh->SetVertices(positions.data(), count);
        mesh->SetColors32(colors.data(), count);
        mesh->SetUV(0, uvs.data(), 2, count);
        // The sub-meshes have to exist before SetIndices can fill them by number.
        mesh->SetSubMeshCount(std::uint32_t(subMeshes), false);
        for (int s = 0; s < subMeshes; ++s)
        {
            // Each sub-mesh uses its own four vertices. For s = 2, b is 8 and the triangles are 8
            // 9 10 and 8 10 11. The indices are 16 bits wide, so at most 16384 sub-meshes fit.
            const std::uint16_t b = std::uint16_t(s * 4);
            const std::uint16_t indices[] = {b, std::uint16_t(b + 1), std::uint16_t(b + 2),
                                             b, std::uint16_t(b + 2), std::uint16_t(b + 3)};
            mesh->SetIndices(indices, 6, std::uint32_t(s), 0, Mesh::kIndicesUInt16);
        }
        // Comes after the positions and indices, so that the bounds cover the finished mesh.
        mesh->RecalculateBounds();
        return mesh;
    }

    static Orvix::Material* MakeMaterial(Shader* shader = nullptr)
    {
        return Orvix::Material::CreateMaterial(shader, 0);
    }

    // Dereferences the global manager, so it may be called only while a scene is alive.
    static CanvasManager& Manager() { return *GetCanvasManagerPtr(); }
    // The frame's update step (without the managed call).
    static void Update() { CanvasWillRenderCallback(); }
};
