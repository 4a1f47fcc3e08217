/*
 * Checks a source tree against a written layer order and reports library dependencies and quoted
 * includes that break it. The layer list is parsed first, and a missing or invalid one ends the
 * check. A walk over the listed folders then gathers build targets into the shared tree record and
 * source files into a list. Dependencies are judged once the targets are known, and includes last,
 * since they need the layers, the libraries and the file-to-library maps together. A layer's rank
 * is its position in the list: code may use its own rank or lower ones, unless its "uses:" list
 * narrows that.
 */
#include "Tools/LayerCheck/LayerCheck.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace layercheck
{
namespace
{
// One line of layers.txt; its index in the tree's layer list is its rank.
struct Layer
{
    std::string name;  // "Graphics.Shaders" for a sub-layer
    std::string group; // the layer a sub-layer belongs to, else the name itself
    // Relative to the root, with trailing slashes removed.
    std::vector<std::string> folders;
    bool restricted = false;    // a "uses:" list narrows what it may include
    std::set<std::string> uses; // layer names, when restricted
};

// One target read from a CMakeLists.txt; executables are kept here too.
struct Library
{
    std::string name;
    std::string folder; // relative to the root
    std::string cmakeFile;
    // Index into the tree's layers, taken from the folder the build file was found in.
    int layer = -1;
    // Public and private dependencies alike, direct ones only.
    std::vector<std::string> deps;
};

// Layers have to be filled in first, because the walk that fills the three maps asks which layer a
// path belongs to.
struct Tree
{
    std::string root;
    std::vector<Layer> layers;
    std::map<std::string, Library> libraries;       // by target name
    // Holds one library per folder, the last one parsed; the stem map below is asked first and
    // tells libraries in a shared folder apart.
    std::map<std::string, std::string> folderToLib; // folder -> target name
    // Sources a library lists, and the headers beside them of the same stem
    // (folder/stem, no extension) -> target name: several libraries may share
    // a folder.
    std::map<std::string, std::string> stemToLib;
};

// A dot counts only after the last slash: "a.b/c" stays whole, while "a/b.inl.h" becomes
// "a/b.inl".
std::string WithoutExtension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash)
               ? path.substr(0, dot)
               : path;
}

// True only strictly inside the folder: "Run/x" lies in "Run", but "Running/x" and "Run" itself do
// not.
bool StartsWithFolder(const std::string& path, const std::string& folder)
{
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each line holds a name, its folders and an optional "uses:" list. Parsing goes on after an
// error, and the faulty layer is still added, so one run reports the faults of the whole file.
bool ParseLayers(const std::string& text, std::vector<Layer>& layers, std::vector<Violation>& out)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    bool valid = true;
    while (std::getline(lines, line))
    {
        ++number;
        // Without a '#' find returns npos, and substr then keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string word; words >> word;)
            tokens.push_back(word);
        if (tokens.empty())
            continue;
        Layer layer;
        layer.name = tokens[0];
        // "Graphics.Shaders" gives "Graphics"; a name without a dot is its own group.
        layer.group = layer.name.substr(0, layer.name.find('.'));
        // The sub-layers of one layer stand together, so the layer keeps one
        // place in the order.
        if (!layers.empty() && layers.back().group != layer.group &&
            std::any_of(layers.begin(), layers.end(),
                        [&](const Layer& l) { return l.group == layer.group; }))
        {
            // For the order A.x, B, A.y the third line lands here.
            out.push_back(
                {"layers.txt", number,
                 "layer " + layer.name + " is apart from the other sub-layers of " + layer.group});
            valid = false;
        }
        bool inUses = false;
        for (size_t i = 1; i < tokens.size(); ++i)
        {
            if (tokens[i] == "uses:")
            {
                // A "uses:" with nothing after it still restricts the layer, leaving it only its
                // own group.
                inUses = true;
                layer.restricted = true;
            }
            else if (inUses)
            {
                // A layer is added at the end of its line, so the list can name only layers from
                // earlier lines.
                const bool known = std::any_of(
                    layers.begin(), layers.end(),
                    [&](const Layer& l) { return l.name == tokens[i] || l.group == tokens[i]; });
                if (!known)
                {
                    out.push_back({"layers.txt", number,
                                   "layer " + layer.name + " uses \"" + tokens[i] +
                                       "\", which is not a layer listed before it"});
                    valid = false;
                }
                layer.uses.insert(tokens[i]);
            }
            else
            {
                // "Runtime/Base/" becomes "Runtime/Base", since the prefix test expects the slash
                // to follow the folder.
                std::string folder = tokens[i];
                while (!folder.empty() && folder.back() == '/')
                    folder.pop_back();
                layer.folders.push_back(folder);
            }
        }
        if (layer.folders.empty())
        {
            out.push_back({"layers.txt", number, "layer " + layer.name + " names no folder"});
            valid = false;
        }
        layers.push_back(layer);
    }
    if (layers.empty())
    {
        out.push_back({"layers.txt", 0, "no layer listed"});
        valid = false;
    }
    return valid;
}

