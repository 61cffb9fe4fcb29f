// Writes the ffprobe report that get_media_metadata answers for each test
// fixture into a folder, for the front end's metadata tests:
//   write_probe_reports tests/fixtures/media_tools
#include <fstream>
#include <iostream>

#include "lib/media_tools/media_probe.h"
#include "media_fixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: write_probe_reports <folder>\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const auto& fixtures = media_test::media_fixtures();
  for (const auto& [name, recipe] : media_test::fixture_recipes()) {
    auto report = qiro::probe_media_metadata("ffprobe", (fixtures.folder / name).string());
    if (!report) {
      std::cerr << name << ": " << report.error() << "\n";
      return 1;
    }
    // The temporary folder says nothing; the file name does.
    (*report)["format"]["filename"] = name;
    std::ofstream(out / (name + ".ffprobe.json")) << report->dump(2) << "\n";
  }
  return 0;
}
