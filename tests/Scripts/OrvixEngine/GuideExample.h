// The worked example of Platform/ScriptRuntime/GUIDE.md, compiled and tested
// here. In script terms:
//
//   namespace Samples {
//   public delegate void ScoreChanged(int score);
//   public interface IScored { int GetScore(); }
//   public class ScoreKeeper : IScored {
//       public static int s_Created;                  // static constructor sets 0
//       public ScoreChanged Changed;                  // an event
//       [SerializeField] private int m_Score;
//       private List<int> m_History = new List<int>();
//       public ScoreKeeper() { ++s_Created; }
//       public int GetScore() => m_Score;
//       public void Add(int points) {
//           if (points < 0) throw new ArgumentOutOfRangeException("points");
//           m_Score += (int)(points * Clock.timeScale);  // a binding
//           m_History.Add(points);
//           Changed?.Invoke(m_Score);
//       }
//       public virtual string Describe() => "Score " + m_Score;
//   }
//   public class BonusKeeper : ScoreKeeper {
//       public override string Describe() => "Bonus! " + base.Describe();
//   }
//   }
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace Samples
{
struct ScoreChanged : ScriptDelegate<void(std::int32_t)>
{
};

// Marks fields the engine serialises (stands in for the engine's own).
struct SerializeFieldAttribute : System::Attribute
{
};

struct IScored : System::Object
{
    ORVIX_INTERFACE_METHOD(GetScore, std::int32_t())
};

struct ScoreKeeper : System::Object
{
    ScoreChanged* m_Changed;
    std::int32_t m_Score;
    System::Collections::Generic::List<std::int32_t>* m_History;

    static inline ScriptStatic<std::int32_t, ScoreKeeper> s_Created;

    static void StaticCtor() { s_Created = 0; }
    void Ctor();
    std::int32_t GetScore() { return m_Score; }
    void Add(std::int32_t points);
    // Virtual: the dispatching member, then ScoreKeeper's own body.
    ORVIX_VIRTUAL(Describe) System::String* Describe_Impl();
};

struct BonusKeeper : ScoreKeeper
{
    System::String* Describe_Impl();
};

// The static property Clock.timeScale, served by a native body.
struct Clock
{
    static float get_timeScale();
};
} // namespace Samples
