// The writer walks the graph by class metadata into a native byte buffer and
// hands it to the stream at the end; the reader takes the stream's remaining
// bytes, resolves the whole type table, then rebuilds the graph. Objects
// written or read so far are kept in a managed list (the collector does not
// scan native containers).
#include "Platform/ScriptRuntime/BaseLibrary/BinaryFormatter.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/MemoryStream.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Internal/InstanceFields.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Numbers and field bytes go to and from the stream by plain memory copy, which makes the stored
// format little-endian.
static_assert(std::endian::native == std::endian::little, "values are copied as stored");

namespace System::Runtime::Serialization::Formatters::Binary
{
namespace
{
using ObjectList = Collections::Generic::List<Object*>;

// A stream opens with these 4 bytes, then a 2-byte version and a 4-byte type count, so the type
// table starts at byte 10. The reader accepts only an equal version, so a changed layout needs a
// new number.
constexpr char kMagic[4] = {'O', 'R', 'B', 'F'};
constexpr std::uint16_t kVersion = 1;

// Kinds of type table entry. The numbers are part of the stored format: renumbering them would
// make existing streams unreadable.
enum : std::uint8_t
{
    kEntryClass = 0,
    kEntryArray = 1,
    kEntryList = 2,
};

// The byte in front of each stored reference, telling the reader what follows: nothing, an object
// number, a text or a new object. These numbers are stored too.
enum : std::uint8_t
{
    kValueNull = 0,
    kValueReference = 1,
    kValueString = 2,
    kValueObject = 3,
};

[[noreturn]] void Fail(const std::string& text)
{
    ScriptRaise<SerializationException>(text.c_str());
}

std::string TypeName(ScriptClass* klass)
{
    // The runtime hands out the name in a buffer the caller must free, which the unique_ptr does
    // on each way out. This text is also what the reader looks the type up by.
    std::unique_ptr<char, void (*)(void*)> name(ScriptTypeGetName(&klass->byvalType),
                                                &ScriptRuntimeFree);
    return name ? std::string(name.get()) : std::string(klass->name);
}

// Numbers, bool, char and enumerations. Native pointers (IntPtr) are not:
// stored data must never choose an address the program then uses.
bool IsPlainValue(const ScriptClass* klass)
{
    // Decided first, so an enumeration counts as a plain value whatever its type code.
    if (klass->isEnum)
        return true;
    const std::uint8_t code = klass->byvalType.code;
    return klass->isPrimitive && code != kScriptTypeI && code != kScriptTypeU &&
           code != kScriptTypePtr;
}

bool IsCustom(ScriptClass* klass)
{
    return ScriptClassIsSubclassOf(klass, ScriptClassOf<ISerializable>());
}

// Classes and value types with [Serializable] on every class of their
// ancestry; of the base library only numbers, texts, arrays and lists.
bool IsStorable(ScriptClass* klass)
{
    if (IsPlainValue(klass) || klass == ScriptClassOf<String>())
        return true;
    // One dimension only, and the element class must be storable itself: int[] passes, int[,] does
    // not, and neither does Object[], because Object is a base library class that fails the image
    // test below.
    if (klass->rank > 0)
        return klass->rank == 1 && IsStorable(klass->elementClass);
    if (ScriptClassIsList(klass))
        return IsStorable(klass->genericArguments[0]);
    // Plain values, strings, arrays and lists were settled above, so what the image test refuses
    // is the rest of the base library. Interfaces and abstract classes are refused as no object
    // has exactly that class.
    if (klass->image == ScriptGetCorlibImage() || (klass->flags & kScriptTypeAttrInterface) != 0 ||
        (klass->flags & kScriptTypeAttrAbstract) != 0)
        return false;
    // Goes from the root class up to klass itself at index depth. Inherited fields are stored with
    // the object, so one unmarked ancestor is enough to refuse it.
    for (std::int32_t level = 0; level <= klass->depth; ++level)
        if ((klass->supertypes[level]->flags & kScriptTypeAttrSerializable) == 0)
            return false;
    return true;
}

// Writer and reader both go through this check, so one rule decides what may be stored and what
// may be rebuilt.
void RequireStorable(ScriptClass* klass)
{
    if (!IsStorable(klass))
        Fail("Type '" + TypeName(klass) + "' is not marked as serializable.");
}

// Stored fields: instance fields not marked NonSerialized, the root class's first.
std::vector<ScriptField*> StoredFields(ScriptClass* klass)
{
    return ScriptInstanceFields(klass, [](const ScriptField& field)
                                { return (field.flags & kScriptFieldNotSerialized) == 0; });
}

// The field names a type entry lists: none for numbers and ISerializable
// classes, which store no fields of their own.
std::vector<ScriptField*> TableFields(ScriptClass* klass)
{
    if (IsPlainValue(klass) || IsCustom(klass))
        return {};
    // The order matters as much as the names: values are written in this order without labels, and
    // the reader compares the lists position by position.
    return StoredFields(klass);
}

std::string AssemblyName(const ScriptClass* klass)
{
    std::string_view image = klass->image->name;
    // "Game.dll" becomes "Game". The size test leaves a name that is nothing but ".dll" unchanged
    // instead of emptying it.
    if (image.size() > 4 && image.substr(image.size() - 4) == ".dll")
        image.remove_suffix(4);
    return std::string(image);
}

// Writer ---------------------------------------------------------------------

class Writer
{
public:
    // Types and values grow in two separate buffers, because new types turn up while values are
    // being written, yet the reader needs the whole table first. A writer serves one graph: a call
    // of Value for the root, then Finish.
    explicit Writer(StreamingContext context)
        : m_Context(context), m_Written(ScriptNew<ObjectList>())
    {
    }

