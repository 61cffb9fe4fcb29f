// GLSL ES 1.0 programs of the preview renderer. Attribute locations are bound
// before linking so that a disabled attribute's constant value (the surface
// gamma during clip draws) always lands on the same location.

export const PREVIEW_ATTRIBUTES = [
  "a_position",
  "a_texCoord",
  "a_worldPoint",
  "a_currentProjectionGamma",
  "a_currentProjectionQuad01",
  "a_currentProjectionQuad23",
  "a_currentProjectionEdge0",
  "a_currentProjectionEdge1",
  "a_currentProjectionEdge2",
  "a_currentProjectionEdge3",
] as const;

export const PARTICLE_ATTRIBUTES = ["a_position", "a_point", "a_alpha", "a_colorMix"] as const;
export const OUTPUT_BLEND_ATTRIBUTES = ["a_position", "a_worldPoint"] as const;

// Shared by both stages of the preview program.
const PREVIEW_VARYINGS = `
varying vec4 v_texWorld;
varying float v_gamma;
varying vec4 v_quad01;
varying vec4 v_quad23;
varying vec4 v_edge0;
varying vec4 v_edge1;
varying vec4 v_edge2;
varying vec4 v_edge3;
`;

export const PREVIEW_VERTEX_SHADER = `
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec2 a_worldPoint;
attribute float a_currentProjectionGamma;
attribute vec4 a_currentProjectionQuad01;
attribute vec4 a_currentProjectionQuad23;
attribute vec4 a_currentProjectionEdge0;
attribute vec4 a_currentProjectionEdge1;
attribute vec4 a_currentProjectionEdge2;
attribute vec4 a_currentProjectionEdge3;
${PREVIEW_VARYINGS}
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  v_texWorld = vec4(a_texCoord, a_worldPoint);
  v_gamma = a_currentProjectionGamma;
  v_quad01 = a_currentProjectionQuad01;
  v_quad23 = a_currentProjectionQuad23;
  v_edge0 = a_currentProjectionEdge0;
  v_edge1 = a_currentProjectionEdge1;
  v_edge2 = a_currentProjectionEdge2;
  v_edge3 = a_currentProjectionEdge3;
}
`;

// The feather of one edge from start to end; edge = (topLength, bottomLength,
// position, gamma). An edge shorter than 0.001 (two coincident corners) does
// not blend, as in the native compositor.
const EDGE_BLEND_FUNCTIONS = `
bool is_nan(float x) { return !(x < 0.0 || x >= 0.0); }

float edgeBlendFactor(vec2 p, vec2 edgeStart, vec2 edgeEnd, vec2 centre, vec4 edge) {
  float gamma = edge.w;
  if (gamma < 0.0 || is_nan(gamma)) return 1.0;
  vec2 span = edgeEnd - edgeStart;
  float spanLength = length(span);
  if (spanLength < 0.001) return 1.0;
  float edgeLength = max(spanLength, 0.001);
  vec2 tangent = span / edgeLength;
  vec2 inward = vec2(-tangent.y, tangent.x);
  float inwardLength = length(inward);
  inward = inwardLength <= 0.001 ? vec2(0.0) : inward / inwardLength;
  if (dot(centre - (edgeStart + edgeEnd) * 0.5, inward) < 0.0) inward = -inward;
  vec2 start = edgeStart + inward * edge.z;
  float along = dot(p - start, tangent) / edgeLength;
  if (is_nan(along) || along < 0.0 || along > 1.0) return 1.0;
  float featherLength = edge.x + (edge.y - edge.x) * along;
  if (!(featherLength > 0.0)) return 1.0;
  float d = dot(p - start, inward);
  if (is_nan(d) || d > featherLength) return 1.0;
  if (d < 0.0) return 0.0;
  float feather = smoothstep(0.0, featherLength, clamp(d, 0.0, featherLength));
  if (is_nan(feather)) return 1.0;
  if (feather <= 0.0) return 0.0;
  return clamp(pow(feather, max(0.01, gamma)), 0.0, 1.0);
}

// An edge left out is one whose factor is 1 wherever the program draws:
// min with it changes nothing, so it is not computed.
float quadBlendFactor(vec2 p, vec2 tl, vec2 tr, vec2 br, vec2 bl, vec4 left, vec4 right, vec4 top, vec4 bottom, float gamma) {
  vec2 centre = (tl + tr + br + bl) * 0.25;
  float f = 1.0;
#if BLEND_LEFT
  f = min(f, edgeBlendFactor(p, tl, bl, centre, left));
#endif
#if BLEND_RIGHT
  f = min(f, edgeBlendFactor(p, tr, br, centre, right));
#endif
#if BLEND_TOP
  f = min(f, edgeBlendFactor(p, tl, tr, centre, top));
#endif
#if BLEND_BOTTOM
  f = min(f, edgeBlendFactor(p, bl, br, centre, bottom));
#endif
  return clamp(pow(f, max(0.01, gamma)), 0.0, 1.0);
}
`;

