// Finding Transforms by path: relative to a Transform ("a/b", "..",
// "../sibling"), from the active GameObjects ("name/child", "/root/child"),
// and the path of a Transform below an ancestor. Names compare byte for byte.
// Main thread; nothing here allocates except BuildRelativePath's result.
#include "Runtime/Core/Scene/Transform/Transform.h"

#include "Runtime/Core/Scene/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"

namespace
{
// Nesting limit of FindRelativeTransform: the 2001st nested call gives null.
constexpr int kMaxFindDepth = 2000;
// Shared by all nested searches, including those that pass through FindActiveTransformByPath and
// back. A plain int is enough because everything here runs on the main thread.
int s_FindDepth = 0;

// Raises the count on entry and lowers it on each return path, so early returns keep it balanced.
// A copy would lower the count twice, hence the deleted copy operations.
class FindDepthScope
{
public:
    FindDepthScope() { ++s_FindDepth; }
    ~FindDepthScope() { --s_FindDepth; }
    FindDepthScope(const FindDepthScope&) = delete;
    FindDepthScope& operator=(const FindDepthScope&) = delete;
    bool IsTooDeep() const { return s_FindDepth > kMaxFindDepth; }
};

// The first segment (up to the first "/") and whether a rest follows.
std::string_view FirstSegment(std::string_view path, std::string_view& rest, bool& hasRest)
{
    // "a/b/c" gives "a" with rest "b/c". "a/" gives "a" with an empty rest but hasRest true, and
    // the empty rest then resolves to the matched Transform itself.
    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos)
    {
        rest = std::string_view();
        hasRest = false;
        return path;
    }
    rest = path.substr(slash + 1);
    hasRest = true;
    return path.substr(0, slash);
}

// Walks the ring backwards from the head, which only marks the end and is not read as an entry.
// With absolute set, a Transform that has a parent is passed over.
Transform* FindFromCandidates(Orvix::ActiveListNode* head, std::string_view segment,
                              std::string_view rest, bool hasRest, bool absolute)
{
    if (head == nullptr)
        return nullptr;
    for (Orvix::ActiveListNode* node = head->previous; node != head;)
    {
        // A match's search may not unlink GameObjects, but stay safe: step first.
        Orvix::GameObject& candidate = *node->owner;
        node = node->previous;
        if (std::string_view(candidate.GetName()) != segment)
            continue;
        Transform* transform = candidate.GetTransform();
        if (transform == nullptr || (absolute && transform->GetParent() != nullptr))
            continue;
        if (!hasRest)
            return transform;
        // A name match whose rest is not found does not end the search, because another GameObject
        // of the same name may hold the rest.
        if (Transform* found = transform->FindRelativeTransform(rest, true))
            return found;
    }
    return nullptr;
}
} // namespace

// Each call consumes one segment and recurses with the rest. "a/../b" therefore finds child "a",
// steps back to this Transform through "../b" and looks for "b" here.
Transform* Transform::FindRelativeTransform(std::string_view path, bool activeOnly) const
{
    FindDepthScope depth;
    if (depth.IsTooDeep())
        return nullptr;
    Transform* self = const_cast<Transform*>(this);
    if (path.empty())
        return self;
    if (path == "..")
        return m_Father;
    if (path.substr(0, 3) == "../")
        return m_Father != nullptr ? m_Father->FindRelativeTransform(path.substr(3), activeOnly)
                                   : nullptr;
    // A leading slash leaves this hierarchy and starts again at the active GameObjects without a
    // parent.
    if (path.front() == '/')
        return FindActiveTransformByPath(path);

    std::string_view rest;
    bool hasRest;
    const std::string_view segment = FirstSegment(path, rest, hasRest);
    for (std::size_t i = 0; i < m_Children.size(); ++i)
    {
        Transform* child = m_Children[i];
        if (child == nullptr)
            continue;
        if (activeOnly)
        {
            const Orvix::GameObject* gameObject = child->GetGameObjectPtr();
            if (gameObject == nullptr || !gameObject->IsActive())
                continue;
        }
        if (std::string_view(child->GetName()) != segment)
            continue;
        if (!hasRest)
            return child;
        // Siblings may share a name, so a dead end below one child moves on to the next.
        if (Transform* found = child->FindRelativeTransform(rest, activeOnly))
            return found;
    }
    return nullptr;
}

// The tagged list is searched first, so a match there wins over one in the untagged list. "" and
// "/" give null, unlike the empty relative path.
Transform* FindActiveTransformByPath(std::string_view path)
{
    const bool absolute = !path.empty() && path.front() == '/';
    if (absolute)
        path.remove_prefix(1);
    if (path.empty())
        return nullptr;
    std::string_view rest;
    bool hasRest;
    const std::string_view segment = FirstSegment(path, rest, hasRest);
    if (Transform* found =
            FindFromCandidates(GetTaggedActiveListHead(), segment, rest, hasRest, absolute))
        return found;
    return FindFromCandidates(GetUntaggedActiveListHead(), segment, rest, hasRest, absolute);
}

std::string BuildRelativePath(const Transform& transform, const Transform* ancestor)
{
    std::string path;
    // The ancestor's own name is left out: for c below b below ancestor a the path grows from "c"
    // to "b/c". If the ancestor is null or not above the Transform, the walk ends at the root and
    // includes its name.
    for (const Transform* t = &transform; t != nullptr && t != ancestor; t = t->GetParent())
    {
        if (path.empty())
            path = t->GetName();
        else
            path = std::string(t->GetName()) + "/" + path;
    }
    return path;
}
