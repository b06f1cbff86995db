// A window's frames painted by the window itself. The page draws each frame into a canvas that is
// not shown and hands its pixels over; the window paints them above its web view, whose own page
// stays unchanged, so WebKit has nothing to repaint. Without this the web view sends every drawn
// frame through its own backing store, which measured the largest part of the program's cost.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

namespace nibblet::framework {

// The largest side of a frame taken, in pixels: far beyond any pet window, small enough that the
// pixel count cannot overflow.
inline constexpr int kMaxFrameSide = 8192;

class FrameLayer {
 public:
  FrameLayer() = default;
  ~FrameLayer();
  FrameLayer(const FrameLayer&) = delete;
  FrameLayer& operator=(const FrameLayer&) = delete;

  // Takes a frame of width × height pixels given as RGBA bytes, not premultiplied (a canvas's
  // image data), row after row, and the opacity to paint it with. False, keeping the frame before,
  // when the sizes do not agree or are out of range.
  bool take(int width, int height, const uint8_t* rgba, size_t size, double opacity);

  // Paints the last frame over an area of area_width × area_height user units (the window's
  // logical size), stretched to it when the frame was drawn for another size. `clear_beneath`
  // first makes the area fully transparent (a see-through window: nothing of the web view's
  // own, unchanging page shows). Nothing is painted before the first frame.
  void paint(cairo_t* cr, double area_width, double area_height, bool clear_beneath) const;

  // The last frame, premultiplied ARGB as cairo keeps it (for tests).
  cairo_surface_t* surface() const { return surface_; }

 private:
  cairo_surface_t* surface_ = nullptr;
  double opacity_ = 1;
};

}  // namespace nibblet::framework
