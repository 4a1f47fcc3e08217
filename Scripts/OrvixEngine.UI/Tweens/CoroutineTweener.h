// OrvixEngine.UI.CoroutineTweener<T>: runs at most one tween of description
// type T (ColorTweenInfo or FloatTweenInfo) at a time, as a coroutine on its
// host component. Starting a tween stops the running one where it stands,
// without a final value. Main thread; the steps run in the host's coroutine
// phase of the frame. Both instances the UI uses are made in
// CoroutineTweener.cpp.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine::UI
{
// The warning of StartTween without a host.
System::String* TweenerWithoutHostMessage();
// One frame's time: unscaled or scaled.
float TweenFrameTime(bool useUnscaledTime);

template <class T> struct CoroutineTweener : System::Object
{
    // The coroutine: its own copy of the description, one step per frame.
    // Disposing it ends it; resetting it raises.
    struct TweenRoutine : ScriptIterator
    {
        T m_Info;
        float m_Elapsed;

        bool MoveNext_Impl()
        {
            ORVIX_ITERATOR_BEGIN
            if (m_Info.HasTarget())
            {
                m_Elapsed = 0.0f;
                while (m_Elapsed < m_Info.get_duration())
                {
                    m_Elapsed += TweenFrameTime(m_Info.get_useUnscaledTime());
                    m_Info.ApplyProgress(OrvixEngine::Mathf::Clamp01(m_Elapsed / m_Info.get_duration()));
                    ORVIX_YIELD(static_cast<System::Object*>(nullptr));
                }
                m_Info.ApplyProgress(1.0f);
            }
            ORVIX_ITERATOR_END
        }
        static void Register(ScriptClassBuilder<TweenRoutine>& builder)
        {
            builder.template Parent<ScriptIterator>();
            builder.template GenericArguments<T>();
            builder.Field("m_Info", &TweenRoutine::m_Info, kScriptFieldPrivate);
            builder.Field("m_Elapsed", &TweenRoutine::m_Elapsed, kScriptFieldPrivate);
            builder.template Override<&TweenRoutine::MoveNext_Impl>("MoveNext");
        }
        static inline const ScriptClassRegistration<TweenRoutine> s_ScriptRegistration{
            "OrvixEngine.UI.dll", "OrvixEngine.UI", "CoroutineTweener`1/TweenRoutine", &Register};
    };

    OrvixEngine::MonoBehaviour* host;
    System::Collections::IEnumerator* runningTween;

    void Ctor() {}
    void SetHost(OrvixEngine::MonoBehaviour* component) { host = component; }

    void StartTween(T info)
    {
        if (OrvixEngine::Object::op_Equality(host, nullptr))
        {
            OrvixEngine::Debug::LogWarning(TweenerWithoutHostMessage());
            return;
        }
        if (runningTween != nullptr)
        {
            host->StopCoroutineViaEnumerator_Auto(runningTween);
            runningTween = nullptr;
        }
        if (!ScriptNullCheck(host->get_gameObject())->get_activeInHierarchy())
        {
            info.ApplyProgress(1.0f);
            return;
        }
        runningTween = MakeCoroutine(info);
        // Its first step runs here.
        host->StartCoroutine_Auto(runningTween);
    }

    static System::Collections::IEnumerator* MakeCoroutine(T info)
    {
        auto* routine = ScriptNew<TweenRoutine>();
        routine->m_Info = info;
        return ScriptAs<System::Collections::IEnumerator>(routine);
    }

private:
    static void Register(ScriptClassBuilder<CoroutineTweener>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic);
        builder.template GenericArguments<T>();
        builder.Field("host", &CoroutineTweener::host, kScriptFieldPrivate);
        builder.Field("runningTween", &CoroutineTweener::runningTween, kScriptFieldPrivate);
        builder.template Constructor<&CoroutineTweener::Ctor>();
        builder.template Method<&CoroutineTweener::SetHost>("SetHost");
        builder.template Method<&CoroutineTweener::StartTween>("StartTween");
        builder.template Method<&CoroutineTweener::MakeCoroutine>("MakeCoroutine");
    }

public:
    static inline const ScriptClassRegistration<CoroutineTweener> s_ScriptRegistration{
        "OrvixEngine.UI.dll", "OrvixEngine.UI", "CoroutineTweener`1", &Register};
};
} // namespace OrvixEngine::UI