// The longest listed folder wins: with "Runtime" and "Runtime/Base" both listed,
// "Runtime/Base/x.h" belongs to the second. On equal length the later layer wins, and -1 means
// that no layer holds the path.
int LayerOfPath(const Tree& tree, const std::string& path)
{
    int best = -1;
    size_t bestLength = 0;
    for (size_t i = 0; i < tree.layers.size(); ++i)
        for (const std::string& folder : tree.layers[i].folders)
            if ((path == folder || StartsWithFolder(path, folder)) && folder.size() >= bestLength)
            {
                best = static_cast<int>(i);
                bestLength = folder.size();
            }
    return best;
}

// A listed stem decides first, then the deepest library folder around the path. The result is
// empty when neither matches.
std::string LibraryOfPath(const Tree& tree, const std::string& path)
{
    const auto listed = tree.stemToLib.find(WithoutExtension(path));
    if (listed != tree.stemToLib.end())
        return listed->second;
    std::string best;
    size_t bestLength = 0;
    for (const auto& [folder, name] : tree.folderToLib)
        if (StartsWithFolder(path, folder) && folder.size() >= bestLength)
        {
            best = name;
            bestLength = folder.size();
        }
    return best;
}

// The library an include reaches: a header that no library lists (nor its
// source of the same stem) in the including library's own folder is shared by
// the libraries of that folder.
std::string LibraryOfInclude(const Tree& tree, const std::string& target,
                             const std::string& includingLibrary)
{
    if (!tree.stemToLib.count(WithoutExtension(target)))
    {
        // The header's folder must equal the library's exactly; a header in a subfolder goes on to
        // the ordinary lookup.
        const auto including = tree.libraries.find(includingLibrary);
        const size_t slash = target.rfind('/');
        if (including != tree.libraries.end() && slash != std::string::npos &&
            target.compare(0, slash, including->second.folder) == 0 &&
            including->second.folder.size() == slash)
            return includingLibrary;
    }
    return LibraryOfPath(tree, target);
}

// One orvix_library(...) or orvix_executable(...) call: its name and the
// engine libraries it declares.
void ParseTargetCall(Tree& tree, const std::string& arguments, const std::string& command,
                     const std::string& relativeFile, const std::string& folder, int layer)
{
    static const std::set<std::string> keywords = {"SOURCES", "DEPS", "PRIVATE_DEPS", "EXTERNAL",
                                                   "PRIVATE_EXTERNAL"};
    std::istringstream words(arguments);
    Library library;
    library.folder = folder;
    library.cmakeFile = relativeFile;
    library.layer = layer;
    words >> library.name;
    std::string section;
    std::vector<std::string> sources;
    // Words before the first keyword or in the external sections match no branch and are dropped.
    // Words with a '$' are CMake variables or expressions and are not resolved.
    for (std::string word; words >> word;)
    {
        if (keywords.count(word))
            section = word;
        else if (section == "SOURCES" && word.find('$') == std::string::npos)
            sources.push_back(word);
        else if ((section == "DEPS" || section == "PRIVATE_DEPS") &&
                 word.find('$') == std::string::npos)
            library.deps.push_back(word);
    }
    if (library.name.empty())
        return;
    if (command == "orvix_library")
    {
        // Only libraries enter the file maps, so a source that just an executable lists resolves
        // to a library folder around it or to no library.
        tree.folderToLib[folder] = library.name;
        for (const std::string& source : sources)
            tree.stemToLib[WithoutExtension(folder + "/" + source)] = library.name;
    }
    // A later target of the same name replaces the earlier one.
    tree.libraries[library.name] = library;
}

