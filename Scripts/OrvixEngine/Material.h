// OrvixEngine.Material: the wrapper of a material. Scripts create materials
// from shaders or other materials and read and change their properties by
// name or by property ID; every name form converts the name on each call and
// calls the ID form, so both reach the same engine state. Vectors are stored
// as colours. Passes are set up here for immediate drawing. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cstdint>

namespace System
{
struct String;
}

namespace OrvixEngine
{
struct ComputeBuffer;
struct Shader;
struct Texture;

struct Material : Object
{
    // A new engine material becomes this wrapper's inside the binding.
    void Ctor(Shader* shader);
    // A copy of the source's shader, properties and keywords.
    void Ctor(Material* source);
    static void Internal_CreateWithShader(Material* mono, Shader* shader);
    static void Internal_CreateWithMaterial(Material* mono, Material* source);

    // The error shader when none is set.
    Shader* get_shader();
    void set_shader(Shader* value);

    // The main colour and main texture properties.
    Color get_color();
    void set_color(Color value);
    Texture* get_mainTexture();
    void set_mainTexture(Texture* value);
    void set_mainTextureOffset(Vector2 value);
    void set_mainTextureScale(Vector2 value);

    // (0, 0, 0, 0) for a property the material does not have.
    Color GetColor(std::int32_t nameID);
    Color GetColor(System::String* propertyName);
    void SetColor(std::int32_t nameID, Color color);
    void SetColor(System::String* propertyName, Color color);
    static void INTERNAL_CALL_SetColor(Material* self, std::int32_t nameID, Color& color);
    // Stored as the colour (x, y, z, w).
    void SetVector(std::int32_t nameID, Vector4 vector);
    void SetVector(System::String* propertyName, Vector4 vector);

    // Null for a missing property or no texture.
    Texture* GetTexture(std::int32_t nameID);
    Texture* GetTexture(System::String* propertyName);
    void SetTexture(std::int32_t nameID, Texture* texture);
    void SetTexture(System::String* propertyName, Texture* texture);
    // Offset and scale go by name; the engine converts it.
    void SetTextureOffset(System::String* propertyName, Vector2 offset);
    static void INTERNAL_CALL_SetTextureOffset(Material* self, System::String* propertyName, Vector2& offset);
    void SetTextureScale(System::String* propertyName, Vector2 scale);
    static void INTERNAL_CALL_SetTextureScale(Material* self, System::String* propertyName, Vector2& scale);
    // (0, 0) for a missing property.
    Vector2 GetTextureOffset(System::String* propertyName);
    static void Internal_GetTextureOffset(Material* self, System::String* propertyName, Vector2& output);

    void SetMatrix(System::String* propertyName, Matrix4x4 matrix);
    static void INTERNAL_CALL_SetMatrix(Material* self, std::int32_t nameID, Matrix4x4& matrix);

    // 0 for a missing property.
    float GetFloat(std::int32_t nameID);
    float GetFloat(System::String* propertyName);
    void SetFloat(std::int32_t nameID, float value);
    void SetFloat(System::String* propertyName, float value);
    // Stored as the nearest single-precision value.
    void SetInt(System::String* propertyName, std::int32_t value);

    bool HasProperty(std::int32_t nameID);
    bool HasProperty(System::String* propertyName);

    // The tag's value, or defaultValue ("" in the two-argument form).
    System::String* GetTag(System::String* tag, bool searchFallbacks, System::String* defaultValue);
    System::String* GetTag(System::String* tag, bool searchFallbacks);

    std::int32_t get_passCount();
    // False (and logged) for a pass outside the shader; the pass's state is
    // what GL and DrawMeshNow draw with next.
    bool SetPass(std::int32_t pass);

    // The shader's queue unless one was set; a negative value returns to it.
    std::int32_t get_renderQueue();
    void set_renderQueue(std::int32_t value);

    // A null source is logged and changes nothing.
    void CopyPropertiesFromMaterial(Material* material);

    // This material's own keywords.
    void EnableKeyword(System::String* keyword);
    void DisableKeyword(System::String* keyword);
    ScriptArray<System::String*>* get_shaderKeywords();

    // The buffer's device handle under the property name (0 for a null or
    // released buffer).
    void SetBuffer(System::String* propertyName, ComputeBuffer* buffer);
};
} // namespace OrvixEngine
