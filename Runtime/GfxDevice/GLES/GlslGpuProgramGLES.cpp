// Building a GLSL program: the stage split, compilation (with the ES 2.0
// precision line), attribute binding to the engine's fixed locations,
// linking, and the finishing steps that bind and reflect the linked program.
// A text the device has linked already is not built again: the program
// shares the linked one. Runs on the thread that owns the device.
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"

#include <cstring>

namespace
{
// Shader names by stage slot: 1 vertex, 2 fragment, 3 geometry, 4 hull
// (tessellation control), 5 domain (tessellation evaluation).
enum StageSlot
{
    // These values index the shaders array of a linked program, which has six entries; entry 0 is
    // not used by a stage and stays 0.
    kSlotVertex = 1,
    kSlotFragment = 2,
    kSlotGeometry = 3,
    kSlotHull = 4,
    kSlotDomain = 5,
};

// One row ties the two spellings of a shader input to its GL attribute location, and a mesh
// channel to an input slot. From slot 4 on, the location is the slot minus one, because the
// placeholder row takes a slot but no location. The tangent search in BindVertexAttributes relies
// on that offset.
struct VertexAttributeRow
{
    const char* glesName;
    const char* inName;
    int location;
    const char* channelName;
    int inputSlot;
};

// Row 3 is a placeholder no shader text uses.
const VertexAttributeRow kVertexAttributes[] = {
    {"_glesVertex", "in_POSITION0", 0, "Vertex", 0},
    {"_glesColor", "in_COLOR0", 1, "Color", 1},
    {"_glesNormal", "in_NORMAL0", 2, "Normal", 2},
    {"_gles_unused__", "_gles_unused__", -1, "", 3},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, "TexCoord", 4},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, "TexCoord1", 5},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, "TexCoord2", 6},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, "TexCoord3", 7},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, "TexCoord4", 8},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, "TexCoord5", 9},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, "TexCoord6", 10},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, "TexCoord7", 11},
};

// Reported with the file form but counted as a plain error.
constexpr int kLogModeGeometryTopology = 0x40001;

bool TextContains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

// A second occurrence after the first.
bool OccursTwice(const std::string& text, const char* what)
{
    // The second search starts one character after the first match. One mention alone, such as a
    // declaration without a use, is not enough.
    const std::size_t first = text.find(what);
    return first != std::string::npos && text.find(what, first + 1) != std::string::npos;
}

std::string Trim(const std::string& text)
{
    const char* const kSpace = " \n\t";
    const std::size_t begin = text.find_first_not_of(kSpace);
    // Text of nothing but white space becomes empty, which CompileAndLinkProgram takes as a stage
    // that is not there.
    if (begin == std::string::npos)
        return std::string();
    const std::size_t end = text.find_last_not_of(kSpace);
    return text.substr(begin, end - begin + 1);
}

// Where the leading run of white space and "#" lines ends.
std::size_t EndOfLeadingDirectives(const std::string& text)
{
    std::size_t position = 0;
    while (position < text.size())
    {
        const char c = text[position];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            ++position;
            continue;
        }
        if (c != '#')
            break;
        // The position moves to the line end, and the white-space branch then steps over it. With
        // "#version 100" and a newline before "void", the line end is at 12 and the result is 13.
        // A directive that ends the text without a newline gives the text's size.
        const std::size_t lineEnd = text.find_first_of("\n\r", position);
        position = lineEnd == std::string::npos ? text.size() : lineEnd;
    }
    return position;
}

// Input types without an engine counterpart, such as those with adjacency, give -1, and
// CompileAndLinkProgram then rejects the program.
int EngineTopologyOfGeometryInput(GLint inputType)
{
    switch (inputType)
    {
    case GL_POINTS: return kPrimitivePoints;
    case GL_LINES: return kPrimitiveLines;
    case GL_LINE_STRIP: return kPrimitiveLineStrip;
    case GL_TRIANGLES: return kPrimitiveTriangles;
    case GL_TRIANGLE_STRIP: return kPrimitiveTriangleStrip;
    default: return -1;
    }
}

// The result is null while no GLES device is initialised. The build steps dereference it without a
// test because the constructor has already checked it.
GLApiLayer* Api()
{
    return g_CurrentApi;
}

