#include "tests/Scripts/Game/Support/GamePlayerSupport.h"

#include "Classes/Shell/PlayerEntryPoints.h"
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

namespace KelvandorTests
{
const char* RaceSceneBundle()
{
    return ORVIX_RACE_SCENE_BUNDLE;
}

const char* RaceSceneDefaultDSPBundle()
{
    return ORVIX_RACE_SCENE_DEFAULT_DSP_BUNDLE;
}

void StepFrames(int frames)
{
    for (int frame = 0; frame < frames; ++frame)
        PlayerRunFrame();
}

System::Object* FindBehaviourInstance(const char* gameObjectName, ScriptClass* klass)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    ListObjectsOfClass(MonoBehaviour::kClassID, objects, false);
    for (Object* object : objects)
    {
        auto* behaviour = static_cast<MonoBehaviour*>(object);
        const Orvix::GameObject* owner = behaviour->GetGameObjectPtr();
        ScriptingObjectPtr instance = behaviour->GetInstance();
        if (owner != nullptr && instance != nullptr && behaviour->GetClass() == klass &&
            std::strcmp(owner->GetName(), gameObjectName) == 0)
            return reinterpret_cast<System::Object*>(instance);
    }
    return nullptr;
}
} // namespace KelvandorTests
