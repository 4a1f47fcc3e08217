// Facts about the device: its model string, the generation code derived from
// it, the screen density and the processor count. On Linux the model is the
// machine name the kernel reports (uname), unless the shell set one (the
// "-device-model" option), which lets tests and the README pick a phone.
// Answers that cannot change are computed once. Main thread first, then any.
#pragma once

#include <string>

// Replaces the model (null or empty returns to the system's). Start-up only.
void SetDeviceModel(const char* model);
const char* GetDeviceModel();

// The generation code of a model string (0 when unknown); see the table in
// DeviceInfo.cpp.
unsigned DeviceGenerationFromModel(const char* model);
// Dots per inch of a generation code, -1 when unknown.
float DeviceDPIFromGeneration(unsigned generation);

unsigned GetDeviceGeneration();
// The rendering size the player setting "targetResolution" asks for on a
// screen of the given pixel size (sizes truncated to whole pixels); 0 x 0
// means the native size.
void ComputeRequestedRenderingSize(float screenWidth, float screenHeight, int targetResolution,
                                   unsigned generation, int& width, int& height);
float GetDeviceDPI();
int QueryProcessorCount();

// The vendor identifier: a random UUID text ("XXXXXXXX-XXXX-4XXX-YXXX-
// XXXXXXXXXXXX", upper-case) made the first time it is asked for and kept
// under kVendorIdentifierKey in the standard user defaults (written to
// their file at once), so every run answers the same. Without standard
// defaults it lasts for the process only. Main thread.
inline constexpr const char kVendorIdentifierKey[] = "OrvixVendorIdentifier";
const std::string& GetVendorIdentifier();
// The same kept text, for callers that name its caching (the hardware report).
inline const std::string& GetCachedVendorIdentifier()
{
    return GetVendorIdentifier();
}
// The device's unique identifier: a second UUID kept the same way under
// kDeviceUniqueIdentifierKey (the system tells apps these two apart).
inline constexpr const char kDeviceUniqueIdentifierKey[] = "OrvixDeviceUniqueIdentifier";
const std::string& GetDeviceUniqueIdentifier();
// Forgets both texts read or made (tests; the stored entries stay).
void ResetVendorIdentifierCache();

// The kernel's system name and release (uname), "" when it does not answer.
const std::string& GetSystemName();
const std::string& GetSystemVersion();

// The families the font system tries after its own fallback list, in order,
// ended by a null entry (the phone's own font families).
const char* const* GetPlatformFallbackFontNames();
// "<system name> <system version>" ("%s %s"), the operating-system text the
// hardware report and scripts read.
const std::string& GetOperatingSystem();
// The running processor's architecture name as the kernel gives it (uname's
// machine, "x86_64", "aarch64"), "UNKNOWN" when it does not answer.
const std::string& GetProcessorArchitecture();
// Physical memory in MiB: the kernel's page count times the page size,
// else sysinfo's total RAM; 0 when neither answers. Asked once, then
// remembered. Any thread after the first call.
unsigned QueryPhysicalMemoryMB();
