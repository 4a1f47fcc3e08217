// A script component that keeps one data object of type T as an XML file in
// the game's data folder: loaded when the component starts, written again on
// `Save`. Derived components fill the hooks. Main thread.
//
// The file is replaced in one step (a temporary file in the same folder,
// renamed over the old one), so a failed or interrupted save leaves the last
// good file whole.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/File.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringReader.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/BaseLibrary/XmlSerializer.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/ScriptUtility.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct XmlFileStoreTexts
{
    static constexpr const char* kSeparator = "/";
    // Appended to the file name while a save writes it.
    static constexpr const char* kTemporarySuffix = ".saving";
};

template <class T> struct XmlFileStore : OrvixEngine::MonoBehaviour
{
    bool saving;
    bool loading;
    bool loaded;
    System::String* folder;
    System::String* fileName;
    System::String* serializedText;

    void Ctor() { serializedText = System::String::get_Empty(); }

    // Hooks: the data read from the file; the data about to be written.
    ORVIX_VIRTUAL(ApplyLoaded) void ApplyLoaded_Impl(T*) {}
    ORVIX_VIRTUAL(PrepareForSave) T* PrepareForSave_Impl(T* data) { return data; }
    ORVIX_VIRTUAL(Refresh) void Refresh_Impl() {}

    void set_FileName(System::String* value) { fileName = value; }
    bool get_Loaded() { return loaded; }

    // The folder helper gives no folder on this phone platform; the
    // persistent data folder serves there.
    void Start()
    {
        using System::String;
        // The folder under the data folder that holds every store's file.
        String* subFolder = ORVIX_STR("Stores");
        folder = ScriptUtility::DataFileUrl(subFolder, false);
        if (String::IsNullOrEmpty(folder))
            folder = String::Concat(OrvixEngine::Application::get_persistentDataPath(),
                                    XmlFileStoreTexts::kSeparator, subFolder);
        if (!System::IO::Directory::Exists(folder))
            System::IO::Directory::CreateDirectory(folder);
        if (loading)
            return;
        loading = true;
        try
        {
            Load();
            EventMessenger<String*>::Broadcast(StoreEventNames::XmlStoreLoaded.Get(), fileName,
                                               BroadcastMode::ListenerOptional);
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            OrvixEngine::Debug::LogWarning(wrapper.GetException()->get_Message());
        }
        loading = false;
    }

    void Load()
    {
        using System::String;
        String* path = FilePath();
        if (System::IO::File::Exists(path))
        {
            String* text = System::IO::File::ReadAllText(path);
            ApplyLoaded(FromXml<T>(text));
            OrvixEngine::Debug::Log(ORVIX_STR("Store file loaded."));
            loaded = true;
        }
        else
        {
            OrvixEngine::Debug::Log(String::Concat("No store file yet at ", path));
            Save();
        }
    }

    void Save()
    {
        if (saving)
            return;
        saving = true;
        try
        {
            serializedText = ToXml<T>(PrepareForSave(ScriptNew<T>()));
            WriteFile();
            OrvixEngine::Debug::Log(ORVIX_STR("Store file saved."));
        }
        catch (const ZolvacExceptionWrapper& wrapper)
        {
            OrvixEngine::Debug::LogError(wrapper.GetException()->get_Message());
        }
        saving = false;
    }

    // Writes the serialized text to a temporary file beside the store's file
    // and renames it over the old one; a failed write removes the temporary
    // file and leaves the old one as it was.
    void WriteFile()
    {
        using System::IO::File;
        System::String* path = FilePath();
        System::String* temporary =
            System::String::Concat(path, XmlFileStoreTexts::kTemporarySuffix);
        try
        {
            System::IO::StreamWriter* writer = File::CreateText(temporary);
            try
            {
                writer->Write(serializedText);
            }
            catch (const ZolvacExceptionWrapper&)
            {
                writer->Finalize_Impl();
                throw;
            }
            writer->Close();
            if (File::Exists(path))
                File::Replace(temporary, path, nullptr);
            else
                File::Move(temporary, path);
        }
        catch (const ZolvacExceptionWrapper&)
        {
            File::Delete(temporary);
            throw;
        }
        OrvixEngine::Debug::Log(ORVIX_STR("Store file written."));
    }

    // U's XML: declaration naming UTF-8, two-space indentation, line feeds.
    template <class U> static System::String* ToXml(U* value)
    {
        auto* serializer =
            ScriptNew<System::Xml::Serialization::XmlSerializer>(ScriptTypeObjectOf<U>());
        auto* writer = ScriptNew<EncodedStringWriter>(System::Text::Encoding::get_UTF8());
        writer->set_NewLine(ORVIX_STR("\n"));
        serializer->Serialize(writer, value);
        return writer->ToString();
    }

    // Malformed text raises InvalidOperationException, another type InvalidCastException.
    template <class U> static U* FromXml(System::String* text)
    {
        auto* serializer =
            ScriptNew<System::Xml::Serialization::XmlSerializer>(ScriptTypeObjectOf<U>());
        return ScriptCast<U>(serializer->Deserialize(ScriptNew<System::IO::StringReader>(text)));
    }

    static void Register(ScriptClassBuilder<XmlFileStore>& builder)
    {
        builder.template Parent<OrvixEngine::MonoBehaviour>();
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
        builder.template GenericArguments<T>();
        builder.Field("saving", &XmlFileStore::saving, kScriptFieldPrivate);
        builder.Field("loading", &XmlFileStore::loading, kScriptFieldPrivate);
        builder.Field("loaded", &XmlFileStore::loaded, kScriptFieldPrivate);
        builder.Field("folder", &XmlFileStore::folder, kScriptFieldPrivate);
        builder.Field("fileName", &XmlFileStore::fileName, kScriptFieldPrivate);
        builder.Field("serializedText", &XmlFileStore::serializedText, kScriptFieldPrivate);
        builder.template Constructor<&XmlFileStore::Ctor>();
        ORVIX_VIRTUALS(ApplyLoaded, PrepareForSave, Refresh);
        ORVIX_METHODS(set_FileName, get_Loaded, Start, Load, Save, WriteFile);
    }
    static inline const void* const s_ScriptRegistration =
        RegisterGameGenericClass<XmlFileStore>("XmlFileStore`1", &XmlFileStore::Register);

private:
    System::String* FilePath()
    {
        return System::String::Concat(folder, XmlFileStoreTexts::kSeparator, fileName);
    }
};
} // namespace Kelvandor
