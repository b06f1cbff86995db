#include "framework/x_error_front.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>

// Xlib's own default handler (Xlibint.h), which XSetErrorHandler(NULL) puts in.
extern "C" int _XDefaultError(Display* display, XErrorEvent* event);

namespace nibblet::framework {
namespace {

using SetErrorHandler = XErrorHandler (*)(XErrorHandler);

struct Front {
  std::mutex lock;
  Display* display = nullptr;
  std::optional<XErrorHandlerChain> chain;  // once the front handler is in place
};

// Never destroyed: handlers are still set and called while the process exits.
Front& front() {
  static auto* const instance = new Front;
  return *instance;
}

// Xlib's XSetErrorHandler, the one the program's definition stands in front of.
SetErrorHandler xlib_set_error_handler() {
  static const auto real = reinterpret_cast<SetErrorHandler>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
  return real;
}

// Serials grow and wrap: the difference tells which came first.
bool at_or_after(unsigned long serial, unsigned long start) {
  return static_cast<long>(serial - start) >= 0;
}

}  // namespace

XErrorHandler XErrorHandlerChain::set(XErrorHandler handler, unsigned long next_request) {
  if (handler == front_) {
    XErrorHandler previous = spanned_ ? spanned_ : front_;
    spanned_ = nullptr;
    return previous;
  }
  if (!spanned_) {
    spanned_ = handler;
    span_start_ = next_request;
    return front_;
  }
  XErrorHandler previous = spanned_;
  spanned_ = handler;
  return previous;
}

XErrorHandoff XErrorHandlerChain::handoff(unsigned long serial) const {
  if (spanned_) return {spanned_, at_or_after(serial, span_start_)};
  return {resting_, false};
}

XErrorHandoff XErrorHandlerChain::handoff_elsewhere() const {
  return spanned_ ? XErrorHandoff{spanned_, true} : XErrorHandoff{resting_, false};
}

void keep_in_front_of_x_error_handlers(Display* display, XErrorHandler handler) {
  Front& f = front();
  std::lock_guard lock(f.lock);
  if (f.chain) return;
  f.display = display;
  f.chain.emplace(handler, xlib_set_error_handler()(handler));
}

XErrorHandoff x_error_handoff(Display* display, const XErrorEvent& error) {
  Front& f = front();
  std::lock_guard lock(f.lock);
  if (!f.chain) return {};
  return display == f.display ? f.chain->handoff(error.serial) : f.chain->handoff_elsewhere();
}

}  // namespace nibblet::framework

// Every XSetErrorHandler call of the process comes here (the executable exports it, see the
// framework's link options), GDK's and cairo's included.
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler) {
  using namespace nibblet::framework;
  Front& f = front();
  std::lock_guard lock(f.lock);
  if (!f.chain) return xlib_set_error_handler()(handler);
  return f.chain->set(handler ? handler : _XDefaultError, XNextRequest(f.display));
}
