#pragma once
// The playback description the front end sends to the engine, and the bake
// start request that carries one. Plain values that own all of their data;
// records refer to each other only through id texts.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qiro {

enum class NativeAlphaMode { None, Straight, Premultiplied, Unknown };

// "None", "Straight", "Premultiplied" or "Unknown": the form decoder keys use.
const char* native_alpha_mode_debug_name(NativeAlphaMode mode);

// True for every mode but None: the decoders then deliver an alpha plane.
inline bool native_alpha_mode_has_alpha(NativeAlphaMode mode) { return mode != NativeAlphaMode::None; }

struct NativePoint {
  double x = 0.0;
  double y = 0.0;
};

struct NativeQuad {
  NativePoint topLeft;
  NativePoint topRight;
  NativePoint bottomRight;
  NativePoint bottomLeft;
};

// Fields in alphabetical order: the array form follows it.
struct NativeBlendEdge {
  double bottomLength = 0.0;
  bool enabled = false;
  double gamma = 0.0;
  double position = 0.0;
  double topLength = 0.0;
};

struct NativeEdgeBlend {
  bool enabled = false;
  NativeBlendEdge left;
  NativeBlendEdge right;
  NativeBlendEdge top;
  NativeBlendEdge bottom;
  double gamma = 0.0;
};

struct NativeParticle {
  uint32_t sourceWidth = 0;
  uint32_t sourceHeight = 0;
  int64_t seed = 0;
  std::string emitterType;
  double emitterX = 0.0;
  double emitterY = 0.0;
  double emitterWidth = 0.0;
  double emitterHeight = 0.0;
  double emitterRate = 0.0;
  double lifetime = 0.0;
  double size = 0.0;
  double speed = 0.0;
  double spread = 0.0;
  double gravity = 0.0;
  double drag = 0.0;
  double alphaPower = 0.0;
  double sizeEndScale = 0.0;
  std::string forceType;
  double forceStrength = 0.0;
  std::string colorStart;
  std::string colorEnd;
  std::string renderMode;
  std::string blendMode;
};

struct NativeClip {
  std::string id;
  std::string sequenceId;
  std::string path;
  double start = 0.0;
  double duration = 0.0;
  double sourceIn = 0.0;
  float opacity = 0.0f;
  bool isVideo = false;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  NativeAlphaMode alphaMode = NativeAlphaMode::None;
  std::optional<std::string> staticFrameBase64;
  std::optional<NativeParticle> particle;
  NativeQuad transform;
};

struct NativeSequence {
  std::string id;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t renderWidth = 0;
  uint32_t renderHeight = 0;
};

struct NativeSurface {
  std::string id;
  std::optional<std::string> sourceSequenceId;
  NativeQuad sourceUv;
  NativeQuad outputTransform;
  NativeEdgeBlend blend;
  bool enabled = false;
  double timelineOffset = 0.0;
};

struct NativeOutput {
  std::string id;
  std::optional<std::string> displayId;
  double aspectRatio = 0.0;
  NativeQuad transform;
  NativeEdgeBlend blend;
  bool enabled = false;
};

struct NativeTimelineState {
  uint64_t syncRevision = 0;
  double currentTime = 0.0;
  bool isPlaying = false;
  double playbackRate = 1.0;
  std::vector<NativeClip> clips;
  std::vector<NativeSequence> sequences;
  std::string fallbackSequenceId;
  uint32_t sequenceWidth = 0;
  uint32_t sequenceHeight = 0;
  std::optional<uint32_t> renderWidth;
  std::optional<uint32_t> renderHeight;
  std::optional<double> renderScale;
  std::vector<NativeSurface> surfaces;
  std::vector<NativeOutput> outputs;
  bool bakeMode = false;
  std::optional<int64_t> bakeFrameIndex;
  std::optional<double> bakeTargetTime;
};

struct NativeOutputBakeStartRequest {
  std::string directory;
  std::string outputId;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  NativeTimelineState timelineState;
};

}  // namespace qiro