// The words of each orvix_library(...) / orvix_executable(...) call.
void ParseCMakeTargets(Tree& tree, const std::string& relativeFile, const std::string& folder,
                       int layer)
{
    std::string text = ReadFile(fs::path(tree.root) / relativeFile);
    std::string stripped;
    std::istringstream lines(text);
    // Comments are cut before the search so that a commented-out call is not taken for a target;
    // the newline is put back to keep words of adjacent lines apart.
    for (std::string line; std::getline(lines, line);)
        stripped += line.substr(0, line.find('#')) + "\n";

    for (const char* command : {"orvix_library", "orvix_executable"})
        for (size_t at = stripped.find(command); at != std::string::npos;
             at = stripped.find(command, at + 1))
        {
            // A whole word followed by its argument list.
            const size_t afterName = at + std::strlen(command);
            // Unsigned because isalnum is undefined for negative values. A call at the very start
            // of the text gets a blank, which passes as a word boundary.
            const unsigned char before = at > 0 ? stripped[at - 1] : ' ';
            if (std::isalnum(before) || before == '_')
                continue;
            // This also rejects longer names: after "orvix_library" in "orvix_library_x(" comes
            // '_', not '('.
            const size_t open = stripped.find_first_not_of(" \t\n", afterName);
            if (open == std::string::npos || stripped[open] != '(')
                continue;
            // The first closing parenthesis ends the call, so the arguments must contain none. If
            // none follows here, no later call can be complete either, hence the break.
            const size_t close = stripped.find(')', open);
            if (close == std::string::npos)
                break;
            ParseTargetCall(tree, stripped.substr(open + 1, close - open - 1), command,
                            relativeFile, folder, layer);
        }
}

// Gathers direct and indirect dependencies depth first. A name is followed only when newly
// inserted, which ends the recursion on cycles. The starting name is not inserted up front, so
// finding it afterwards means a cycle. Names outside the tree are kept but lead no further.
void Closure(const Tree& tree, const std::string& name, std::set<std::string>& seen)
{
    auto it = tree.libraries.find(name);
    if (it == tree.libraries.end())
        return;
    for (const std::string& dep : it->second.deps)
        if (seen.insert(dep).second)
            Closure(tree, dep, seen);
}

// Whether code of layer `from` may use layer `to` at all. A "uses:" list
// names a layer (all its sub-layers) or one sub-layer.
bool LayerMayUse(const Tree& tree, int from, int to)
{
    // Both indices must be valid; the include check drops -1 before it calls this.
    const Layer& user = tree.layers[from];
    const Layer& used = tree.layers[to];
    // The order holds inside a group too: an earlier sub-layer may not use a later one.
    if (to > from)
        return false;
    // Lower sub-layers of the same group stay usable even when the "uses:" list does not name
    // them.
    if (user.group == used.group || !user.restricted)
        return true;
    return user.uses.count(used.name) != 0 || user.uses.count(used.group) != 0;
}

// Works on the text of the paths alone, so the file need not exist, and returns forward slashes as
// the folder comparisons need.
std::string Relative(const fs::path& path, const fs::path& root)
{
    return path.lexically_normal().lexically_relative(root).generic_string();
}

// `#include "name"` (spaces allowed around the hash); angle includes are
// outside the tree.
bool QuotedInclude(const std::string& line, std::string& name)
{
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line[at] != '#')
        return false;
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos || line.compare(at, 7, "include") != 0)
        return false;
    // For "#include_next" the next character is '_', not a quote, so the line is refused here.
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string::npos || line[at] != '"')
        return false;
    const size_t end = line.find('"', at + 1);
    // A missing closing quote or an empty name is no include, and the output string is left
    // untouched.
    if (end == std::string::npos || end == at + 1)
        return false;
    name = line.substr(at + 1, end - at - 1);
    return true;
}

// Compares the extension exactly, so the case of its letters matters.
bool IsSourceFile(const fs::path& path)
{
    static const std::set<std::string> extensions = {".h", ".hpp", ".cpp", ".cc",
                                                     ".c", ".inl", ".mm",  ".m"};
    return extensions.count(path.extension().string()) != 0;
}
} // namespace

