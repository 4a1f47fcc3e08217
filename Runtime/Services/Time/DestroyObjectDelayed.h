// Destroying an object later: the checked destroy, queued on the delayed-call
// manager so scripts' Destroy (and self-destructing effects) free objects
// after Update or a fixed step, never in the middle of a pass. Main thread.
#pragma once

class Object;

// Queues DestroyObjectChecked(object) `delaySeconds` after now. It runs after
// Update or a fixed step once due, and still runs if the queue is cleared
// while the object lives. Null queues a call for no object, which only
// expires.
void DestroyObjectDelayed(Object* object, float delaySeconds);
