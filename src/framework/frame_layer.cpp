#include "framework/frame_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nibblet::framework {
namespace {

// c × a / 255 rounded to the nearest integer, exactly, for c and a in 0..255.
inline uint32_t times_alpha(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}

// One row of RGBA (straight alpha) into cairo's ARGB32: premultiplied, in native byte order.
void premultiply_row(const uint8_t* rgba, uint32_t* argb, int width) {
  for (int x = 0; x < width; ++x, rgba += 4) {
    const uint32_t a = rgba[3];
    uint32_t pixel = 0;
    if (a == 255) {
      pixel = 0xff000000u | (uint32_t{rgba[0]} << 16) | (uint32_t{rgba[1]} << 8) | rgba[2];
    } else if (a != 0) {
      pixel = (a << 24) | (times_alpha(rgba[0], a) << 16) | (times_alpha(rgba[1], a) << 8) |
              times_alpha(rgba[2], a);
    }
    argb[x] = pixel;
  }
}

}  // namespace

FrameLayer::~FrameLayer() {
  if (surface_) cairo_surface_destroy(surface_);
}

bool FrameLayer::take(int width, int height, const uint8_t* rgba, size_t size, double opacity) {
  if (!rgba || width <= 0 || height <= 0 || width > kMaxFrameSide || height > kMaxFrameSide) {
    return false;
  }
  if (size != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) return false;
  // One surface while the size holds: no allocation per frame.
  if (!surface_ || cairo_image_surface_get_width(surface_) != width ||
      cairo_image_surface_get_height(surface_) != height) {
    cairo_surface_t* fresh = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(fresh) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(fresh);
      return false;
    }
    if (surface_) cairo_surface_destroy(surface_);
    surface_ = fresh;
  }
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  for (int y = 0; y < height; ++y) {
    premultiply_row(rgba + static_cast<size_t>(y) * width * 4,
                    reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride), width);
  }
  cairo_surface_mark_dirty(surface_);
  opacity_ = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  return true;
}

void FrameLayer::paint(cairo_t* cr, double area_width, double area_height,
                       bool clear_beneath) const {
  cairo_save(cr);
  if (clear_beneath) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_rectangle(cr, 0, 0, area_width, area_height);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  if (surface_ && area_width > 0 && area_height > 0) {
    const int width = cairo_image_surface_get_width(surface_);
    const int height = cairo_image_surface_get_height(surface_);
    cairo_rectangle(cr, 0, 0, area_width, area_height);
    cairo_clip(cr);
    // A frame drawn for the window's size in device pixels ends up copied pixel for pixel.
    cairo_scale(cr, area_width / width, area_height / height);
    cairo_set_source_surface(cr, surface_, 0, 0);
    // Stretched, the edges take the frame's own edge pixels, not the transparency beyond them.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    if (opacity_ >= 1) {
      cairo_paint(cr);
    } else {
      cairo_paint_with_alpha(cr, opacity_);
    }
  }
  cairo_restore(cr);
}

}  // namespace nibblet::framework
