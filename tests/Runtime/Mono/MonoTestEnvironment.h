// Shared by the scripting bridge's tests.
#pragma once

#include "Runtime/Mono/MonoManager.h"

#include <initializer_list>

// A new registered MonoManager (not in the manager table, not loaded) with
// these assembly names.
MonoManager* CreateTestMonoManager(std::initializer_list<const char*> assemblyNames);

// What the start-up's binding registration saw.
struct BindingRegistrationRecord
{
    int calls = 0;
    bool runtimeWasStarted = false;
};
extern BindingRegistrationRecord g_BindingRegistration;
