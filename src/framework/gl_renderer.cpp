/*
 * Finds the machine's GL renderer by making a throwaway OpenGL ES 2 context on a 1×1 pbuffer
 * through EGL and reading its GL_RENDERER string. It then judges that string by a case-insensitive
 * substring match against a list of CPU renderers. probe_gl_renderer's result feeds
 * choose_acceleration, which turns it into the acceleration decision and a reason for the log.
 */
#include "framework/gl_renderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include <algorithm>
#include <array>
#include <cctype>

namespace nibblet::framework {

bool is_software_renderer(std::string_view renderer) {
  // Lowered first, so a renderer reported as "Software Rasterizer" still matches the lower-case
  // entry.
  std::string lower(renderer);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 7> kSoftware = {"llvmpipe",
                                                         "softpipe",
                                                         "swrast",
                                                         "software rasterizer",
                                                         "swiftshader",
                                                         "lavapipe",
                                                         "microsoft basic render"};
  // A substring match, not an equality test: "Gallium on llvmpipe" lowers, contains "llvmpipe" and
  // counts as software, while a string naming none of the entries counts as hardware.
  return std::any_of(kSoftware.begin(), kSoftware.end(),
                     [&](std::string_view name) { return lower.find(name) != std::string::npos; });
}

AccelerationChoice choose_acceleration(const std::optional<std::string>& renderer) {
  if (!renderer) return {false, "no GL renderer found"};
  if (is_software_renderer(*renderer))
    return {false, "GL renderer \"" + *renderer + "\": software"};
  return {true, "GL renderer \"" + *renderer + "\": hardware"};
}

namespace {

EGLDisplay default_egl_display() {
#ifdef GDK_WINDOWING_X11
  GdkDisplay* display = gdk_display_get_default();
  // Under GDK on X11, EGL is given GDK's own Xlib connection; any other backend, or no GDK display
  // yet, falls back to EGL's default display.
  if (display && GDK_IS_X11_DISPLAY(display)) {
    return eglGetDisplay(
        reinterpret_cast<EGLNativeDisplayType>(gdk_x11_display_get_xdisplay(display)));
  }
#endif
  return eglGetDisplay(EGL_DEFAULT_DISPLAY);
}

}  // namespace

std::optional<std::string> probe_gl_renderer() {
  EGLDisplay display = default_egl_display();
  if (display == EGL_NO_DISPLAY) return std::nullopt;
  EGLint major = 0;
  EGLint minor = 0;
  // The display stays initialised: the web views in this process share it.
  if (!eglInitialize(display, &major, &minor)) return std::nullopt;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return std::nullopt;
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  // configs stays below 1 when no config offers both a pbuffer surface and ES2 rendering; the
  // probe then reports no renderer.
  if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) {
    return std::nullopt;
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  // The pbuffer only lets the context be made current, since glGetString reads from the current
  // context; nothing is drawn into it.
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
  std::optional<std::string> renderer;
  if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context)) {
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (text && *text) renderer = text;
    // Unbinds before destroying the surface and context, so none of them is left current on this
    // thread.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  // Reached on every path after the context was made, including a failed pbuffer or a failed
  // make-current, which leave the renderer empty.
  eglDestroyContext(display, context);
  return renderer;
}

}  // namespace nibblet::framework
