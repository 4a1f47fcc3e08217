// The core library's exception classes.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

namespace
{

// Root of the hierarchy: the parent chain of each other class registered here ends at Exception.
// It is the one class that spells out constructors, accessors and ToString; the others name a
// parent and at most one field.
const ScriptClassRegistration<System::Exception> s_Exception(
    kCorlibImageName, "System", "Exception",
    [](ScriptClassBuilder<System::Exception>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        // The string is the name the field is registered under and the member pointer gives its
        // storage, so renaming the C++ member is harmless while changing the string changes what a
        // lookup by name finds.
        builder.Field("_message", &System::Exception::m_Message, kScriptFieldPrivate);
        builder.Field("_innerException", &System::Exception::m_InnerException, kScriptFieldPrivate);
        builder.Field("_stackTraceString", &System::Exception::m_StackTrace, kScriptFieldPrivate);
        builder.Field("_HResult", &System::Exception::m_HResult, kScriptFieldPrivate);
        // Ctor is overloaded, so each cast picks one signature; without it the template argument
        // would be ambiguous and would not compile.
        builder.Constructor<static_cast<void (System::Exception::*)()>(&System::Exception::Ctor)>();
        builder.Constructor<static_cast<void (System::Exception::*)(System::String*)>(
            &System::Exception::Ctor)>();
        builder.Constructor<static_cast<void (System::Exception::*)(
            System::String*, System::Exception*)>(&System::Exception::Ctor)>();
        // Registered as virtual in a slot that Exception itself defines, unlike the plain getters
        // below it.
        builder.VirtualMethod<&System::Exception::get_Message_Impl>(
            "get_Message", System::Exception::kSlotGetMessage);
        builder.Method<&System::Exception::get_InnerException>("get_InnerException");
        builder.Method<&System::Exception::get_StackTrace>("get_StackTrace");
        builder.Method<&System::Exception::get_HResult>("get_HResult");
        // Family is the CLI word for protected access: the getter is registered without that flag,
        // so only the setter is limited to the class and those derived from it.
        builder.Method<&System::Exception::set_HResult>("set_HResult", kScriptMethodFamily);
        // ToString takes the slot Object already defines, so a call made through an Object
        // reference reaches the exception's own text.
        builder.Override<&System::Exception::ToString_Impl>("ToString",
                                                            System::Object::kSlotToString);
    });

// An exception class that adds nothing to its parent P.
template <class E, class P> void RegisterPlainException(ScriptClassBuilder<E>& builder)
{
    // Only the parent and the flags are set here. A class with something of its own calls this
    // first and then adds it, as ArgumentException does with its field.
    builder.template Parent<P>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
}

// Name is used three ways: as the C++ type, as the script name through #Name and in the variable
// name. OverflowException gives System::OverflowException, "OverflowException" and
// s_OverflowException. Class and parent are both prefixed with System::, and Namespace is only
// text, so classes in nested namespaces are written out by hand below.
#define ORVIX_PLAIN_EXCEPTION(Namespace, Name, ParentName)                                         \
    const ScriptClassRegistration<System::Name> s_##Name(                                          \
        kCorlibImageName, Namespace, #Name,                                                        \
        [](ScriptClassBuilder<System::Name>& builder)                                              \
        { RegisterPlainException<System::Name, System::ParentName>(builder); });
