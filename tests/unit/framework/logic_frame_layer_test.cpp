// Frames painted by the window: straight-alpha RGBA from the page into cairo's premultiplied ARGB,
// painted pixel for pixel (or stretched to a new size), with the opacity, over a cleared or an
// opaque background.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/frame_layer.h"

namespace nibblet::framework {
namespace {

using Rgba = std::array<uint8_t, 4>;

uint32_t argb_at(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

// Each channel within one step of the wanted one (cairo's blending rounds either way).
::testing::AssertionResult near(uint32_t argb, uint32_t wanted) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int got = (argb >> shift) & 0xff;
    const int want = (wanted >> shift) & 0xff;
    if (got - want > 1 || want - got > 1) {
      return ::testing::AssertionFailure() << std::hex << argb << " is not near " << wanted;
    }
  }
  return ::testing::AssertionSuccess();
}

std::vector<uint8_t> bytes_of(const std::vector<Rgba>& pixels) {
  std::vector<uint8_t> bytes;
  for (const Rgba& p : pixels) bytes.insert(bytes.end(), p.begin(), p.end());
  return bytes;
}

// A surface of the given size filled with one premultiplied ARGB colour.
cairo_surface_t* filled(int width, int height, uint32_t argb) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(surface));
    for (int x = 0; x < width; ++x) row[x] = argb;
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

void paint_into(const FrameLayer& layer, cairo_surface_t* target, double width, double height,
                bool clear) {
  cairo_t* cr = cairo_create(target);
  layer.paint(cr, width, height, clear);
  cairo_destroy(cr);
}

TEST(FrameLayer, PremultipliesStraightAlphaExactly) {
  const struct {
    Rgba rgba;
    uint32_t argb;
  } cases[] = {
      {{255, 128, 0, 255}, 0xffff8000},  // opaque: unchanged
      {{10, 20, 30, 0}, 0x00000000},     // transparent: the colour goes
      {{255, 128, 0, 128}, 0x80804000},  // 128 × 128 / 255 = 64.25 -> 64
      {{255, 255, 255, 1}, 0x01010101}, {{200, 100, 51, 51}, 0x3328140a},  // 40, 20, 10.2 -> 10
      {{3, 2, 1, 127}, 0x7f010100},  // 1.49 -> 1, 0.996 -> 1, 0.498 -> 0
  };
  for (const auto& c : cases) {
    FrameLayer layer;
    const std::vector<uint8_t> bytes(c.rgba.begin(), c.rgba.end());
    ASSERT_TRUE(layer.take(1, 1, bytes.data(), bytes.size(), 1));
    EXPECT_EQ(argb_at(layer.surface(), 0, 0), c.argb)
        << int(c.rgba[0]) << "," << int(c.rgba[1]) << "," << int(c.rgba[2]) << ","
        << int(c.rgba[3]);
  }
}

// A 3 × 2 frame: opaque, half-transparent and transparent pixels.
const std::vector<Rgba> kFrame = {{255, 0, 0, 255}, {0, 255, 0, 128},    {0, 0, 0, 0},
                                  {0, 0, 255, 255}, {255, 255, 255, 64}, {90, 60, 30, 255}};
const std::vector<uint32_t> kFrameArgb = {0xffff0000, 0x80008000, 0x00000000,
                                          0xff0000ff, 0x40404040, 0xff5a3c1e};

TEST(FrameLayer, PaintsTheFramePixelForPixelOnAClearedSurface) {
  FrameLayer layer;
  const std::vector<uint8_t> bytes = bytes_of(kFrame);
  ASSERT_TRUE(layer.take(3, 2, bytes.data(), bytes.size(), 1));
  // What was on the surface (an earlier frame, the web view's page) does not show through.
  cairo_surface_t* target = filled(3, 2, 0xff123456);
  paint_into(layer, target, 3, 2, true);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(argb_at(target, i % 3, i / 3), kFrameArgb[i]) << i;
  cairo_surface_destroy(target);
}

TEST(FrameLayer, BlendsOverAnOpaqueBackgroundWithTheOpacity) {
  FrameLayer layer;
  const std::vector<uint8_t> bytes = bytes_of(kFrame);
  ASSERT_TRUE(layer.take(3, 2, bytes.data(), bytes.size(), 0.5));
  cairo_surface_t* target = filled(3, 2, 0xff000000);  // black paper
  paint_into(layer, target, 3, 2, false);
  EXPECT_TRUE(near(argb_at(target, 0, 0), 0xff800000u));  // red at half opacity over black
  EXPECT_EQ(argb_at(target, 2, 0), 0xff000000u);          // nothing drawn: the background stays
  EXPECT_TRUE(near(argb_at(target, 1, 0), 0xff004000u));  // half green, halved again
  cairo_surface_destroy(target);
}

