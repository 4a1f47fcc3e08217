// TextAsset (class 49): a named asset holding a text (bytes, not necessarily
// valid text) and the path it came from. The base of shaders, CG programs
// and script assets. Main thread.
#pragma once

#include "Runtime/Core/Objects/NamedObject.h"

#include <string>

class TextAsset : public NamedObject
{
public:
    static constexpr int kClassID = 49;

    TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    int GetClassID() const override { return kClassID; }
    void OnAfterLoad(int mode) override {}

    // "m_Name", "m_Script" and "m_PathName", each a string aligned to 4.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Stores the text; subclasses that build something from it override.
    virtual bool SetScriptText(const std::string& text, int mode);
    bool SetScript(const std::string& text) { return SetScriptText(text, 0); }
    // Empty for every text asset; script assets answer their class name.
    virtual const std::string& GetScriptClassName() const;
    // The name the text declares (a shader's header); empty here.
    virtual std::string GetParsedName() const { return std::string(); }

    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

protected:
    std::string m_Script;
    std::string m_PathName;
};
