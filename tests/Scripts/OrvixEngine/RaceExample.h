// The guide's second worked example (Platform/ScriptRuntime/GUIDE.md,
// section 14), compiled and tested here. The script it stands for:
//
//   public struct LapRecord { public int Lap; public float Seconds; }
//   public delegate void LapCompleted(Racer racer, int lap, float seconds);
//   public interface IScorable { int GetPoints(); void ResetScore(); }
//   public abstract class Vehicle : OrvixEngine.Object {
//       public int m_Lap; public float m_Speed; public string m_Name;
//       public float[] m_LapTimes; public List<string> m_Log;
//       public virtual string Describe() => m_Name + " lap " + m_Lap;
//       public abstract float TopSpeed();
//   }
//   public class Racer : Vehicle, IScorable {
//       public static int s_Count; public static string s_Prefix;
//       static Racer() { s_Prefix = "R-"; s_Count = 0; }
//       public event LapCompleted LapDone;
//       public Racer(string name, int laps) { ... ++s_Count; }
//       public override string Describe() => "Racer " + base.Describe();
//       public override float TopSpeed() => 200f;
//       public int GetPoints() => m_Lap * 10;
//       public void ResetScore() { m_Lap = 0; m_Log.Clear(); }
//       public void CompleteLap(float seconds) { ... }
//       public object LastRecord() => new LapRecord { ... };
//   }
//   public class BoostedRacer : Racer {
//       public BoostedRacer(string name, int laps) : base(name, laps) {}
//       public override string Describe() => "Boosted " + base.Describe();
//       public override float TopSpeed() => base.TopSpeed() * 1.5f;
//   }
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Object.h"

namespace Samples
{
using System::String;
struct Racer;

struct LapRecord { std::int32_t Lap; float Seconds; };
struct LapCompleted : ScriptDelegate<void(Racer*, std::int32_t, float)> {};
struct IScorable : System::Object {
    ORVIX_INTERFACE_METHOD(GetPoints, std::int32_t())
    ORVIX_INTERFACE_METHOD(ResetScore, void())
};
struct Vehicle : OrvixEngine::Object {
    std::int32_t m_Lap; float m_Speed; String* m_Name;
    ScriptArray<float>* m_LapTimes; System::Collections::Generic::List<String*>* m_Log;
    ORVIX_VIRTUAL(Describe) String* Describe_Impl() { return String::Concat(m_Name, " lap ", m_Lap); }
    ORVIX_ABSTRACT(TopSpeed, float())
};
struct Racer : Vehicle {
    static inline ScriptStatic<std::int32_t, Racer> s_Count; static inline ScriptStatic<String*, Racer> s_Prefix;
    static void StaticCtor() { s_Prefix = ORVIX_STR("R-"); s_Count = 0; }
    LapCompleted* LapDone;
    void Ctor(String* name, std::int32_t laps);
    String* Describe_Impl() { return String::Concat("Racer ", Vehicle::Describe_Impl()); }
    float TopSpeed_Impl() { return 200.0f; }
    std::int32_t GetPoints() { return m_Lap * 10; }
    void ResetScore() { m_Lap = 0; ScriptNullCheck(m_Log)->Clear(); }
    void CompleteLap(float seconds);
    System::Object* LastRecord() { return ScriptBoxValue(LapRecord{m_Lap, ScriptNullCheck(m_LapTimes)->At(m_Lap - 1)}); }
};
struct BoostedRacer : Racer {
    void Ctor(String* name, std::int32_t laps) { Racer::Ctor(name, laps); }
    String* Describe_Impl() { return String::Concat("Boosted ", Racer::Describe_Impl()); }
    float TopSpeed_Impl() { return Racer::TopSpeed_Impl() * 1.5f; }
};
} // namespace Samples
