/*
 * Builds type trees by placement new in labelled memory; the deleter must therefore run the
 * destructor itself and free under the same label.
 */
#include "Runtime/Core/SerializedFile/SerializedFileFormat.h"

#include <new>

void TypeTreeDeleter::operator()(TypeTree* tree) const
{
    if (tree == nullptr)
        return;
    tree->~TypeTree();
    MemoryFree(tree, kMemTypeTree);
}

TypeTreeOwner NewTypeTree()
{
    void* memory = MemoryAllocate(sizeof(TypeTree), kMemTypeTree, alignof(TypeTree), "", __LINE__);
    if (memory == nullptr)
        return TypeTreeOwner();
    return TypeTreeOwner(::new (memory) TypeTree(kMemTypeTree));
}
