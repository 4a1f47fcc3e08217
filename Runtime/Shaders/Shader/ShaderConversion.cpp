/*
 * Builds a runtime shader from text in two stages: the parser produces records, and the converters
 * walk them from sub-shader to pass to program to variant, creating the runtime objects. Passes
 * and variants the device cannot use are dropped on the way, and unsupported sub-shaders are
 * removed at the end. Use-passes, the fallback and named dependencies look up other shaders
 * through one dependency list, which is rebuilt unless the shader is baked. A sub-shader that
 * fails is left out without failing the shader; the result is null when parsing fails or no
 * sub-shader remains.
 */
#include "Runtime/Shaders/Shader/ShaderConversion.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/Core/GpuProgram.h"
#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Shaders/Glintform/GlintformRecords.h"
#include "Runtime/Shaders/Passes/GlintformPass.h"
#include "Runtime/Shaders/Shader/ScriptMapper.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"

#include <string>

using Glintform::FastPropertyName;
using Glintform::ParsedBufferParam;
using Glintform::ParsedConstantBuffer;
using Glintform::ParsedMatrixParam;
using Glintform::ParsedTextureParam;
using Glintform::ParsedVectorParam;

namespace
{
// Index into a variant's keyword set. ConvertProgram drops variants with this keyword when the
// device has no shadow compare.
constexpr int kShadowsNativeKeyword = 11;

const std::string& CurrentName()
{
    return GetGlintformParserGlobals().currentShaderName;
}

// The sheet goes to the runtime shader as its defaults, and Shader::CreatePropertySheet copies it
// from there.
Glintform::PropertySheet* BuildDefaultProperties(const Glintform::ParserShader& parsed)
{
    Glintform::PropertySheet* sheet = Glintform::PropertySheet::Create(kMemShader);
    for (const Glintform::ParserProperty& property : parsed.properties)
    {
        const FastPropertyName name{GetPropertyNameID(property.name.c_str())};
        switch (property.kind)
        {
        case Glintform::kParserPropTexture:
        {
            Glintform::TexEnv* texEnv = new Glintform::TexEnv();
            texEnv->InitFromParsed(property.defaultTexture.c_str(), property.textureDimension);
            sheet->AddTextureProperty(name, texEnv);
            break;
        }
        case Glintform::kParserPropColor:
        case Glintform::kParserPropVector:
            sheet->SetVector(name, Vector4f(property.defaultValue[0], property.defaultValue[1],
                                            property.defaultValue[2], property.defaultValue[3]));
            break;
        // Any other kind is a single number, kept in the first component of the default value.
        default:
            sheet->SetFloat(name, property.defaultValue[0]);
            break;
        }
        // The flag is set by index, so the property has to be in the sheet already. Colours get it
        // in any case, other kinds only when their record asks for it.
        if (property.kind == Glintform::kParserPropColor || (property.flags & Glintform::kParserPropGamma) != 0)
        {
            const int index = sheet->FindPropertyIndex(name);
            if (index >= 0)
                sheet->SetGammaFlag(index);
        }
    }
    return sheet;
}

// A constantBuffer of -1 marks values outside any buffer; otherwise it is the index
// AddConstantBuffer returned. Vector type 1 becomes int and every other type float, while matrices
// are passed as float.
void AddValueParams(GpuProgramParameters& parameters, const std::vector<ParsedVectorParam>& vectors,
                    const std::vector<ParsedMatrixParam>& matrices, int constantBuffer,
                    GpuProgramPropertyNameCollector* referenced)
{
    for (const ParsedVectorParam& v : vectors)
        parameters.AddVectorParam(v.name.c_str(), GetPropertyNameID(v.name.c_str()), v.index,
                                  v.type == 1 ? kGpuValueInt : kGpuValueFloat, v.dimension, constantBuffer,
                                  referenced);
    for (const ParsedMatrixParam& m : matrices)
        parameters.AddMatrixParam(m.name.c_str(), GetPropertyNameID(m.name.c_str()), m.index, kGpuValueFloat,
                                  m.rows, m.columns, constantBuffer, referenced);
}

Glintform::SubProgram* ConvertVariant(const Glintform::ParserSubProgram& parsed,
                                      GpuProgramPropertyNameCollector* referenced)
{
    Glintform::SubProgram* variant = new Glintform::SubProgram(parsed.programText, referenced);
    variant->SetKeywords(parsed.keywords);

    ChannelAssigns& channels = variant->GetChannels();
    // Each input slot names the source that feeds it, and -1 means the slot is unused.
    for (int input = 0; input < 28; ++input)
    {
        if (parsed.channels.source[input] != -1)
            channels.Bind(static_cast<std::int8_t>(parsed.channels.source[input]), input);
    }
    // Sources in the mask are also bound with target -1, whether or not a slot above named them: a
    // mask of 5 binds sources 0 and 2. The unsigned 1u keeps the shift valid for source 31.
    for (int source = 0; source < 32; ++source)
    {
        if ((parsed.channels.sourceMask & (1u << source)) != 0)
            channels.Bind(source, -1);
    }
    // A record without targets still gets one binding, source 0 to target 0.
    if (parsed.channels.targetMask == 0)
        channels.Bind(0, 0);

    GpuProgramParameters& parameters = variant->GetParameters();
    AddValueParams(parameters, parsed.vectorParams, parsed.matrixParams, -1, referenced);
    for (const ParsedConstantBuffer& buffer : parsed.constantBuffers)
    {
        const std::int32_t nameID = GetPropertyNameID(buffer.name.c_str());
        // Rounds the size up to a multiple of 16: 20 becomes 35 and then 32, while 16 becomes 31
        // and then 16 again.
        const std::int32_t size = (buffer.size + 15) & ~15;
        const std::int32_t index = parameters.AddConstantBuffer(nameID, size);
        // Stays -1 when no binding carries the buffer's name; with several, the first one counts.
        std::int32_t bindIndex = -1;
        for (const ParsedBufferParam& binding : parsed.constantBufferBindings)
        {
            if (binding.name == buffer.name)
            {
                bindIndex = binding.index;
                break;
            }
        }
        parameters.GetConstantBuffers()[static_cast<std::size_t>(index)].bindIndex = bindIndex;
        // The device gets the same rounded size as the parameters, so both agree on the buffer's
        // length.
        GetGfxDevice().RegisterConstantBuffer(nameID, size);
        AddValueParams(parameters, buffer.vectorParams, buffer.matrixParams, index, referenced);
    }
    parameters.MakeReady();
    for (const ParsedTextureParam& t : parsed.textureParams)
        parameters.AddTextureParam(t.name.c_str(), GetPropertyNameID(t.name.c_str()), t.index, t.samplerIndex,
                                   t.dimension, referenced);
    for (const ParsedBufferParam& b : parsed.buffers)
        parameters.AddBufferParam(b.index, b.name.c_str(), GetPropertyNameID(b.name.c_str()), referenced, -1, -1);
    return variant;
}

// The program may end up with fewer variants than the count given to Create, or none, because
// unsuitable ones are skipped. The caller releases it.
Glintform::Program* ConvertProgram(const Glintform::ParserSubProgramList& variants, int stage,
                                   GpuProgramPropertyNameCollector* referenced)
{
    Glintform::Program* program = Glintform::Program::Create(static_cast<int>(variants.size()), stage);
    const bool hasShadowCompare = GetDeviceCaps().hasShadowCompare;
    for (std::size_t i = 0; i < variants.size(); ++i)
    {
        const Glintform::ParserSubProgram& parsed = *variants[i];
        // Both tests come before ConvertVariant, so a skipped variant adds no property names to
        // the pass's collector.
        if (!hasShadowCompare && parsed.keywords.IsEnabled(kShadowsNativeKeyword))
            continue;
        if (IsGpuProgramUnsupported(parsed.programText.c_str()))
            continue;
        Glintform::SubProgram* variant = ConvertVariant(parsed, referenced);
        // Only the variant at index 0 is compiled at this point. If it was skipped, no other takes
        // its place.
        if (i == 0)
            variant->EnsureCompiled();
        program->AddSubProgram(variant);
        // Only variants that were kept count here, so a skipped one cannot raise the program's
        // level.
        program->RaiseShaderLevel(GetGpuProgramShaderLevel(parsed.programText.c_str()));
    }
    return program;
}

// An ID of -1 marks a literal, which is passed on unchanged. A property reference is rebuilt from
// its ID alone.
ShaderPropertyValue KeepID(const ShaderPropertyValue& value)
{
    return value.id == -1 ? value : ShaderPropertyValue::Property(value.id);
}

bool TagValueIs(const ParsedTagMap& tags, int tagName, const char* value)
{
    const auto found = tags.find(tagName);
    return found != tags.end() && found->second == ShaderTagRegistry::GetOrCreate(value);
}

// Null means the pass is dropped, and ConvertSubShader carries on without it. The order matters:
// render state first, then the device states made from it, then tags and programs.
Glintform::Pass* ConvertPass(const Glintform::ParserPass& parsed)
{
    // A device without deferred shading never draws these passes: they are
    // dropped here rather than left unsupported.
    if (!GetDeviceCaps().supportsRenderingPath3 && TagValueIs(parsed.tags, kShaderTagLightMode, "Deferred"))
        return nullptr;

    Glintform::Pass* pass = new Glintform::Pass(Glintform::kPassNormal);
    Glintform::PassState& state = pass->GetState();
    const Glintform::ParserRenderState& s = parsed.state;
    state.m_DepthFunc = KeepID(s.zTest);
    state.m_DepthWrite = KeepID(s.zWrite);
    state.m_Cull = KeepID(s.cull);
    state.m_SlopeDepthBias = KeepID(s.offsetFactor);
    state.m_DepthBias = KeepID(s.offsetUnits);
    state.m_Blend[Glintform::PassState::kSrcColor] = KeepID(s.srcBlend);
    state.m_Blend[Glintform::PassState::kDstColor] = KeepID(s.dstBlend);
    state.m_Blend[Glintform::PassState::kSrcAlpha] = KeepID(s.srcBlendAlpha);
    state.m_Blend[Glintform::PassState::kDstAlpha] = KeepID(s.dstBlendAlpha);
    state.m_Blend[Glintform::PassState::kColorOp] = KeepID(s.blendOp);
    state.m_Blend[Glintform::PassState::kAlphaOp] = KeepID(s.blendOpAlpha);
    state.m_Blend[Glintform::PassState::kColorMask] = KeepID(s.colorMask);
    state.m_Blend[Glintform::PassState::kAlphaToMask] = KeepID(s.alphaToMask);
    state.m_StencilReadMask = KeepID(s.stencilReadMask);
    state.m_StencilWriteMask = KeepID(s.stencilWriteMask);
    state.m_StencilRef = KeepID(s.stencilRef);
    for (int block = 0; block < Glintform::PassState::kStencilBlockCount; ++block)
    {
        // The parser keeps pass, fail, depth-fail, compare.
        state.m_Stencil[block].passOp = KeepID(s.stencilOp[block][0]);
        state.m_Stencil[block].failOp = KeepID(s.stencilOp[block][1]);
        state.m_Stencil[block].zFailOp = KeepID(s.stencilOp[block][2]);
        state.m_Stencil[block].compare = KeepID(s.stencilOp[block][3]);
    }

    // A shadow caster whose slope and constant bias are both the literal 1 gets 0 for both. Any
    // other pair, such as 1 and 2, is kept, and so is 1 and 1 on a pass with another light mode.
    const ShaderPropertyValue one = ShaderPropertyValue::Literal(1.0f);
    if (state.m_SlopeDepthBias == one && state.m_DepthBias == one &&
        TagValueIs(parsed.tags, kShaderTagLightMode, "SHADOWCASTER"))
    {
        state.m_SlopeDepthBias = ShaderPropertyValue::Literal(0.0f);
        state.m_DepthBias = ShaderPropertyValue::Literal(0.0f);
    }

    GpuProgramPropertyNameCollector& referenced = pass->GetReferencedProperties();
    // A stencil reference read from a property makes the pass depend on that property, so its name
    // and four bytes are recorded. The insert result keeps a name that is already present from
    // adding its size again. Literals and built-in properties are left out.
    if (s.stencilRef.id != -1 && !FastPropertyName{s.stencilRef.id}.IsBuiltin())
    {
        if (referenced.names.insert(FastPropertyName::GetName(s.stencilRef.id)).second)
            referenced.valueSize += 4;
    }

    // Has to follow the bias change above, or the device states would be made from the old values.
    state.EnsureDeviceStates(0, GetGlobalShaderState().GetProperties(), GetGlobalShaderState());

    Glintform::ShaderTagMap& tags = pass->GetTags();
    tags = parsed.tags;
    // Lighting without a light mode tag makes this a "Vertex" pass. A tag written in the shader
    // takes precedence.
    if (s.lighting && tags.find(kShaderTagLightMode) == tags.end())
        tags[kShaderTagLightMode] = ShaderTagRegistry::GetOrCreate("Vertex");
    pass->SetName(parsed.name);

    // The slot number is also the stage handed to the program. All stages share one collector, so
    // it covers the whole pass.
    for (int stage = 0; stage < Glintform::kParserProgramSlots; ++stage)
    {
        if (parsed.programs[stage] == nullptr)
            continue;
        Glintform::Program* program = ConvertProgram(*parsed.programs[stage], stage, &referenced);
        state.SetProgram(stage, program);
        // Gives up the reference from Create, now that the pass state has been handed the program.
        program->Release();
    }
    state.ApplyExcludedVariants();
    return pass;
}

Glintform::Pass* ConvertGrabPass(const Glintform::ParserGrabPass& parsed)
{
    Glintform::Pass* pass = new Glintform::Pass(Glintform::kPassGrab);
    pass->SetName(parsed.name);
    pass->GetTags() = parsed.tags;
    // A grab pass without a texture name gets -1 in place of a property ID.
    pass->SetGrabTextureName(parsed.textureName.empty() ? -1 : GetPropertyNameID(parsed.textureName.c_str()));
    return pass;
}

// False (with the error for a malformed name) when the use-pass adds nothing.
bool ConvertUsePass(const Glintform::ParserUsePass& parsed, Glintform::SubShader& subShader,
                    ShaderDependencyList& dependencies, bool baked, ShaderMessageSet& messages)
{
    // Splits at the last slash, because shader names may contain slashes themselves: "A/B/SHADOW"
    // gives the shader "A/B" and the pass "SHADOW". Without a slash, or with the only one in
    // front, there is no shader part.
    const std::string::size_type slash = parsed.name.rfind('/');
    // A shader part longer than the name buffer is refused like a malformed
    // name: shader texts may come from downloaded bundles.
    if (slash == std::string::npos || slash == 0 || slash > kMaxUsePassShaderNameLength)
    {
        messages.Add("UsePass: unable to separate shader/passname part in '" + parsed.name + "'", -1, false,
                     false);
        return false;
    }
    const std::string shaderName = parsed.name.substr(0, slash);
    const std::string passName = parsed.name.substr(slash + 1);
    Shader* shader = ScriptMapper::FindShaderForDependency(shaderName.c_str(), dependencies, baked);
    // An unknown or empty shader fails without a message here, unlike a malformed name.
    if (shader == nullptr || shader->GetRuntimeShader() == nullptr ||
        shader->GetRuntimeShader()->GetSubShaderCount() == 0)
        return false;
    std::vector<Glintform::Pass*> passes;
    // Looks only in the other shader's first sub-shader but takes all passes with the name. The
    // pass objects themselves are added, not copies.
    shader->GetRuntimeShader()->GetSubShader(0)->FindPassesByName(passName, passes);
    for (Glintform::Pass* pass : passes)
        subShader.AddPass(pass);
    return !passes.empty();
}

Glintform::SubShader* ConvertSubShader(const Glintform::ParserSubShader& parsed,
                                       ShaderDependencyList& dependencies, bool baked,
                                       ShaderMessageSet& messages)
{
    Glintform::SubShader* subShader = new Glintform::SubShader();
    for (const Glintform::ParserBasePass* base : parsed.passes)
    {
        switch (base->kind)
        {
        case Glintform::ParserBasePass::kNormal:
            if (Glintform::Pass* pass = ConvertPass(static_cast<const Glintform::ParserPass&>(*base)))
                subShader->AddPass(pass);
            break;
        case Glintform::ParserBasePass::kGrab:
            subShader->AddPass(ConvertGrabPass(static_cast<const Glintform::ParserGrabPass&>(*base)));
            break;
        default:
            // A failed use-pass discards the whole sub-shader, with the passes converted so far,
            // since it would lack a pass it asked for. A normal pass dropped for the device does
            // not do this.
            if (!ConvertUsePass(static_cast<const Glintform::ParserUsePass&>(*base), *subShader, dependencies,
                                baked, messages))
            {
                delete subShader;
                return nullptr;
            }
            break;
        }
    }
    subShader->GetTags() = parsed.tags;
    subShader->SetLOD(parsed.lod);
    return subShader;
}
} // namespace

