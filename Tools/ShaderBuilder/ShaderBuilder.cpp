#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstddef>
#include <fstream>
#include <sstream>
#include <string_view>

namespace
{
// Plain streams: the builder runs in tools and tests without the engine's
// file system.
bool ReadTextFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream contents;
    if (!file || !(contents << file.rdbuf()))
        return false;
    text = contents.str();
    return true;
}

// More would be a source mistake, not a shader: refused before the text grows.
constexpr std::size_t kMaxCombinations = 64;
constexpr int kMaxIncludeDepth = 8;

// The vertex inputs the GLES device binds by name, in its attribute order.
struct VertexInputBind
{
    const char* inputName;
    const char* bindLine;
};
const VertexInputBind kVertexInputBinds[] = {
    {"in_POSITION0", "Bind \"vertex\" Vertex"},
    {"in_COLOR0", "Bind \"color\" Color"},
    {"in_NORMAL0", "Bind \"normal\" Normal"},
    {"in_TEXCOORD0", "Bind \"texcoord\" TexCoord0"},
    {"in_TEXCOORD1", "Bind \"texcoord1\" TexCoord1"},
    {"in_TEXCOORD2", "Bind \"texcoord2\" TexCoord2"},
    {"in_TEXCOORD3", "Bind \"texcoord3\" TexCoord3"},
};

struct SourceLine
{
    std::string text;
    int number = 0;
};

std::vector<SourceLine> SplitLines(const std::string& text)
{
    std::vector<SourceLine> lines;
    std::size_t start = 0;
    int number = 1;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back({line, number++});
        start = end + 1;
    }
    return lines;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size())
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        std::size_t end = at;
        while (end < text.size() && text[end] != ' ' && text[end] != '\t')
            ++end;
        if (end > at)
            words.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return words;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool IsIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool ContainsWord(const std::string& text, std::string_view word)
{
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
    {
        const bool startsWord = at == 0 || !IsIdentifierChar(text[at - 1]);
        const std::size_t after = at + word.size();
        if (startsWord && (after >= text.size() || !IsIdentifierChar(text[after])))
            return true;
    }
    return false;
}

std::string Located(const std::string& file, int line, const std::string& what)
{
    return file + ":" + std::to_string(line) + ": " + what;
}

// An include name is a plain file name in the include folder: nothing that
// walks out of it.
bool IsPlainIncludeName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name != "." && name != "..";
}

struct ProgramBlock
{
    std::string text;
    std::vector<std::vector<std::string>> multiCompiles;
    bool hasVersion = false;
    // "#version 310 es": tagged for GLES 3.1 devices only.
    bool es31 = false;
};

class SourceBuilder
{
public:
    SourceBuilder(const std::string& includeFolder, std::string& error)
        : m_IncludeFolder(includeFolder), m_Error(error)
    {
    }

    // Appends one program line (or the lines it includes) to block.
    bool AddProgramLine(const SourceLine& line, const std::string& file, ProgramBlock& block,
                        int depth)
    {
        const std::string_view trimmed = Trimmed(line.text);
        if (StartsWith(trimmed, "#include"))
            return AddInclude(trimmed, line.number, file, block, depth);
        if (StartsWith(trimmed, "#pragma"))
        {
            std::vector<std::string> words = Words(trimmed);
            if (words.size() >= 2 && words[1] == "multi_compile")
            {
                if (words.size() < 3)
                {
                    m_Error = Located(file, line.number, "multi_compile line without keywords");
                    return false;
                }
                block.multiCompiles.emplace_back(words.begin() + 2, words.end());
                return true;
            }
        }
        if (line.text.find('"') != std::string::npos)
        {
            m_Error = Located(file, line.number, "a double quote cannot stand in program text");
            return false;
        }
        if (StartsWith(trimmed, "#version"))
        {
            block.hasVersion = true;
            block.es31 = Words(trimmed).size() >= 2 && Words(trimmed)[1] == "310";
        }
        block.text += line.text;
        block.text += '\n';
        return true;
    }

private:
    bool AddInclude(std::string_view directive, int lineNumber, const std::string& file,
                    ProgramBlock& block, int depth)
    {
        const std::size_t open = directive.find('"');
        const std::size_t close =
            open == std::string_view::npos ? open : directive.find('"', open + 1);
        if (close == std::string_view::npos || !Trimmed(directive.substr(close + 1)).empty())
        {
            m_Error = Located(file, lineNumber, "#include needs one quoted file name");
            return false;
        }
        const std::string name(directive.substr(open + 1, close - open - 1));
        if (!IsPlainIncludeName(name))
        {
            m_Error = Located(file, lineNumber,
                              "include \"" + name + "\" is not a file of the include folder");
            return false;
        }
        if (depth >= kMaxIncludeDepth)
        {
            m_Error = Located(file, lineNumber, "includes nest too deep at \"" + name + "\"");
            return false;
        }
        std::string text;
        const std::string path = m_IncludeFolder + "/" + name;
        if (!ReadTextFile(path, text))
        {
            m_Error = Located(file, lineNumber, "unknown include \"" + name + "\"");
            return false;
        }
        for (const SourceLine& included : SplitLines(text))
        {
            if (!AddProgramLine(included, name, block, depth + 1))
                return false;
        }
        return true;
    }

    const std::string& m_IncludeFolder;
    std::string& m_Error;
};

