// The web views' hardware acceleration by the GL renderer found at start.
#include <gtest/gtest.h>

#include "framework/gl_renderer.h"

namespace nibblet::framework {
namespace {

// Matching ignores case (LLVMPIPE) and finds a software name anywhere in the string, as in ANGLE
// over SwiftShader; virgl counts as hardware, and an empty name is not software.
TEST(GlRenderer, SoftwareRenderersAreToldApartFromGpus) {
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true},
      {"llvmpipe", true},
      {"LLVMPIPE", true},
      {"Microsoft Basic Render Driver", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_software_renderer(c.renderer), c.software) << c.renderer;
}

TEST(GlRenderer, OnlyAHardwareRendererIsAccelerated) {
  // The reason quotes the renderer's name and ends in hardware or software, so a log line shows
  // why acceleration is on or off.
  const auto gpu = choose_acceleration(std::string("Mesa Intel(R) UHD Graphics 620"));
  EXPECT_TRUE(gpu.accelerated);
  EXPECT_EQ(gpu.reason, "GL renderer \"Mesa Intel(R) UHD Graphics 620\": hardware");
  const auto cpu = choose_acceleration(std::string("llvmpipe (LLVM 15.0.6, 256 bits)"));
  EXPECT_FALSE(cpu.accelerated);
  EXPECT_EQ(cpu.reason, "GL renderer \"llvmpipe (LLVM 15.0.6, 256 bits)\": software");
  // With no renderer found at start, acceleration stays off just as for a software one, with a
  // reason of its own.
  const auto none = choose_acceleration(std::nullopt);
  EXPECT_FALSE(none.accelerated);
  EXPECT_EQ(none.reason, "no GL renderer found");
}

}  // namespace
}  // namespace nibblet::framework
