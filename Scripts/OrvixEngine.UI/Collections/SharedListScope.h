// A list borrowed from SharedListPool<T> for one scope: given back when the
// scope ends, also when a managed exception unwinds through it. Main thread.
#pragma once

#include "Scripts/OrvixEngine.UI/Collections/SharedListPool.h"

namespace OrvixEngine::UI
{
template <class T> struct SharedListScope
{
    typename SharedListPool<T>::ListOfT* list = SharedListPool<T>::Get();

    SharedListScope() = default;
    ~SharedListScope() { SharedListPool<T>::Release(list); }
    SharedListScope(const SharedListScope&) = delete;
    SharedListScope& operator=(const SharedListScope&) = delete;
};
} // namespace OrvixEngine::UI