void RegisterGlslCreator(void*)
{
    RegisterGpuProgramCreator(kGpuProgramCreatorGLSL, CreateGlslGpuProgramGLES);
}

// This static object has the creator registered at startup, so GLSL programs can be made through
// kGpuProgramCreatorGLSL without a direct call into this file.
StartupShutdownRegistrar s_GlslCreatorRegistrar(RegisterGlslCreator, nullptr);
} // namespace

void BindProgram(GLuint program, bool usesTessellation, int patchVertices)
{
    GLApiLayer* api = Api();
    if (api == nullptr)
        return;
    // A program that is already current is not bound again, unless the state cache is invalid and
    // can no longer say what GL has bound.
    if (api->GetCurrentProgram() != program || !api->IsCacheValid())
        api->UseProgram(program, usesTessellation);
    // The patch size is context state and not part of the program, so it is set even when the
    // program was already current.
    if (usesTessellation && api->Functions().PatchParameteri != nullptr)
        api->Functions().PatchParameteri(GL_PATCH_VERTICES, patchVertices);
    // These are the world, view and projection bits of GfxDeviceGLESPrograms.cpp. Matrices live in
    // each program's own uniforms, so after a bind they have to be uploaded again.
    if (g_CurrentDeviceState != nullptr)
        g_CurrentDeviceState->dirtyMatrices |= 1 | 2 | 4;
}

GpuProgram* CreateGlslGpuProgramGLES(const char* code, CreateGpuProgramOutput& output)
{
    // The caller owns the returned object, which GfxDeviceGLES::DestroyGpuProgram deletes. A
    // failed build still returns an object, one marked as not supported; null code is treated as
    // empty text.
    return std::make_unique<GlslGpuProgramGLES>(code != nullptr ? code : "", output).release();
}

