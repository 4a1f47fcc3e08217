// Intrusive lists of 2D rigid bodies: the depth buckets of the write-back and
// the interpolation list. A link knows its list and leaves it when it goes.
// Main thread.
#pragma once

class Rigidbody2D;
class Physics2DBodyList;

struct Physics2DBodyLink
{
    explicit Physics2DBodyLink(Rigidbody2D* ownerBody) : owner(ownerBody) {}
    Physics2DBodyLink(const Physics2DBodyLink&) = delete;
    Physics2DBodyLink& operator=(const Physics2DBodyLink&) = delete;
    ~Physics2DBodyLink() { Unlink(); }

    Physics2DBodyLink* previous = nullptr;
    Physics2DBodyLink* next = nullptr;
    Physics2DBodyList* list = nullptr;
    Rigidbody2D* owner;

    bool IsLinked() const { return list != nullptr; }
    void Unlink();
};

class Physics2DBodyList
{
public:
    Physics2DBodyList() = default;
    Physics2DBodyList(const Physics2DBodyList&) = delete;
    Physics2DBodyList& operator=(const Physics2DBodyList&) = delete;
    ~Physics2DBodyList() { UnlinkAll(); }

    // Leaves its old list first.
    void PushFront(Physics2DBodyLink& link);
    void Remove(Physics2DBodyLink& link);
    void UnlinkAll();
    Physics2DBodyLink* First() const { return m_First; }
    bool IsEmpty() const { return m_First == nullptr; }

private:
    Physics2DBodyLink* m_First = nullptr;
};
