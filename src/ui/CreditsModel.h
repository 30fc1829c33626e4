#pragma once
// The moving parts of the About box's credits panel: a star field in depth
// layers drifting sideways and text lines scrolling upwards, wrapping round.
// Portable; CreditsScroller (AboutBox.cpp) draws it.
#include <cstdint>
#include <string>
#include <vector>

namespace backlume {

// The C runtime's rand() (multiplier 214013, increment 2531011, 15-bit
// result). Kept as our own object so the star field is the same on every
// build and in every test, whatever runtime the code links against.
class CrtRandom {
 public:
  explicit CrtRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

struct Star {
  float x;
  float y;
};

struct CreditsLine {
  std::string text;
  float y;
};

// One frame moves things by whole elapsed milliseconds times this (about
// 60 units per second).
constexpr float kCreditsSpeedPerMs = 0.0600024f;
constexpr uint32_t kStarSeed = 69;

class CreditsModel {
 public:
  int32_t starsPerLayer = 25;
  int32_t layers = 4;
  int32_t lineHeight = 30;
  int32_t lineGap = 40;
  float textSpeed = -0.5f;
  float starSpeedX = -1.0f;
  float starSpeedY = 0.0f;

  void AddLine(std::string text) { lines_.push_back({std::move(text), 0.0f}); }
  // Seeds the stars (same field every time) and puts the lines below the
  // panel of the given size.
  void Start(int width, int height);
  // Moves stars and lines by one frame of `step` speed units; stars that
  // leave the panel come back on the other side at a random height/offset.
  void Advance(float step);

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::vector<std::vector<Star>>& Stars() const { return stars_; }
  const std::vector<CreditsLine>& Lines() const { return lines_; }
  // Grey level of layer i: 255, 205, 155, 105 for four layers.
  int LayerGrey(int layer) const { return 255 - 50 * layer; }

 private:
  int width_ = 0;
  int height_ = 0;
  CrtRandom random_;
  std::vector<std::vector<Star>> stars_;
  std::vector<CreditsLine> lines_;
};

}  // namespace backlume