GlslGpuProgramGLES::GlslGpuProgramGLES(const std::string& text, CreateGpuProgramOutput& owner)
{
    // The program counts as unsupported until the last line of the constructor, so each early
    // return below leaves it marked that way.
    SetNotSupported(true);
    if (text.empty())
        return;
    if (Api() == nullptr)
    {
        ReportLogMessageOnce("GLSL programs need an initialised GLES device", kLogModeError, 0);
        return;
    }
    LinkedGlslProgramsGLES* linkedPrograms =
        g_CurrentDeviceState != nullptr ? &g_CurrentDeviceState->linkedPrograms : nullptr;
    LinkedGlslProgramGLES* found = linkedPrograms != nullptr ? linkedPrograms->Find(text) : nullptr;
    const bool built = found == nullptr;
    if (found != nullptr)
    {
        // The list holds plain pointers, so this takes a share of the ownership that keeps the
        // linked program alive while this object uses it.
        m_Linked = found->shared_from_this();
        // A shared program skips BindVertexAttributes, which would have filled the channel
        // bindings, so they are copied from the first build.
        owner.GetChannelAssigns() = found->bindings;
    }
    else
    {
        auto linked = std::make_shared<LinkedGlslProgramGLES>(text);
        // On failure the local pointer was the sole owner, and its destructor deletes whatever
        // shaders were already made.
        if (!BuildGlslProgram(*linked, owner.GetChannelAssigns()))
        {
            ConsolePrint("Note: Creation of internal variant of shader '%s' failed.\n", owner.GetShaderName());
            return;
        }
        // The bindings are stored before the program is listed, so a later program with the same
        // text finds them complete.
        linked->bindings = owner.GetChannelAssigns();
        if (linkedPrograms != nullptr)
            linkedPrograms->Add(*linked);
        m_Linked = std::move(linked);
    }
    m_Program = m_Linked->program;
    m_HasGeometry = m_Linked->hasGeometry;
    m_HasHull = m_Linked->hasHull;
    m_HasDomain = m_Linked->hasDomain;
    m_GeometryInputTopology = m_Linked->geometryInputTopology;
    m_PatchVertices = m_Linked->patchVertices;
    GpuProgramParameters& params = owner.GetParameters();
    // This runs for shared programs too, because the parameter object belongs to the new owner and
    // starts without the reflected data.
    FinishProgramCreation(params, owner.GetNameCollector());
    // One text reflects to the same parameters: a shared cache is sized.
    if (built)
        AllocUniformCache(params);
    // A shader may use as many textures as there are units; one more makes it unsupported. The
    // count is known only after reflection.
    if (static_cast<int>(params.GetTextureParams().size()) > GetDeviceCaps().maxTextureUnits)
    {
        ConsolePrint("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                     owner.GetShaderName());
        // An unsupported program keeps no GL objects.
        ReleaseGLObjects();
        return;
    }
    SetNotSupported(false);
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    ReleaseGLObjects();
}

void GlslGpuProgramGLES::ReleaseGLObjects()
{
    // This gives up one share. The GL program is deleted when the last one goes, so other programs
    // built from the same text keep working.
    m_Linked.reset();
    m_Program = 0;
}

LinkedGlslProgramGLES::~LinkedGlslProgramGLES()
{
    // The object leaves the list first, while its text is still there for Remove to look it up by.
    // Left in, its entry would point to a destroyed object.
    if (list != nullptr)
        list->Remove(*this);
    GLApiLayer* api = Api();
    // Without a current API there is nothing to make the GL calls with, so the names are simply
    // dropped.
    if (api == nullptr)
        return;
    for (GLuint& shader : shaders)
    {
        api->DeleteShader(shader);
        shader = 0;
    }
    api->DeleteProgram(program);
    program = 0;
}

LinkedGlslProgramGLES* LinkedGlslProgramsGLES::Find(std::string_view text) const
{
    const auto found = m_Programs.find(text);
    return found != m_Programs.end() ? found->second : nullptr;
}

void LinkedGlslProgramsGLES::Add(LinkedGlslProgramGLES& program)
{
    // If the text is already listed, the newcomer keeps a null list pointer. It works as usual but
    // is not shared, and its destructor leaves the list alone.
    if (program.list != nullptr || !m_Programs.emplace(program.text, &program).second)
        return;
    program.list = this;
}

void LinkedGlslProgramsGLES::Remove(const LinkedGlslProgramGLES& program)
{
    const auto found = m_Programs.find(program.text);
    // The entry found by text may belong to another object with the same text, so it is erased
    // only if it is this one.
    if (found != m_Programs.end() && found->second == &program)
        m_Programs.erase(found);
}

void LinkedGlslProgramsGLES::Forget()
{
    // Linked programs can outlive the list. Clearing their back pointers keeps their destructors
    // from calling into it later.
    for (auto& entry : m_Programs)
        entry.second->list = nullptr;
    m_Programs.clear();
}

bool GlslGpuProgramGLES::HasStage(ShaderType stage) const
{
    // A linked program counts as having both a vertex and a fragment stage. The optional stages
    // are reported from the flags taken over at creation.
    switch (stage)
    {
    case kShaderVertex:
    case kShaderFragment: return m_Program != 0;
    case kShaderGeometry: return m_HasGeometry;
    case kShaderHull: return m_HasHull;
    case kShaderDomain: return m_HasDomain;
    default: return false;
    }
}

bool GlslGpuProgramGLES::BuildGlslProgram(LinkedGlslProgramGLES& linked, ChannelAssigns& bindings)
{
    const std::string& text = linked.text;
    // Each extraction keeps what lies outside its blocks; what is left after
    // all five is the part every stage shares.
    std::string rest;
    // The two strings take turns as input and output, so no call writes the text it is reading.
    // After five extractions the shared part ends up in rest, which is what common refers to.
    const std::string vertexBlocks = ExtractDefineBlock("VERTEX", text, &rest);
    std::string next;
    const std::string fragmentBlocks = ExtractDefineBlock("FRAGMENT", rest, &next);
    const std::string geometryBlocks = ExtractDefineBlock("GEOMETRY", next, &rest);
    const std::string domainBlocks = ExtractDefineBlock("DOMAIN", rest, &next);
    const std::string hullBlocks = ExtractDefineBlock("HULL", next, &rest);
    const std::string& common = rest;

    // The shared part is added only to a stage that has a block of its own. Otherwise the shared
    // text alone would make an absent stage look present; a block of just a newline, for instance,
    // stays as it is and Trim empties it.
    const auto optionalStage = [&common](const std::string& blocks) {
        return blocks.size() > 2 ? common + blocks : blocks;
    };
    return CompileAndLinkProgram(linked, Trim(common + vertexBlocks), Trim(common + fragmentBlocks),
                                 Trim(optionalStage(geometryBlocks)), Trim(optionalStage(hullBlocks)),
                                 Trim(optionalStage(domainBlocks)), bindings);
}

GLuint GlslGpuProgramGLES::CompileFragmentShader(const std::string& fragment)
{
    GLApiLayer& api = *Api();
    const DeviceCaps& caps = GetDeviceCaps();
    if (caps.gles.level == kGLES20 && (TextContains(fragment, "precision highp float") ||
                                       TextContains(fragment, "precision mediump float")))
    {
        // A #version line has to stay ahead of other source text, so the precision line goes in
        // after the leading directives.
        const std::size_t split = EndOfLeadingDirectives(fragment);
        std::string patched = fragment.substr(0, split);
        patched += caps.gles.supportsHighpFragment ? "precision highp float;\n" : "precision mediump float;\n";
        patched.append(fragment, split, std::string::npos);
        return api.CompileShader(kGLStageFragment, patched.c_str());
    }
    return api.CompileShader(kGLStageFragment, fragment.c_str());
}

bool GlslGpuProgramGLES::CompileAndLinkProgram(LinkedGlslProgramGLES& linked, const std::string& vertex,
                                               const std::string& fragment, const std::string& geometry,
                                               const std::string& hull, const std::string& domain,
                                               ChannelAssigns& bindings)
{
    GLApiLayer& api = *Api();
    GLuint(&shaders)[6] = linked.shaders;
    const DeviceCaps& caps = GetDeviceCaps();
    if (!vertex.empty())
    {
        if (!caps.gles.hasVertexTextures &&
            (TextContains(vertex, "texture2D") || TextContains(vertex, "tex2D")))
            ReportLogMessage("GLES20: vprog textures are used, but not supported.\n", 0, __FILE__,
                             __LINE__, kLogModeError, 0);
        else
            shaders[kSlotVertex] = api.CompileShader(kGLStageVertex, vertex.c_str());
    }
    if (!fragment.empty())
        shaders[kSlotFragment] = CompileFragmentShader(fragment);
    if (!geometry.empty() && caps.gles.hasGeometryShaders)
        shaders[kSlotGeometry] = api.CompileShader(kGLStageGeometry, geometry.c_str());
    if (!hull.empty() && caps.gles.hasTessellationShaders)
        shaders[kSlotHull] = api.CompileShader(kGLStageTessControl, hull.c_str());
    if (!domain.empty() && caps.gles.hasTessellationShaders)
        shaders[kSlotDomain] = api.CompileShader(kGLStageTessEvaluation, domain.c_str());

    // The loop goes on after a failure, so the remaining stages are still checked before the build
    // gives up. A failed slot is set to 0, which keeps the destructor from handling that name
    // again.
    bool compiled = true;
    for (GLuint& shader : shaders)
    {
        if (shader == 0)
            continue;
        if (!api.CheckShader(shader))
        {
            shader = 0;
            compiled = false;
        }
    }
    if (!compiled)
        return false;

    // The arguments follow the pipeline order, with hull and domain before geometry, and not the
    // numbering of the slots. A stage that was not compiled is passed as 0.
    linked.program = api.CreateProgram(shaders[kSlotVertex], shaders[kSlotHull], shaders[kSlotDomain],
                                       shaders[kSlotGeometry], shaders[kSlotFragment]);
    // Attribute locations take effect at the next link, so they have to be bound between creating
    // the program and linking it.
    BindVertexAttributes(vertex, bindings, linked.program);
    api.LinkProgram(linked.program);
    if (!api.CheckProgram(linked.program))
    {
        linked.program = 0;
        return false;
    }

    // The queries below are valid only for a linked program, which is why they come after the
    // check.
    linked.hasGeometry = !geometry.empty();
    linked.hasHull = !hull.empty();
    linked.hasDomain = !domain.empty();
    const GLFunctions& f = api.Functions();
    if (linked.hasHull)
    {
        GLint vertices = 0;
        f.GetProgramiv(linked.program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        // The control shader's output vertex count is kept as the patch size, which BindProgram
        // later passes to GL_PATCH_VERTICES.
        linked.patchVertices = vertices;
    }
    if (linked.hasGeometry)
    {
        GLint inputType = 0;
        f.GetProgramiv(linked.program, GL_GEOMETRY_INPUT_TYPE, &inputType);
        linked.geometryInputTopology = EngineTopologyOfGeometryInput(inputType);
        // The program has linked by now, so it is deleted here and its name cleared, or the
        // destructor would delete it a second time.
        if (linked.geometryInputTopology < 0)
        {
            ReportLogMessage("GLSL shader program has a geometry shader with unsupported primitive input type", 0,
                             __FILE__, __LINE__, kLogModeGeometryTopology, 0);
            api.DeleteProgram(linked.program);
            linked.program = 0;
            return false;
        }
    }
    return true;
}

bool GlslGpuProgramGLES::BindVertexAttributes(const std::string& vertex, ChannelAssigns& bindings, GLuint program)
{
    const GLFunctions& f = Api()->Functions();
    const int maxAttributes = GetDeviceCaps().gles.maxVertexAttribs;
    for (const VertexAttributeRow& row : kVertexAttributes)
    {
        // Both spellings are tried, and just the names found in the vertex text are bound. The
        // placeholder row's location of -1 is not used because no text contains its name.
        for (const char* name : {row.glesName, row.inName})
        {
            if (!TextContains(vertex, name))
                continue;
            // Locations start at 0, so with a limit of 8 the last usable one is 7, and
            // in_TEXCOORD5 at location 8 is refused.
            if (row.location >= maxAttributes)
            {
                ReportLogMessage("Shader uses too many vertex attributes for this platform", 0, __FILE__, __LINE__,
                                 kLogModeError, 0);
                return false;
            }
            f.BindAttribLocation(program, static_cast<GLuint>(row.location), name);
            const int channel = GetShaderChannelFromName(row.channelName);
            if (channel >= 0)
                bindings.Bind(channel, row.inputSlot);
        }
    }
    if (OccursTwice(vertex, "INTERNALTESSPOS"))
    {
        // The tessellation position takes the place of the ordinary one: the position channel,
        // slot 0 and location 0.
        bindings.Bind(kShaderChannelVertex, 0);
        f.BindAttribLocation(program, 0,
                             TextContains(vertex, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0"
                                                                         : "_glesInternalTessPos");
    }
    if (OccursTwice(vertex, "TANGENT"))
    {
        // Tangents have no fixed row and take the first free slot from 6 up. With vertex, normal
        // and two texture coordinates in slots 0, 2, 4 and 5, the tangent gets slot 6 and location
        // 5. If the third coordinate already holds slot 6, it gets slot 7 and location 6. This
        // runs after the table so that the taken slots are known.
        for (int slot = 6; slot < 27; ++slot)
        {
            if ((bindings.GetTargetMap() & (1u << slot)) != 0)
                continue;
            bindings.Bind(kShaderChannelTangent, slot);
            f.BindAttribLocation(program, static_cast<GLuint>(slot - 1),
                                 TextContains(vertex, "in_TANGENT0") ? "in_TANGENT0"
                                                                     : "_glesTANGENT");
            break;
        }
    }
    return true;
}

void GlslGpuProgramGLES::FinishProgramCreation(GpuProgramParameters& params,
                                               GpuProgramPropertyNameCollector* collector)
{
    // The program is bound first so that it is the current one while its parameters are reflected.
    BindProgram(m_Program, UsesTessellation(), m_PatchVertices);
    ReflectProgramParameters(params, collector);
    // The device keeps one shadow per (name, size) that every program
    // reading that block shares.
    if (g_CurrentDeviceState != nullptr)
    {
        // Reflection has filled the list by now. A block that an earlier program registered with
        // the same name and size is not created again.
        for (const ConstantBufferDesc& buffer : params.GetConstantBuffers())
            g_CurrentDeviceState->constantBuffers.AddConstantBuffer(*Api(), buffer.name, buffer.sizeBytes);
    }
    // The parameters are marked ready last, once reflection and the buffer registration are done.
    params.MakeReady();
}
