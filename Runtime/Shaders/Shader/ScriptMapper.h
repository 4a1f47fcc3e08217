// ScriptMapper (class 94, global manager slot 4): the project's map from
// shader names to shader assets, and the name lookups the shader system and
// scripts use (with the table of old shader names). CGProgram (class 109) is
// the small text asset registered beside it. Main thread.
#pragma once

#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Mono/TextAsset/TextAsset.h"
#include "Runtime/Shaders/Shader/ShaderConversion.h"

#include <map>
#include <string>

class Shader;

class NameToObjectMap
{
public:
    typedef std::map<InstanceID, std::string> ObjectToName;
    typedef std::multimap<std::string, PPtr<Shader>> NameToObject;

    // The entries under the name (byte-wise): the first that resolves, then
    // any later one that resolves to a shader not hidden with flags 61.
    Shader* Find(const char* name) const;
    // Recomputes the name index from the object map.
    void Rebuild();
    // One name per shader; a shader already present keeps its name.
    void Add(InstanceID shader, const std::string& name);

    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }
    ObjectToName& GetObjectToName() { return m_ObjectToName; }
    const NameToObject& GetNameToObject() const { return m_NameToObject; }

private:
    ObjectToName m_ObjectToName;
    NameToObject m_NameToObject;
};

class ScriptMapper : public GlobalGameManager
{
public:
    static constexpr int kClassID = 94;

    ScriptMapper(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    int GetClassID() const override { return kClassID; }
    // "m_Shaders" (left out of the unused-asset walk unless shaders are
    // preloaded), then "m_PreloadShaders".
    ORVIX_DECLARE_OBJECT_TRANSFER

    // By name, then by the new name of an old shader name.
    Shader* FindShader(const char* name) const;
    // Maps the shader under the name (the data builder and tests fill the
    // map this way; players read it from their data).
    void AddShader(Shader* shader, const std::string& name);

    // Resolves a name met while converting a shader. With listOnly the
    // stored dependency list is searched and left unchanged; otherwise the
    // mapper is asked and a found shader is appended to the list once.
    static Shader* FindShaderForDependency(const char* name, ShaderDependencyList& dependencies, bool listOnly);

    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    const NameToObjectMap& GetShaders() const { return m_Shaders; }

private:
    NameToObjectMap m_Shaders;
    bool m_PreloadShaders = false;
};

// The manager in slot 4, or null.
ScriptMapper* GetScriptMapper();

// The new name of an old shader name (exact bytes), or null.
const char* FindLegacyShaderName(const char* name);

class CGProgram : public TextAsset
{
public:
    static constexpr int kClassID = 109;

    CGProgram(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    int GetClassID() const override { return kClassID; }
    std::string GetParsedName() const override { return m_ProgramName; }
    const std::string& GetProgramName() const { return m_ProgramName; }

private:
    // Stored and freed only: nothing in the player sets it.
    std::string m_ProgramName;
};