Glintform::ShaderRuntime* ConvertParsedShader(const Glintform::ParserShader& parsed,
                                              ShaderDependencyList& dependencies, bool baked,
                                              ShaderMessageSet& messages, Shader*)
{
    // An unbaked shader collects the list anew through the lookups below. A baked one only
    // searches the stored list, so clearing it would make those lookups fail.
    if (!baked)
        dependencies.clear();
    Glintform::ShaderRuntime* runtime = new Glintform::ShaderRuntime();
    // A shader that names itself is left with an empty fallback name, which skips the fallback
    // step below. The message does not stop the conversion, because ParseAndConvertShader checks
    // for errors before it calls this.
    if (!parsed.fallbackName.empty() && parsed.fallbackName == parsed.name)
        messages.Add("can't fallback to the same shader name '" + parsed.name + "'", 0, true, false);
    else
        runtime->m_FallbackName = parsed.fallbackName;
    runtime->m_CustomEditorName = parsed.customEditorName;
    runtime->m_Dependencies = parsed.dependencies;
    runtime->SetDefaultProperties(BuildDefaultProperties(parsed));

    for (const Glintform::ParserSubShader* parsedSubShader : parsed.subShaders)
    {
        // A null result is skipped, so a bad use-pass costs the shader that one sub-shader and no
        // more.
        if (Glintform::SubShader* subShader = ConvertSubShader(*parsedSubShader, dependencies, baked, messages))
            runtime->AddSubShader(subShader);
    }

    // Fallback sub-shaders go behind the shader's own: with two of its own and three from the
    // fallback, the fallback's sit at 2 to 4. A shader that is found but has no runtime shader,
    // for example because its own parse is still running, is reported differently from one that is
    // not found.
    if (!runtime->m_FallbackName.empty())
    {
        const std::string& fallback = runtime->m_FallbackName;
        Shader* found = ScriptMapper::FindShaderForDependency(fallback.c_str(), dependencies, baked);
        if (found != nullptr && found->GetRuntimeShader() != nullptr)
        {
            const Glintform::ShaderRuntime& source = *found->GetRuntimeShader();
            // Each sub-shader is copied, so this runtime shader can remove its own without
            // changing the fallback's list.
            for (int i = 0; i < source.GetSubShaderCount(); ++i)
                runtime->AddSubShader(new Glintform::SubShader(*source.GetSubShader(i)));
        }
        else if (found != nullptr)
            ConsolePrint("Shader '%s': failed to set fallback shader '%s'\n", CurrentName().c_str(), fallback.c_str());
        else
            ConsolePrint("Shader '%s': fallback shader '%s' not found\n", CurrentName().c_str(), fallback.c_str());
    }

    // A missing dependency is reported but does no further harm. For an unbaked shader the lookup
    // also matters for its side effect, as it adds the found shader to the list.
    for (const auto& dependency : runtime->m_Dependencies)
    {
        if (ScriptMapper::FindShaderForDependency(dependency.second.c_str(), dependencies, baked) == nullptr)
            ConsolePrint("Shader '%s': dependency '%s' shader '%s' not found\n", CurrentName().c_str(),
                         dependency.first.c_str(), dependency.second.c_str());
    }

    // Placed after the fallback step so that unsuitable fallback sub-shaders go too, and before
    // the loop below so that removed passes contribute no state properties.
    runtime->RemoveUnsupportedSubShaders();
    for (int i = 0; i < runtime->GetSubShaderCount(); ++i)
    {
        Glintform::SubShader* subShader = runtime->GetSubShader(i);
        for (int p = 0; p < subShader->GetPassCount(); ++p)
            subShader->GetPass(p)->GetState().CollectStateProperties(runtime->GetDefaultProperties(),
                                                                   runtime->GetStateProperties());
    }
    return runtime;
}

