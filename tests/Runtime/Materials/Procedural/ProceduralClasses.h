// Registers the two procedural classes with the class registry for a test or
// fuzzing program (the player registers neither). Call before the classes
// are initialised; later calls do nothing.
#pragma once

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Materials/Procedural/ProceduralMaterial.h"
#include "Runtime/Materials/Procedural/ProceduralTexture.h"

// Registers ProceduralMaterial and ProceduralTexture with RegisterEngineClass, each with a
// callback that first ensures its base class is registered, then records the class's ID, base,
// name, object size and factory. The flag at the top makes the second and later calls return at
// once, so each fixture's SetUp can call this freely.
inline void RegisterProceduralClassesOnce()
{
    // An inline function has one copy of this static in the whole program, so the test files that
    // include the header share it.
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    CreateObjectRegistry();
    RegisterEngineClass(
        ProceduralMaterial::kClassID,
        [] {
            // The base goes first because RegisterClassInfo names it as the parent.
            EnsureClassRegistered(Orvix::Material::kClassID);
            RegisterClassInfo(ProceduralMaterial::kClassID, Orvix::Material::kClassID, "ProceduralMaterial",
                              sizeof(ProceduralMaterial),
                              [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                                  return NewObjectOfClass<ProceduralMaterial>(label, mode);
                              },
                              false);
        },
        nullptr, nullptr, nullptr);
    RegisterEngineClass(
        ProceduralTexture::kClassID,
        [] {
            EnsureClassRegistered(Texture::kClassID);
            RegisterClassInfo(ProceduralTexture::kClassID, Texture::kClassID, "ProceduralTexture",
                              sizeof(ProceduralTexture),
                              [](MemoryLabel label, ObjectCreationMode mode) -> Object* {
                                  return NewObjectOfClass<ProceduralTexture>(label, mode);
                              },
                              false);
        },
        nullptr, nullptr, nullptr);
}
