// Edge blend profiles on real read-backs, against the shared table of
// tests/fixtures/edge_blend (written by its make_cases.py), which holds the
// script-side renderer to the same numbers.
#include <fstream>

#include <nlohmann/json.hpp>

#include "records/native_timeline_state_reader.h"
#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

// Holds its own copy of the case's JSON, so a test does not depend on the table's storage.
struct BlendCase {
  std::string name;
  nlohmann::json value;
};
void PrintTo(const BlendCase& c, std::ostream* out) { *out << c.name; }

// Parsed once, on first use, and shared by the list of cases and the test bodies. A missing or
// malformed file makes the parse throw.
const nlohmann::json& table() {
  static const nlohmann::json cases = [] {
    std::ifstream file(QIRO_FIXTURE_DIR "/edge_blend/edge_blend_cases.json");
    return nlohmann::json::parse(file);
  }();
  return cases;
}

std::vector<BlendCase> cases() {
  std::vector<BlendCase> out;
  for (const auto& value : table().at("cases")) out.push_back({value.at("name").get<std::string>(), value});
  return out;
}

// Reports a bad record and returns a default one, since a fatal gtest assertion cannot be used in
// a function that returns a value.
template <class R>
R record(const nlohmann::json& value) {
  auto read = read_native_record<R>(value);
  EXPECT_TRUE(read.ok()) << read.error();
  return read.ok() ? read.value() : R{};
}

class EdgeBlendTest : public CompositorTest, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(EdgeBlendTest, MatchesTheSharedTable) {
  const nlohmann::json& c = GetParam().value;
  Scene scene;
  // The samples are pixel positions, so they mean something only at the size the table was written
  // for.
  ASSERT_EQ(scene.width, table().at("target").at("width").get<uint32_t>());
  ASSERT_EQ(scene.height, table().at("target").at("height").get<uint32_t>());
  auto& surface = scene.surfaces[0];
  surface.sourceUv = record<NativeQuad>(c.at("surface").at("sourceUv"));
  surface.outputTransform = record<NativeQuad>(c.at("surface").at("outputTransform"));
  surface.blend = record<NativeEdgeBlend>(c.at("surface").at("blend"));
  scene.output.transform = record<NativeQuad>(c.at("output").at("transform"));
  scene.output.blend = record<NativeEdgeBlend>(c.at("output").at("blend"));
  const auto& clip = scene.add_clip("white", 2, 2, NativeAlphaMode::None, c.at("clipOpacity").get<float>());
  // Luma 235 with neutral chroma is video white, so the brightness left in a pixel comes from the
  // blends and the clip's opacity.
  scene.set_frame(clip, solid_frame(2, 2, 235, 128, 128));
  render(scene);
  const auto rgba = presented_rgba();
  const int tolerance = table().at("tolerance").get<int>();
  for (const auto& sample : c.at("samples")) {
    // A sample is x, y and one expected level. That level holds for red, green and blue alike, as
    // the clip has no colour, and alpha must be near 255.
    const uint32_t x = sample[0], y = sample[1];
    const int expected = sample[2];
    // Stops at the first pixel outside the tolerance, so a wrong profile gives one message and not
    // one for each sample.
    ASSERT_TRUE(gpu::testing::near_pixel(pixel(rgba, x, y), {expected, expected, expected, 255}, tolerance)) << "pixel " << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(EdgeBlend, EdgeBlendTest, ::testing::ValuesIn(cases()));

}  // namespace
}  // namespace qiro::compositor::testing
