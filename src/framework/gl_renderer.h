// Which GL renderer the machine offers, and what the web views' hardware acceleration follows from
// it. Under a software renderer (Mesa's llvmpipe and the like) WebKit's accelerated path draws
// every frame with the CPU through GL and costs far more than its plain path; a real GPU takes
// that work off the CPU.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nibblet::framework {

// True for the renderers that draw on the CPU: llvmpipe, softpipe, swrast, "Software Rasterizer",
// SwiftShader, lavapipe, Microsoft's basic render driver.
bool is_software_renderer(std::string_view renderer);

struct AccelerationChoice {
  bool accelerated = false;
  std::string reason;  // for the debug log: the renderer found and what it is
};

// Accelerated only on a renderer that is not a software one; no renderer at all: not accelerated.
AccelerationChoice choose_acceleration(const std::optional<std::string>& renderer);

// The GL_RENDERER of an OpenGL ES context made through EGL on the default display, or nothing when
// no context can be made. Call on the main thread after GTK has started.
std::optional<std::string> probe_gl_renderer();

}  // namespace nibblet::framework
