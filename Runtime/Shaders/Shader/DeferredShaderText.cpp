// The text helpers of the deferred paths' shaders.
#include "Runtime/Shaders/Shader/Internal/DeferredShaderText.h"

#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Shaders/Shader/Shader.h"

// Turns GLSL ES 3.00 texts into the Program blocks of a pass and puts a finished shader text into
// a Shader object. DeferredPrograms writes a variant once per stage and GLES level, and takes the
// ES 1.00 text from ToGLES2Program when the variant brings none. The conversion matches plain text
// and line starts, so a source must keep its in and out declarations unindented on their own
// lines.
void ReplaceAllText(std::string& text, const std::string& from, const std::string& to)
{
    // The search resumes behind the inserted text, so a replacement may contain the searched text.
    // An empty search text would match forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string ToGLES2Program(const std::string& gles3)
{
    std::string out;
    bool fragment = false;
    std::size_t start = 0;
    while (start < gles3.size())
    {
        std::size_t end = gles3.find('\n', start);
        if (end == std::string::npos)
            end = gles3.size();
        std::string line = gles3.substr(start, end - start);
        start = end + 1;
        // The flag is never reset, so the vertex section must come first: "in" means attribute
        // there and varying in the fragment section.
        if (line == "#ifdef FRAGMENT")
            fragment = true;
        if (line == "#version 300 es" || line.rfind("out mediump vec4 fragColor", 0) == 0)
            continue;
        if (line.rfind("in ", 0) == 0)
            line = (fragment ? "varying " : "attribute ") + line.substr(3);
        else if (line.rfind("out ", 0) == 0)
            line = "varying " + line.substr(4);
        out += line + "\n";
    }
    // The built-in gl_FragColor stands in for the output declaration dropped above.
    ReplaceAllText(out, "fragColor", "gl_FragColor");
    ReplaceAllText(out, "texture(", "texture2D(");
    ReplaceAllText(out, "in_POSITION0", "_glesVertex");
    ReplaceAllText(out, "in_NORMAL0", "_glesNormal");
    ReplaceAllText(out, "in_TEXCOORD0", "_glesMultiTexCoord0");
    return out;
}

std::string DeferredPrograms(const std::vector<DeferredProgramVariant>& variants, const char* binds)
{
    std::string blocks;
    // Both stages carry the same text; its VERTEX and FRAGMENT blocks separate them.
    for (const char* stage : {"vp", "fp"})
    {
        blocks += std::string("    Program \"") + stage + "\" {\n";
        for (const DeferredProgramVariant& variant : variants)
        {
            const std::string gles = variant.gles.empty() ? ToGLES2Program(variant.gles3) : variant.gles;
            for (int level = 0; level < 2; ++level)
            {
                blocks += std::string("      SubProgram \"") + (level == 0 ? "gles3" : "gles") + " \" {\n        " +
                          variant.keywords + binds + "\n        \"" + (level == 0 ? "!!GLES3\n" : "!!GLES\n");
                blocks += level == 0 ? variant.gles3 : gles;
                blocks += "\"\n      }\n";
            }
        }
        blocks += "    }\n";
    }
    return blocks;
}

Object* MakeDeferredShaderObject(InstanceID instanceID, const char* name, const std::string& text)
{
    Object* object = Object::CreateByClassID(Shader::kClassID, instanceID, kMemShader, kCreateObjectDefault);
    Shader* shader = dynamic_cast<Shader*>(object);
    // A failed cast hands back the created object without name, flags or text.
    if (shader == nullptr)
        return object;
    shader->SetHideFlags(kInternalShaderHideFlags);
    shader->SetName(name);
    shader->SetScriptText(text, 0);
    return shader;
}

