#pragma once
// A renderer that draws into a window an instant after the window is gone
// makes the X server answer with an error, and the toolkit's own handler ends
// the program on any error it did not expect. The guard sits in front of that
// handler and lets such errors pass with a note: those on drawables of output
// windows that were taken away, and those of the GPU's presentation requests
// (GLX, DRI2, DRI3, Present) about a missing drawable. Every other error goes
// on to the handler that was there before.
#include <cstdint>

namespace qiro::webview {

// GtkHost::create installs it on the toolkit's display. x_display is a
// Display*; a second install keeps the chain.
void install_x_error_guard(void* x_display);

// A drawable that goes away while a renderer may still name it.
void forget_x_drawable(unsigned long drawable);

}  // namespace qiro::webview