// The parent column decides what a handler catches: OverflowException leads to
// ArithmeticException, then SystemException, then Exception. The list is not strictly parent
// first, since ArgumentNullException and ArgumentOutOfRangeException name ArgumentException, which
// is registered further down.
ORVIX_PLAIN_EXCEPTION("System", SystemException, Exception)
ORVIX_PLAIN_EXCEPTION("System", ArithmeticException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", OverflowException, ArithmeticException)
ORVIX_PLAIN_EXCEPTION("System", DivideByZeroException, ArithmeticException)
ORVIX_PLAIN_EXCEPTION("System", NullReferenceException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", IndexOutOfRangeException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", InvalidCastException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", InvalidOperationException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", NotSupportedException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", ObjectDisposedException, InvalidOperationException)
ORVIX_PLAIN_EXCEPTION("System", NotImplementedException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", OutOfMemoryException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", MissingMethodException, SystemException)
ORVIX_PLAIN_EXCEPTION("System", ArgumentNullException, ArgumentException)
ORVIX_PLAIN_EXCEPTION("System", ArgumentOutOfRangeException, ArgumentException)
ORVIX_PLAIN_EXCEPTION("System", FormatException, SystemException)
#undef ORVIX_PLAIN_EXCEPTION

const ScriptClassRegistration<System::Threading::SynchronizationLockException>
    s_SynchronizationLockException(
        kCorlibImageName, "System.Threading", "SynchronizationLockException",
        [](ScriptClassBuilder<System::Threading::SynchronizationLockException>& builder)
        {
            RegisterPlainException<System::Threading::SynchronizationLockException,
                                   System::SystemException>(builder);
        });

// Written out because it adds a field, which the macro has no room for.
const ScriptClassRegistration<System::ArgumentException> s_ArgumentException(
    kCorlibImageName, "System", "ArgumentException",
    [](ScriptClassBuilder<System::ArgumentException>& builder)
    {
        RegisterPlainException<System::ArgumentException, System::SystemException>(builder);
        // ArgumentNullException and ArgumentOutOfRangeException derive from this class, so they
        // carry the field without registering it again.
        builder.Field("m_paramName", &System::ArgumentException::m_ParamName, kScriptFieldPrivate);
    });

const ScriptClassRegistration<System::TypeInitializationException> s_TypeInitializationException(
    kCorlibImageName, "System", "TypeInitializationException",
    [](ScriptClassBuilder<System::TypeInitializationException>& builder)
    {
        RegisterPlainException<System::TypeInitializationException, System::SystemException>(
            builder);
        // Added after the shared setup, beside the message and inner exception that come from
        // Exception.
        builder.Field("_typeName", &System::TypeInitializationException::m_TypeName,
                      kScriptFieldPrivate);
    });

// The namespace text must follow the nested C++ namespace by hand here; nothing checks that the
// two agree.
const ScriptClassRegistration<System::Collections::Generic::KeyNotFoundException>
    s_KeyNotFoundException(
        kCorlibImageName, "System.Collections.Generic", "KeyNotFoundException",
        [](ScriptClassBuilder<System::Collections::Generic::KeyNotFoundException>& builder)
        {
            RegisterPlainException<System::Collections::Generic::KeyNotFoundException,
                                   System::SystemException>(builder);
        });

const ScriptClassRegistration<System::Security::SecurityException> s_SecurityException(
    kCorlibImageName, "System.Security", "SecurityException",
    [](ScriptClassBuilder<System::Security::SecurityException>& builder) {
        RegisterPlainException<System::Security::SecurityException, System::SystemException>(
            builder);
    });

// Parent of the two classes below, so a handler for IOException also receives a missing folder or
// a missing file.
const ScriptClassRegistration<System::IO::IOException> s_IOException(
    kCorlibImageName, "System.IO", "IOException",
    [](ScriptClassBuilder<System::IO::IOException>& builder)
    { RegisterPlainException<System::IO::IOException, System::SystemException>(builder); });
const ScriptClassRegistration<System::IO::DirectoryNotFoundException> s_DirectoryNotFoundException(
    kCorlibImageName, "System.IO", "DirectoryNotFoundException",
    [](ScriptClassBuilder<System::IO::DirectoryNotFoundException>& builder)
    {
        RegisterPlainException<System::IO::DirectoryNotFoundException, System::IO::IOException>(
            builder);
    });
// A sibling of DirectoryNotFoundException, not its parent: a handler for one does not catch the
// other.
const ScriptClassRegistration<System::IO::FileNotFoundException> s_FileNotFoundException(
    kCorlibImageName, "System.IO", "FileNotFoundException",
    [](ScriptClassBuilder<System::IO::FileNotFoundException>& builder) {
        RegisterPlainException<System::IO::FileNotFoundException, System::IO::IOException>(builder);
    });
} // namespace
