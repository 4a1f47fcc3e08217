// Turns the note chart of a standard MIDI file (a five-fret guitar chart,
// four difficulty bands) into the game's beat-map texts, one per band. Used
// by orvix-beatmap-convert, the song importer and the build's test songs.
// One thread; reports through its return values only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One note-on (velocity above 0) of any track, at its time through the tempo
// map of every track.
struct MidiNote
{
    std::uint32_t tick;
    double seconds;
    std::uint8_t key;
};

struct MidiChart
{
    std::uint16_t format;
    std::uint16_t division;
    // In tick order; notes of one tick keep their order in the file.
    std::vector<MidiNote> notes;
};

// Reads a standard MIDI file: format 0 or 1, division in ticks per quarter
// note, running status, note-on with velocity 0 as a note-off, tempo changes
// from every track. False with the reason in error for anything else
// (not a MIDI file, a chunk or event running past its end, running status
// with no status before it, SMPTE division).
bool ReadMidiChart(const std::vector<std::uint8_t>& bytes, MidiChart& chart, std::string& error);

inline constexpr int kBeatMapLevelCount = 4;
// The lowest key of each level's five frets (levels 1 to 4).
inline constexpr std::uint8_t kBandBaseKeys[kBeatMapLevelCount] = {60, 72, 84, 96};
inline constexpr int kFretCount = 5;
// From level 2 on every this many lines also carries an obstacle.
inline constexpr int kObstacleLineStep = 8;

// The beat-map text of one level (1 to 4): every distinct note-on time of the
// band is one line, LF-ended. Empty when the band has no notes.
std::string ConvertBand(const MidiChart& chart, int level);

// "<prefix><song id><separator><level><extension>", as the song player
// names its beat maps.
std::string BeatMapFileName(int songId, int level);

// Reads `midiPath` and writes the four beat maps of song `songId` into
// `outputFolder` (made when missing), each through a temporary file beside it
// that is then renamed. Levels whose band has no notes are written empty and
// named in `warnings`. On any failure nothing is written and error says why.
bool ConvertChartFile(const std::string& midiPath, const std::string& outputFolder, int songId,
                      std::vector<std::string>& warnings, std::string& error);