Result CheckTree(const std::string& rootText)
{
    Result result;
    Tree tree;
    const fs::path root = fs::path(rootText).lexically_normal();
    tree.root = root.string();

    const fs::path layerFile = root / "layers.txt";
    if (!fs::exists(layerFile))
    {
        result.violations.push_back(
            {"layers.txt", 0, "missing: the layer order is not written down"});
        return result;
    }
    if (!ParseLayers(ReadFile(layerFile), tree.layers, result.violations))
        return result;
    // Set only after the layer list has parsed; both early returns come before it.
    result.configValid = true;

    // Libraries and their declared dependencies.
    std::vector<std::pair<fs::path, int>> sources;
    for (size_t i = 0; i < tree.layers.size(); ++i)
        for (const std::string& folder : tree.layers[i].folders)
        {
            const fs::path base = root / folder;
            if (!fs::is_directory(base))
                continue; // a layer's future folder
            for (auto it = fs::recursive_directory_iterator(base);
                 it != fs::recursive_directory_iterator(); ++it)
            {
                const fs::path& path = it->path();
                const std::string relative = Relative(path, root);
                // A folder listed by a higher layer belongs to that layer.
                if (LayerOfPath(tree, relative) != static_cast<int>(i))
                    continue;
                if (it->is_regular_file() && path.filename() == "CMakeLists.txt")
                    ParseCMakeTargets(tree, relative, Relative(path.parent_path(), root),
                                      static_cast<int>(i));
                else if (it->is_regular_file() && IsSourceFile(path))
                    sources.push_back({path, static_cast<int>(i)});
            }
        }

    // Runs after the whole walk, because a library may depend on one whose build file was read
    // later.
    for (const auto& [name, library] : tree.libraries)
    {
        std::set<std::string> closure;
        Closure(tree, name, closure);
        // With A depending on B and B on A, each of the two gets its own report.
        if (closure.count(name))
            result.violations.push_back(
                {library.cmakeFile, 0,
                 "library " + name + " depends on itself through its dependencies"});
        for (const std::string& dep : library.deps)
        {
            auto target = tree.libraries.find(dep);
            if (target == tree.libraries.end())
                continue; // an outside or test library
            // Only direct dependencies are judged; an indirect one is judged at the library that
            // declares it.
            if (!LayerMayUse(tree, library.layer, target->second.layer))
                result.violations.push_back({library.cmakeFile, 0,
                                             "library " + name + " (layer " +
                                                 tree.layers[library.layer].name + ") depends on " +
                                                 dep + " (layer " +
                                                 tree.layers[target->second.layer].name +
                                                 "), which its layer may not use"});
        }
    }

    // Includes.
    std::sort(sources.begin(), sources.end());
    // Directory walks return files in no fixed order; going through them sorted keeps the report
    // stable.
    for (const auto& [path, layer] : sources)
    {
        ++result.filesChecked;
        const std::string relative = Relative(path, root);
        const std::string library = LibraryOfPath(tree, relative);
        // Holds indirect dependencies as well, so an include may reach a library that is declared
        // only further down the chain.
        std::set<std::string> closure;
        Closure(tree, library, closure);

        std::ifstream in(path);
        int number = 0;
        for (std::string line; std::getline(in, line);)
        {
            ++number;
            std::string named;
            if (!QuotedInclude(line, named))
                continue;
            // A file beside the including one wins, as in the compiler's own search for quoted
            // names; otherwise the name is taken as relative to the root.
            std::string target;
            if (fs::exists(path.parent_path() / named))
                target = Relative(path.parent_path() / named, root);
            else
                target = fs::path(named).lexically_normal().generic_string();

            auto report = [&](const std::string& why) {
                result.violations.push_back({relative, number, "include \"" + named + "\" " + why});
            };
            // Tested before the layer lookup, since a test folder that no layer lists would
            // otherwise pass as outside the tree.
            if (StartsWithFolder(target, "tests") || StartsWithFolder(target, "bench"))
            {
                report("reaches into test or benchmark code");
                continue;
            }
            const int targetLayer = LayerOfPath(tree, target);
            if (targetLayer < 0)
            {
                // Folders under these two roots have to be covered by layers.txt; other unlisted
                // targets pass without a report.
                if (StartsWithFolder(target, "Runtime") || StartsWithFolder(target, "Platform"))
                    report("names a folder that no layer in layers.txt lists");
                continue; // outside the tree (system or generated header)
            }
            // The sideways test applies only within one group; an include into a lower group needs
            // no declared dependency. The Internal test applies between different libraries even
            // when the dependency is declared.
            const std::string targetLibrary = LibraryOfInclude(tree, target, library);
            const std::string& from = tree.layers[layer].name;
            const std::string& to = tree.layers[targetLayer].name;
            // An include gets at most one report from this chain. The upward case stands first
            // because the next test would refuse it too, with a less exact message.
            if (targetLayer > layer)
                report("reaches upward, from layer " + from + " to layer " + to);
            else if (!LayerMayUse(tree, layer, targetLayer))
                report("reaches layer " + to + ", which layer " + from + " may not use");
            else if (tree.layers[targetLayer].group == tree.layers[layer].group &&
                     !library.empty() && !targetLibrary.empty() && targetLibrary != library &&
                     !closure.count(targetLibrary))
                report("reaches sideways into " + targetLibrary + ", which " + library +
                       " does not declare as a dependency");
            else if (targetLibrary != library && target.find("/Internal/") != std::string::npos)
                report("reaches into the Internal headers of " + targetLibrary);
        }
    }
    return result;
}

std::string FormatViolations(const Result& result)
{
    std::string text;
    for (const Violation& v : result.violations)
    {
        text += v.file;
        if (v.line > 0)
            text += ":" + std::to_string(v.line);
        text += ": " + v.message + "\n";
    }
    return text;
}
} // namespace layercheck
