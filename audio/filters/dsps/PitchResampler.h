// The arithmetic of the pitch, amplification and balance filter: channel
// gains from amplification and balance, the gains applied in place, and the
// linear-interpolation resampler that plays a packet faster or slower.
//
// Positions: the input is read as P, S0, S1, ..., where P is the last frame of
// the packet before and Sk the frames of this one, V(0) = P and V(m) = S(m-1).
// An output frame at position t (k = floor(t), f = t - k) is
// (1 - f) V(k) + f V(k + 1) per channel, times the channel's gain. Positions
// advance by the pitch per output frame and are kept with 32 fractional bits,
// so their fraction carries from packet to packet: a packet of n input frames
// gives the output frames whose positions lie before n (then V(k + 1) exists),
// and the next packet starts at the first position past them, minus n. So the
// output of a whole stream is its input length / pitch within one frame, and
// pitch 2 on 1152 frames gives 576, pitch 0.5 gives 2304. The weights are the
// top 16 bits of the fraction (f16), as integer data need them:
//
//   integer 8 bits    g = gain 65536 (truncated): ((65536 - f16) a + f16 b) >> 16, then x g >> 16
//   integer 16 bits   g = gain 4096 (truncated):  ((65536 - f16) a + f16 b) >> 16, then x g >> 12
//   float             ((65536 - f16) a + f16 b) (gain / 65536), in double precision
//
// clamped to the signed range (unsigned data work on value - midpoint and get
// it back) or to -1 .. 1; >> rounds toward minus infinity. Without resampling
// the gains alone apply: sample g >> 16 or >> 12, or sample gain.
//
// Threading: none; the filter's playback thread owns the state.
#pragma once

#include <cstdint>

#include "audio/system/contract/AudioPacket.h"

// Channel 0 and channel 1 of a stereo stream; a mono stream uses the larger.
struct ChannelGains {
  double left;
  double right;
};
// left = amplification (1 - max(balance, 0)), right = amplification (1 - max(-balance, 0)).
ChannelGains GainsOf(double amplification, double balance);

// What the resampler carries from one packet to the next.
struct ResamplerState {
  int32_t lastInteger[2] = {0, 0};  // the previous packet's last frame, integer formats
  double lastReal[2] = {0, 0};      // the same, float formats
  uint64_t phase = 0;               // position of the next output frame, 32 fractional bits
  void Clear() { *this = ResamplerState(); }
};

// Positions advance by pitch per output frame, with 32 fractional bits.
constexpr int kPhaseBits = 32;
uint64_t PitchStep(double pitch);

// The output frames of a packet of inFrames input frames.
uint32_t ResampledFrames(uint32_t inFrames, uint64_t phase, uint64_t step);

// The formats the filter processes (those of the equalizer), with one or two
// channels.
int BytesPerFrame(const AudioFormatFields& format);

// The gains in place over whole frames of one or two channels.
void ApplyGains(uint8_t* data, uint32_t frames, const AudioFormatFields& format, ChannelGains gains);

// inFrames frames of in into outFrames (= ResampledFrames) frames of out,
// carrying the state on.
void Resample(const uint8_t* in, uint32_t inFrames, uint8_t* out, uint32_t outFrames, const AudioFormatFields& format,
              ChannelGains gains, uint64_t step, ResamplerState& state);
