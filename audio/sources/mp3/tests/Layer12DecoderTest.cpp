// Layers I and II, the frame-level rules: sample counts, the joint-stereo
// bound, rejected frames and decoding without output (their accuracy against
// the reference decoder is in ReferenceAccuracyTest.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/sources/mp3/MpegDecoder.h"
#include "audio/sources/mp3/tests/Mp3BitWriter.h"
#include "audio/sources/mp3/tests/Mp3TestStreams.h"

TEST(Layer12Decoder, FrameRules) {
  auto decoder = std::make_unique<MpegDecoder>();
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  // Sample counts: a single-channel layer I frame gives 384 values, a
  // two-channel layer II frame (silence) 2304.
  std::vector<uint8_t> mono = EncodeLayerI(0, 0, 4, 3, 0, false, 1);
  EXPECT_EQ(decoder->DecodeFrame(mono.data(), mono.size(), pcm.data(), true), 384);
  std::vector<uint8_t> layer2 = {0xFF, 0xFD, 0x90, 0x00};
  layer2.resize(417, 0);
  EXPECT_EQ(decoder->DecodeFrame(layer2.data(), layer2.size(), pcm.data(), true), 2304);
  // Without an output buffer a frame is taken: 1.
  EXPECT_EQ(decoder->DecodeFrame(layer2.data(), layer2.size(), nullptr, true), 1);
  EXPECT_EQ(decoder->DecodeFrame(mono.data(), mono.size(), nullptr, true), 1);

  // Rejected frames: layer I allocation 15, layer I scale factor 63, layer II
  // scale factor 63.
  std::vector<uint8_t> badAlloc = mono;
  badAlloc[4] = 0xF0;
  EXPECT_EQ(decoder->DecodeFrame(badAlloc.data(), badAlloc.size(), pcm.data(), true), kFrameRejected);
  std::vector<uint8_t> badScale(mono.size(), 0);
  std::copy(mono.begin(), mono.begin() + 4, badScale.begin());
  badScale[4] = 0x10;   // subband 0: allocation 1; the rest 0
  badScale[20] = 0xFC;  // its scale factor (bits 128..133): 63
  EXPECT_EQ(decoder->DecodeFrame(badScale.data(), badScale.size(), pcm.data(), true), kFrameRejected);
  badScale[20] = 0xF8;  // 62 is the smallest factor
  EXPECT_EQ(decoder->DecodeFrame(badScale.data(), badScale.size(), pcm.data(), true), 384);
  // Layer II, 160 kbit/s stereo at 44.1 kHz (80 kbit/s per channel: the
  // table of 27 subbands, nbal 4 for 0-10, 3 for 11-22, 2 for 23-26, so
  // 2 x 88 allocation bits): subband 0 left allocation 1, the other fields 0;
  // then scfsi (2 bits) 2 = one factor, which is 63.
  std::vector<uint8_t> bad2 = layer2;
  Mp3BitWriter w;
  w.Put(0x1, 4);
  w.Put(0, 2 * 88 - 4);
  w.Put(2, 2);
  w.Put(63, 6);
  std::copy(w.Bytes().begin(), w.Bytes().end(), bad2.begin() + 4);
  EXPECT_EQ(decoder->DecodeFrame(bad2.data(), bad2.size(), pcm.data(), true), kFrameRejected);
  bad2 = layer2;
  w = Mp3BitWriter();
  w.Put(0x1, 4);
  w.Put(0, 2 * 88 - 4);
  w.Put(2, 2);
  w.Put(10, 6);
  std::copy(w.Bytes().begin(), w.Bytes().end(), bad2.begin() + 4);
  EXPECT_EQ(decoder->DecodeFrame(bad2.data(), bad2.size(), pcm.data(), true), 2304);
}

TEST(Layer12Decoder, JointStereoSharesAllocationAndSamplesFromTheBound) {
  // Mode extension 0: subbands from 4 on carry one allocation and one sample
  // for both channels; with equal scale factors both channels come out equal
  // when subbands 0-3 are silent. Left and right factors differ in this
  // encoder, so compare shapes: right / left is one constant ratio.
  std::vector<uint8_t> joint = EncodeLayerI(0, 1, 12, 1, 0, false, 1);
  // Silence subbands 0-3 (their allocation fields are the first 8 x 4 bits):
  // rebuild with zero allocation there by hand.
  Mp3BitWriter w;
  w.Put(MpegFrameHeader::WordAt(joint.data()), 32);
  for (int sb = 0; sb < 4; ++sb) w.Put(0, 8);
  for (int sb = 4; sb < 32; ++sb) w.Put(sb < 12 ? 5 : 0, 4);
  for (int sb = 4; sb < 12; ++sb) {
    w.Put(10, 6);  // left
    w.Put(13, 6);  // right: 2^-1 of the left factor
  }
  for (int block = 0; block < 12; ++block)
    for (int sb = 4; sb < 12; ++sb) w.Put(uint32_t((block * 7 + sb * 5) % 63), 6);
  std::vector<uint8_t> frame = w.Bytes();
  frame.resize(joint.size(), 0);
  auto decoder = std::make_unique<MpegDecoder>(MpegFastPath::Plain);
  std::vector<float> pcm(MpegDecoder::kMaxSamples);
  ASSERT_EQ(decoder->DecodeFrame(frame.data(), frame.size(), pcm.data(), true), 768);
  double energy = 0;
  for (int i = 0; i < 384; ++i) {
    EXPECT_NEAR(pcm[2 * i + 1], 0.5f * pcm[2 * i], 1e-6) << i;
    energy += pcm[2 * i] * pcm[2 * i];
  }
  EXPECT_GT(energy, 1e-3);
}
