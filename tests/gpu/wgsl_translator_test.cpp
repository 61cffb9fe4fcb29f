/*
 * Small WGSL sources go through translate(), and the tests check either its error text or the GLSL
 * that emit_stage() makes from the resulting module. One module can be emitted several times, once
 * for each stage and entry point. The GLSL is searched as plain text, so a change of generated
 * names or spacing fails these tests even where the shader would mean the same.
 */
#include <gtest/gtest.h>

#include "platform/gpu/wgsl/glsl_emitter.h"
#include "platform/gpu/wgsl/translator.h"

namespace qiro::gpu::wgsl {
namespace {

TEST(WgslTranslator, UnsupportedOrWrongCodeFailsWithLineAndColumn) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"fn f() -> f32 {\n  for (var i = 0; i < 3; i++) {}\n  return 1.0;\n}", "line 2, column 3: unsupported construct 'for'"},
      {"@group(0) @binding(0) var<uniform> u: vec4<f32>;", "line 1, column 26: unsupported construct: address spaces"},
      {"fn f() -> f32 {\n  let x = 1.0;\n  x = 2.0;\n  return x;\n}", "line 3, column 3: cannot assign to 'x'"},
      {"fn f(a: i32) -> f32 {\n  return a * 1.5;\n}", "line 2, column 12: a float value cannot become i32"},
      {"fn f() -> f32 {\n  return y;\n}", "line 2, column 10: unknown name 'y'"},
      {"fn f(v: vec2<f32>) -> f32 {\n  return v.z;\n}", "line 2, column 12: invalid swizzle 'z'"},
      {"fn f() -> f32 {\n  let m = mat2x2<f32>();\n  return 1.0;\n}", "line 2, column 11: unsupported construct 'mat2x2'"},
      {"fn f(x: f32) -> f32 {\n  if (x > 0.0) { return 1.0; }\n}", "line 1, column 1: function 'f' does not return"},
      {"fn f() -> f32 {\n  return 1.0 $ 2.0;\n}", "line 2, column 14: unexpected character '$'"},
      {"@compute fn main() {}", "line 1, column 1: unsupported attribute '@compute'"},
      {"struct S { @location(0) @interpolate(linear) k: f32, };", "line 1, column 25: unsupported interpolation 'linear'"},
      {"struct In { @location(0) @interpolate(flat) p: vec4<f32>, };\n"
       "struct Out { @builtin(position) pos: vec4<f32>, };\n"
       "@vertex fn vs_main(in: In) -> Out {\n  var out: Out;\n  out.pos = in.p;\n  return out;\n}",
       "line 1, column 45: vertex inputs cannot be flat"},
  };
  for (const Case& c : cases) {
    auto result = translate(c.source);
    ASSERT_FALSE(result.ok()) << c.source;
    // rfind with position 0 matches at the very start or not at all, so expected is a prefix and
    // the message may go on after it.
    EXPECT_EQ(result.error().rfind(c.expected, 0), 0u) << "got: " << result.error();
  }
}

TEST(WgslTranslator, AbstractLiteralsTakeTheFloatTypeGlslNeeds) {
  auto module = translate(R"(
struct In { @location(0) p: vec2<f32>, };
struct Out { @builtin(position) pos: vec4<f32>, @location(0) k: f32, };
fn scale(x: f32) -> f32 {
  let twice = x * 2;
  var sum = 0.0;
  sum += max(twice, 1) + clamp(x, 0, 1);
  return sum;
}
@vertex fn vs_main(in: In) -> Out {
  var out: Out;
  out.pos = vec4<f32>(in.p, 0, 1);
  out.k = scale(in.p.x);
  return out;
}
)");
  ASSERT_TRUE(module.ok()) << module.error();
  // The first star unwraps the result, the second the pointer it holds, so the result has to be
  // checked before this.
  auto stage = emit_stage(**module, Stage::Vertex, "vs_main");
  ASSERT_TRUE(stage.ok()) << stage.error();
  const std::string& glsl = stage->glsl;
  // The source writes 2, 1 and 0 without a decimal point beside f32 operands. Each must come out
  // as a float literal, inside an operator, a built-in call and a constructor alike.
  EXPECT_NE(glsl.find("(q_x * 2.0)"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("max(q_twice, 1.0)"), std::string::npos) << glsl;
  EXPECT_NE(glsl.find("vec4(q_in.q_p, 0.0, 1.0)"), std::string::npos) << glsl;
  // The struct's one member gives one vertex input; the count is asserted because the next line
  // indexes the list.
  ASSERT_EQ(stage->vertex_inputs.size(), 1u);
  EXPECT_EQ(stage->vertex_inputs[0].location, 0);
}

// GL links a program only when both stages give a varying the same
// interpolation.
TEST(WgslTranslator, FlatMembersAreFlatInBothStages) {
  auto module = translate(R"(
struct In { @location(0) p: vec4<f32>, };
struct Out { @builtin(position) pos: vec4<f32>, @location(0) @interpolate(flat) k: f32, @location(1) uv: vec2<f32>, };
@vertex fn vs_main(in: In) -> Out {
  var out: Out;
  out.pos = in.p;
  out.k = in.p.x;
  out.uv = in.p.xy;
  return out;
}
@fragment fn fs_main(in: Out) -> @location(0) vec4<f32> {
  return vec4<f32>(in.k, in.uv, 1.0);
}
)");
  ASSERT_TRUE(module.ok()) << module.error();
  auto vertex = emit_stage(**module, Stage::Vertex, "vs_main");
  auto fragment = emit_stage(**module, Stage::Fragment, "fs_main");
  ASSERT_TRUE(vertex.ok() && fragment.ok());
  // Varyings are named by their location, not their member: k at location 0 becomes q_varying0.
  // Both stages must arrive at the same name for GL to match them.
  EXPECT_NE(vertex->glsl.find("flat out float q_varying0;"), std::string::npos) << vertex->glsl;
  EXPECT_NE(fragment->glsl.find("flat in float q_varying0;"), std::string::npos) << fragment->glsl;
  // The newline in front matters: without it the search would also succeed inside "flat out vec2
  // q_varying1;" and miss a wrongly flat varying.
  EXPECT_NE(vertex->glsl.find("\nout vec2 q_varying1;"), std::string::npos) << vertex->glsl;
  EXPECT_NE(fragment->glsl.find("\nin vec2 q_varying1;"), std::string::npos) << fragment->glsl;
}

}  // namespace
}  // namespace qiro::gpu::wgsl
