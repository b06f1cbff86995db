// One X error handler kept in front of all the others for good. Xlib has a single handler for the
// process, and others swap theirs in for a span of requests: GDK on every error trap push (its
// handler until the outermost trap is popped, when it puts back the one it found), cairo and GL
// drivers around their probes. An error read in such a span would miss the front handler. So the
// program's XSetErrorHandler (below) leaves the front handler in place once it is there: a call
// sets the handler behind it instead, and gets back a stand-in for the handler it replaced (see
// XErrorHandlerChain), which the caller's later restore hands back.
//
// Errors from requests made since such a span began belong to the handler that opened it (a GDK
// trap records every error of its requests, and its caller may look at the code): the front
// handler passes them on untouched. Errors from earlier requests that arrive during the span (a
// trap's round trip reads them) are the front handler's to judge, as at any other time.
//
// A per-display hook that Xlib calls before the handler would not need this, but it cannot tell a
// trap's errors from others: GDK keeps its traps to itself, its handler is the same function inside
// a trap and out of one, and libgdk calls its trap functions directly. The calls of
// XSetErrorHandler are the only trace of a span.
#pragma once

#include <array>
#include <cstddef>

// GDK's X11 header brings Xlib's error handler type with it.
#include <gdk/gdkx.h>

namespace nibblet::framework {

// Puts `front` in front of the X error handlers of `display` (GDK's connection) for good; the
// handler found there becomes the one behind it. Main thread; once.
void keep_in_front_of_x_error_handlers(Display* display, XErrorHandler front);

// Where an error goes after the front handler.
struct XErrorHandoff {
  XErrorHandler handler = nullptr;  // the handler it would reach without the front one
  bool spanned = false;             // its request came in a span that `handler` opened: it decides
};

XErrorHandoff x_error_handoff(Display* display, const XErrorEvent& error);

// The bookkeeping behind XSetErrorHandler once the front handler is in place. A call that puts in
// another handler opens a span and gets back a stand-in (one of `stand_ins`, a distinct function
// that calls what it stands for) for the handler and span it replaced; the caller's restore, which
// hands the stand-in back, puts back exactly that, in whatever order callers restore. So GDK's
// last pop closes its span even when another library set its handler meanwhile and puts GDK's back
// only afterwards, when the trap is gone (GDK's handler is its handler at rest too).
class XErrorHandlerChain {
 public:
  static constexpr size_t kStandIns = 16;
  using StandIns = std::array<XErrorHandler, kStandIns>;

  XErrorHandlerChain(XErrorHandler resting, const StandIns& stand_ins)
      : stand_ins_(stand_ins), handler_(resting) {}

  // A call of XSetErrorHandler(handler) (never null here) when the display's next request has
  // serial `next_request`; returns what the caller gets back.
  XErrorHandler set(XErrorHandler handler, unsigned long next_request);

  // Where an error of the request with this serial goes after the front handler.
  XErrorHandoff handoff(unsigned long serial) const;

  // An error on another display: to the handler in place, which decides when a span is open.
  XErrorHandoff handoff_elsewhere() const;

  // The handler that stand-in `index` stands for.
  XErrorHandler stood_for(size_t index) const { return spans_[index].handler_before; }

 private:
  static constexpr int kNoSpan = -1;
  struct Span {
    bool open = false;
    unsigned generation = 0;  // counts the uses of this slot: a restore names one use
    XErrorHandler handler_before = nullptr;
    int span_before = kNoSpan;
    unsigned generation_before = 0;
    unsigned long start = 0;  // serial of the first request of the outermost open span
  };

  bool is_open(int span, unsigned generation) const;

  StandIns stand_ins_;
  std::array<Span, kStandIns> spans_{};
  XErrorHandler handler_;  // what Xlib would call without the front handler
  int span_ = kNoSpan;     // the span `handler_` opened, if still open
};

}  // namespace nibblet::framework
