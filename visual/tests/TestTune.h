// A short tune made in code, the same on every machine: 44.1 kHz 16-bit stereo at 120 beats a
// minute over the chords A minor, F, C and G (one bar each): a bass note on every beat, a plucked
// arpeggio in eighths panned right, a held pad, kick drums on beats 1 and 3, snares on 2 and 4 and
// hats in eighths panned left. The visual tests render it to look at and compare pictures of it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace visualtest {

constexpr int32_t kTuneRate = 44100;

inline double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// seconds of interleaved left/right samples.
inline std::vector<int16_t> MakeTune(double seconds) {
  const size_t frames = size_t(seconds * kTuneRate);
  std::vector<int16_t> out(frames * 2);
  const double beat = 0.5;
  // Root, third, fifth (MIDI) of each bar's chord.
  const int chords[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
  uint32_t noise = 0x1234567u;
  double previousNoise = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = double(i) / kTuneRate;
    const int beatIndex = int(t / beat);
    const double inBeat = t - beatIndex * beat;
    const int bar = (beatIndex / 4) % 4;
    const int* chord = chords[bar];
    // Bass: the root an octave down, a soft square with a decay per beat.
    const double bassHz = NoteHz(chord[0] - 12);
    const double bass = 0.22 * std::exp(-inBeat * 3.0) * std::tanh(3.0 * std::sin(2 * M_PI * bassHz * t));
    // Arpeggio: chord notes up an octave in eighths, plucked.
    const int eighth = int(t / (beat / 2));
    const double inEighth = t - eighth * (beat / 2);
    const int arpNote = chord[eighth % 3] + 12;
    const double arpHz = NoteHz(arpNote);
    const double arp =
        0.16 * std::exp(-inEighth * 9.0) * (std::sin(2 * M_PI * arpHz * t) + 0.35 * std::sin(4 * M_PI * arpHz * t));
    // Pad: the three notes held, with a slow swell.
    double pad = 0;
    for (int n = 0; n < 3; ++n) pad += std::sin(2 * M_PI * NoteHz(chord[n]) * t + n);
    pad *= 0.05 * (0.6 + 0.4 * std::sin(2 * M_PI * 0.25 * t));
    // Drums.
    noise = noise * 1664525u + 1013904223u;
    const double white = double(int32_t(noise)) / 2147483648.0;
    const double high = white - previousNoise;  // a crude high pass for the hats
    previousNoise = white;
    const int inBar = beatIndex % 4;
    double kick = 0, snare = 0;
    if (inBar == 0 || inBar == 2) {
      const double sweep = 50 + 90 * std::exp(-inBeat * 25.0);
      kick = 0.45 * std::exp(-inBeat * 9.0) * std::sin(2 * M_PI * sweep * inBeat);
    } else {
      snare = 0.22 * std::exp(-inBeat * 16.0) * (white * 0.8 + 0.4 * std::sin(2 * M_PI * 190 * inBeat));
    }
    const double hat = 0.09 * std::exp(-inEighth * 45.0) * high;
    const double left = bass + 0.55 * arp + pad + kick + snare + 1.0 * hat;
    const double right = bass + 1.0 * arp + pad + kick + snare + 0.45 * hat;
    out[2 * i] = int16_t(std::lrint(std::clamp(left, -1.0, 1.0) * 32000));
    out[2 * i + 1] = int16_t(std::lrint(std::clamp(right, -1.0, 1.0) * 32000));
  }
  return out;
}

}  // namespace visualtest
