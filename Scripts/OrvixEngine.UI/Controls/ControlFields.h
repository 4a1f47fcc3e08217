// Registration helpers of the controls' stored fields: a private field kept
// in stored data, and an earlier name such data may hold it under.
#pragma once

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Attributes.h"

#define ORVIX_STORED_FIELD(name, member)                                                           \
    builder.Field(name, &ORVIX_SELF::member, kScriptFieldPrivate)                                  \
        .Attribute<OrvixEngine::SerializeField>()

#define ORVIX_FORMER_NAME(former)                                                                  \
    Attribute<OrvixEngine::FormerlySerializedAsAttribute>(+[]() -> System::Object* {               \
        return ScriptNew<OrvixEngine::FormerlySerializedAsAttribute>(ORVIX_STR(former));           \
    })
