// NamedObject: the abstract base of named assets (textures, meshes, materials,
// text assets...). It adds the interned name m_Name, empty at construction.
#pragma once

#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Transfer/ConstantString.h"

class NamedObject : public EditorExtension
{
public:
    static constexpr int kClassID = 130;

    NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}

    int GetClassID() const override { return kClassID; }
    const char* GetName() const override { return m_Name.c_str(); }
    // Nothing when the text equals the current name (bytes); otherwise the
    // name is interned again under the object's own memory label.
    void SetName(const char* name) override;

    // "m_Name", a "string" field (32-bit length, the bytes, alignment to 4);
    // reading interns the name under label String.
    ORVIX_DECLARE_OBJECT_TRANSFER

protected:
    ConstantString m_Name;
};