/** Edge bits of a blend program: the edges whose feather it computes. */
export const BLEND_EDGE_BITS = { left: 1, right: 2, top: 4, bottom: 8 } as const;
export const ALL_BLEND_EDGES = 15;

function edge_defines(edges: number): string {
  const bit = (name: keyof typeof BLEND_EDGE_BITS) => ((edges & BLEND_EDGE_BITS[name]) !== 0 ? 1 : 0);
  return `#define BLEND_LEFT ${bit("left")}\n#define BLEND_RIGHT ${bit("right")}\n#define BLEND_TOP ${bit("top")}\n#define BLEND_BOTTOM ${bit("bottom")}\n`;
}

// Draws that no edge blend can touch (clips, and the parts of a surface
// beyond every feather) skip the blend maths: a fragment shader pays for both
// sides of its branches on a software rasteriser. The colour is the one the
// preview program gives where its blend factor is 1.
export const PLAIN_VERTEX_SHADER = `
attribute vec2 a_position;
attribute vec2 a_texCoord;
varying vec2 v_texCoord;
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  v_texCoord = a_texCoord;
}
`;

export const PLAIN_FRAGMENT_SHADER = `
precision mediump float;
uniform sampler2D u_texture;
uniform float u_opacity;
uniform float u_premultipliedSource;
varying vec2 v_texCoord;
void main() {
  vec2 tc = v_texCoord;
  if (tc.x < 0.0 || tc.x > 1.0 || tc.y < 0.0 || tc.y > 1.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  vec4 colour = texture2D(u_texture, tc);
  gl_FragColor = u_premultipliedSource > 0.5 ? colour * u_opacity : vec4(colour.rgb, colour.a * u_opacity);
}
`;

// u_premultipliedSource: the sequence framebuffer holds premultiplied colour
// (clips are blended into it with separate alpha factors), so the surface
// pass scales the whole texel instead of its alpha alone.
export const preview_fragment_shader = (edges: number) => `${edge_defines(edges)}
precision mediump float;
uniform sampler2D u_texture;
uniform float u_opacity;
uniform float u_premultipliedSource;
${PREVIEW_VARYINGS}
${EDGE_BLEND_FUNCTIONS}
float projectionBlendFactor(vec2 p) {
  if (v_gamma < 0.0 || is_nan(v_gamma)) return 1.0;
  return quadBlendFactor(p, v_quad01.xy, v_quad01.zw, v_quad23.xy, v_quad23.zw, v_edge0, v_edge1, v_edge2, v_edge3, v_gamma);
}
void main() {
  vec2 tc = v_texWorld.xy;
  if (tc.x < 0.0 || tc.x > 1.0 || tc.y < 0.0 || tc.y > 1.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  vec4 colour = texture2D(u_texture, tc);
  float k = u_opacity * projectionBlendFactor(v_texWorld.zw);
  gl_FragColor = u_premultipliedSource > 0.5 ? colour * k : vec4(colour.rgb, colour.a * k);
}
`;