TEST(FrameLayer, AFrameForTheWindowsDevicePixelsIsCopiedAtAScaleOfTwo) {
  // A 2 × 2 logical window at scale 2: the page draws 4 × 4 pixels.
  std::vector<Rgba> pixels;
  for (int i = 0; i < 16; ++i) pixels.push_back({uint8_t(i * 16), uint8_t(255 - i), 7, 255});
  FrameLayer layer;
  const std::vector<uint8_t> bytes = bytes_of(pixels);
  ASSERT_TRUE(layer.take(4, 4, bytes.data(), bytes.size(), 1));
  cairo_surface_t* target = filled(4, 4, 0);
  cairo_surface_set_device_scale(target, 2, 2);
  paint_into(layer, target, 2, 2, true);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(argb_at(target, i % 4, i / 4),
              0xff000007u | uint32_t(i * 16) << 16 | uint32_t(255 - i) << 8)
        << i;
  }
  cairo_surface_destroy(target);
}

TEST(FrameLayer, AFrameOfAnotherSizeIsStretchedOverTheWindow) {
  // While the window is resized the last frame fills it until the page draws at the new size.
  const std::vector<uint8_t> bytes = bytes_of({{255, 0, 0, 255}, {0, 0, 255, 255}});
  FrameLayer layer;
  ASSERT_TRUE(layer.take(2, 1, bytes.data(), bytes.size(), 1));
  cairo_surface_t* target = filled(8, 4, 0);
  paint_into(layer, target, 8, 4, true);
  EXPECT_EQ(argb_at(target, 0, 0), 0xffff0000u);
  EXPECT_EQ(argb_at(target, 7, 3), 0xff0000ffu);
  cairo_surface_destroy(target);
}

TEST(FrameLayer, RefusesInconsistentFramesAndKeepsTheLastOne) {
  FrameLayer layer;
  const std::vector<uint8_t> bytes = bytes_of(kFrame);
  cairo_surface_t* target = filled(3, 2, 0xff000000);
  paint_into(layer, target, 3, 2, false);
  EXPECT_EQ(argb_at(target, 0, 0), 0xff000000u) << "no frame yet: nothing painted";
  ASSERT_TRUE(layer.take(3, 2, bytes.data(), bytes.size(), 1));
  const struct {
    int width, height;
    size_t size;
  } bad[] = {{3, 2, 20}, {2, 2, 24}, {0, 2, 0}, {3, -2, 24}, {kMaxFrameSide + 1, 1, 0}};
  const std::vector<uint8_t> big((kMaxFrameSide + 1) * 4, 255);
  for (const auto& b : bad) {
    const uint8_t* data = b.width > kMaxFrameSide ? big.data() : bytes.data();
    const size_t size = b.width > kMaxFrameSide ? big.size() : b.size;
    EXPECT_FALSE(layer.take(b.width, b.height, data, size, 1)) << b.width << "x" << b.height;
  }
  EXPECT_FALSE(layer.take(1, 1, nullptr, 4, 1));
  EXPECT_EQ(cairo_image_surface_get_width(layer.surface()), 3);
  EXPECT_EQ(argb_at(layer.surface(), 1, 0), kFrameArgb[1]);
  cairo_surface_destroy(target);
}

TEST(FrameLayer, OpacityOutOfRangeIsClamped) {
  const struct {
    double opacity;
    uint32_t argb;  // white over black
  } cases[] = {{2, 0xffffffff}, {-1, 0xff000000}, {std::nan(""), 0xffffffff}, {0.25, 0xff404040}};
  const std::vector<uint8_t> white = {255, 255, 255, 255};
  for (const auto& c : cases) {
    FrameLayer layer;
    ASSERT_TRUE(layer.take(1, 1, white.data(), white.size(), c.opacity));
    cairo_surface_t* target = filled(1, 1, 0xff000000);
    paint_into(layer, target, 1, 1, false);
    EXPECT_TRUE(near(argb_at(target, 0, 0), c.argb)) << c.opacity;
    cairo_surface_destroy(target);
  }
}

}  // namespace
}  // namespace nibblet::framework
