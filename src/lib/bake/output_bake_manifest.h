#pragma once
// "output-bake.json": what a bake folder holds, for whoever looks into it.
// Nothing reads it back.
#include <cstdint>
#include <string>

namespace qiro::bake {

inline constexpr const char* kManifestFileName = "output-bake.json";

struct OutputBakeManifest {
  std::string projectId;
  std::string outputId;
  std::string sequenceId;
  double duration = 0;
  double fps = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Pretty JSON, two-space indent, fields in declaration order, floats in their
// shortest round-trip form with ".0" on whole numbers, no final line break.
std::string serialize_output_bake_manifest(const OutputBakeManifest& manifest);

}  // namespace qiro::bake