// u_depth: the overlay is drawn once per band region, each draw passing the
// depth test only where that region marked the depth buffer; the depth is
// never shown.
export const OUTPUT_BLEND_VERTEX_SHADER = `
attribute vec2 a_position;
attribute vec2 a_worldPoint;
uniform float u_depth;
varying vec2 v_worldPoint;
void main() {
  gl_Position = vec4(a_position, u_depth, 1.0);
  v_worldPoint = a_worldPoint;
}
`;

// Marks band regions in the depth buffer; draws no colour.
export const REGION_MASK_FRAGMENT_SHADER = `
precision mediump float;
void main() {
  gl_FragColor = vec4(0.0);
}
`;

export const output_blend_fragment_shader = (edges: number) => `${edge_defines(edges)}
precision mediump float;
uniform vec2 u_outputBlendQuad[4];
uniform vec4 u_outputBlendEdgeSettings[4];
uniform vec2 u_outputBlendEdgeGammas[4];
uniform float u_outputBlendGamma;
varying vec2 v_worldPoint;
${EDGE_BLEND_FUNCTIONS}
vec4 outputEdge(int i) {
  vec4 settings = u_outputBlendEdgeSettings[0];
  vec2 gammas = u_outputBlendEdgeGammas[0];
  if (i == 1) { settings = u_outputBlendEdgeSettings[1]; gammas = u_outputBlendEdgeGammas[1]; }
  if (i == 2) { settings = u_outputBlendEdgeSettings[2]; gammas = u_outputBlendEdgeGammas[2]; }
  if (i == 3) { settings = u_outputBlendEdgeSettings[3]; gammas = u_outputBlendEdgeGammas[3]; }
  float gamma = (gammas.y < 0.5 || is_nan(gammas.x)) ? -1.0 : gammas.x;
  return vec4(settings.xyz, gamma);
}
void main() {
  float factor = 1.0;
  if (!is_nan(u_outputBlendGamma)) {
    factor = quadBlendFactor(v_worldPoint, u_outputBlendQuad[0], u_outputBlendQuad[1], u_outputBlendQuad[2], u_outputBlendQuad[3],
      outputEdge(0), outputEdge(1), outputEdge(2), outputEdge(3), u_outputBlendGamma);
  }
  gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0 - factor);
}
`;

export const PARTICLE_VERTEX_SHADER = `
attribute vec2 a_position;
attribute vec2 a_point;
attribute float a_alpha;
attribute float a_colorMix;
varying vec2 v_point;
varying float v_alpha;
varying float v_colorMix;
void main() {
  gl_Position = vec4(a_position, 0.0, 1.0);
  v_point = a_point;
  v_alpha = a_alpha;
  v_colorMix = a_colorMix;
}
`;

// smoothstep(1, 0, r) is written as 1 - smoothstep(0, 1, r): GLSL leaves a
// falling smoothstep undefined.
export const PARTICLE_FRAGMENT_SHADER = `
precision mediump float;
uniform float u_renderMode;
uniform vec4 u_startColor;
uniform vec4 u_endColor;
uniform float u_opacity;
varying vec2 v_point;
varying float v_alpha;
varying float v_colorMix;
void main() {
  float r = 2.0 * length(v_point);
  float alpha;
  if (u_renderMode < 0.5) {
    alpha = r <= 1.0 ? 1.0 : 0.0;
  } else if (u_renderMode > 1.5) {
    alpha = (1.0 - smoothstep(0.0, 1.0, 2.0 * abs(v_point.x))) * (1.0 - smoothstep(0.0, 0.26, abs(v_point.y)));
  } else {
    alpha = 1.0 - smoothstep(0.0, 1.0, r);
  }
  vec4 colour = mix(u_startColor, u_endColor, v_colorMix);
  alpha *= u_opacity * v_alpha;
  gl_FragColor = vec4(colour.rgb, colour.a * alpha);
}
`;

export const PARTICLE_RENDER_MODES: Readonly<Record<string, number>> = { points: 0, softSprites: 1, streaks: 2 };
