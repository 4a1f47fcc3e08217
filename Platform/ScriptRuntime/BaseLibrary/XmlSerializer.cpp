// Writes through libxml2's text writer into a memory buffer and reads
// through its tree parser (no network, no document type declarations, so no
// entity expansion). libxml2 stays inside this file.
#include "Platform/ScriptRuntime/BaseLibrary/XmlSerializer.h"

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enum.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringReader.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringWriter.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Internal/InstanceFields.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlwriter.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace System::Xml::Serialization
{
namespace
{
using ObjectList = Collections::Generic::List<Object*>;

// Shared by Writer and Reader. The root is depth 0 and every member or list item adds one, so
// depth 128 still passes and 129 fails. For the writer this also ends a reference loop: an object
// whose field points back to itself would otherwise recurse until the stack ran out.
constexpr std::int32_t kMaxDepth = 128;

// Raises InvalidOperationException and does not return, so callers carry on after a failed check
// without an else branch. Null arguments are the exception: they go through
// ScriptRaiseArgumentNull.
[[noreturn]] void Fail(const std::string& text)
{
    ScriptRaise<InvalidOperationException>(text.c_str());
}

// Null means the class is not a collection, and callers use that to choose between items and
// members. An array gives its element class, a List its one generic argument.
ScriptClass* ItemClass(ScriptClass* klass)
{
    if (klass->rank > 0)
        return klass->elementClass;
    return ScriptClassIsList(klass) ? klass->genericArguments[0] : nullptr;
}

// The element name of a list item of this class.
const char* ItemName(ScriptClass* klass)
{
    // String is tested first because it is a class, and the next test would return its class name
    // instead of the XML one.
    if (klass == ScriptClassOf<String>())
        return "string";
    if (!klass->isPrimitive)
        return klass->name;
    switch (klass->byvalType.code)
    {
    case kScriptTypeBoolean:
        return "boolean";
    case kScriptTypeChar:
        return "char";
    case kScriptTypeI1:
        return "byte";
    case kScriptTypeU1:
        return "unsignedByte";
    case kScriptTypeI2:
        return "short";
    case kScriptTypeU2:
        return "unsignedShort";
    case kScriptTypeI4:
        return "int";
    case kScriptTypeU4:
        return "unsignedInt";
    case kScriptTypeI8:
        return "long";
    case kScriptTypeU8:
        return "unsignedLong";
    case kScriptTypeR4:
        return "float";
    case kScriptTypeR8:
        return "double";
    // Primitives without a name above keep their class name. The result is a literal or a string
    // held by the class record, so callers never free it.
    default:
        return klass->name;
    }
}

// One stored member: a public instance field, or a public read-write
// property (a get_ and set_ pair of one type, read and written through them).
struct Member
{
    const char* name;
    ScriptClass* klass;
    const ScriptField* field; // null for a property
    const ScriptMethod* getter;
    const ScriptMethod* setter;
};

// The access bits form one masked value, not separate flags, so they are compared whole.
bool IsPublicInstance(const ScriptMethod* method)
{
    return (method->flags & kScriptMethodStatic) == 0 &&
           (method->flags & kScriptFieldAccessMask) == kScriptMethodPublic;
}

// The public fields, the root class's first, then the read-write properties
// the same way (classes only: a value type stores its fields).
std::vector<Member> Members(ScriptClass* klass)
{
    std::vector<Member> members;
    for (ScriptField* field : ScriptInstanceFields(
             klass, [](const ScriptField& field)
             { return (field.flags & kScriptFieldAccessMask) == kScriptFieldPublic; }))
        members.push_back({field->name, field->type->klass, field, nullptr, nullptr});
    // Stopping here also means that GetProperty and SetProperty only see members of classes, whose
    // address is that of a real object with a header.
    if (klass->isValueType)
        return members;
    // supertypes[0] is the root class and supertypes[depth] the class itself, so inherited
    // properties come before its own.
    for (std::int32_t level = 0; level <= klass->depth; ++level)
    {
        ScriptClass* owner = klass->supertypes[level];
        for (std::int32_t i = 0; i < owner->methodCount; ++i)
        {
            const ScriptMethod* getter = owner->methods[i];
            // The parameter count rules out getters that take an index, since there would be no
            // index to pass. A getter without a usable return class is passed over too.
            if (std::strncmp(getter->name, "get_", 4) != 0 || getter->parameterCount != 0 ||
                !IsPublicInstance(getter) || getter->returnType == nullptr ||
                getter->returnType->klass == nullptr || getter->returnType->code == kScriptTypeVoid)
                continue;
            const std::string setterName = std::string("set_") + (getter->name + 4);
            // The setter is looked for in the getter's own class only, so a getter whose setter is
            // declared on another level is not stored.
            const ScriptMethod* setter = ScriptClassFindMethod(
                owner, setterName.c_str(), 1,
                kScriptMethodSearchInstanceOnly | kScriptMethodSearchThisClassOnly);
            if (setter == nullptr || !IsPublicInstance(setter) ||
                setter->parameters[0]->klass != getter->returnType->klass)
                continue;
            // The name points four characters into the getter's own name, "get_Speed" giving
            // "Speed", so it lives as long as the metadata. setterName could not serve here, as it
            // ends with this loop pass.
            members.push_back(
                {getter->name + 4, getter->returnType->klass, nullptr, getter, setter});
        }
    }
    return members;
}

// The property's value: the reference, or a value type boxed.
Object* GetProperty(const Member& member, const char* object)
{
    // The getter found in the declared class is resolved against the actual object, so an override
    // in a derived class is the one that runs.
    auto* target = reinterpret_cast<Object*>(const_cast<char*>(object));
    const ScriptMethod* getter = ScriptResolveVirtualMethod(target, member.getter);
    return getter->invoker(getter, target, nullptr);
}

// value: the address of a value type's value, or the reference itself.
void SetProperty(const Member& member, char* object, void* value)
{
    auto* target = reinterpret_cast<Object*>(object);
    const ScriptMethod* setter = ScriptResolveVirtualMethod(target, member.setter);
    void* arguments[] = {value};
    setter->invoker(setter, target, arguments);
}

bool IsSigned(std::uint8_t code)
{
    return code == kScriptTypeI1 || code == kScriptTypeI2 || code == kScriptTypeI4 ||
           code == kScriptTypeI8 || code == kScriptTypeI;
}

// The integer class behind a number or enumeration class.
std::uint8_t IntegerCode(ScriptClass* klass)
{
    // An enumeration has its own type code, so its underlying integer class is asked for the code
    // that decides the sign.
    return klass->isEnum ? klass->elementClass->byvalType.code : klass->byvalType.code;
}

// Signed and unsigned apart: a conditional of both would convert the signed
// value to the unsigned type.
std::int64_t LoadInteger(const void* address, std::int32_t size, bool isSigned)
{
    // The same byte 0xFF loads as -1 when signed and as 255 when unsigned. An unsigned 8-byte
    // value comes back as the same bits in a signed integer, which is why Writer::Number prints
    // that type itself.
    if (isSigned)
        switch (size)
        {
        case 1:
            return *static_cast<const std::int8_t*>(address);
        case 2:
            return *static_cast<const std::int16_t*>(address);
        case 4:
            return *static_cast<const std::int32_t*>(address);
        default:
            return *static_cast<const std::int64_t*>(address);
        }
    switch (size)
    {
    case 1:
        return *static_cast<const std::uint8_t*>(address);
    case 2:
        return *static_cast<const std::uint16_t*>(address);
    case 4:
        return *static_cast<const std::uint32_t*>(address);
    default:
        return *static_cast<const std::int64_t*>(address);
    }
}

// A template so that a float is formatted as a float: 0.1f gives "0.1", while widened to double
// first it would give "0.10000000149011612".
template <class F> std::string FloatText(F value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    char text[64];
    // to_chars writes no terminating zero, so the returned end pointer sets the string's length.
    // The shortest form of a double is at most 24 characters, well inside the buffer.
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// Writer ---------------------------------------------------------------------

struct WriterDeleter
{
    void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct BufferDeleter
{
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// Writes one value as one element by recursion: Element opens the tag and calls Content, which
// writes text for simple values or comes back to Element for each item or, through Fields, each
// member. An address is that of the value itself for value types and that of the reference for
// classes. The xmlTextWriter is borrowed and must outlive this object.
class Writer
{
public:
    explicit Writer(xmlTextWriter* writer) : m_Writer(writer) {}

    void Element(const char* name, const void* address, ScriptClass* klass, std::int32_t depth)
    {
        if (!klass->isValueType)
        {
            Object* object = *static_cast<Object* const*>(address);
            // This also applies to list items: a null item leaves no element, so a list of three
            // with one null is written as two.
            if (object == nullptr)
                return; // absent references are left out
            // From here on the object's own class counts, so a derived object is written with its
            // derived members, while the element keeps the name the caller gave.
            klass = object->GetClass();
        }
        if (depth > kMaxDepth)
            Fail("The object graph is nested too deep for XML (a reference loop?).");
        Check(xmlTextWriterStartElement(m_Writer, BAD_CAST name));
        Content(address, klass, depth);
        Check(xmlTextWriterEndElement(m_Writer));
    }

private:
    void Check(int result)
    {
        if (result < 0)
            Fail("The XML writer failed.");
    }

    void Text(const std::string& text)
    {
        Check(xmlTextWriterWriteString(m_Writer, BAD_CAST text.c_str()));
    }

    // The order of the tests matters. Strings are classes but are written as text, and
    // enumerations and primitives are value types that must be caught before the branch that
    // writes a value type's fields.
    void Content(const void* address, ScriptClass* klass, std::int32_t depth)
    {
        if (klass == ScriptClassOf<String>())
            return Text(ScriptStringToUTF8(*static_cast<String* const*>(address)));
        if (klass->isEnum)
        {
            const std::int32_t size = ScriptClassValueSize(klass);
            return Text(ScriptStringToUTF8(
                ScriptEnumName(klass, LoadInteger(address, size, IsSigned(IntegerCode(klass))))));
        }
        if (klass->isPrimitive)
            return Text(Number(address, klass));
        // Field offsets count from the start of a boxed object, header included. An unboxed value
        // has no header, so the base is moved back by its size and base plus offset lands on the
        // field.
        if (klass->isValueType)
            return Fields(static_cast<const char*>(address) - kScriptObjectHeaderSize, klass,
                          depth);
        Object* object = *static_cast<Object* const*>(address);
        if (ScriptClass* itemClass = ItemClass(klass))
        {
            // A List of any item type is read through ObjectList, which works because all List
            // instances share one layout. Only the step between elements differs, and it comes
            // from the item class.
            auto* items = klass->rank > 0 ? static_cast<Array*>(object)
                                          : static_cast<ObjectList*>(object)->m_Items;
            // A list counts its m_Size, not the length of m_Items, which may have spare room at
            // the end.
            const std::int32_t count =
                klass->rank > 0 ? items->GetLength() : static_cast<ObjectList*>(object)->m_Size;
            const auto size = static_cast<std::size_t>(ScriptClassValueSize(itemClass));
            for (std::int32_t i = 0; i < count; ++i)
                Element(ItemName(itemClass), items->GetElementAddress(i, size), itemClass,
                        depth + 1);
            return;
        }
        Fields(reinterpret_cast<const char*>(object), klass, depth);
    }

    void Fields(const char* object, ScriptClass* klass, std::int32_t depth)
    {
        for (const Member& member : Members(klass))
        {
            if (member.field != nullptr)
            {
                Element(member.name, object + member.field->offset, member.klass, depth + 1);
                continue;
            }
            // The getter's result is held in a local so that Element can be given the address of a
            // reference, just as it gets for a field. A boxed value is instead passed by the
            // address behind its header.
            Object* value = GetProperty(member, object);
            if (!member.klass->isValueType)
                Element(member.name, &value, member.klass, depth + 1);
            else if (value != nullptr)
                Element(member.name, reinterpret_cast<char*>(value) + kScriptObjectHeaderSize,
                        member.klass, depth + 1);
        }
    }

    static std::string Number(const void* address, ScriptClass* klass)
    {
        switch (klass->byvalType.code)
        {
        case kScriptTypeBoolean:
            return *static_cast<const bool*>(address) ? "true" : "false";
        case kScriptTypeR4:
            return FloatText(*static_cast<const float*>(address));
        case kScriptTypeR8:
            return FloatText(*static_cast<const double*>(address));
        case kScriptTypeU8:
            return std::to_string(*static_cast<const std::uint64_t*>(address));
        // The remaining primitives are integers here, characters included: 'A' is written as 65,
        // and Reader::Number reads it back as a number.
        default:
            return std::to_string(
                LoadInteger(address, ScriptClassValueSize(klass), IsSigned(klass->byvalType.code)));
        }
    }

    xmlTextWriter* m_Writer;
};

// Reader ---------------------------------------------------------------------

struct DocumentDeleter
{
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// Installed while parsing so that libxml2 prints nothing; Deserialize takes the position from
// xmlGetLastError instead.
void IgnoreError(void*, xmlError*) {}

std::string_view Trimmed(std::string_view text)
{
    // For " 42\n" first is 1 and the last kept character is at 2, so two characters remain. Text
    // of nothing but white space gives an empty view, which Number then rejects.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Mirrors Writer: Into fills one value from one element and recurses through Fields and Items.
// Addresses follow the same convention, the value itself or the slot of a reference. A slot may
// already hold an object, and records and lists found there are filled further instead of
// replaced.
class Reader
{
public:
    Object* Root(xmlNode* root, ScriptClass* klass)
    {
        if (RootName(klass) != reinterpret_cast<const char*>(root->name))
            Fail(std::string("There is an error in XML document: <") +
                 reinterpret_cast<const char*>(root->name) + "> was not expected.");
        // A value type is boxed first and filled inside the box, because the caller needs an
        // object. For a class the slot starts as null, so Into makes the object.
        if (klass->isValueType)
        {
            Object* box = ScriptObjectNew(klass);
            Into(reinterpret_cast<char*>(box) + kScriptObjectHeaderSize, klass, root, 0);
            return box;
        }
        Object* result = nullptr;
        Into(&result, klass, root, 0);
        return result;
    }

    // A list or array is "ArrayOf" and its item name with a capital first letter.
    static std::string RootName(ScriptClass* klass)
    {
        // An int array becomes "ArrayOfInt". Serialize uses the same function for the root
        // element, so both directions agree on the name.
        ScriptClass* itemClass = ItemClass(klass);
        if (itemClass == nullptr)
            return ItemName(klass);
        std::string name = ItemName(itemClass);
        if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        return "ArrayOf" + name;
    }

private:
    [[noreturn]] static void Bad(xmlNode* node, const std::string& what)
    {
        Fail("There is an error in XML document (line " + std::to_string(xmlGetLineNo(node)) +
             "): " + what);
    }

    static std::string Content(xmlNode* node)
    {
        // xmlNodeGetContent returns a copy that must be released with xmlFree. It joins the text
        // of all nodes below this one, and a null result counts as empty text.
        std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
        return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
    }

    static Object* NewRecord(ScriptClass* klass, xmlNode* node)
    {
        // Only a constructor declared by the class itself counts, an inherited one does not.
        // Abstract classes and interfaces are refused even if one is found.
        const ScriptMethod* ctor =
            ScriptClassFindMethod(klass, ".ctor", 0, kScriptMethodSearchThisClassOnly);
        if (ctor == nullptr || (klass->flags & kScriptTypeAttrAbstract) != 0 ||
            (klass->flags & kScriptTypeAttrInterface) != 0)
            Bad(node, std::string(klass->name) +
                          " cannot be made because it does not have a parameterless constructor.");
        Object* record = ScriptObjectNew(klass);
        ctor->invoker(ctor, record, nullptr);
        return record;
    }

    // Tests the class in the same order as Writer::Content, so each value is read in the form it
    // was written in.
    void Into(void* address, ScriptClass* klass, xmlNode* node, std::int32_t depth)
    {
        if (depth > kMaxDepth)
            Bad(node, "nested too deep.");
        if (klass == ScriptClassOf<String>())
        {
            // Strings are taken as they stand, white space included, while numbers are trimmed. An
            // empty element gives an empty string, not null.
            const std::string text = Content(node);
            *static_cast<String**>(address) = ScriptStringNewUTF8(text.data(), text.size());
            return;
        }
        if (klass->isEnum)
            return Enumeration(address, klass, node);
        if (klass->isPrimitive)
            return Number(address, klass, node);
        if (klass->isValueType)
            return Fields(static_cast<char*>(address) - kScriptObjectHeaderSize, klass, node,
                          depth);
        if (ScriptClass* itemClass = ItemClass(klass))
            return Items(static_cast<Object**>(address), klass, itemClass, node, depth);
        auto** slot = static_cast<Object**>(address);
        // An object the constructor already put here is kept, so members the text does not name
        // hold on to their defaults. A null slot, or an object of an unrelated class, gets a new
        // record.
        if (*slot == nullptr || !ScriptClassIsSubclassOf((*slot)->GetClass(), klass))
            *slot = NewRecord(klass, node);
        Fields(reinterpret_cast<char*>(*slot), klass, node, depth);
    }

    void Fields(char* object, ScriptClass* klass, xmlNode* node, std::int32_t depth)
    {
        const std::vector<Member> members = Members(klass);
        for (xmlNode* child = node->children; child != nullptr; child = child->next)
        {
            // Skips the text nodes that indentation leaves between elements, and comments.
            if (child->type != XML_ELEMENT_NODE)
                continue;
            // The first member of that name wins. The name compared is the local one, without any
            // namespace prefix, and attributes are not looked at. An element that occurs twice is
            // read twice: a number ends with the later value, while a list gains the items of
            // both.
            for (const Member& member : members)
                if (std::strcmp(member.name, reinterpret_cast<const char*>(child->name)) == 0)
                {
                    ReadMember(member, object, child, depth);
                    break;
                }
        }
    }

    void ReadMember(const Member& member, char* object, xmlNode* node, std::int32_t depth)
    {
        if (member.field != nullptr)
            return Into(object + member.field->offset, member.klass, node, depth + 1);
        // A property is read, changed and set again, so a list or record that the constructor made
        // is filled further, as with a field.
        Object* value = GetProperty(member, object);
        if (member.klass->isValueType)
        {
            // The getter returned a boxed copy, so filling it alone changes nothing in the object;
            // the setter call below stores it.
            if (value == nullptr)
                value = ScriptObjectNew(member.klass);
            char* address = reinterpret_cast<char*>(value) + kScriptObjectHeaderSize;
            Into(address, member.klass, node, depth + 1);
            return SetProperty(member, object, address);
        }
        Into(&value, member.klass, node, depth + 1);
        SetProperty(member, object, value);
    }

    // Items are added to a list the constructor made; an array is made anew.
    void Items(Object** slot, ScriptClass* klass, ScriptClass* itemClass, xmlNode* node,
               std::int32_t depth)
    {
        const char* itemName = ItemName(itemClass);
        // Two passes over the children: an array's length is fixed when it is made, so the
        // matching elements are counted first. Both passes must use the same test, or next would
        // run past the end. Children of other names are ignored.
        std::int32_t count = 0;
        for (xmlNode* child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                std::strcmp(reinterpret_cast<const char*>(child->name), itemName) == 0)
                ++count;
        std::int32_t kept = 0;
        Array* existing = nullptr;
        // For a list, kept is the number of items it already holds. For an array it stays 0, so
        // earlier elements are dropped.
        if (klass->rank == 0)
        {
            if (*slot == nullptr)
                *slot = NewRecord(klass, node);
            auto* list = static_cast<ObjectList*>(*slot);
            existing = list->m_Items;
            kept = list->m_Size;
        }
        const auto size = static_cast<std::size_t>(ScriptClassValueSize(itemClass));
        // A list with 2 items and 3 in the text gets an array of 5: items 0 and 1 are copied and 2
        // to 4 are read. The sum is made in 64 bits so that it cannot overflow.
        Array* items = ScriptArrayNew(itemClass, std::int64_t{kept} + count);
        if (kept > 0)
            std::memcpy(items->GetElementAddress(0, size), existing->GetElementAddress(0, size),
                        size * static_cast<std::size_t>(kept));
        std::int32_t next = kept;
        for (xmlNode* child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE &&
                std::strcmp(reinterpret_cast<const char*>(child->name), itemName) == 0)
                Into(items->GetElementAddress(next++, size), itemClass, child, depth + 1);
        // The result is stored only after every item has been read, so an item that fails leaves
        // the list with its old items and size.
        if (klass->rank > 0)
            *slot = items;
        else
        {
            auto* list = static_cast<ObjectList*>(*slot);
            // The array was made with the real item class; the cast only matches the field's
            // declared type, which is the same for every List.
            list->m_Items = static_cast<ScriptArray<Object*>*>(items);
            list->m_Size = kept + count;
        }
    }

    static void Enumeration(void* address, ScriptClass* klass, xmlNode* node)
    {
        const std::string text = Content(node);
        std::int64_t value = 0;
        if (!ScriptEnumParseValue(klass, ScriptTextView(text.c_str()), false, value))
            Bad(node, "'" + text + "' is not a value of " + klass->name + ".");
        // Copies just as many bytes as the enumeration's underlying type has; on a little-endian
        // machine these are the low ones that carry the value.
        std::memcpy(address, &value, static_cast<std::size_t>(ScriptClassValueSize(klass)));
    }

    static void Number(void* address, ScriptClass* klass, xmlNode* node)
    {
        // The untrimmed content is kept for the error message, and the view in text points into
        // it, so it must live until the end.
        const std::string content = Content(node);
        const std::string_view text = Trimmed(content);
        const char* first = text.data();
        const char* last = text.data() + text.size();
        const std::uint8_t code = klass->byvalType.code;
        bool good = false;
        if (code == kScriptTypeBoolean)
        {
            good = text == "true" || text == "1" || text == "false" || text == "0";
            *static_cast<bool*>(address) = text == "true" || text == "1";
        }
        else if (code == kScriptTypeR4 || code == kScriptTypeR8)
        {
            double value = 0;
            // The names that FloatText writes for the values without digits are matched exactly,
            // before from_chars sees the text.
            if (text == "INF" || text == "-INF" || text == "NaN")
            {
                value = text == "NaN" ? NAN : (text[0] == '-' ? -INFINITY : INFINITY);
                good = true;
            }
            else if (code == kScriptTypeR4)
            {
                // Parsed as a float directly, since going through double could round twice.
                // Widening the result to double and narrowing it again below loses nothing.
                float single = 0;
                const auto result = std::from_chars(first, last, single);
                // Requiring the end pointer to reach last rejects trailing characters: "12abc"
                // parses as 12 but stops at the 'a'.
                good = result.ec == std::errc() && result.ptr == last;
                value = single;
            }
            else
            {
                const auto result = std::from_chars(first, last, value);
                good = result.ec == std::errc() && result.ptr == last;
            }
            if (code == kScriptTypeR4)
                *static_cast<float*>(address) = static_cast<float>(value);
            else
                *static_cast<double*>(address) = value;
        }
        else
        {
            const std::int32_t size = ScriptClassValueSize(klass);
            if (IsSigned(code))
            {
                std::int64_t value = 0;
                const auto result = std::from_chars(first, last, value);
                // The largest value of the size: one byte gives (1 << 7) - 1 = 127, and the test
                // below allows -128 to 127. Eight bytes are handled apart because the shift would
                // not fit the type; from_chars itself reports overflow there.
                const std::int64_t limit =
                    size >= 8 ? INT64_MAX : (std::int64_t{1} << (size * 8 - 1)) - 1;
                good = result.ec == std::errc() && result.ptr == last && value <= limit &&
                       value >= -limit - 1;
                std::memcpy(address, &value, static_cast<std::size_t>(size));
            }
            else
            {
                // from_chars takes no minus sign for an unsigned type, so "-1" fails instead of
                // wrapping around. Two bytes give a limit of (1 << 16) - 1 = 65535.
                std::uint64_t value = 0;
                const auto result = std::from_chars(first, last, value);
                const std::uint64_t limit =
                    size >= 8 ? UINT64_MAX : (std::uint64_t{1} << (size * 8)) - 1;
                good = result.ec == std::errc() && result.ptr == last && value <= limit;
                std::memcpy(address, &value, static_cast<std::size_t>(size));
            }
        }
        if (!good)
            Bad(node, "'" + content + "' is not a valid " + ItemName(klass) + ".");
    }
};
} // namespace

void XmlSerializer::Ctor(Type* type)
{
    if (type == nullptr)
        ScriptRaiseArgumentNull("type");
    // Only the Type is kept; Serialize and Deserialize look up its class on each call.
    m_Type = type;
}

void XmlSerializer::Serialize(IO::TextWriter* textWriter, Object* o)
{
    if (textWriter == nullptr)
        ScriptRaiseArgumentNull("textWriter");
    ScriptClass* klass = ScriptClassFromSystemType(m_Type);
    // An object of a derived class is accepted. The root element is still named after the
    // serializer's type, but the members written are those of the object's own class.
    if (o != nullptr && !ScriptClassIsSubclassOf(o->GetClass(), klass))
        Fail("The object is not of the serializer's type.");
    // The buffer is declared before the writer, so it is destroyed after it. The writer still
    // refers to the buffer while it is being freed.
    std::unique_ptr<xmlBuffer, BufferDeleter> buffer(xmlBufferCreate());
    std::unique_ptr<xmlTextWriter, WriterDeleter> writer(
        buffer ? xmlNewTextWriterMemory(buffer.get(), 0) : nullptr);
    if (!writer)
        Fail("The XML writer could not be made.");
    xmlTextWriterSetIndent(writer.get(), 1);
    xmlTextWriterSetIndentString(writer.get(), BAD_CAST "  ");
    if (o != nullptr)
    {
        const std::string rootName = Reader::RootName(klass);
        // Follows Writer's address convention: the value behind the header of a boxed value type,
        // or the address of the local reference for a class.
        Writer(writer.get())
            .Element(rootName.c_str(),
                     klass->isValueType ? static_cast<const void*>(reinterpret_cast<char*>(o) +
                                                                   kScriptObjectHeaderSize)
                                        : static_cast<const void*>(&o),
                     klass->isValueType ? klass : o->GetClass(), 0);
    }
    // Moves what the writer still holds into the buffer, and so must come before the buffer is
    // read below.
    if (xmlTextWriterFlush(writer.get()) < 0)
        Fail("The XML writer failed.");
    Text::Encoding* encoding = textWriter->get_Encoding();
    // The declaration is put together here, not by libxml2, because it names the encoding of the
    // target writer while the buffer itself holds UTF-8.
    std::string text =
        "<?xml version=\"1.0\" encoding=\"" +
        (encoding != nullptr ? ScriptStringToUTF8(encoding->get_WebName()) : std::string("utf-8")) +
        "\"?>";
    std::string body(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                     static_cast<std::size_t>(xmlBufferLength(buffer.get())));
    // Indented output ends with a line break after the root element; it is dropped so that the
    // text ends with the closing tag.
    while (!body.empty() && body.back() == '\n')
        body.pop_back();
    const std::string newLine = ScriptStringToUTF8(textWriter->get_NewLine());
    if (!body.empty())
        text += newLine;
    // libxml2 ends lines with '\n', and each one is replaced by the target's NewLine, including
    // those inside text values.
    for (const char c : body)
        if (c == '\n')
            text += newLine;
        else
            text += c;
    textWriter->Write(ScriptStringNewUTF8(text.data(), text.size()));
}

Object* XmlSerializer::Deserialize(IO::StringReader* textReader)
{
    if (textReader == nullptr)
        ScriptRaiseArgumentNull("textReader");
    const std::string text = ScriptStringToUTF8(textReader->ReadToEnd());
    xmlSetStructuredErrorFunc(nullptr, &IgnoreError);
    // Clears any earlier error, so that the position reported below can only come from this parse.
    xmlResetLastError();
    // The text is already decoded: whatever encoding the declaration names,
    // the bytes here are UTF-8, so the declaration's name is ignored.
    std::unique_ptr<xmlDoc, DocumentDeleter> document(xmlReadMemory(
        text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    if (!document)
    {
        // For parser errors int2 holds the column, so the message ends in a pair such as "(3, 14)"
        // for line and column.
        const xmlError* error = xmlGetLastError();
        std::string where = error != nullptr ? " (" + std::to_string(error->line) + ", " +
                                                   std::to_string(error->int2) + ")"
                                             : std::string();
        Fail("There is an error in XML document" + where + ".");
    }
    // The parser accepts a declaration and records it as a subset of the document, so it is
    // refused here, before any content is read from the tree.
    if (document->intSubset != nullptr || document->extSubset != nullptr)
        Fail("There is an error in XML document: a document type declaration is not allowed.");
    xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr)
        Fail("There is an error in XML document: it has no root element.");
    return Reader().Root(root, ScriptClassFromSystemType(m_Type));
}

namespace
{
ORVIX_SCRIPT_CLASS(XmlSerializer, "System.Xml.dll", "System.Xml.Serialization")
{
    builder.Flags(kScriptTypeAttrPublic);
    // Being private also keeps this field out of Members, which takes public fields only.
    builder.Field("type", &XmlSerializer::m_Type, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(Type*);
    ORVIX_METHODS(Serialize, Deserialize);
}
} // namespace
} // namespace System::Xml::Serialization
