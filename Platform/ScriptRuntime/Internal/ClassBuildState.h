// A class's registration while its build function runs: scalar settings go
// straight into the class record, lists are collected here and copied into
// the runtime heap when the build ends.
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <cstdint>
#include <vector>

struct ScriptFieldBuild
{
    const char* name;
    const ScriptType* type;
    std::int32_t offset;
    std::uint16_t flags;
    void* staticAddress;
    std::vector<ScriptAttribute> attributes;
};

struct ScriptMethodBuild
{
    ScriptMethodDescription description;
    std::vector<ScriptAttribute> attributes;
};

struct ScriptExplicitImplementation
{
    ScriptClass* interfaceClass;
    std::int32_t slot;
    void* thunk;
    // Set instead of the slot: the interface method of that name.
    const char* methodName;
};

struct ScriptClassBuildState
{
    ScriptClass* klass = nullptr;
    std::vector<ScriptFieldBuild> fields;
    std::vector<ScriptMethodBuild> methods;
    std::vector<ScriptAttribute> attributes;
    std::vector<ScriptClass*> interfaces;
    std::vector<ScriptExplicitImplementation> explicitImplementations;
};

// Copies the collected lists into the class record (runtime heap) and
// indexes the methods by direct entry.
void ScriptCommitClassBuild(ScriptClassBuildState& state);
