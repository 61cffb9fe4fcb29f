#pragma once
// The native file and message dialogs as the plugin commands use them. Every
// call returns at once; the answer arrives later through `done`, on the main
// thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qiro::webview {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

struct OpenDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
  bool multiple = false;
  bool directory = false;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // a folder, a file name or a full path
  std::vector<FileFilter> filters;
};

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // "info", "warning" or "error"
};

class DialogService {
 public:
  virtual ~DialogService() = default;
  // Nothing when cancelled.
  virtual void open(const std::string& window_label, const OpenDialogOptions& options,
                    std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void save(const std::string& window_label, const SaveDialogOptions& options,
                    std::function<void(std::optional<std::string>)> done) = 0;
  virtual void message(const std::string& window_label, const MessageDialogOptions& options,
                       std::function<void()> done) = 0;
};

}  // namespace qiro::webview
