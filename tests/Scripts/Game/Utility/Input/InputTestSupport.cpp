/*
 * Adds a script component to the native object behind a wrapper and returns the new component's
 * wrapper, which the fixture's typed Add then casts; a failed add is reported as a test failure
 * and yields null.
 */
#include "tests/Scripts/Game/Utility/Input/InputTestSupport.h"

#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Scripts/OrvixEngine/Component.h"

namespace KelvandorTests
{
OrvixEngine::Component* VirtualInputTest::AddComponent(OrvixEngine::GameObject* owner,
                                                       ScriptingClassPtr klass)
{
    MonoBehaviour* added =
        AddTestScript(*static_cast<Orvix::GameObject*>(owner->m_CachedPtr), klass);
    EXPECT_NE(nullptr, added) << ScriptingClassGetName(klass);
    return added != nullptr ? WrapperOf<OrvixEngine::Component>(added) : nullptr;
}
} // namespace KelvandorTests
