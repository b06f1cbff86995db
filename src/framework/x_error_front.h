// One X error handler kept in front of all the others for good. Xlib has a single handler for the
// process, and others swap theirs in for a span of requests: GDK on every error trap push (its
// handler until the outermost trap is popped, when it puts back the one it found), cairo and GL
// drivers around their probes. An error read in such a span would miss the front handler. So the
// program's XSetErrorHandler (below) leaves the front handler in place once it is there: a call
// sets the handler behind it instead and gets back what Xlib would have given, so the caller's
// later restore works as it expects.
//
// Errors from requests made since such a span began belong to the handler that opened it (a GDK
// trap records every error of its requests, and its caller may look at the code): the front
// handler passes them on untouched. Errors from earlier requests that arrive during the span (a
// trap's round trip reads them) are the front handler's to judge, as at any other time.
#pragma once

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

// The bookkeeping behind XSetErrorHandler once the front handler is in place.
class XErrorHandlerChain {
 public:
  XErrorHandlerChain(XErrorHandler front, XErrorHandler behind) : front_(front), resting_(behind) {}

  // A call of XSetErrorHandler(handler) (never null here) when the display's next request has
  // serial `next_request`; returns what the caller gets back. Putting back the front handler
  // closes the span.
  XErrorHandler set(XErrorHandler handler, unsigned long next_request);

  // Where an error of the request with this serial goes after the front handler.
  XErrorHandoff handoff(unsigned long serial) const;

  // An error on another display: to the handler in place, which decides when a span is open.
  XErrorHandoff handoff_elsewhere() const;

 private:
  XErrorHandler front_;
  XErrorHandler resting_;            // behind the front handler when no span is open
  XErrorHandler spanned_ = nullptr;  // set by the open span's latest call
  unsigned long span_start_ = 0;     // serial of the span's first request
};

}  // namespace nibblet::framework
