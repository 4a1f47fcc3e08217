// Writer: walks the object by its class metadata into an ordered nlohmann
// tree and lets the library write the text. Reader: the library's SAX parser
// drives a stack of frames that fill managed objects as the text goes, so a
// value of the wrong kind is found where it stands; the frames keep their
// objects in a managed list, because the native stack vector is not scanned.
#include "Scripts/Game/Foundation/Json/GameJson.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Object.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace Kelvandor
{
namespace
{
using Json = nlohmann::ordered_json;
using ObjectList = System::Collections::Generic::List<System::Object*>;

// Field offsets count from the start of a boxed object, header included, but a struct stored
// inside another value has no header. Taking these 16 bytes off its address lets the same offsets
// serve both: a field at offset 16 lands on the struct's first byte.
constexpr std::int32_t kObjectHeaderSize = 16;

// Decides how a value is written and which text it accepts. Writer and Reader both ask KindOf, so
// a new kind needs handling on both sides.
enum class Kind
{
    kString,
    kBoolean,
    kSigned,
    kUnsigned,
    kFloat,
    kDouble,
    kEnum,
    kStruct,
    kArray,
    kList,
    kEngineObject,
    kRecord,
};

// The image is compared too, so a class of the same name from elsewhere is not taken for the base
// library's list, whose fields the writer reads directly.
bool IsList(const ScriptClass* klass)
{
    return klass->genericArgumentCount == 1 && std::strcmp(klass->name, "List`1") == 0 &&
           klass->image == ScriptGetCorlibImage();
}

// The order of the tests matters. Enums and primitives are value types too and must be picked out
// before the isValueType test would make them structs. Strings, arrays, lists and engine objects
// must come before the last line, which takes whatever is left as a record.
Kind KindOf(ScriptClass* klass)
{
    if (klass == ScriptClassOf<System::String>())
        return Kind::kString;
    if (klass->isEnum)
        return Kind::kEnum;
    if (klass->isPrimitive)
    {
        switch (klass->byvalType.code)
        {
        case kScriptTypeBoolean:
            return Kind::kBoolean;
        case kScriptTypeR4:
            return Kind::kFloat;
        case kScriptTypeR8:
            return Kind::kDouble;
        // A character counts as an unsigned number, so 'A' is written as 65 and not as a string.
        case kScriptTypeChar:
        case kScriptTypeU1:
        case kScriptTypeU2:
        case kScriptTypeU4:
        case kScriptTypeU8:
        case kScriptTypeU:
            return Kind::kUnsigned;
        default:
            return Kind::kSigned;
        }
    }
    if (klass->isValueType)
        return Kind::kStruct;
    if (klass->rank > 0)
        return Kind::kArray;
    if (IsList(klass))
        return Kind::kList;
    if (ScriptClassIsSubclassOf(klass, ScriptClassOf<OrvixEngine::Object>()))
        return Kind::kEngineObject;
    return Kind::kRecord;
}

// The serialised fields: public instance fields, the root class's first.
template <class F> void ForEachMember(ScriptClass* klass, F&& visit)
{
    // supertypes runs from the root class at 0 to the class itself at depth. Both the writer's
    // member order and the reader's search by name follow this order.
    for (std::int32_t level = 0; level <= klass->depth; ++level)
    {
        ScriptClass* owner = klass->supertypes[level];
        for (std::int32_t i = 0; i < owner->fieldCount; ++i)
        {
            ScriptField* field = &owner->fields[i];
            if ((field->flags & kScriptFieldStatic) == 0 &&
                (field->flags & 0x7) == kScriptFieldPublic)
                visit(field);
        }
    }
}

template <bool isSigned, class N>
using IntegerOf = std::conditional_t<isSigned, std::make_signed_t<N>, N>;

// An integer of `size` bytes, widened to 64 bits.
template <bool isSigned> auto ReadInteger(const void* address, std::int32_t size)
{
    using Wide = IntegerOf<isSigned, std::uint64_t>;
    // The value is read in its own width and sign before it is widened: the byte 0xFF becomes -1
    // when signed and 255 when unsigned. The cast in each branch gives them all the same return
    // type, which auto requires.
    switch (size)
    {
    case 1:
        return static_cast<Wide>(*static_cast<const IntegerOf<isSigned, std::uint8_t>*>(address));
    case 2:
        return static_cast<Wide>(*static_cast<const IntegerOf<isSigned, std::uint16_t>*>(address));
    case 4:
        return static_cast<Wide>(*static_cast<const IntegerOf<isSigned, std::uint32_t>*>(address));
    default:
        return static_cast<Wide>(*static_cast<const IntegerOf<isSigned, std::uint64_t>*>(address));
    }
}

// The shortest text that reads back as the same float, as a double with that
// decimal value, so the library writes the same digits.
double ShortestFloat(float value)
{
    // For 0.1f the text is 0.1 and the result is the double 0.1. A plain cast would give
    // 0.10000000149011612, and the library would write all those digits. The shortest text of a
    // float fits well within 32 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    double wide = 0;
    std::from_chars(text, result.ptr, wide);
    return wide;
}

// Writer -----------------------------------------------------------------------

class Writer
{
public:
    // Writes what is stored at the address, as the declared class describes it. Scalars and
    // structs are read in place; a reference is a pointer there, which Reference follows by the
    // object's own class.
    Json ValueAt(const void* address, ScriptClass* klass, std::int32_t depth)
    {
        const Kind kind = KindOf(klass);
        switch (kind)
        {
        case Kind::kBoolean:
            return *static_cast<const bool*>(address);
        case Kind::kSigned:
            return ReadInteger<true>(address, ScriptClassValueSize(klass));
        case Kind::kUnsigned:
            return ReadInteger<false>(address, ScriptClassValueSize(klass));
        case Kind::kEnum:
            // The element class of an enum is its underlying integer class. It decides the sign,
            // so the value 200 in an enum over an unsigned byte is written as 200, not as -56.
            return KindOf(klass->elementClass) == Kind::kUnsigned
                       ? Json(ReadInteger<false>(address, ScriptClassValueSize(klass)))
                       : Json(ReadInteger<true>(address, ScriptClassValueSize(klass)));
        case Kind::kFloat:
            return ShortestFloat(*static_cast<const float*>(address));
        case Kind::kDouble:
            return *static_cast<const double*>(address);
        case Kind::kStruct:
            return Members(static_cast<const char*>(address) - kObjectHeaderSize, klass, depth);
        default:
            return Reference(*static_cast<System::Object* const*>(address), depth);
        }
    }

    Json Reference(System::Object* object, std::int32_t depth)
    {
        if (object == nullptr)
            return nullptr;
        // This test is what ends a cycle. Each step into a member or element adds one, so objects
        // that refer to each other reach the limit and raise instead of exhausting the stack. Null
        // has returned above and is accepted at any depth.
        if (depth >= GameJson::kMaxDepth)
            ScriptRaise<System::InvalidOperationException>(
                "The record graph is nested too deep for JSON (a reference loop?).");
        // The runtime class decides, so a member declared as a base class is written with the
        // derived class's fields too. The reader knows only the declared class and passes over the
        // names it lacks.
        ScriptClass* klass = object->GetClass();
        switch (KindOf(klass))
        {
        case Kind::kString:
            return ScriptStringToUTF8(static_cast<System::String*>(object));
        case Kind::kEngineObject:
            return nullptr;
        case Kind::kArray:
        {
            auto* array = static_cast<System::Array*>(object);
            return Elements(array, array->GetLength(), klass->elementClass, depth);
        }
        case Kind::kList:
        {
            auto* list = static_cast<ObjectList*>(object); // every List<T> has this layout
            // m_Items may have spare room at its end; m_Size limits the output to the entries in
            // use.
            return Elements(list->m_Items, list->m_Size, klass->genericArguments[0], depth);
        }
        case Kind::kRecord:
            return Members(object, klass, depth);
        default:
            // A boxed number or struct behind an object-typed member.
            return ValueAt(ScriptUnboxAddress(object, klass), klass, depth);
        }
    }

private:
    Json Members(const void* object, ScriptClass* klass, std::int32_t depth)
    {
        // The ordered tree keeps members as they were added, so the text follows the field order;
        // the library's default object type would sort them by name.
        Json members = Json::object();
        ForEachMember(klass,
                      [&](ScriptField* field)
                      {
                          members[field->name] =
                              ValueAt(static_cast<const char*>(object) + field->offset,
                                      ScriptClassFromType(field->type), depth + 1);
                      });
        return members;
    }

    Json Elements(System::Array* array, std::int32_t count, ScriptClass* element,
                  std::int32_t depth)
    {
        Json items = Json::array();
        // Value types lie in the array at their full size, references as pointers. With a 12-byte
        // struct, element 2 starts 24 bytes into the data, so a wrong size would misplace each
        // element after the first.
        const std::int32_t size = KindOf(element) == Kind::kStruct || element->isValueType
                                      ? ScriptClassValueSize(element)
                                      : static_cast<std::int32_t>(sizeof(void*));
        for (std::int32_t i = 0; i < count; ++i)
            items.push_back(ValueAt(array->GetElementAddress(i, static_cast<std::size_t>(size)),
                                    element, depth + 1));
        return items;
    }
};

// Reader -----------------------------------------------------------------------

// Counts the characters the parser has taken, so an error found in a SAX
// event can name where the reader stands.
struct CountingIterator
{
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* at;
    // Shared by pointer, because the parser works on copies of the iterator and a count held
    // inside a copy would not reach the Reader.
    std::size_t* taken;

    reference operator*() const { return *at; }
    // For a forward iterator std::advance steps through this operator, so no character is passed
    // uncounted.
    CountingIterator& operator++()
    {
        ++at;
        ++*taken;
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at == other.at; }
    bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// The first error found. The offset is in bytes of the UTF-8 text, and RaiseAt turns it into a
// line and column; the flag tells an error at offset 0 from no error.
struct ReadError
{
    std::string message;
    std::size_t offset = 0;
    bool set = false;
};

// Keeps one frame for each open object or array, above a root frame that names the wanted class. A
// start event asks the top frame which class belongs there and pushes a frame for it. A scalar
// goes to the top frame through Deliver at once, a container when its end event has popped it. An
// event that returns false stops the parse, after Fail has recorded the reason. The state is not
// reset, so one instance reads one text.
class Reader
{
public:
    Reader(ScriptClass* rootClass, const std::size_t* taken, ObjectList* holders)
        : m_Taken(taken), m_Holders(holders)
    {
        // The root frame is never popped, since the parser pairs each end event with a start
        // event, so m_Frames always has a back element.
        m_Frames.push_back({FrameKind::kRoot, rootClass, nullptr, -1});
    }

    System::Object* Result() { return m_Result; }
    const ReadError& Error() const { return m_Error; }

    // SAX events.
    bool null() { return Scalar(Token::kNull, 0, 0, 0, {}); }
    bool boolean(bool value) { return Scalar(Token::kBoolean, value ? 1 : 0, 0, 0, {}); }
    bool number_integer(std::int64_t value) { return Scalar(Token::kInteger, value, 0, 0, {}); }
    bool number_unsigned(std::uint64_t value) { return Scalar(Token::kUnsigned, 0, value, 0, {}); }
    bool number_float(double value, const std::string&)
    {
        return Scalar(Token::kFloat, 0, 0, value, {});
    }
    bool string(std::string& value) { return Scalar(Token::kString, 0, 0, 0, value); }
    bool binary(nlohmann::json::binary_t&) { return Fail("binary values are not JSON"); }

    bool start_object(std::size_t)
    {
        ScriptClass* klass = nullptr;
        if (!BeginContainer(klass))
            return false;
        // A null class here means that the skip frame is already pushed. A second push would leave
        // one frame too many after the end event.
        if (klass == nullptr)
            return true;
        const Kind kind = KindOf(klass);
        if (kind == Kind::kRecord)
            return Push({FrameKind::kRecord, klass, nullptr, -1}, NewRecord(klass));
        if (kind == Kind::kStruct)
            return Push({FrameKind::kStruct, klass, nullptr, -1}, NewStruct(klass));
        // An object meant for an engine object is read to its end and dropped. A skip frame
        // delivers nothing, so a member keeps the value it had and a list gets no entry.
        if (kind == Kind::kEngineObject)
            return Push({FrameKind::kSkip, nullptr, nullptr, -1}, nullptr);
        return WrongKind("object", klass);
    }

    bool key(std::string& name)
    {
        Frame& frame = m_Frames.back();
        // Cleared first, so the value of an unknown name is dropped instead of landing in the
        // member named before it.
        frame.pending = nullptr;
        if (frame.kind == FrameKind::kRecord || frame.kind == FrameKind::kStruct)
            ForEachMember(frame.klass,
                          [&](ScriptField* field)
                          {
                              if (frame.pending == nullptr && name == field->name)
                                  frame.pending = field;
                          });
        return true;
    }

    bool end_object()
    {
        // This is a copy because Pop removes the frame. A struct is delivered as the bytes inside
        // its box. For a record the pointer itself is the value, so Deliver receives the address
        // of that pointer.
        Frame frame = m_Frames.back();
        System::Object* made = Pop();
        if (frame.kind == FrameKind::kSkip)
            return true;
        if (frame.kind == FrameKind::kStruct)
            return Deliver(frame.klass, ScriptUnboxAddress(made, frame.klass));
        return Deliver(frame.klass, &made);
    }

    bool start_array(std::size_t)
    {
        ScriptClass* klass = nullptr;
        if (!BeginContainer(klass))
            return false;
        if (klass == nullptr)
            return true;
        const Kind kind = KindOf(klass);
        if (kind == Kind::kList)
        {
            System::Object* list = ScriptObjectNew(klass);
            const ScriptMethod* ctor = ScriptClassFindMethod(klass, ".ctor", 0, 0);
            if (ctor != nullptr)
                ctor->invoker(ctor, list, nullptr);
            return Push({FrameKind::kList, klass, nullptr, -1}, list);
        }
        // The length is unknown until the closing bracket, so the elements gather in a list, value
        // types boxed, and end_array builds the real array.
        if (kind == Kind::kArray)
            return Push({FrameKind::kArray, klass, nullptr, -1}, ScriptNew<ObjectList>());
        return WrongKind("array", klass);
    }

    bool end_array()
    {
        Frame frame = m_Frames.back();
        System::Object* made = Pop();
        if (frame.kind == FrameKind::kSkip)
            return true;
        if (frame.kind == FrameKind::kArray)
        {
            auto* items = static_cast<ObjectList*>(made);
            ScriptClass* element = frame.klass->elementClass;
            System::Array* array = ScriptArrayNew(element, items->get_Count());
            // Three 4-byte integers are copied out of their boxes to bytes 0, 4 and 8 of the
            // array's data. References, null ones included, are stored as pointers.
            const std::int32_t size = element->isValueType
                                          ? ScriptClassValueSize(element)
                                          : static_cast<std::int32_t>(sizeof(void*));
            for (std::int32_t i = 0; i < items->get_Count(); ++i)
            {
                System::Object* item = items->get_Item(i);
                void* slot = array->GetElementAddress(i, static_cast<std::size_t>(size));
                if (element->isValueType)
                    std::memcpy(slot, ScriptUnboxAddress(item, element),
                                static_cast<std::size_t>(size));
                else
                    *static_cast<System::Object**>(slot) = item;
            }
            made = array;
        }
        return Deliver(frame.klass, &made);
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& error)
    {
        if (!m_Error.set)
        {
            // "[json.exception.parse_error.101] parse error at line 1, column 2: <what>"
            // keeps <what>; the caller adds its own line and column.
            const std::string what = error.what();
            const std::size_t at = what.find("column ");
            const std::size_t colon = at == std::string::npos ? at : what.find(": ", at);
            m_Error.message = colon == std::string::npos ? what : what.substr(colon + 2);
            if (!m_Error.message.empty())
                m_Error.message[0] =
                    static_cast<char>(std::toupper(static_cast<unsigned char>(m_Error.message[0])));
            m_Error.message += ".";
            // The library's position includes the character it stopped at, while RaiseAt wants the
            // number of characters before it. Position 0 is kept, because the unsigned subtraction
            // would wrap.
            m_Error.offset = position > 0 ? position - 1 : 0;
            m_Error.set = true;
        }
        return false;
    }

private:
    // Says what an open container does with a value: the root keeps it as the result, a record or
    // struct stores it in the pending member, a list adds it at once, an array gathers it until
    // the end, and a skip frame drops it.
    enum class FrameKind
    {
        kRoot,
        kRecord,
        kStruct,
        kList,
        kArray,
        kSkip,
    };
    struct Frame
    {
        FrameKind kind;
        ScriptClass* klass;
        // The member named by the latest key; null when the class has no such member.
        ScriptField* pending;
        // Position of the frame's object in m_Holders; -1 when none.
        std::int32_t holder;
    };
    enum class Token
    {
        kNull,
        kBoolean,
        kInteger,
        kUnsigned,
        kFloat,
        kString,
    };

    bool Fail(const std::string& message)
    {
        if (!m_Error.set)
        {
            m_Error.message = message;
            // The number of characters taken so far, which puts the error at or just past the
            // refused value.
            m_Error.offset = *m_Taken;
            m_Error.set = true;
        }
        return false;
    }

    bool WrongKind(const char* what, ScriptClass* klass)
    {
        char* name = ScriptTypeGetName(&klass->byvalType);
        const std::string text =
            std::string("Unexpected ") + what + " for a value of type " + name + ".";
        ScriptRuntimeFree(name);
        return Fail(text);
    }

    // The class of the object or array that starts here, or null when it is
    // skipped (a skip frame is pushed then); false when nested too deep.
    bool BeginContainer(ScriptClass*& klass)
    {
        klass = nullptr;
        if (!Deeper())
            return false;
        if (!Target(klass))
        {
            klass = nullptr;
            // Unwanted text must still be read to its matching end. Target is false in a skip
            // frame, so whatever is nested deeper is skipped in the same way.
            return Push({FrameKind::kSkip, nullptr, nullptr, -1}, nullptr);
        }
        return true;
    }

    bool Deeper()
    {
        // The root frame is counted too. The first container finds a size of 1, so kMaxDepth
        // nested containers are accepted and the next one fails. Skipped containers count as well.
        if (static_cast<std::int32_t>(m_Frames.size()) > GameJson::kMaxDepth)
            return Fail("The text is nested deeper than " + std::to_string(GameJson::kMaxDepth) +
                        " levels.");
        return true;
    }

    // The class of the value about to be read; false when it is not kept
    // (an unknown member, or inside skipped text).
    bool Target(ScriptClass*& klass)
    {
        Frame& frame = m_Frames.back();
        switch (frame.kind)
        {
        case FrameKind::kRoot:
            klass = frame.klass;
            return true;
        case FrameKind::kRecord:
        case FrameKind::kStruct:
            if (frame.pending == nullptr)
                return false;
            klass = ScriptClassFromType(frame.pending->type);
            return true;
        case FrameKind::kList:
            klass = frame.klass->genericArguments[0];
            return true;
        case FrameKind::kArray:
            klass = frame.klass->elementClass;
            return true;
        default:
            return false;
        }
    }

    bool Push(Frame frame, System::Object* object)
    {
        if (object != nullptr)
        {
            // This is the index the object is about to get. Holders are added and removed in the
            // same order as their frames, so the entry is the last one when its frame is popped
            // and no other frame's index shifts.
            frame.holder = m_Holders->get_Count();
            m_Holders->Add(object);
        }
        m_Frames.push_back(frame);
        return true;
    }

    System::Object* Pop()
    {
        Frame frame = m_Frames.back();
        m_Frames.pop_back();
        if (frame.holder < 0)
            return nullptr;
        System::Object* object = m_Holders->get_Item(frame.holder);
        m_Holders->RemoveAt(frame.holder);
        return object;
    }

    System::Object* Holder(const Frame& frame) { return m_Holders->get_Item(frame.holder); }

    // Through the parameterless constructor when the class registered one;
    // otherwise the zeroed object is the record's default.
    static System::Object* NewRecord(ScriptClass* klass)
    {
        System::Object* record = ScriptObjectNew(klass);
        // The search stays in this class, since a base class's constructor would set up only its
        // own part of the object.
        if (const ScriptMethod* ctor =
                ScriptClassFindMethod(klass, ".ctor", 0, kScriptMethodSearchThisClassOnly))
            ctor->invoker(ctor, record, nullptr);
        return record;
    }

    static System::Object* NewStruct(ScriptClass* klass)
    {
        // The struct is boxed so that the managed list can hold it while its members are filled in
        // place. Members the text leaves out stay zero.
        const std::vector<std::uint8_t> zero(static_cast<std::size_t>(ScriptClassValueSize(klass)));
        return ScriptBox(klass, zero.data());
    }

    // Hands a finished value of `klass` (its bytes at `value`; a reference is
    // the address of the pointer) to the frame below.
    bool Deliver(ScriptClass* klass, const void* value)
    {
        Frame& frame = m_Frames.back();
        const std::int32_t size = klass->isValueType ? ScriptClassValueSize(klass)
                                                     : static_cast<std::int32_t>(sizeof(void*));
        switch (frame.kind)
        {
        case FrameKind::kRoot:
            m_Result = klass->isValueType ? ScriptBox(klass, value)
                                          : *static_cast<System::Object* const*>(value);
            return true;
        case FrameKind::kRecord:
        case FrameKind::kStruct:
        {
            System::Object* owner = Holder(frame);
            char* base =
                frame.kind == FrameKind::kStruct
                    ? static_cast<char*>(ScriptUnboxAddress(owner, frame.klass)) - kObjectHeaderSize
                    : reinterpret_cast<char*>(owner);
            // The pending member is still the one Target accepted: keys inside a nested object
            // change only that object's own frame, and skipped values never get here.
            std::memcpy(base + frame.pending->offset, value, static_cast<std::size_t>(size));
            return true;
        }
        case FrameKind::kList:
        {
            const ScriptMethod* add = ScriptClassFindMethod(frame.klass, "Add", 1, 0);
            // The invoker takes a value type as the address of its bytes and a reference as the
            // pointer itself, so only references are read through once here.
            void* arguments[1] = {klass->isValueType ? const_cast<void*>(value)
                                                     : *static_cast<System::Object* const*>(value)};
            add->invoker(add, Holder(frame), arguments);
            return true;
        }
        case FrameKind::kArray:
            static_cast<ObjectList*>(Holder(frame))
                ->Add(klass->isValueType ? ScriptBox(klass, value)
                                         : *static_cast<System::Object* const*>(value));
            return true;
        default:
            return true;
        }
    }

    static const char* TokenName(Token token)
    {
        switch (token)
        {
        case Token::kNull:
            return "null";
        case Token::kBoolean:
            return "boolean";
        case Token::kString:
            return "string";
        case Token::kFloat:
            return "number";
        default:
            return "integer";
        }
    }

    bool Scalar(Token token, std::int64_t integer, std::uint64_t unsignedValue, double floating,
                const std::string& text)
    {
        ScriptClass* klass = nullptr;
        // Without a target the value is dropped and the parse goes on, so a text with extra
        // members still loads.
        if (!Target(klass))
            return true;
        const Kind kind = KindOf(klass);
        if (token == Token::kNull)
        {
            // References become null. A value type has no null, so the text is refused instead of
            // being read as zero.
            if (klass->isValueType)
                return WrongKind("null", klass);
            System::Object* none = nullptr;
            return Deliver(klass, &none);
        }
        // The library reports -5 as a signed integer and 5 as an unsigned one, so one member can
        // receive either token. Both count as integers.
        const bool isInteger = token == Token::kInteger || token == Token::kUnsigned;
        const double asDouble = token == Token::kInteger    ? static_cast<double>(integer)
                                : token == Token::kUnsigned ? static_cast<double>(unsignedValue)
                                                            : floating;
        std::uint8_t bytes[8] = {};
        switch (kind)
        {
        case Kind::kString:
        {
            if (token != Token::kString)
                return WrongKind(TokenName(token), klass);
            System::Object* value = ScriptStringNewUTF8(text.data(), text.size());
            return Deliver(klass, &value);
        }
        case Kind::kBoolean:
            if (token != Token::kBoolean)
                return WrongKind(TokenName(token), klass);
            bytes[0] = static_cast<std::uint8_t>(integer);
            return Deliver(klass, bytes);
        case Kind::kFloat:
        {
            // A whole number is accepted for a float, so 3 reads as 3.0. The reverse does not
            // hold: 3.0 for an integer member is refused below.
            if (!isInteger && token != Token::kFloat)
                return WrongKind(TokenName(token), klass);
            const float value = static_cast<float>(asDouble);
            std::memcpy(bytes, &value, sizeof value);
            return Deliver(klass, bytes);
        }
        case Kind::kDouble:
            if (!isInteger && token != Token::kFloat)
                return WrongKind(TokenName(token), klass);
            std::memcpy(bytes, &asDouble, sizeof asDouble);
            return Deliver(klass, bytes);
        case Kind::kSigned:
        case Kind::kUnsigned:
        case Kind::kEnum:
        {
            if (!isInteger)
                return WrongKind(TokenName(token), klass);
            const std::int32_t size = ScriptClassValueSize(klass);
            const bool isSigned =
                KindOf(kind == Kind::kEnum ? klass->elementClass : klass) == Kind::kSigned;
            if (token == Token::kUnsigned && isSigned)
                integer = static_cast<std::int64_t>(unsignedValue);
            // A signed byte takes -128 to 127, since 1 shifted by 7 is 128, so 200 fails. An
            // unsigned byte takes 0 to 255, so 256 and -1 fail. Eight-byte types are tested by
            // size first, because their limits cannot be formed by a shift within 64 bits.
            const bool fits =
                isSigned
                    ? (size >= 8 || (integer >= -(std::int64_t{1} << (size * 8 - 1)) &&
                                     integer < (std::int64_t{1} << (size * 8 - 1))))
                    : (token == Token::kUnsigned || integer >= 0) &&
                          (size >= 8 || static_cast<std::uint64_t>(
                                            token == Token::kUnsigned ? unsignedValue : integer) <
                                            (std::uint64_t{1} << (size * 8)));
            // For an eight-byte signed member, 9223372036854775808 has wrapped to a negative
            // integer above and passed the size test. Comparing the unsigned value catches it.
            if (!fits || (token == Token::kUnsigned && isSigned && unsignedValue > INT64_MAX))
                return Fail("The number is out of range for a value of that type.");
            const std::uint64_t raw =
                token == Token::kUnsigned ? unsignedValue : static_cast<std::uint64_t>(integer);
            // The low bytes come first in memory, so the first bytes are the value in the narrower
            // width: for a 2-byte -2 they are FE FF.
            std::memcpy(bytes, &raw, static_cast<std::size_t>(size)); // little-endian
            return Deliver(klass, bytes);
        }
        case Kind::kEngineObject:
            return Fail("An engine object cannot be read from JSON.");
        default:
            return WrongKind(TokenName(token), klass);
        }
    }

    const std::size_t* m_Taken;
    ObjectList* m_Holders;
    std::vector<Frame> m_Frames;
    // Stays null when the text is a plain null or when the root value was skipped; a value type at
    // the root is stored boxed.
    System::Object* m_Result = nullptr;
    ReadError m_Error;
};

[[noreturn]] void RaiseAt(const std::string& text, std::size_t offset, const std::string& message)
{
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    {
        if (text[i] == '\n')
        {
            ++line;
            column = 1;
        }
        else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    }
    const std::string full =
        message + " Line " + std::to_string(line) + ", column " + std::to_string(column) + ".";
    ScriptRaise<JsonReaderException>(full.c_str());
}
} // namespace

System::String* GameJson::SerializeObject(System::Object* value)
{
    Writer writer;
    // A null value is not an error: it gives the four-letter text null. Called without arguments,
    // dump writes everything on one line.
    const std::string text = writer.Reference(value, 0).dump();
    return ScriptStringNewUTF8(text.data(), text.size());
}

System::Object* GameJson::DeserializeObject(System::String* text, System::Type* type)
{
    ScriptClass* klass = ScriptClassFromSystemType(ScriptNullCheck(type));
    // The length is checked before the conversion, so an overlong text is neither copied nor
    // parsed.
    if (ScriptNullCheck(text)->get_Length() > kMaxTextLength)
        ScriptRaise<JsonReaderException>(
            "The text is longer than the reader takes. Line 1, column 1.");
    const std::string utf8 = ScriptStringToUTF8(text);
    // The reader and both iterators point at this counter, so it must outlive them.
    std::size_t taken = 0;
    Reader reader(klass, &taken, ScriptNew<ObjectList>());
    CountingIterator begin{utf8.data(), &taken};
    CountingIterator end{utf8.data() + utf8.size(), &taken};
    // By default the library requires the text to end after the first value, so a second value
    // behind it is an error.
    const bool parsed = Json::sax_parse(begin, end, &reader);
    if (!parsed || reader.Error().set)
        RaiseAt(utf8, reader.Error().offset,
                reader.Error().set ? reader.Error().message : std::string("The text is not JSON."));
    return reader.Result();
}

System::Type* GameJson::ScriptTypeObjectOfClass(ScriptClass* klass)
{
    return ScriptClassGetSystemType(klass);
}

namespace
{
ORVIX_SCRIPT_CLASS(JsonReaderException, kGameImage, kGameNamespace)
{
    builder.Parent<System::Exception>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
}
ORVIX_SCRIPT_CLASS(GameJson, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
}
} // namespace
} // namespace Kelvandor
