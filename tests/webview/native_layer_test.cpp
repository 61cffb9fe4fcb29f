// A projection output window's native layer under a real display
// (tests/e2e/native_e2e.sh runs this under Xvfb): the GPU layer presents
// into it, and the pointer still lands on the page below it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "config/identity.h"
#include "platform/gpu/command_encoder.h"
#include "platform/gpu/device.h"
#include "platform/gpu/surface.h"
#include "platform/webview/gtk_host.h"
#include "platform/webview/gtk_native_layer.h"

// Last, and without the macros that clash with the names above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#undef None
#undef Bool
#undef Status
#undef Success

using namespace qiro;
using namespace qiro::webview;

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// Shifts the mask down to bit 0 and scales the value to 0..255, whatever the visual's width. With
// mask 0xf800 the shift is 11 and the largest value 31, so a full channel gives 31 * 255 / 31 =
// 255. A zero mask returns early, as the loop would find no set bit.
int channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// {-1,-1,-1} where X would refuse the read (BadMatch ends the process).
Rgb pixel_at(Display* display, unsigned long window, int x, int y) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  // XGetImage needs a viewable window and a point inside it. Only the upper bounds are tested, so
  // callers have to pass coordinates of zero or more.
  if (attributes.map_state != IsViewable || x >= attributes.width || y >= attributes.height) return {-1, -1, -1};
  XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {-1, -1, -1};
  const unsigned long p = XGetPixel(image, 0, 0);
  Rgb rgb{channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)};
  XDestroyImage(image);
  return rgb;
}

// Clears the window's surface to red and presents it, through the GPU
// layer's own X connection; the error text or "".
std::string present_red(const NativeWindowHandle& handle, uint32_t width, uint32_t height) {
  // Every step that can fail returns at once with its own prefix, so the failure text tells how
  // far the setup came.
  auto instance = gpu::Instance::create({handle.display_name});
  if (!instance) return "instance: " + instance.error();
  auto surface = instance->create_surface(handle.display_name, handle.window);
  if (!surface) return "surface: " + surface.error();
  auto adapter = instance->request_adapter({gpu::PowerPreference::HighPerformance, false, &surface.value()});
  if (!adapter) return "no adapter";
  auto pair = adapter->request_device({"native layer test"});
  if (!pair) return "device: " + pair.error();
  const gpu::Device& device = pair->first;
  gpu::ContextScope scope(device);
  const auto capabilities = surface->get_capabilities(*adapter);
  // The configuration below takes the first entry of both lists, so neither may be empty.
  if (capabilities.formats.empty() || capabilities.alpha_modes.empty()) return "no surface formats";
  surface->configure(device, {gpu::TextureUsage::RenderAttachment, capabilities.formats.front(), width, height,
                              gpu::PresentMode::Fifo, 2, capabilities.alpha_modes.front(), {}});
  auto acquired = surface->get_current_texture();
  auto* frame = std::get_if<gpu::SurfaceTexture>(&acquired);
  if (!frame) return "acquire failed: " + std::to_string(static_cast<int>(std::get<gpu::SurfaceError>(acquired)));
  gpu::CommandEncoder encoder = device.create_command_encoder({"clear encoder"});
  {
    // The inner block destroys the pass before finish() is called on the encoder it records into.
    gpu::RenderPass pass = encoder.begin_render_pass(
        {"clear", {{frame->texture.create_view(), std::nullopt, {gpu::LoadOp::clear_to({1, 0, 0, 1}), gpu::StoreOp::Store}}}});
  }
  pair->second.submit({encoder.finish()});
  frame->present();
  device.poll(true);
  // Read last, after submit, present and poll, so that errors reported by any step up to here end
  // up in the returned text.
  if (device.validation_report().count) return "validation: " + device.validation_report().last_message;
  return "";
}

// The innermost window under the pointer, as the X server picks it.
unsigned long window_under_pointer(Display* display) {
  ::Window current = DefaultRootWindow(display), root = 0, child = 0;
  // The walk starts at the root and goes one child deeper per query. It stops when no child holds
  // the pointer, or when the query fails because the pointer is on another screen.
  int root_x, root_y, x, y;
  unsigned int mask;
  while (XQueryPointer(display, current, &root, &child, &root_x, &root_y, &x, &y, &mask) && child) current = child;
  return current;
}

