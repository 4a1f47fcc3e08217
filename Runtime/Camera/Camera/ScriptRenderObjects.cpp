// Script components' OnRenderObject: the script layer hands the camera side
// each script's render-object node; the nodes wait in one list that listens
// on the camera registry as a single RenderObjectListener and calls the
// scripts in the order their nodes arrived. A node leaves the list on its
// own when its script leaves its managers. Main thread.
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Core/Scene/Behaviours/BehaviourManager.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/Behaviour/ScriptBehaviourModuleHooks.h"

#include <memory>

namespace
{
class ScriptRenderObjectList final : public RenderObjectListener
{
public:
    // Moves the node to the end; joins the registry when it exists and this
    // list is not listed yet (a registry made later is joined by the next
    // node).
    void Add(BehaviourListNode& node)
    {
        node.RemoveFromList();
        m_Nodes.PushBack(node);
        CameraRegistry* registry = GetCameraRegistryPtr();
        if (registry != nullptr && !IsInList())
            registry->AddRenderObjectListener(*this);
    }

    void OnRenderObject() override
    {
        // Scripts still to call wait in a list on the stack: one that leaves
        // its managers meanwhile just drops out of it.
        BehaviourList waiting;
        waiting.SpliceBack(m_Nodes);
        while (!waiting.IsEmpty())
        {
            BehaviourListNode& node = waiting.Front();
            node.RemoveFromList();
            m_Nodes.PushBack(node);
            static_cast<MonoBehaviour*>(node.GetOwner())->CallOnRenderObject();
        }
    }

private:
    BehaviourList m_Nodes;
};

std::unique_ptr<ScriptRenderObjectList> s_ScriptRenderObjects;

void AddScriptRenderObject(BehaviourListNode& node)
{
    if (s_ScriptRenderObjects != nullptr)
        s_ScriptRenderObjects->Add(node);
}

void InstallScriptRenderObjects(void*)
{
    s_ScriptRenderObjects = std::make_unique<ScriptRenderObjectList>();
    GetScriptBehaviourModuleHooks().addRenderObject = &AddScriptRenderObject;
}

void UninstallScriptRenderObjects(void*)
{
    GetScriptBehaviourModuleHooks().addRenderObject = nullptr;
    s_ScriptRenderObjects.reset();
}

const StartupShutdownRegistrar s_ScriptRenderObjectHooks(&InstallScriptRenderObjects,
                                                         &UninstallScriptRenderObjects);
} // namespace
