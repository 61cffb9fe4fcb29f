/*
 * Installs a process-wide Xlib error handler that logs and swallows errors about drawables that
 * are expected to be gone, and passes the others to the handler that was there before. The mutex
 * guards the forgotten IDs, the opcodes and the previous handler, which the handler reads
 * together.
 */
#include "platform/webview/x_error_guard.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <array>
#include <cstdio>
#include <mutex>
#include <set>

namespace qiro::webview {
namespace {

std::mutex guard_mutex;
XErrorHandler previous_handler = nullptr;
std::set<unsigned long> forgotten_drawables;
// Extension opcodes are assigned by the X server at run time, so they are asked for at
// installation; -1 marks an absent extension.
std::array<int, 4> presentation_opcodes{-1, -1, -1, -1};

bool is_presentation_request(int major_opcode) {
  for (int opcode : presentation_opcodes) {
    if (opcode >= 0 && opcode == major_opcode) return true;
  }
  return false;
}

bool is_missing_drawable(const XErrorEvent& error) {
  return error.error_code == BadDrawable || error.error_code == BadWindow ||
         error.error_code == BadMatch;
}

int guard_handler(Display* display, XErrorEvent* error) {
  XErrorHandler next;
  bool ignore;
  {
    // The lock covers only the decision. It is released before the next handler runs, so that
    // handler may call back into this file without deadlocking.
    std::lock_guard lock(guard_mutex);
    // For a forgotten ID any error is ignored, whatever the request; for other IDs both the
    // extension and the error code must match.
    ignore = forgotten_drawables.contains(error->resourceid) ||
             (is_presentation_request(error->request_code) && is_missing_drawable(*error));
    next = previous_handler;
  }
  if (ignore) {
    std::fprintf(stderr, "ignored X error %d on drawable 0x%lx (request %d.%d)\n", error->error_code,
                 error->resourceid, error->request_code, error->minor_code);
    return 0;
  }
  return next ? next(display, error) : 0;
}

int extension_opcode(Display* display, const char* name) {
  int opcode = -1, first_event = 0, first_error = 0;
  return XQueryExtension(display, name, &opcode, &first_event, &first_error) ? opcode : -1;
}

}  // namespace

void install_x_error_guard(void* x_display) {
  auto* display = static_cast<Display*>(x_display);
  std::array<int, 4> opcodes{-1, -1, -1, -1};
  if (display) {
    opcodes = {extension_opcode(display, "GLX"), extension_opcode(display, "DRI2"),
               extension_opcode(display, "DRI3"), extension_opcode(display, "Present")};
  }
  std::lock_guard lock(guard_mutex);
  presentation_opcodes = opcodes;
  XErrorHandler replaced = XSetErrorHandler(guard_handler);
  // On a second installation Xlib returns guard_handler itself; storing it would make the handler
  // call itself without end.
  if (replaced != guard_handler) previous_handler = replaced;
}

void forget_x_drawable(unsigned long drawable) {
  std::lock_guard lock(guard_mutex);
  // IDs are kept for good, so an error that arrives late is still recognised.
  forgotten_drawables.insert(drawable);
}

}  // namespace qiro::webview
