// The four update managers (Update, FixedUpdate, LateUpdate and the late
// engine update pass). Each holds the registered behaviours in buckets keyed
// by execution order; one pass runs the buckets from the most negative key
// up. A behaviour's update may enable, disable, add or destroy behaviours,
// itself included: nodes added during a pass wait in the pending list for the
// next pass, nodes removed during a pass are just unlinked, and no node is
// visited twice. No allocation per pass; buckets are made on first use and
// kept. Main thread; nothing is locked.
#pragma once

#include "Runtime/Base/Memory/StlAllocator.h"
#include "Runtime/Core/Scene/Behaviours/Behaviour.h"

#include <functional>
#include <map>

// A circular list with its own head node.
class BehaviourList
{
public:
    BehaviourList();
    ~BehaviourList();
    BehaviourList(const BehaviourList&) = delete;
    BehaviourList& operator=(const BehaviourList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    BehaviourListNode& Front() { return *m_Head.m_Next; }
    void PushBack(BehaviourListNode& node);
    // Moves every node of other to the end of this list.
    void SpliceBack(BehaviourList& other);

private:
    BehaviourListNode m_Head;
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    virtual ~BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // One pass over every registered behaviour.
    virtual void Update() = 0;

    // Unlinks the node from any list and appends it to the pending list of
    // the execution order's bucket.
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whatever list holds it.
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

protected:
    typedef void (Behaviour::*UpdateFunction)();
    // Integrates the pending lists, then runs the buckets in ascending order.
    void CommonUpdate(UpdateFunction function);

private:
    struct Lists
    {
        BehaviourList active;
        BehaviourList pending;
    };
    void IntegratePending();

    std::map<int, Lists, std::less<int>, StlAllocator<std::pair<const int, Lists>, kMemBaseObject>>
        m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::FixedUpdate); }
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::LateUpdate); }
};

class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override { CommonUpdate(&Behaviour::Update); }
};

// Made by the Behaviour class's post-init and destroyed by its clean-up;
// null outside that time.
BaseBehaviourManager* GetBehaviourManager();
BaseBehaviourManager* GetFixedBehaviourManager();
BaseBehaviourManager* GetLateBehaviourManager();
BaseBehaviourManager* GetUpdateManager();
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
