// The base of the particle system's sixteen modules: plain records held by
// the component, each with an "enabled" flag that its serialized form begins
// with, followed by alignment to 4 bytes. The frame update calls a module's
// steps directly, only while it is enabled.
#pragma once

class ParticleSystemModule
{
public:
    explicit ParticleSystemModule(bool enabledByDefault) : enabled(enabledByDefault) {}
    virtual ~ParticleSystemModule() = default;

    bool enabled;

protected:
    ParticleSystemModule(const ParticleSystemModule&) = default;
    ParticleSystemModule& operator=(const ParticleSystemModule&) = default;

    // "enabled", then alignment: the start of every module's transfer.
    template <class TransferFunction> void TransferEnabled(TransferFunction& transfer)
    {
        transfer.Transfer(enabled, "enabled");
        transfer.Align();
    }
};

// Transfers a MinMaxCurve or MinMaxGradient field of the named module; after
// a read, a stored state outside 0..3 is reported once with the module's
// name and read as a constant.
template <class TransferFunction, class MinMaxValue>
void TransferModuleValue(TransferFunction& transfer, MinMaxValue& value, const char* name,
                         const char* moduleName)
{
    transfer.Transfer(value, name);
    if constexpr (TransferFunction::IsReading())
        value.RepairStoredState(moduleName);
}
