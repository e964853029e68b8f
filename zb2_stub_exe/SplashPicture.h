// SplashPicture: the splash's picture as the program ships it beside itself: a binary PPM ("P6",
// 8 bits per channel), read whole and checked against its own header.
//
// Threading: a value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Beyond any screen: larger pictures are refused rather than allocated.
constexpr int kMaxSplashSide = 4096;

struct SplashPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows top down, three bytes a pixel
};

// The picture in bytes; false (and *picture untouched) when they are no such picture.
bool ParseSplashPicture(const std::string& bytes, SplashPicture* picture);
bool LoadSplashPicture(const std::string& path, SplashPicture* picture);
