// MonoManager (class 116, global manager slot 5): names the script assemblies
// of the build, resolves them to images of the script runtime, finds managed
// classes by name for the rest of the engine, and wires the engine to the
// runtime once the images are known (unhandled-exception catcher, common
// class table, class-ID table, stack-trace log hook).
//
// Assemblies named by loaded data are only ever looked up among the images
// the script runtime has registered; nothing is loaded from a path. The
// image list changes only in OnAfterLoad (main thread) and is read without a
// lock by the main thread and the loading thread.
#pragma once

#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Mono/ScriptingManager.h"

#include <string>

class MonoManager : public ScriptingManager
{
public:
    static constexpr int kClassID = 116;

    MonoManager(MemoryLabel label, ObjectCreationMode mode);
    ~MonoManager() override;

    int GetClassID() const override { return kClassID; }
    // Loads the assemblies, registers the unhandled-exception catcher, fills
    // the common class table and the class-ID table, and installs the
    // stack-trace log hook. The mode is not used.
    void OnAfterLoad(int mode) override;

    // Version 2: the global manager base, "m_Scripts" (a "set" of
    // "PPtr<MonoScript>") and "m_AssemblyNames".
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The image of the assembly at the index (no bounds check; 0 is the
    // engine assembly). Null for an empty name or an unknown assembly.
    ScriptingImagePtr GetImage(int index) const { return m_Images[index]; }
    int GetImageCount() const { return static_cast<int>(m_Images.size()); }
    // The image's position in the list, or -1.
    int GetImageIndex(ScriptingImagePtr image) const;
    // The core library first, then each listed image in order; the assembly
    // name is not consulted. Null when no image has the class.
    ScriptingClassPtr FindClass(const char* assemblyName, const char* namespaceName,
                                const char* className) const;
    // The class in the namespace "OrvixEngine" of image 0; null when missing,
    // reported unless optional.
    ScriptingClassPtr GetEngineClass(const char* className, bool optional) const;

    dynamic_array<std::string>& GetAssemblyNames() { return m_AssemblyNames; }

    // "mscorlib.dll" is the core library; any other assembly must be listed.
    ScriptingClassPtr FindClassInAssembly(const char* assembly, const char* namespaceName,
                                          const char* className) const override;

private:
    void LoadAssemblies();
    void RegisterUnhandledExceptionCatcher();

    dynamic_array<std::string> m_AssemblyNames;
    // Parallel to m_AssemblyNames.
    dynamic_array<ScriptingImagePtr> m_Images;
};

// The MonoManager of global manager slot 5, or null when there is none.
MonoManager* GetMonoManagerPtr();

void RegisterMonoManagerClass();