// Searches depth first and stops at the first hit. The list of children belongs to the caller and
// is freed here, the widgets in it do not. Must run on the GTK thread.
GtkWidget* find_web_view(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  GtkWidget* found = nullptr;
  for (GList* c = children; c && !found; c = c->next) found = find_web_view(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// An output window of the test's size, shown at once.
WindowOptions output_window_options() {
  return {.label = "projection-output-0-0-160x120", .title = "QIRO Output", .size = {kWidth, kHeight},
          .decorations = false, .skip_taskbar = true, .transparent = true, .visible = true};
}

}  // namespace

// Creates the host on the thread that later calls run(), and offers a wait that the worker threads
// of both tests use before they draw or read pixels.
class NativeLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    GtkHostOptions options;
    options.app_identifier = qiro::config::kIdentifier;
    options.assets = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
    auto host = GtkHost::create(std::move(options));
    ASSERT_TRUE(host);
    host_ = std::move(*host);
  }
  // Mapped is not yet shown at its size: the layer is 1x1 at (-1,-1) until
  // GTK allocates it (a frame presented before that is lost when it grows),
  // and a busy server shows the window itself a moment after it maps.
  bool shown_at_size(Display* display, unsigned long xid) {
    // Polls for about 30 seconds at most. The sleep is on the calling worker, so GTK's thread
    // stays free between tries to do the allocation being waited for.
    for (int i = 0; i < 3000; ++i) {
      // Stays false if the call to the main thread fails, which counts as one more unsuccessful
      // try. The call waits for its task, so the task may write to this local.
      bool allocated = false;
      (void)host_->call_on_main([&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xid, &attributes);
        allocated = attributes.map_state == IsViewable && attributes.width == kWidth && attributes.height == kHeight;
      });
      if (allocated) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::unique_ptr<GtkHost> host_;
};

// The main thread runs the GTK loop while a worker goes through the steps: show the layer, present
// red, read the pixel back, then click and see where the click lands. Destroying the window at the
// end is what makes run() return, so every way out of the worker has to do it.
TEST_F(NativeLayerTest, OutputWindowPresentsIntoItsLayerAndThePageKeepsThePointer) {
  auto built = host_->build_window(output_window_options());
  ASSERT_TRUE(built) << built.error();
  auto window = *built;

  std::vector<std::string> failures;
  int page_presses = 0;
  std::thread worker([&] {
    // Called from the worker and from tasks on the main thread. No lock is needed, because the
    // worker waits while such a task runs and the results are read after the join.
    auto fail = [&](std::string what) { failures.push_back(std::move(what)); };
    for (int i = 0; i < 3000 && !window->is_visible(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The comma expression records the failure and destroys the window in one statement. A bare
    // return would leave run() waiting for a window that nobody closes.
    if (!window->is_visible()) return fail("the window never mapped"), (void)window->destroy();
    if (!window->set_native_layer_visible(true)) fail("set_native_layer_visible(true)");
    const auto handle = window->native_handle();
    if (!handle) return fail("no native handle"), (void)window->destroy();
    // GTK's connection is used on its thread only; the GPU layer has its own.
    Display* display = nullptr;
    (void)host_->call_on_main([&] { display = gdk_x11_display_get_xdisplay(gdk_display_get_default()); });
    if (!shown_at_size(display, handle->window)) return fail("the layer never got the window's size"), (void)window->destroy();
    (void)host_->call_on_main([&] {
      ::Window root = 0, parent = 0, *children = nullptr;
      unsigned int count = 0;
      // A parent equal to the root would mean a separate top-level window. The list of children is
      // allocated by Xlib and has to be freed even though only the parent is of interest.
      if (XQueryTree(display, handle->window, &root, &parent, &children, &count)) {
        if (children) XFree(children);
        if (parent == root) fail("the layer is not a child window");
      }
    });
    // Runs on the worker and not inside call_on_main, since it opens its own connection from the
    // handle's display name. It comes after the size check, so the surface is configured with the
    // size the layer really has.
    if (auto error = present_red(*handle, kWidth, kHeight); !error.empty()) fail(error);
    (void)host_->call_on_main([&] {
      const Rgb seen = pixel_at(display, handle->window, kWidth / 2, kHeight / 2);
      // Leaves a little room for rounding in the colour conversion. The value {-1,-1,-1} for an
      // unreadable pixel fails this check as well, through its red part.
      if (seen.r < 250 || seen.g > 5 || seen.b > 5)
        fail("presented red, saw " + std::to_string(seen.r) + "," + std::to_string(seen.g) + "," + std::to_string(seen.b));

      GList* toplevels = gtk_window_list_toplevels();
      GtkWidget* view = nullptr;
      for (GList* t = toplevels; t && !view; t = t->next) view = find_web_view(GTK_WIDGET(t->data));
      g_list_free(toplevels);
      if (!view) return fail("no web view");
      // The plus sign turns the lambda into a plain function pointer, which the GTK callback macro
      // needs; the counter therefore travels as user data. Returning FALSE lets the event go on to
      // the web view's own handling.
      g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer count) {
                         ++*static_cast<int*>(count);
                         return FALSE;
                       }),
                       &page_presses);

      ::Window child = 0;
      int root_x = 0, root_y = 0;
      // The fake pointer events take screen coordinates, so the layer's centre, 80,60 in its own
      // system, is translated to the root window first.
      XTranslateCoordinates(display, handle->window, DefaultRootWindow(display), kWidth / 2, kHeight / 2, &root_x,
                            &root_y, &child);
      XTestFakeMotionEvent(display, -1, root_x, root_y, 0);
      // Waits until the server has handled the motion; the pointer query and the click below
      // depend on the new position.
      XSync(display, False);
      // The layer covers this point, so the server must pass it over when it looks for the window
      // to receive the pointer.
      if (window_under_pointer(display) == handle->window) fail("the pointer lands on the native layer");
      XTestFakeButtonEvent(display, 1, True, 0);
      XTestFakeButtonEvent(display, 1, False, 0);
      XSync(display, False);
    });
    // Waits up to 2 seconds for the click to come back as a GTK event. The counter is read on the
    // main thread, where the signal handler changes it.
    for (int i = 0; i < 100; ++i) {
      bool pressed = false;
      (void)host_->call_on_main([&] { pressed = page_presses > 0; });
      if (pressed) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!window->set_native_layer_visible(false)) fail("set_native_layer_visible(false)");
    (void)window->destroy();
  });
  EXPECT_EQ(host_->run(), 0);
  worker.join();
  for (const auto& failure : failures) ADD_FAILURE() << failure;
  // Can be read directly: the loop has ended and the worker is joined, so nothing changes it any
  // more.
  EXPECT_GT(page_presses, 0) << "the click did not reach the page";
}