    // Joins header, type table and values. A null root gives the smallest stream, 11 bytes: 4 of
    // magic, 2 of version, 4 for a type count of 0 and 1 for the null value.
    std::vector<std::uint8_t> Finish()
    {
        std::vector<std::uint8_t> bytes(kMagic, kMagic + 4);
        Append(bytes, kVersion);
        Append(bytes, static_cast<std::uint32_t>(m_TypeCount));
        bytes.insert(bytes.end(), m_Types.begin(), m_Types.end());
        bytes.insert(bytes.end(), m_Body.begin(), m_Body.end());
        return bytes;
    }

    // Writes one reference. It recurses through Body and Inline back to itself, so a single call
    // for the root stores everything reachable from it through stored fields, elements and custom
    // data.
    void Value(Object* object)
    {
        if (object == nullptr)
        {
            m_Body.push_back(kValueNull);
            return;
        }
        // An object met again is stored as its number only. This keeps shared objects shared and
        // makes a cyclic graph end.
        if (const auto known = m_Ids.find(object); known != m_Ids.end())
        {
            m_Body.push_back(kValueReference);
            Append(m_Body, known->second);
            return;
        }
        ScriptClass* klass = object->GetClass();
        // Strings get no number on either side, so one string referenced from two places is stored
        // twice and comes back as two equal strings.
        if (klass == ScriptClassOf<String>())
        {
            m_Body.push_back(kValueString);
            Text(m_Body, ScriptStringToUTF8(static_cast<String*>(object)));
            return;
        }
        // Counts the objects currently open, not all objects, and so bounds the recursion on the
        // native stack. A chain of linked nodes uses one level per node.
        if (++m_Depth > BinaryFormatter::kMaxDepth)
            Fail("The object graph is nested too deep to serialize.");
        m_Body.push_back(kValueObject);
        Append(m_Body, TypeIndex(klass));
        // Numbers follow the order of first meeting, with the root as 0. The number is not
        // written, because the reader counts the same way. It must be taken before Body runs, so
        // that a path back finds it: A pointing to B pointing to A is stored as object 0, object
        // 1, reference 0.
        const auto id = static_cast<std::uint32_t>(m_Ids.size());
        m_Ids.emplace(object, id);
        m_Written->Add(object);
        Body(object, klass);
        --m_Depth;
    }

private:
    template <class N> static void Append(std::vector<std::uint8_t>& out, N value)
    {
        // Grown then copied into: a ranged insert trips GCC 12's array-bounds
        // check in the sanitizer builds.
        const std::size_t at = out.size();
        // The copy through memcpy also means a value may land at any offset, whatever its
        // alignment.
        out.resize(at + sizeof value);
        std::memcpy(out.data() + at, &value, sizeof value);
    }

