// Output windows opened and closed while the render loop presents into them
// at full rate, twenty windows one after another, under a real X server (tests/e2e/
// native_engine.sh runs this under Xvfb): GTK keeps its X connection on the
// main thread, the GPU layer uses its own from the render loop, and no X
// error, hang or crash may come of it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "config/identity.h"
#include "windows/output_window_retirement.h"
#include "native_engine/engine_commands.h"
#include "platform/webview/gtk_host.h"

// Last, and without the macros that clash with the names above.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#undef None
#undef Bool
#undef Status
#undef Success

using namespace qiro;
using namespace std::chrono_literals;

namespace {

std::atomic<int> gpu_x_errors{0};
Display* gtk_display = nullptr;
XErrorHandler gtk_handler = nullptr;

// GTK's own errors go to GTK's handler, which ends the process on any it did
// not expect; every error on another connection (the GPU's) is counted.
int count_x_error(Display* display, XErrorEvent* error) {
  if (display == gtk_display) return gtk_handler ? gtk_handler(display, error) : 0;
  std::fprintf(stderr, "X error %d on 0x%lx (request %d.%d)\n", error->error_code, error->resourceid,
               error->request_code, error->minor_code);
  ++gpu_x_errors;
  return 0;
}

NativeQuad rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A particle emitter and a text plane: work for the loop without media files.
NativeTimelineState busy_timeline() {
  NativeTimelineState state;
  state.playbackRate = 1;
  state.isPlaying = true;
  state.sequenceWidth = 320;
  state.sequenceHeight = 180;
  state.sequences.push_back({"seq", 320, 180, 320, 180});
  state.fallbackSequenceId = "seq";
  const double aspect = 320.0 / 180.0;
  NativeClip sparks;
  sparks.id = "seq:sparks";
  sparks.sequenceId = "seq";
  sparks.duration = 1000;
  sparks.opacity = 1;
  sparks.width = 320;
  sparks.height = 180;
  sparks.alphaMode = NativeAlphaMode::Straight;
  sparks.transform = rect(0, 0, aspect, 1);
  NativeParticle particle;
  particle.sourceWidth = 320;
  particle.sourceHeight = 180;
  particle.emitterType = "rect";
  particle.emitterX = 160;
  particle.emitterY = 150;
  particle.emitterWidth = 300;
  particle.emitterHeight = 20;
  particle.emitterRate = 120;
  particle.lifetime = 2;
  particle.size = 12;
  particle.speed = 80;
  particle.spread = 60;
  particle.alphaPower = 1;
  particle.colorStart = "#ffd37a";
  particle.colorEnd = "#ff5a1f";
  particle.renderMode = "softSprites";
  particle.blendMode = "add";
  sparks.particle = particle;
  state.clips.push_back(sparks);
  NativeSurface surface;
  surface.id = "surface";
  surface.sourceSequenceId = "seq";
  surface.sourceUv = rect(0, 0, 1, 1);
  surface.outputTransform = rect(0, 0, aspect, 1);
  surface.blend.gamma = 1;
  surface.enabled = true;
  state.surfaces.push_back(surface);
  NativeOutput output;
  output.id = "output";
  output.aspectRatio = aspect;
  output.transform = rect(0, 0, aspect, 1);
  output.blend.gamma = 1;
  output.enabled = true;
  state.outputs.push_back(output);
  return state;
}

template <class Condition>
bool wait_for(Condition condition, std::chrono::milliseconds limit = 30s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

}  // namespace

TEST(EngineX11, TwentyOutputWindowsComeAndGoWhileTheLoopRenders) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  webview::GtkHostOptions options;
  options.app_identifier = qiro::config::kIdentifier;
  options.assets = [](std::string_view) -> std::optional<std::vector<uint8_t>> { return std::nullopt; };
  auto created = webview::GtkHost::create(std::move(options));
  ASSERT_TRUE(created) << created.error();
  std::unique_ptr<webview::GtkHost> host = std::move(*created);
  gtk_display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  gtk_handler = XSetErrorHandler(count_x_error);  // the handler of every connection of the process
  // The loop ends with the last window: this one stays.
  ASSERT_TRUE(host->build_window({.label = "main", .visible = false}));

  NativeEngineState state = make_native_engine_state();
  auto& retirement = windows::output_window_retirement();
  retirement.set_renderer_release_hook([state](const std::string& label) { release_window_renderer(state, label); });

  std::vector<std::string> failures;
  std::thread driver([&] {
    auto fail = [&](std::string what) { failures.push_back(std::move(what)); };
    (void)init_native_renderer(*host, "", state);
    (void)update_native_timeline(state, busy_timeline());
    auto registered = [&](const std::string& label) { return state.renderer_windows->snapshot().count(label) > 0; };
    auto gone = [&](const std::string& label) { return !host->find_window(label); };
    // The most frames the loop was seen to have rendered (a contended poll
    // answers none).
    uint64_t rendered = 0;
    auto rendered_past = [&](uint64_t before) {
      if (auto diagnostics = get_native_diagnostics(state); diagnostics && !diagnostics->diagnosticsLockContended) {
        rendered = std::max(rendered, diagnostics->renderedFrames);
      }
      return rendered > before;
    };

    std::vector<std::pair<std::string, std::shared_ptr<webview::Window>>> open;
    for (int cycle = 0; cycle < 20; ++cycle) {
      const std::string label = "projection-output-stress-" + std::to_string(cycle);
      std::shared_ptr<webview::Window> window;
      (void)host->call_on_main([&] {
        webview::WindowOptions w{.label = label, .title = "QIRO Output", .size = {320, 180}, .decorations = false,
                                 .transparent = true, .visible = true, .focus = false};
        auto built = host->build_window(w);
        if (built) window = *built;
      });
      if (!window) {
        fail("could not build " + label);
        break;
      }
      (void)init_native_renderer(*host, label, state);
      if (!wait_for([&] { return registered(label); })) {
        fail(label + " never got its renderer");
        break;
      }
      open.emplace_back(label, window);
      std::this_thread::sleep_for(std::chrono::milliseconds(40 * (cycle % 4)));
      // Two windows at a time: the older one goes while the newer one renders.
      if (open.size() > 1) {
        auto [old_label, old_window] = open.front();
        open.erase(open.begin());
        (void)host->call_on_main([&] { (void)retirement.retire(*host, old_window); });
        if (!wait_for([&] { return gone(old_label); })) {
          fail(old_label + " was never destroyed");
          break;
        }
        if (registered(old_label)) fail(old_label + " kept its renderer");
      }
      const uint64_t before = rendered;
      if (!wait_for([&] { return rendered_past(before); })) {
        fail("the loop stopped rendering with " + label);
        break;
      }
    }
    // Whatever failed, the windows go and the host ends, so the test ends.
    for (auto& [label, window] : open) (void)host->call_on_main([&] { (void)retirement.retire(*host, window); });
    for (auto& [label, window] : open) {
      if (!wait_for([&] { return gone(label); })) fail(label + " was never destroyed");
    }
    (void)shutdown_native_engine(state);
    host->exit(0);
  });
  EXPECT_EQ(host->run(), 0);
  driver.join();
  for (const auto& failure : failures) ADD_FAILURE() << failure;
  EXPECT_EQ(gpu_x_errors.load(), 0);
}
