/*
 * Holds a fixed table of instruments as plain data and looks entries up by name. A voice line of a
 * score passes its second word to FindInstrument and keeps the returned pointer; a null result
 * leads to an error text that lists InstrumentNames. Settings that an entry leaves out take the
 * defaults of the struct, so "breath" has no partials and a partialCount of 0. In the other
 * entries partialCount equals the number of partials written beside it.
 */
#include "Instrument.h"

namespace bt::synth {

namespace {

// Levels are kept low in the upper partials: a child's room wants round tones, not bright ones.
const Instrument kInstruments[] = {
    {.name = "musicbox",
     .partials = {{{1, 1.0, 1.6}, {2, 0.2, 0.6}, {3, 0.05, 0.3}, {5.95, 0.05, 0.1}}},
     .partialCount = 4,
     .attack = 0.002,
     .hold = 1.6,
     .release = 0.35,
     .keyTrack = 0.35},
    {.name = "celesta",
     .partials = {{{1, 1.0, 1.3}, {2, 0.12, 0.5}, {4, 0.04, 0.2}}},
     .partialCount = 3,
     .attack = 0.004,
     .hold = 1.2,
     .release = 0.4,
     .keyTrack = 0.3,
     .fmRatio = 3.5,
     .fmIndex = 0.7,
     .fmDecay = 0.06,
     .gain = 0.9},
    {.name = "harp",
     .partials = {{{1, 1.0, 1.0}, {2, 0.45, 0.6}, {3, 0.2, 0.4}, {4, 0.1, 0.28}, {5, 0.05, 0.2}}},
     .partialCount = 5,
     .attack = 0.006,
     .hold = 1.0,
     .release = 0.3,
     .keyTrack = 0.4,
     .gain = 0.75},
    {.name = "pad",
     .partials = {{{1, 1.0, 0}, {2, 0.35, 0}, {3, 0.15, 0}, {4, 0.06, 0}}},
     .partialCount = 4,
     .attack = 0.6,
     .release = 1.2,
     .detuneCents = 6,
     .vibratoDepth = 0.03,
     .vibratoRate = 0.4,
     .gain = 0.5},
    {.name = "flute",
     .partials = {{{1, 1.0, 0}, {2, 0.18, 0}, {3, 0.06, 0}}},
     .partialCount = 3,
     .attack = 0.09,
     .release = 0.3,
     .vibratoDepth = 0.08,
     .vibratoRate = 4.8,
     .vibratoDelay = 0.35,
     .gain = 0.55},
    {.name = "blip",
     .partials = {{{1, 1.0, 0.05}, {2, 0.15, 0.02}}},
     .partialCount = 2,
     .attack = 0.001,
     .hold = 0.1,
     .release = 0.03},
    {.name = "breath", .attack = 0.08, .release = 0.25, .noise = true, .gain = 1.5},
};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free. The match is exact, including case.
const Instrument* FindInstrument(std::string_view name) {
  for (const Instrument& instrument : kInstruments) {
    if (instrument.name == name) return &instrument;
  }
  return nullptr;
}

std::string InstrumentNames() {
  std::string names;
  for (const Instrument& instrument : kInstruments) {
    // The separator goes before each name but the first, so none is left at the end.
    if (!names.empty()) names += ", ";
    names += instrument.name;
  }
  return names;
}

}  // namespace bt::synth