    static void Text(std::vector<std::uint8_t>& out, const std::string& text)
    {
        Append(out, static_cast<std::uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }

    // Returns the class's place in the type table, adding an entry on first use. A class that may
    // not be stored raises before any of its bytes are added.
    std::uint32_t TypeIndex(ScriptClass* klass)
    {
        if (const auto known = m_TypeIndex.find(klass); known != m_TypeIndex.end())
            return known->second;
        RequireStorable(klass);
        if (klass->rank > 0 || ScriptClassIsList(klass))
        {
            // The element type is entered first, because the reader accepts only references to
            // earlier entries. In an empty table int[][] gives int as 0, int[] as 1 and int[][] as
            // 2. Recursing before the push below also keeps the two entries from being mixed.
            const std::uint32_t element =
                TypeIndex(klass->rank > 0 ? klass->elementClass : klass->genericArguments[0]);
            m_Types.push_back(klass->rank > 0 ? kEntryArray : kEntryList);
            Append(m_Types, element);
        }
        else
        {
            m_Types.push_back(kEntryClass);
            Text(m_Types, AssemblyName(klass));
            Text(m_Types, TypeName(klass));
            const std::vector<ScriptField*> fields = TableFields(klass);
            // Only the names are stored, and the reader refuses the data when its own class lists
            // different ones.
            Append(m_Types, static_cast<std::uint32_t>(fields.size()));
            for (const ScriptField* field : fields)
                Text(m_Types, field->name);
        }
        // Taken after the entry is complete, since the recursion above may have used up earlier
        // numbers.
        const auto index = static_cast<std::uint32_t>(m_TypeCount++);
        m_TypeIndex.emplace(klass, index);
        return index;
    }

    void Body(Object* object, ScriptClass* klass)
    {
        // A boxed value starts right behind the object header, and Inline expects the address of
        // the bare value.
        if (klass->isValueType)
            Inline(reinterpret_cast<char*>(object) + kScriptObjectHeaderSize, klass);
        else if (klass->rank > 0)
        {
            auto* array = static_cast<Array*>(object);
            Elements(array, array->GetLength(), klass->elementClass);
        }
        else if (ScriptClassIsList(klass))
        {
            auto* list = static_cast<ObjectList*>(object); // every List<T> has this layout
            // Only the m_Size elements in use are stored, not the spare capacity of the backing
            // array.
            Elements(list->m_Items, list->m_Size, klass->genericArguments[0]);
        }
        else if (IsCustom(klass))
        {
            // The object describes itself: GetObjectData fills info with names and values, which
            // are stored as pairs after their count. Its fields are not stored on their own.
            auto* info = ScriptNew<SerializationInfo>(ScriptClassGetSystemType(klass));
            static_cast<ISerializable*>(object)->GetObjectData(info, m_Context);
            const std::int32_t count = info->get_MemberCount();
            Append(m_Body, static_cast<std::uint32_t>(count));
            for (std::int32_t i = 0; i < count; ++i)
            {
                Text(m_Body, ScriptStringToUTF8(info->m_Names->get_Item(i)));
                Value(info->m_Values->get_Item(i));
            }
        }
        else
            for (const ScriptField* field : StoredFields(klass))
                Inline(reinterpret_cast<char*>(object) + field->offset, field->type->klass);
    }

    // Stores the count, then each element in place. The element class is not repeated, as the type
    // entry names it.
    void Elements(Array* array, std::int32_t count, ScriptClass* elementClass)
    {
        Append(m_Body, static_cast<std::uint32_t>(count));
        const std::int32_t size = ScriptClassValueSize(elementClass);
        for (std::int32_t i = 0; i < count; ++i)
            Inline(static_cast<const char*>(
                       array->GetElementAddress(i, static_cast<std::size_t>(size))),
                   elementClass);
    }

    // Writes what a field or element slot holds, going by the slot's declared class: raw bytes,
    // the fields of a struct, or a reference.
    void Inline(const char* address, ScriptClass* klass)
    {
        // No kind byte is needed since the declared class tells the reader the size: a 32-bit
        // number costs exactly 4 bytes.
        if (IsPlainValue(klass))
        {
            const std::int32_t size = ScriptClassValueSize(klass);
            m_Body.insert(m_Body.end(), address, address + size);
        }
        else if (klass->isValueType)
        {
            // A struct embedded in an object reaches this point without passing TypeIndex, so it
            // has to be checked here.
            RequireStorable(klass);
            // Field offsets are counted from an object's start, but an embedded struct has no
            // header, so its size is taken off. With a header of 16 bytes, the field at offset 16
            // lies at address + 0.
            for (const ScriptField* field : StoredFields(klass))
                Inline(address - kScriptObjectHeaderSize + field->offset, field->type->klass);
        }
        else
            Value(*reinterpret_cast<Object* const*>(address));
    }

    StreamingContext m_Context;
    std::vector<std::uint8_t> m_Types;
    std::vector<std::uint8_t> m_Body;
    std::size_t m_TypeCount = 0;
    // Identity keys only (the collector does not scan them).
    std::unordered_map<const Object*, std::uint32_t> m_Ids;
    // Every object numbered in m_Ids, kept alive until the write ends: a value
    // made while writing (a box for custom data) would otherwise be collected
    // and its address, still a key above, given to a later object.
    ObjectList* m_Written;
    // The position of each class already entered in m_Types; classes are entered once.
    std::unordered_map<ScriptClass*, std::uint32_t> m_TypeIndex;
    // Raised on entering an object and lowered on leaving it, so it is 0 again after the root.
    std::int32_t m_Depth = 0;
};

// Reader ---------------------------------------------------------------------

class Reader
{
public:
    // Keeps pointers into bytes, not a copy, so the vector must outlive the reader and stay
    // unchanged. The binder may be null.
    Reader(const std::vector<std::uint8_t>& bytes, SerializationBinder* binder,
           StreamingContext context)
        : m_Next(bytes.data()), m_End(bytes.data() + bytes.size()), m_Binder(binder),
          m_Context(context), m_Objects(ScriptNew<ObjectList>())
    {
    }

