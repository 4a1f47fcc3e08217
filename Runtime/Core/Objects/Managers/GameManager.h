// Game managers: engine objects of which one instance per kind is reachable
// through the global manager table (GlobalManagers.h). Project-wide managers
// derive from GlobalGameManager and live in "mainData"; per-scene managers
// derive from LevelGameManager and are loaded with every scene. Main thread.
#pragma once

#include "Runtime/Core/Objects/Object.h"

class GameManager : public Object
{
public:
    static constexpr int kClassID = 9;

    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label) {}

    int GetClassID() const override { return kClassID; }
    // The registered name of the object's class ("" when it has none).
    const char* GetName() const override;
    // Clears every table slot that holds this manager.
    void PrepareForDelete() override;

    // True in every manager; nothing in the engine consults it.
    virtual bool IsCollectedWithLevel() const { return true; }
    // Called at quit and every frame; the network managers override them.
    virtual void NetworkQuit() {}
    virtual void NetworkUpdate() {}
    // No serialized fields: Object's transfer operations serve the managers
    // that add none.
};

class LevelGameManager : public GameManager
{
public:
    static constexpr int kClassID = 3;

    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
    int GetClassID() const override { return kClassID; }
};

class GlobalGameManager : public GameManager
{
public:
    static constexpr int kClassID = 6;

    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
    int GetClassID() const override { return kClassID; }
};
