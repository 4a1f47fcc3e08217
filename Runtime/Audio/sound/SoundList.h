// The intrusive lists of the sound layer: a node is a link plus the object
// that owns it, so one object can sit in several lists at once (a voice is in
// its sound's channel list, its waiting list and the manager's voice list).
// Main thread.
#pragma once

#include "Runtime/Base/Containers/ListElement.h"

template <class T> class SoundListNode : public ListElement
{
public:
    explicit SoundListNode(T* owner) : m_Owner(owner) {}
    T* GetOwner() const { return m_Owner; }

private:
    T* m_Owner;
};

template <class T> class SoundList
{
public:
    SoundList() { m_Head.InitializeAsHead(); }
    ~SoundList() { Clear(); }
    SoundList(const SoundList&) = delete;
    SoundList& operator=(const SoundList&) = delete;

    bool IsEmpty() const { return m_Head.GetNext() == &m_Head; }
    // Links (or moves) the node to the end.
    void PushBack(SoundListNode<T>& node)
    {
        node.RemoveFromList();
        node.InsertBefore(m_Head);
    }
    T* Front() const { return IsEmpty() ? nullptr : OwnerOf(m_Head.GetNext()); }
    T* Back() const { return IsEmpty() ? nullptr : OwnerOf(m_Head.GetPrev()); }
    // Unlinks every node, leaving the owners alone.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.GetNext()->RemoveFromList();
    }

    // Calls visit(owner) for each node in order; the next node is read before
    // the call, so the visit may unlink (or destroy) its own node.
    template <class Visit> void ForEach(Visit&& visit)
    {
        for (ListElement* element = m_Head.GetNext(); element != &m_Head;)
        {
            ListElement* next = element->GetNext();
            visit(OwnerOf(element));
            element = next;
        }
    }

private:
    static T* OwnerOf(ListElement* element)
    {
        return static_cast<SoundListNode<T>*>(element)->GetOwner();
    }

    ListElement m_Head;
};
