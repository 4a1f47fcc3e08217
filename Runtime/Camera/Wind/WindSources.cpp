/*
 * Builds the circular wind source list on first use; registering links a source in before its
 * head.
 */
#include "Runtime/Camera/Wind/WindSources.h"

ListElement& GetWindSources()
{
    static ListElement* const s_Head = [] {
        static ListElement head;
        head.InitializeAsHead();
        return &head;
    }();
    return *s_Head;
}

void WindSource::Register()
{
    if (!node.IsInList())
        node.InsertBefore(GetWindSources());
}
