// Creating a component and attaching it to a GameObject without the rule
// checks of AddComponent: created, reset, attached, given its script, reset
// and notified, made the single Transform when it is one, then told it was
// created at run time. AddComponent (Core/Lifecycle) calls it for each class
// of its plan; the Transform repair calls it when a GameObject has none.
// Main thread.
#pragma once

#include "Runtime/Core/Objects/ScriptingObjectBridge.h"

#include <string>

class Object;

namespace Orvix
{
class Component;
class GameObject;
} // namespace Orvix

// Null on failure, with the message appended to errorText (when given): a
// second plain Transform, a class that can't be produced, or a script
// component its script destroyed. scriptObject wins over klass.
Orvix::Component* AttachNewComponent(Orvix::GameObject& gameObject, int classID,
                                     ScriptingClassPtr klass, Object* scriptObject,
                                     std::string* errorText);
// AttachNewComponent with the script object of the managed class (none when
// no class is given or the scripting manager has no script for it).
Orvix::Component* AttachNewComponentOfScriptClass(Orvix::GameObject& gameObject, int classID,
                                                  ScriptingClassPtr klass,
                                                  std::string* errorText);
