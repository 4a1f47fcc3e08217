// An intrusive link of a circular doubly linked list whose head is itself a
// ListElement. An unlinked element has both pointers null; a head links to
// itself while its list is empty. Not thread-safe: the owner of the list
// guards it.
#pragma once

class ListElement
{
public:
    ListElement() = default;
    ~ListElement() { RemoveFromList(); }
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsInList() const { return m_Next != nullptr; }
    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

    // Makes this element the head of an empty list.
    void InitializeAsHead()
    {
        m_Prev = this;
        m_Next = this;
    }
    // Links the element just before position (at the end when position is
    // the head).
    void InsertBefore(ListElement& position)
    {
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }
    void RemoveFromList()
    {
        if (m_Next == nullptr)
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = nullptr;
        m_Next = nullptr;
    }

private:
    ListElement* m_Prev = nullptr;
    ListElement* m_Next = nullptr;
};