// The cartesian product of the multi_compile lines, the first line varying
// slowest; "__" adds no keyword.
std::vector<std::vector<std::string>>
KeywordCombinations(const std::vector<std::vector<std::string>>& lines)
{
    std::vector<std::vector<std::string>> combinations(1);
    for (const std::vector<std::string>& line : lines)
    {
        std::vector<std::vector<std::string>> next;
        for (const std::vector<std::string>& prefix : combinations)
        {
            for (const std::string& keyword : line)
            {
                std::vector<std::string> combination = prefix;
                if (keyword != "__")
                    combination.push_back(keyword);
                next.push_back(std::move(combination));
            }
        }
        combinations = std::move(next);
    }
    return combinations;
}

std::string WithDefines(const std::string& text, const std::vector<std::string>& keywords)
{
    std::string defines;
    for (const std::string& keyword : keywords)
        defines += "#define " + keyword + "\n";
    std::string out;
    for (const SourceLine& line : SplitLines(text))
    {
        out += line.text + "\n";
        if (StartsWith(Trimmed(line.text), "#version"))
            out += defines;
    }
    return out;
}

std::string ProgramBlocks(const std::string& indent,
                          const std::vector<ShaderBuildProgram>& programs, bool es31)
{
    std::string binds;
    if (!programs.empty())
    {
        for (const VertexInputBind& input : kVertexInputBinds)
        {
            if (ContainsWord(programs.front().text, input.inputName))
                binds += indent + "    " + input.bindLine + "\n";
        }
    }
    std::string out;
    for (const char* stage : {"vp", "fp"})
    {
        out += indent + "Program \"" + stage + "\" {\n";
        for (const ShaderBuildProgram& program : programs)
        {
            out += indent + "  SubProgram \"gles3 \" {\n";
            out += indent + "    Keywords {";
            for (const std::string& keyword : program.keywords)
                out += " \"" + keyword + "\"";
            out += " }\n" + binds + indent + (es31 ? "    \"!!GLES31\n" : "    \"!!GLES3\n") +
                   program.text + "\"\n";
            out += indent + "  }\n";
        }
        out += indent + "}\n";
    }
    return out;
}
} // namespace

bool BuildShaderText(const std::string& source, const std::string& sourceName,
                     const std::string& includeFolder, ShaderBuildResult& result,
                     std::string& error)
{
    result = ShaderBuildResult();
    ShaderBuildResult built;
    SourceBuilder builder(includeFolder, error);
    const std::vector<SourceLine> lines = SplitLines(source);
    int programIndex = 0;
    for (std::size_t at = 0; at < lines.size(); ++at)
    {
        const SourceLine& line = lines[at];
        const std::string_view trimmed = Trimmed(line.text);
        if (trimmed == "ENDPROGRAM")
        {
            error = Located(sourceName, line.number, "ENDPROGRAM without PROGRAM");
            return false;
        }
        if (trimmed != "PROGRAM")
        {
            built.glintform += line.text + "\n";
            continue;
        }
        const std::string indent = line.text.substr(0, line.text.find('P'));
        ProgramBlock block;
        std::size_t end = at + 1;
        for (; end < lines.size() && Trimmed(lines[end].text) != "ENDPROGRAM"; ++end)
        {
            if (Trimmed(lines[end].text) == "PROGRAM")
                break;
            if (!builder.AddProgramLine(lines[end], sourceName, block, 0))
                return false;
        }
        if (end >= lines.size() || Trimmed(lines[end].text) != "ENDPROGRAM")
        {
            error = Located(sourceName, line.number, "PROGRAM block without ENDPROGRAM");
            return false;
        }
        if (!block.hasVersion)
        {
            error = Located(sourceName, line.number, "PROGRAM block without a #version line");
            return false;
        }
        if (!ContainsWord(block.text, "VERTEX") || !ContainsWord(block.text, "FRAGMENT"))
        {
            error = Located(sourceName, line.number,
                            "PROGRAM block needs #ifdef VERTEX and #ifdef FRAGMENT sections");
            return false;
        }
        std::size_t combinationCount = 1;
        for (const std::vector<std::string>& keywords : block.multiCompiles)
        {
            combinationCount *= keywords.size();
            if (combinationCount > kMaxCombinations)
            {
                error = Located(sourceName, line.number,
                                "more than " + std::to_string(kMaxCombinations) +
                                    " keyword combinations");
                return false;
            }
        }
        std::vector<ShaderBuildProgram> programs;
        for (std::vector<std::string>& keywords : KeywordCombinations(block.multiCompiles))
        {
            ShaderBuildProgram program;
            program.text = WithDefines(block.text, keywords);
            program.keywords = std::move(keywords);
            program.programIndex = programIndex;
            programs.push_back(std::move(program));
        }
        built.glintform += ProgramBlocks(indent, programs, block.es31);
        built.programs.insert(built.programs.end(), programs.begin(), programs.end());
        ++programIndex;
        at = end;
    }
    result = std::move(built);
    return true;
}

bool BuildShaderFile(const std::string& sourcePath, const std::string& includeFolder,
                     ShaderBuildResult& result, std::string& error)
{
    result = ShaderBuildResult();
    std::string source;
    if (!ReadTextFile(sourcePath, source))
    {
        error = sourcePath + ": cannot be read";
        return false;
    }
    return BuildShaderText(source, sourcePath, includeFolder, result, error);
}

std::string ShaderNameFromSourcePath(const std::string& sourcePath)
{
    std::string name = sourcePath;
    const std::size_t folder = name.rfind("Shaders/");
    if (folder != std::string::npos)
        name = name.substr(folder + 8);
    else if (const std::size_t slash = name.rfind('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    const std::size_t lastSlash = name.rfind('/');
    if (dot != std::string::npos && (lastSlash == std::string::npos || dot > lastSlash))
        name.erase(dot);
    return name;
}
