// What the base library's serializers share: the instance fields of a class
// in the order they store them (the root class's first, each class's in
// declaration order), and the test for List<T>, whose instances all share
// one layout.
#pragma once

#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <cstring>
#include <vector>

// The instance fields for which keep(field) is true.
template <class Keep> std::vector<ScriptField*> ScriptInstanceFields(ScriptClass* klass, Keep keep)
{
    std::vector<ScriptField*> fields;
    for (std::int32_t level = 0; level <= klass->depth; ++level)
    {
        ScriptClass* owner = klass->supertypes[level];
        for (std::int32_t i = 0; i < owner->fieldCount; ++i)
        {
            ScriptField* field = &owner->fields[i];
            if ((field->flags & kScriptFieldStatic) == 0 && keep(*field))
                fields.push_back(field);
        }
    }
    return fields;
}

inline bool ScriptClassIsList(const ScriptClass* klass)
{
    return klass->image == ScriptGetCorlibImage() && klass->genericArgumentCount == 1 &&
           std::strcmp(klass->name, "List`1") == 0;
}
