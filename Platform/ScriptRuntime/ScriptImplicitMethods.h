// Methods a family of managed classes registers without listing them. The
// primary template adds nothing; a library above this one specialises it for
// its base class (script components register the engine message methods
// they declare this way), and every class registration runs it after the
// class's own build function. Header-only, no dependencies, so the
// specialising header stays light.
#pragma once

template <class T> struct ScriptImplicitMethods
{
    template <class Builder> static void Register(Builder&) {}
};

// The class that declares a member function: Update of a class that only
// inherits it names the base. Not a member function (a static, a data
// member): void.
template <class M> struct ScriptMemberDeclaringClass
{
    using Type = void;
};
template <class R, class C, class... A> struct ScriptMemberDeclaringClass<R (C::*)(A...)>
{
    using Type = C;
};
template <class R, class C, class... A> struct ScriptMemberDeclaringClass<R (C::*)(A...) const>
{
    using Type = C;
};
