/*
 * Start reseeds the generator with kStarSeed, scatters the stars over the panel and stacks the
 * lines below its bottom edge. Advance then moves both each frame and wraps whatever leaves. Start
 * must run before Advance, which indexes stars_ by layer.
 */
#include "ui/CreditsModel.h"

namespace backlume {

void CreditsModel::Start(int width, int height) {
  // Clamped to at least 1 so the modulo below never divides by zero.
  width_ = width > 0 ? width : 1;
  height_ = height > 0 ? height : 1;
  random_.Seed(kStarSeed);
  stars_.assign(layers > 0 ? layers : 0, {});
  for (int i = 0; i < layers; ++i) {
    for (int s = 0; s < starsPerLayer + i; ++s) {
      float x = static_cast<float>(random_.Next() % width_);
      float y = static_cast<float>(random_.Next() % height_);
      stars_[i].push_back({x, y});
    }
  }
  // With the defaults line k starts at height + k * 70, so a 200-high panel gives 200, 270, 340.
  for (size_t k = 0; k < lines_.size(); ++k)
    lines_[k].y = static_cast<float>(height_ + static_cast<int>(k) * (lineHeight + lineGap));
}

void CreditsModel::Advance(float step) {
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  // Back layers drift slower than front ones; one layer alone moves at the
  // front speed.
  const float depthSpan = layers > 1 ? static_cast<float>(layers - 1) : 1.0f;
  for (int i = layers - 1; i >= 0; --i) {
    // With four layers f is 1.5, 1.17, 0.83 and 0.5 for layers 0 to 3.
    const float f = 1.5f - static_cast<float>(i) / depthSpan;
    for (Star& star : stars_[i]) {
      star.x += f * starSpeedX * step;
      star.y += f * step * starSpeedY;
      if (star.x > w) {
        star.x -= w;
        star.y = static_cast<float>(random_.Next() % height_);
      }
      if (star.y > h) {
        star.y -= h;
        star.x = static_cast<float>(random_.Next() % width_);
      }
      if (star.x < 0) {
        star.x += w;
        star.y = static_cast<float>(random_.Next() % height_);
      }
      if (star.y < 0) {
        star.y += h;
        star.x = static_cast<float>(random_.Next() % width_);
      }
    }
  }
  const float cycle = static_cast<float>(height_ + (lineHeight + lineGap) * static_cast<int>(lines_.size()));
  for (CreditsLine& line : lines_) {
    line.y += step * textSpeed;
    // A line whose bottom has passed the top moves down one whole cycle, which keeps the 70-unit
    // spacing.
    if (line.y + static_cast<float>(lineHeight) <= 0) line.y += cycle;
  }
}

}  // namespace backlume
