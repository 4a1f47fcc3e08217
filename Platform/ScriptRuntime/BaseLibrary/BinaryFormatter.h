// System.Runtime.Serialization.Formatters.Binary.BinaryFormatter: an object
// graph to bytes and back, in this runtime's own format. It stores
// [Serializable] classes and value types field by field (every instance
// field not marked NonSerialized, the root class's first), ISerializable
// classes through GetObjectData and their (info, context) constructor,
// texts, arrays and List<T>; shared references and cycles are kept. Other
// base-library classes are refused: their inner state is not checked on
// reading.
//
// Layout (numbers little-endian, texts as a u32 byte count and UTF-8):
//   header    "ORBF", u16 version (1)
//   types     u32 count, then per type one entry, referred to by position:
//               u8 0, text assembly, text full name, u32 n, n field names
//                  (a class or value type; n = 0 for ISerializable ones)
//               u8 1, u32 element type   (an array of it)
//               u8 2, u32 element type   (a List of it)
//   root      one value
//   value     u8 0                       null
//             u8 1, u32 object number    an object written before
//             u8 2, text                 a string
//             u8 3, u32 type, body       a new object; objects are numbered
//                                        in the order their u8 3 appears
//   body      class: its fields in the type entry's order
//             ISerializable: u32 n, n times (text name, value)
//             array or List: u32 count, the elements
//             boxed value: the value
//   field or element: numbers and enumerations as their bytes (bool one
//             byte), value types as their fields, references as a value.
//
// Reading resolves every type of the table before it makes any object,
// through the binder when one is set; a type that is not serializable, a
// stored field list that differs from the class's, a value of the wrong type
// for its place, and truncated or corrupt bytes raise SerializationException.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Serialization.h"

namespace System::IO
{
struct Stream;
}

namespace System::Runtime::Serialization::Formatters::Binary
{
struct BinaryFormatter : Object
{
    // Deeper object nesting raises SerializationException both ways.
    static constexpr std::int32_t kMaxDepth = 256;

    SerializationBinder* m_Binder;
    StreamingContext m_Context;

    void Ctor() {}
    SerializationBinder* get_Binder() { return m_Binder; }
    void set_Binder(SerializationBinder* binder) { m_Binder = binder; }
    // Writes at the stream's position; null stream raises ArgumentNullException.
    void Serialize(IO::Stream* serializationStream, Object* graph);
    // Reads from the stream's position to its end.
    Object* Deserialize(IO::Stream* serializationStream);
};
} // namespace System::Runtime::Serialization::Formatters::Binary
