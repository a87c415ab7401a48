#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "Instrument.h"

namespace bt::synth {

// One note or chord of a phrase. Pitches are MIDI numbers (60 = middle C); a slide glides the single
// pitch to slideTo over the written length. Times are in beats from the start of the phrase.
struct Note {
  double beat = 0;
  double length = 0;
  std::vector<double> pitches;
  double slideTo = 0;
  bool slides = false;
  double velocity = 0.75;
};

struct Phrase {
  std::string name;
  std::vector<Note> notes;
  double length = 0;  // beats, rests included
  int line = 0;
};

// A phrase played by one instrument in a pass, moved by `shift` semitones and started `at` beats in.
struct Voice {
  int phrase = 0;
  const Instrument* instrument = nullptr;
  double shift = 0;
  double volume = 1;
  double at = 0;
  int line = 0;
};

// Voices of a pass start together; the next pass starts when the longest one has ended.
struct Pass {
  int repeat = 1;
  std::vector<Voice> voices;
  int line = 0;
};

// A parsed score. The text format, line by line ("#" at the start of a word begins a comment):
//   tempo 72              quarter notes a minute
//   level -15             peak of the render in dBFS (-12 at most)
//   reverb 0.3            share of the room, 0..1
//   echo 1.5 0.3          a soft repeat after 1.5 beats, each repeat at 0.3 of the last
//   loop                  the end wraps seamlessly into the start (music); without it, a one-shot
//   length 1.5            a one-shot is cut (with a short fade) after this many seconds
//   phrase NAME ... end   notes on the lines between, see below
//   pass [N]              a pass (played N times), followed by its voice lines:
//     NAME INSTRUMENT [up N | down N] [vol X] [at BEATS]
// Notes: C4 F#5 Bb3 (octave 4 holds middle C), chords C4+E4+G4, a slide C4>G5, rests r.
// ":q" sets the length and it sticks to the following notes: w h q e s, "." dotted, "3" triplet, and
// "_" ties lengths (C5:h_e). "|" is a bar line for the reader. pp p mp mf f set the loudness of the
// notes after them; "@NAME" plays a phrase defined above in place.
class Score {
 public:
  // Throws ToolError "file:line: reason" for the first fault found.
  static Score Parse(std::string_view text, const std::string& fileName);
  // Reads and parses a file; an unreadable file throws ToolError naming it.
  static Score Load(const std::string& path);

  double LengthBeats() const;
  double LengthSeconds() const { return LengthBeats() * 60.0 / tempo; }
  static double PassLength(const Pass& pass, const std::vector<Phrase>& phrases);

  std::string fileName;
  double tempo = 72;
  double level = -14;
  double reverb = 0.2;
  double echoBeats = 0;
  double echoAmount = 0;
  bool loop = false;
  double length = 0;  // one-shots only; 0 lets the sound ring out
  std::vector<Phrase> phrases;
  std::vector<Pass> passes;
};

}  // namespace bt::synth
