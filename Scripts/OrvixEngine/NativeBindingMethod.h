// Registration of scripting API methods whose body is a native binding: one
// call registers the method and marks it with NativeBindingMarkerAttribute,
// so no binding method is marked (or left unmarked) by hand.
//
//   ORVIX_SCRIPT_CLASS(OrvixEngine::Transform, kImage, "OrvixEngine")
//   {
//       ORVIX_BINDING_METHODS(INTERNAL_get_position, INTERNAL_set_position);
//       BindingMethod<&OrvixEngine::Transform::Find>(builder, "Find");
//   }
//
// Included only by the .cpp files that register managed classes.
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"

template <auto Fn, class T>
ScriptMemberAttributes BindingMethod(ScriptClassBuilder<T>& builder, const char* name,
                                     std::uint16_t flags = kScriptMethodPublic)
{
    ScriptMemberAttributes added = builder.template Method<Fn>(name, flags);
    added.Attribute<OrvixEngine::NativeBindingMarkerAttribute>();
    return added;
}

#define ORVIX_BINDING_METHOD_ENTRY(name) BindingMethod<&ORVIX_SELF::name>(builder, #name);
// Binding methods, static or instance (one overload each), in declaration
// order.
#define ORVIX_BINDING_METHODS(...) ORVIX_FOR_EACH(ORVIX_BINDING_METHOD_ENTRY, __VA_ARGS__)