    // Follows the order Finish wrote: magic, version, type table, root value. The root may be of
    // any storable class, so Object is expected. Bytes after the root value are not looked at.
    Object* Read()
    {
        char magic[4];
        Take(magic, 4);
        if (std::memcmp(magic, kMagic, 4) != 0)
            Fail("The input stream is not a valid binary format.");
        if (Number<std::uint16_t>() != kVersion)
            Fail("The binary format's version is not one this runtime reads.");
        ReadTypes();
        return Value(ScriptClassOf<Object>());
    }

private:
    void Take(void* destination, std::size_t count)
    {
        // Compares with what is left instead of advancing first, so a huge count cannot carry the
        // pointer past the end.
        if (static_cast<std::size_t>(m_End - m_Next) < count)
            Fail("End of stream encountered before parsing was completed.");
        std::memcpy(destination, m_Next, count);
        m_Next += count;
    }

    template <class N> N Number()
    {
        N value;
        // Copied out bytewise, because numbers in the stream are not aligned.
        Take(&value, sizeof value);
        return value;
    }

    // A count of items that each take at least `minimum` bytes of what is left.
    std::uint32_t Count(std::size_t minimum)
    {
        const auto count = Number<std::uint32_t>();
        // Refuses a count the remaining bytes cannot hold before anything is allocated for it:
        // with 100 bytes left, Count(5) accepts at most 20. The product is taken in 64 bits so it
        // cannot wrap, and the upper limit lets callers cast the count to a signed 32-bit number.
        if (count > 0x7fffffffu ||
            count * static_cast<std::uint64_t>(minimum) > static_cast<std::size_t>(m_End - m_Next))
            Fail("A stored count is larger than the data.");
        return count;
    }

    std::string Text()
    {
        const std::uint32_t size = Count(1);
        // Count has already checked that size bytes are left, so the text is copied directly.
        std::string text(reinterpret_cast<const char*>(m_Next), size);
        m_Next += size;
        return text;
    }

