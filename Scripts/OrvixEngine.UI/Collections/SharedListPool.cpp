// The pools' shared texts and the list pools of the UI's value element types.
#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"

#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/UIVertex.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace OrvixEngine::UI
{
// Called by every RecyclePool instance when a released object is already on top of its stack; the
// pool logs this text and leaves the stack as it was.
System::String* RecyclePoolDoubleReleaseMessage()
{
    return ORVIX_STR("RecyclePool: the object given back is already the last one in the pool; it is "
                     "not added a second time.");
}

// Each line compiles all members of the pool for one value element type into this file.
template struct SharedListPool<Vector3>;
template struct SharedListPool<Color32>;
template struct SharedListPool<Vector2>;
template struct SharedListPool<Vector4>;
template struct SharedListPool<std::int32_t>;
template struct SharedListPool<UIVertex>;

// Taking the address of each registration object makes the compiler create it. The six types match
// the instantiations above, so a type added to one list belongs in the other.
void SharedListPoolValueInstances()
{
    (void)&SharedListPool<Vector3>::s_ScriptRegistration;
    (void)&SharedListPool<Color32>::s_ScriptRegistration;
    (void)&SharedListPool<Vector2>::s_ScriptRegistration;
    (void)&SharedListPool<Vector4>::s_ScriptRegistration;
    (void)&SharedListPool<std::int32_t>::s_ScriptRegistration;
    (void)&SharedListPool<UIVertex>::s_ScriptRegistration;
}
} // namespace OrvixEngine::UI
