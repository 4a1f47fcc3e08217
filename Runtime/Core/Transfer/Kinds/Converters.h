// Value converters of the converting reader: for a (stored type name,
// requested type name) pair, a function that reads the stored value of the
// current field and stores it into the destination with the requested width.
//
// The registry is made empty by a start-up callback and freed at shut-down;
// the persistent manager fills it when it is constructed
// (RegisterDefaultConverters) and empties it when it is destroyed
// (ClearConverters). Filled on the main thread; read-only while objects load.
#pragma once

class ConvertingReader;

// Reads the current field's stored value and writes the destination; true.
typedef bool (*ConversionFunction)(void* destination, ConvertingReader& reader);

// Replaces an existing entry of the same pair.
void RegisterConverter(const char* storedType, const char* requestedType,
                       ConversionFunction converter);
// Null when the pair has no converter (or before start-up).
ConversionFunction FindConverter(const char* storedType, const char* requestedType);
void ClearConverters();
// The 75 engine converters: "float" <-> "double", "int" to "float", and from
// each of "UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8",
// "SInt8", "bool" to each of those and "SInt64". Signed values widen with
// their sign, unsigned and bool values with zeros, narrower targets keep the
// low bytes, a "bool" target gets 1 for any non-zero value (a stored
// "bool" byte too).
void RegisterDefaultConverters();
// Entries in the registry (75 after RegisterDefaultConverters).
int GetConverterCount();