    void ReadTypes()
    {
        // The smallest entry is an array or list: 1 byte of kind and 4 of element index. A class
        // entry takes at least 13, for two text lengths and a field count.
        const std::uint32_t count = Count(5);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const auto kind = Number<std::uint8_t>();
            ScriptClass* klass = nullptr;
            if (kind == kEntryArray || kind == kEntryList)
            {
                const auto element = Number<std::uint32_t>();
                // Only entries already read can be named, so a type can never contain itself
                // through the table.
                if (element >= m_Types.size())
                    Fail("A stored type refers to a type not stored before it.");
                // An array class is asked for by its element, while a list is looked up among the
                // existing instances of the generic list. A null from either ends in the failure
                // below.
                klass = kind == kEntryArray ? ScriptArrayClassOf(m_Types[element])
                                            : ScriptFindGenericInstance(ScriptClassOf<ObjectList>(),
                                                                        &m_Types[element], 1);
                if (klass == nullptr)
                    Fail("A stored list or array type does not exist in this program.");
            }
            else if (kind == kEntryClass)
                klass = NamedClass();
            else
                Fail("The stored type table is corrupt.");
            // Applies to each entry, arrays and lists included, before any object is made.
            RequireStorable(klass);
            m_Types.push_back(klass);
        }
    }

    ScriptClass* NamedClass()
    {
        const std::string assembly = Text();
        const std::string name = Text();
        String* assemblyText = ScriptStringNewUTF8(assembly.data(), assembly.size());
        String* nameText = ScriptStringNewUTF8(name.data(), name.size());
        // The binder has the first say. When there is none, or it returns null, the type is looked
        // up by "name, assembly".
        Type* type = m_Binder != nullptr ? m_Binder->BindToType(assemblyText, nameText) : nullptr;
        if (type == nullptr)
            type = Type::GetType(String::Concat(nameText, ", ", assemblyText), false);
        if (type == nullptr)
            Fail("Unable to find type '" + name + "' of assembly '" + assembly + "'.");
        ScriptClass* klass = ScriptClassFromSystemType(type);
        RequireStorable(klass);
        const std::uint32_t stored = Count(1);
        const std::vector<ScriptField*> fields = TableFields(klass);
        // Starts false when the counts differ, and the && below then skips the comparison, so
        // fields[i] is never read past its end. The names must also agree in order, because values
        // are matched by position.
        bool same = stored == fields.size();
        for (std::uint32_t i = 0; i < stored; ++i)
        {
            const std::string field = Text();
            same = same && field == fields[i]->name;
        }
        if (!same)
            Fail("The stored fields of '" + name + "' are not those of the type in this program.");
        return klass;
    }

    // Reads one reference, the counterpart of Writer::Value. The expected class is that of the
    // slot it will be put in; null fits any slot.
    Object* Value(ScriptClass* expected)
    {
        Object* object = nullptr;
        switch (Number<std::uint8_t>())
        {
        case kValueNull:
            return nullptr;
        case kValueReference:
        {
            const auto id = Number<std::uint32_t>();
            // Objects are numbered from 0 in the order they began, so a valid number is below the
            // current count.
            if (id >= static_cast<std::uint32_t>(m_Objects->get_Count()))
                Fail("A stored reference names an object not stored before it.");
            object = m_Objects->get_Item(static_cast<std::int32_t>(id));
            // Only an ISerializable object leaves its slot null while its values are read. The
            // other kinds fill theirs before reading contents, so cycles through them resolve.
            if (object == nullptr)
                Fail("A stored reference names an object still being made.");
            break;
        }
        case kValueString:
        {
            const std::string text = Text();
            object = ScriptStringNewUTF8(text.data(), text.size());
            break;
        }
        case kValueObject:
            object = NewObject(expected);
            break;
        default:
            Fail("The stored value's kind is corrupt.");
        }
        // Covers references and strings, whose class is known only now; without it an object of
        // the wrong class could end up in a typed field.
        if (!ScriptClassIsSubclassOf(object->GetClass(), expected))
            Fail("A stored '" + TypeName(object->GetClass()) + "' cannot go where a '" +
                 TypeName(expected) + "' is kept.");
        return object;
    }

