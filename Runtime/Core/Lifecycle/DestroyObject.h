// Destroying objects on request: a component (after its dependants were
// checked and it was told), a GameObject with its whole Transform subtree
// (deactivated, marked, detached from its parent and handed to the delete
// batches), or any other object at once. Every refusal is reported with a
// fixed message and leaves the objects as they were. Main thread.
#pragma once

#include <string>

class Object;

namespace Orvix
{
class Component;
class GameObject;
} // namespace Orvix

// Whether the component may leave its GameObject: not a Transform, and no
// other component requires its class unless a twin of it stays. On refusal
// errorText (when given) holds the reason; it is cleared on success.
bool CheckComponentRemoval(Orvix::Component& component, std::string* errorText);
// The entry for destroying any object immediately. Null does nothing.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck = false);
// Destroys the GameObject and every GameObject below it, with all their
// components. A GameObject of the subtree that is being activated or
// deactivated stays alive, as a root, with its subtree.
void DestroyGameObjectHierarchy(Orvix::GameObject& gameObject);
