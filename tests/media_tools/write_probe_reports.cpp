// Writes the ffprobe report that get_media_metadata answers for each test
// fixture into a folder, for the front end's metadata tests, and the error
// text it answers for files ffprobe refuses (an empty file, text named .mp4):
//   write_probe_reports tests/fixtures/media_tools
#include <fstream>
#include <iostream>
#include <string>

#include "media_tools/media_probe.h"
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
  const std::pair<std::string, std::string> refused[] = {{"empty.mp4", ""}, {"not_media.mp4", "hello, this is text\n"}};
  for (const auto& [name, contents] : refused) {
    const auto file = fixtures.folder / name;
    std::ofstream(file) << contents;
    auto report = qiro::probe_media_metadata("ffprobe", file.string());
    if (report) {
      std::cerr << name << ": ffprobe read it\n";
      return 1;
    }
    // The folder is a temporary one; the text keeps only the file's name.
    std::string text = report.error();
    const std::string folder = fixtures.folder.string() + "/";
    for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder)) text.erase(at, folder.size());
    std::ofstream(out / (name + ".ffprobe_error.txt")) << text;
  }
  return 0;
}