    Object* NewObject(ScriptClass* expected)
    {
        const auto typeIndex = Number<std::uint32_t>();
        if (typeIndex >= m_Types.size())
            Fail("A stored object names a type not in the table.");
        ScriptClass* klass = m_Types[typeIndex];
        // Checked before anything is made, so no part of a wrong object is built.
        if (!ScriptClassIsSubclassOf(klass, expected))
            Fail("A stored '" + TypeName(klass) + "' cannot go where a '" + TypeName(expected) +
                 "' is kept.");
        if (++m_Depth > BinaryFormatter::kMaxDepth)
            Fail("The stored object graph is nested too deep.");
        // The slot is reserved before any contents are read, so nested objects get the following
        // numbers, just as in Writer::Value.
        const std::int32_t id = m_Objects->get_Count();
        m_Objects->Add(nullptr);
        Object* object = nullptr;
        if (klass->rank > 0 || ScriptClassIsList(klass))
        {
            ScriptClass* elementClass =
                klass->rank > 0 ? klass->elementClass : klass->genericArguments[0];
            const std::int32_t size = ScriptClassValueSize(elementClass);
            // Plain elements take their full size, so 1000 stored 8-byte numbers need 8000 bytes
            // left. Other elements are counted at 1 byte, the size of a stored null.
            const auto count = static_cast<std::int32_t>(
                Count(IsPlainValue(elementClass) ? static_cast<std::size_t>(size) : 1));
            Array* items = ScriptArrayNew(elementClass, count);
            // Entered before the elements are read, so that an element can refer back to its own
            // array or list.
            if (klass->rank > 0)
                m_Objects->set_Item(id, object = items);
            else
            {
                object = ScriptObjectNew(klass);
                auto* list = static_cast<ObjectList*>(object);
                // The new list gets a backing array of exactly its stored length.
                list->m_Items = static_cast<ScriptArray<Object*>*>(items);
                list->m_Size = count;
                m_Objects->set_Item(id, object);
            }
            for (std::int32_t i = 0; i < count; ++i)
                Inline(
                    static_cast<char*>(items->GetElementAddress(i, static_cast<std::size_t>(size))),
                    elementClass);
        }
        else if (klass->isValueType)
        {
            object = ScriptObjectNew(klass);
            // The box is numbered before its contents are read, as a field of the struct may lead
            // back to it.
            m_Objects->set_Item(id, object);
            Inline(reinterpret_cast<char*>(object) + kScriptObjectHeaderSize, klass);
        }
        else if (IsCustom(klass))
            object = Custom(klass, id);
        else
        {
            object = ScriptObjectNew(klass);
            m_Objects->set_Item(id, object);
            for (const ScriptField* field : StoredFields(klass))
                Inline(reinterpret_cast<char*>(object) + field->offset, field->type->klass);
        }
        --m_Depth;
        return object;
    }

    // The object is made only once its values are read, so references to it
    // from inside its own values are refused.
    Object* Custom(ScriptClass* klass, std::int32_t id)
    {
        // Looks in this very class only: an inherited constructor would not know about the fields
        // the derived class added.
        const ScriptMethod* ctor =
            ScriptClassFindMethod(klass, ".ctor", 2, kScriptMethodSearchThisClassOnly);
        // The parameter classes are compared because the invoker below receives untyped pointers.
        if (ctor == nullptr || ctor->parameters[0]->klass != ScriptClassOf<SerializationInfo>() ||
            ctor->parameters[1]->klass != ScriptClassOf<StreamingContext>())
            Fail("The constructor to deserialize an object of type '" + TypeName(klass) +
                 "' was not found.");
        auto* info = ScriptNew<SerializationInfo>(ScriptClassGetSystemType(klass));
        // Each pair takes at least 5 bytes: 4 for the length of the name and 1 for the kind of the
        // value.
        const std::uint32_t count = Count(5);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const std::string name = Text();
            String* nameText = ScriptStringNewUTF8(name.data(), name.size());
            // Values are expected as plain Object, so numbers arrive boxed; the constructor takes
            // them out of info by name.
            info->AddValue(nameText, Value(ScriptClassOf<Object>()));
        }
        Object* object = ScriptObjectNew(klass);
        StreamingContext context = m_Context;
        // The invoker takes a reference argument as the pointer itself and a value type by
        // address. The copy of the context keeps the constructor from changing the reader's own.
        void* arguments[] = {info, &context};
        ctor->invoker(ctor, object, arguments);
        // From here on, later values may refer to the object.
        m_Objects->set_Item(id, object);
        return object;
    }

