// PreloadData (class 150): the object at path ID 1 of a shared-assets file
// listing what must be loaded before the scene's own objects, and the asset
// bundles whose preload lists are added to it.
#pragma once

#include "Runtime/Core/Objects/NamedObject.h"
#include "Runtime/Core/Objects/PPtr.h"

#include <string>
#include <vector>

class PreloadData : public NamedObject
{
public:
    static constexpr int kClassID = 150;

    PreloadData(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    int GetClassID() const override { return kClassID; }
    bool IsReachabilityLeaf() const override { return true; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    std::vector<PPtr<Object>> m_Assets;
    std::vector<std::string> m_Dependencies;
};
