// A plain EGL client, for the end-to-end tests: it opens its own Xlib connection to $DISPLAY,
// hands it to eglGetDisplay as the program's probe does with GDK's, makes an OpenGL ES context on
// a 1x1 pbuffer and prints its GL_RENDERER. It fails (code 1, the failing step on stderr) when no
// context can be made.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <X11/Xlib.h>

#include <cstdio>

namespace {

int fail(const char* step) {
  std::fprintf(stderr, "egl_renderer: %s failed (EGL error 0x%x)\n", step, eglGetError());
  return 1;
}

}  // namespace

int main() {
  Display* x_display = XOpenDisplay(nullptr);
  if (!x_display) {
    std::fprintf(stderr, "egl_renderer: cannot open the X display\n");
    return 1;
  }
  EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x_display));
  if (display == EGL_NO_DISPLAY) return fail("eglGetDisplay");
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(display, &major, &minor)) return fail("eglInitialize");
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("eglBindAPI");
  const EGLint config_attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                      EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) {
    return fail("eglChooseConfig");
  }
  const EGLint context_attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
  if (context == EGL_NO_CONTEXT) return fail("eglCreateContext");
  const EGLint surface_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surface_attributes);
  if (surface == EGL_NO_SURFACE) return fail("eglCreatePbufferSurface");
  if (!eglMakeCurrent(display, surface, surface, context)) return fail("eglMakeCurrent");
  const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  if (!renderer || !*renderer) return fail("glGetString(GL_RENDERER)");
  std::printf("%s\n", renderer);
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  eglTerminate(display);
  XCloseDisplay(x_display);
  return 0;
}
