// Motion (class 207): the abstract asset an animator state can play. It keeps
// the two-way list of the objects that use it (controllers and animators),
// to which its subclasses send "OnDidModifyMotion" and "OnDidDeleteMotion".
// AnimationClip is its only concrete class. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/ObjectUserList.h"

class Motion : public NamedObject
{
public:
    static constexpr int kClassID = 207;

    Motion(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_UserList(this, kMemDynamicArray)
    {
    }

    int GetClassID() const override { return kClassID; }
    // Unlinks every user.
    void PrepareForDelete() override;

    // Queries of the data the motion plays; no side effects.
    virtual float GetAverageDuration() const = 0;
    virtual float GetAverageAngularSpeed() const = 0;
    virtual Vector3f GetAverageSpeed() const = 0;
    virtual float GetEffectiveSpeed() const = 0;
    virtual bool UsesHumanoidAttributes() const = 0;
    virtual bool IsLoopTime() const = 0;
    virtual bool IsLegacy() const = 0;
    // Links the user's list with this motion's, both ways.
    virtual void LinkUser(ObjectUserList& user) { m_UserList.AddUser(user); }

    ObjectUserList& GetUserList() { return m_UserList; }

protected:
    ObjectUserList m_UserList;
};