    // Fills one slot in place, the counterpart of Writer::Inline. Both must choose their cases
    // alike, since the stream carries no hint of which was used.
    void Inline(char* address, ScriptClass* klass)
    {
        // A bool is not copied raw: any nonzero byte becomes true, so a stored 2 does not put a
        // value into memory that C++ does not allow for a bool.
        if (klass->byvalType.code == kScriptTypeBoolean)
            *reinterpret_cast<bool*>(address) = Number<std::uint8_t>() != 0;
        else if (IsPlainValue(klass))
            Take(address, static_cast<std::size_t>(ScriptClassValueSize(klass)));
        else if (klass->isValueType)
        {
            // Structs embedded in a class have no table entry of their own to be checked by, hence
            // the check here.
            RequireStorable(klass);
            for (const ScriptField* field : StoredFields(klass))
                Inline(address - kScriptObjectHeaderSize + field->offset, field->type->klass);
        }
        else
            *reinterpret_cast<Object**>(address) = Value(klass);
    }

    const std::uint8_t* m_Next;
    const std::uint8_t* m_End;
    SerializationBinder* m_Binder;
    StreamingContext m_Context;
    // Made objects by number; managed, so the collector sees them.
    ObjectList* m_Objects;
    // Classes in table order, so a stored type index is used directly as the position here.
    std::vector<ScriptClass*> m_Types;
    std::int32_t m_Depth = 0;
};
} // namespace

void BinaryFormatter::Serialize(IO::Stream* serializationStream, Object* graph)
{
    if (serializationStream == nullptr)
        ScriptRaiseArgumentNull("serializationStream");
    Writer writer(m_Context);
    // The graph is walked completely before the stream is touched, so an object that cannot be
    // stored raises with nothing written. A null graph is allowed.
    writer.Value(graph);
    const std::vector<std::uint8_t> bytes = writer.Finish();
    // The stream takes a managed array, so the native bytes are copied once more.
    auto* buffer = ScriptArrayNew<std::uint8_t>(static_cast<std::int64_t>(bytes.size()));
    std::memcpy(buffer->Data(), bytes.data(), bytes.size());
    serializationStream->Write(buffer, 0, buffer->Length());
}

Object* BinaryFormatter::Deserialize(IO::Stream* serializationStream)
{
    if (serializationStream == nullptr)
        ScriptRaiseArgumentNull("serializationStream");
    std::vector<std::uint8_t> bytes;
    auto* chunk = ScriptArrayNew<std::uint8_t>(64 * 1024);
    // A stream may return fewer bytes than asked for, so only 0 or less ends the loop. Reading
    // starts at the stream's current position and consumes all the rest, including bytes behind
    // the graph.
    for (;;)
    {
        const std::int32_t read = serializationStream->Read(chunk, 0, chunk->Length());
        if (read <= 0)
            break;
        bytes.insert(bytes.end(), chunk->Data(), chunk->Data() + read);
    }
    if (bytes.empty())
        Fail("Attempting to deserialize an empty stream.");
    // The reader points into bytes, which is declared before it and therefore outlives it.
    Reader reader(bytes, m_Binder, m_Context);
    return reader.Read();
}

namespace
{
ORVIX_SCRIPT_CLASS(BinaryFormatter, "mscorlib.dll",
                   "System.Runtime.Serialization.Formatters.Binary")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    builder.Field("m_binder", &BinaryFormatter::m_Binder, kScriptFieldPrivate);
    builder.Field("m_context", &BinaryFormatter::m_Context, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_Binder, set_Binder, Serialize, Deserialize);
}
} // namespace
} // namespace System::Runtime::Serialization::Formatters::Binary
