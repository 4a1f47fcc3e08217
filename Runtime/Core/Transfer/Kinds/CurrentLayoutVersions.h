// The version queries of the transfer kinds that only know the current
// layout (writers, the native readers, the remapper): a version a Transfer
// routine sets is ignored and every layout is the current one. Stored
// versions exist only for the converting reader.
#pragma once

struct CurrentLayoutVersions
{
    void SetVersion(int) {}
    bool IsCurrentVersion() const { return true; }
    bool IsOldVersion(int) const { return false; }
    bool IsVersion(int) const { return false; }
};
