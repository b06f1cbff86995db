#include "framework/x_error_front.h"

#include <dlfcn.h>

#include <mutex>
#include <optional>
#include <utility>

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

// Stand-in N calls the handler it stands for.
template <size_t N>
int stand_in(Display* display, XErrorEvent* error) {
  XErrorHandler handler = nullptr;
  {
    Front& f = front();
    std::lock_guard lock(f.lock);
    if (f.chain) handler = f.chain->stood_for(N);
  }
  return handler ? handler(display, error) : 0;
}

template <size_t... N>
XErrorHandlerChain::StandIns make_stand_ins(std::index_sequence<N...>) {
  return {stand_in<N>...};
}

}  // namespace

bool XErrorHandlerChain::is_open(int span, unsigned generation) const {
  return span != kNoSpan && spans_[span].open && spans_[span].generation == generation;
}

XErrorHandler XErrorHandlerChain::set(XErrorHandler handler, unsigned long next_request) {
  const XErrorHandler previous = handler_;
  for (size_t i = 0; i < kStandIns; ++i) {
    if (handler != stand_ins_[i]) continue;
    // A restore: back to the handler and span it replaced, if that span is still open.
    Span& restored = spans_[i];
    restored.open = false;
    handler_ = restored.handler_before;
    span_ =
        is_open(restored.span_before, restored.generation_before) ? restored.span_before : kNoSpan;
    return previous;
  }
  // A nested push of the handler in place (GDK checks that it gets its own back).
  if (span_ != kNoSpan && handler == handler_) return previous;
  size_t free = 0;
  while (free < kStandIns && spans_[free].open) ++free;
  handler_ = handler;
  if (free == kStandIns) return previous;  // more spans open than ever seen: no stand-in left
  Span& opened = spans_[free];
  opened.open = true;
  ++opened.generation;
  opened.handler_before = previous;
  opened.span_before = span_;
  opened.generation_before = span_ == kNoSpan ? 0 : spans_[span_].generation;
  opened.start = span_ == kNoSpan ? next_request : spans_[span_].start;
  span_ = static_cast<int>(free);
  return stand_ins_[free];
}

XErrorHandoff XErrorHandlerChain::handoff(unsigned long serial) const {
  if (span_ == kNoSpan) return {handler_, false};
  return {handler_, at_or_after(serial, spans_[span_].start)};
}

XErrorHandoff XErrorHandlerChain::handoff_elsewhere() const {
  return {handler_, span_ != kNoSpan};
}

void keep_in_front_of_x_error_handlers(Display* display, XErrorHandler handler) {
  Front& f = front();
  std::lock_guard lock(f.lock);
  if (f.chain) return;
  f.display = display;
  f.chain.emplace(xlib_set_error_handler()(handler),
                  make_stand_ins(std::make_index_sequence<XErrorHandlerChain::kStandIns>()));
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