// Where neither the page nor the engine has drawn yet (a window just
// mapped, a layer just shown), the X server fills an output window with its
// background: black, never what the screen held there before (a projector's
// screen keeps the last picture of a window closed minutes ago). Drawn
// magenta by hand, then cleared, each must be black again.
TEST_F(NativeLayerTest, WhereNothingHasDrawnYetAnOutputWindowIsBlack) {
  auto built = host_->build_window(output_window_options());
  ASSERT_TRUE(built) << built.error();
  auto window = *built;

  std::vector<std::string> failures;
  std::thread worker([&] {
    auto fail = [&](std::string what) { failures.push_back(std::move(what)); };
    for (int i = 0; i < 3000 && !window->is_visible(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!window->is_visible()) return fail("the window never mapped"), (void)window->destroy();
    const auto handle = window->native_handle();
    if (!handle) return fail("no native handle"), (void)window->destroy();
    Display* display = nullptr;
    unsigned long toplevel = 0;
    (void)host_->call_on_main([&] {
      display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
      GList* toplevels = gtk_window_list_toplevels();
      for (GList* t = toplevels; t && !toplevel; t = t->next) {
        // The output window is recognised by the web view inside it, so other top-level windows of
        // GTK are passed over.
        if (find_web_view(GTK_WIDGET(t->data))) toplevel = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(t->data)));
      }
      g_list_free(toplevels);
    });
    // Zero is no valid window id, so it marks that the search found nothing. As everywhere in the
    // worker, the window is destroyed to let run() end.
    if (!toplevel) return fail("no output window"), (void)window->destroy();
    if (!shown_at_size(display, toplevel)) return fail("the window never got its size"), (void)window->destroy();
    // Magenta drawn into the window, then the server's own fill.
    auto cleared = [&](unsigned long xid, const char* what) {
      (void)host_->call_on_main([&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, xid, &attributes);
        // A window of depth 32 keeps alpha in the top byte, which the colour masks leave out.
        // Setting it makes the magenta fully opaque; at other depths there is nothing to add.
        const unsigned long opaque = attributes.depth == 32 ? 0xff000000ul : 0;
        GC gc = XCreateGC(display, xid, 0, nullptr);
        XSetForeground(display, gc, attributes.visual->red_mask | attributes.visual->blue_mask | opaque);
        XFillRectangle(display, xid, gc, 0, 0, kWidth, kHeight);
        XFreeGC(display, gc);
        // Fills the window with its background. A window without one would keep its contents, so
        // the magenta would survive and the check below would report it.
        XClearWindow(display, xid);
        XSync(display, False);
        // The point 10,10 lies inside the filled rectangle, so without the clear it would read as
        // magenta. An unreadable pixel gives -1 and fails too.
        const Rgb seen = pixel_at(display, xid, 10, 10);
        if (seen.r != 0 || seen.g != 0 || seen.b != 0)
          fail(std::string(what) + ": saw " + std::to_string(seen.r) + "," + std::to_string(seen.g) + "," + std::to_string(seen.b));
      });
    };
    // Done before the layer is shown: a child window on top would keep the drawing off the covered
    // area and would itself appear in the pixel read.
    cleared(toplevel, "the window");
    if (!window->set_native_layer_visible(true)) fail("set_native_layer_visible(true)");
    // Until it is allocated the layer is smaller than the point that gets read, so the check has
    // to wait for the full size.
    if (!shown_at_size(display, handle->window)) return fail("the layer never got the window's size"), (void)window->destroy();
    cleared(handle->window, "the native layer");
    (void)window->destroy();
  });
  EXPECT_EQ(host_->run(), 0);
  worker.join();
  for (const auto& failure : failures) ADD_FAILURE() << failure;
}

// The label has to begin with the whole word "projection-output", and anything may follow it. A
// label one letter short, or with a letter in front, has no layer.
TEST(NativeLayerLabel, OnlyProjectionOutputLabelsHaveOne) {
  const std::pair<const char*, bool> cases[] = {{"projection-output", true},   {"projection-output-0-0-640x480", true},
                                                {"projection-outpu", false},   {"main", false},
                                                {"xprojection-output", false}, {"", false}};
  for (const auto& [label, expected] : cases) EXPECT_EQ(has_native_layer(label), expected) << label;
}