// With parsedOut set, the records pass to the caller on every path, including failures, and the
// caller deletes them; without it they are freed here. A null result tells Shader::Parse to use
// the default runtime shader.
Glintform::ShaderRuntime* ParseAndConvertShader(const char* text, std::size_t length,
                                                ShaderDependencyList& dependencies, bool baked,
                                                Glintform::ParserShader** parsedOut,
                                                ShaderMessageSet& messages, int rendererType,
                                                Shader* shader)
{
    messages.RemoveTransient();
    Glintform::ParserShader* parsed = ParseGlintform(text, length, rendererType, messages);
    if (parsedOut != nullptr)
        *parsedOut = parsed;
    if (parsed == nullptr)
        return nullptr;
    // Stops before the conversion, so a text with errors triggers no shader lookups and leaves the
    // dependency list as it was.
    if (messages.HasErrors())
    {
        if (parsedOut == nullptr)
            delete parsed;
        return nullptr;
    }
    SetCurrentShaderName(GetGlintformParserGlobals().currentShaderName.c_str());
    Glintform::ShaderRuntime* runtime = ConvertParsedShader(*parsed, dependencies, baked, messages, shader);
    // Copied now because the records may be deleted before the value is needed.
    const bool fallbackOff = parsed->fallbackOff;
    if (parsedOut == nullptr)
        delete parsed;
    if (runtime->GetSubShaderCount() > 0)
        return runtime;
    // With the fallback turned off, having no usable sub-shader is accepted without a message. The
    // result is null all the same.
    if (!fallbackOff)
    {
        // A shader that is not persistent gets the hint about the string constructor; a persistent
        // one, or a call without a shader, gets the general text.
        if (shader != nullptr && !shader->IsPersistent())
            messages.Add("Shader is not supported. Are you creating a fixed function shader using Material(string) "
                         "constructor?",
                         -1, true, false);
        else
            messages.Add("Shader is not supported on this GPU (none of subshaders/fallbacks are suitable)", -1,
                         true, false);
    }
    // An empty runtime shader is not handed out, so a non-null result has at least one sub-shader.
    delete runtime;
    return nullptr;
}
