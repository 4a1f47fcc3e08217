// OrvixEngine.WWWForm: the fields of a form to post with a WWW, and the
// body and content-type header they make: URL-encoded for plain fields,
// multipart form-data (with a random 40-character boundary) once a binary
// field was added. Plain data; script thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct WWWForm : System::Object
{
    typedef ScriptArray<std::uint8_t> Bytes;
    typedef System::Collections::Generic::Dictionary<System::String*, System::String*> Headers;

    // Entry i of each list describes field i, in the order added.
    System::Collections::Generic::List<Bytes*>* formData;
    System::Collections::Generic::List<System::String*>* fieldNames;
    // Null for a plain field.
    System::Collections::Generic::List<System::String*>* fileNames;
    System::Collections::Generic::List<System::String*>* types;
    // 40 digits and ASCII letters.
    Bytes* boundary;
    bool containsFiles;

    void Ctor();
    void AddField(System::String* fieldName, System::String* value);
    // A null value raises ArgumentNullException, a null encoding
    // NullReferenceException; the form is unchanged then.
    void AddField(System::String* fieldName, System::String* value, System::Text::Encoding* e);
    void AddBinaryData(System::String* fieldName, Bytes* contents, System::String* fileName);
    // Null contents raise NullReferenceException (after the form was marked
    // as holding files). The contents array is kept, not copied.
    void AddBinaryData(System::String* fieldName, Bytes* contents, System::String* fileName,
                       System::String* mimeType);
    // One entry: the content type of the body.
    Headers* get_headers();
    Bytes* get_data();
};
} // namespace OrvixEngine
