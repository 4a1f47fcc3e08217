// EditorExtension: the common base of scene objects and assets in the class
// tree (GameObject, Component, NamedObject). It adds nothing to Object; its
// factory creates a plain instance.
#pragma once

#include "Runtime/Core/Objects/Object.h"

class EditorExtension : public Object
{
public:
    static constexpr int kClassID = 18;

    EditorExtension(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}
    int GetClassID() const override { return kClassID; }
    // No serialized fields: Object's transfer operations serve it.
};
