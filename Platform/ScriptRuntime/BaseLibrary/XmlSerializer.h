// System.Xml.Serialization.XmlSerializer: one type's objects to XML text and
// back. The form: the declaration `<?xml version="1.0" encoding="..."?>`
// (the writer's encoding name), a root element named after the type, one
// element per public instance field (the root class's first, declaration
// order), then one per public read-write property of a class (the same
// order; a value type stores its fields only), lists and arrays as one nested element per item named after the
// item type ("int", "float", "string", "boolean", ... or the class name),
// nested records as elements of their fields, numbers culture-invariant
// (floats and doubles the shortest text that reads back exactly), enums by
// name, null references left out, two-space indentation, lines ended with
// the writer's NewLine. Reading fills the fields the text names through each
// record's parameterless constructor and ignores unknown elements; malformed
// text, a document type declaration, a root of another name or a value that
// does not fit its field raise InvalidOperationException.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

namespace System
{
struct Type;
namespace IO
{
struct StringReader;
struct TextWriter;
} // namespace IO
} // namespace System

namespace System::Xml::Serialization
{
struct XmlSerializer : Object
{
    Type* m_Type;

    // Null raises ArgumentNullException.
    void Ctor(Type* type);
    // A null object writes nothing but the declaration.
    void Serialize(IO::TextWriter* textWriter, Object* o);
    // Reads the rest of the reader's text.
    Object* Deserialize(IO::StringReader* textReader);
};
} // namespace System::Xml::Serialization
