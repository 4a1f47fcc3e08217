/*
 * Drops a motion's user links once its base has prepared deletion.
 */
#include "Runtime/Animation/AnimationClip/Motion.h"

void Motion::PrepareForDelete()
{
    NamedObject::PrepareForDelete();
    m_UserList.Clear();
}
