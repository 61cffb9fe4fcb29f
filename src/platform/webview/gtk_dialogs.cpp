/*
 * Shows GTK file choosers and message boxes over a window and hands the result to a callback.
 * Opening, saving and messaging all return as soon as the dialog is on screen, so the answer
 * arrives later, from a signal handler run by the GTK main loop. Until then the callback lives in
 * a heap allocation passed as the signal's user data, and the handler that runs it also deletes
 * it. File choosers finish on "response", message boxes on "destroy".
 */
#include <filesystem>

#include "platform/webview/gtk_host_impl.h"

namespace qiro::webview {
namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      // Extensions match in any letter case.
      std::string pattern = "*.";
      // Each letter becomes a two-character class and anything without case stays as it is, so
      // "mp3" gives "*.[mM][pP]3". The ASCII functions ignore the locale and leave the bytes of
      // multibyte UTF-8 characters unchanged.
      for (char c : extension) {
        const char lower = static_cast<char>(g_ascii_tolower(c));
        const char upper = static_cast<char>(g_ascii_toupper(c));
        if (lower == upper) pattern += c;
        else pattern += std::string("[") + lower + upper + "]";
      }
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);  // takes the filter
  }
}

// Keeps the callback alive until the dialog answers.
template <class Done>
struct DialogCall {
  // The reference obtained at creation. A native chooser is not a widget that its parent window
  // owns, so the response handler has to drop this reference itself.
  GtkFileChooserNative* dialog;
  Done done;
};

// GTK passes ownership of both the list and its strings to the caller, so each string is copied
// and freed before the list nodes go. An empty selection is a null list and gives an empty vector.
std::vector<std::string> chosen_files(GtkFileChooser* chooser) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = files; it; it = it->next) {
    paths.emplace_back(static_cast<char*>(it->data));
    g_free(it->data);
  }
  g_slist_free(files);
  return paths;
}

}  // namespace

void GtkDialogs::open(const std::string& window_label, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>>)> done) {
  const GtkFileChooserAction action =
      options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr,
                                                             host_.gtk_window_of(window_label), action, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple);
  if (options.default_path) {
    if (std::filesystem::is_directory(*options.default_path)) gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
    else gtk_file_chooser_set_filename(chooser, options.default_path->c_str());
  }
  add_filters(chooser, options.filters);
  using Call = DialogCall<std::function<void(std::optional<std::vector<std::string>>)>>;
  auto* call = new Call{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     auto* call = static_cast<Call*>(data);
                     std::optional<std::vector<std::string>> paths;
                     // Any other response, such as cancel or closing the dialog, leaves the
                     // optional empty, which is how the caller tells a dismissal from a choice.
                     if (response == GTK_RESPONSE_ACCEPT) paths = chosen_files(GTK_FILE_CHOOSER(native));
                     call->done(std::move(paths));
                     // Released only after the callback has run and the paths have been read,
                     // since the chooser may be destroyed here.
                     g_object_unref(call->dialog);
                     delete call;
                   }),
                   call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDialogs::save(const std::string& window_label, const SaveDialogOptions& options,
                      std::function<void(std::optional<std::string>)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title ? options.title->c_str() : nullptr, host_.gtk_window_of(window_label),
                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks about replacing an existing file before it reports acceptance, so an accepted path
  // has already been confirmed.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (options.default_path) {
    const std::filesystem::path path = *options.default_path;
    if (std::filesystem::is_directory(path)) {
      gtk_file_chooser_set_current_folder(chooser, path.c_str());
    } else {
      // The file to save may not exist yet, so folder and name are set separately:
      // "/tmp/out/a.txt" opens "/tmp/out" with "a.txt" filled in. A bare "a.txt", or a parent that
      // is not a directory, still suggests the name but leaves the folder to GTK.
      if (path.has_parent_path() && std::filesystem::is_directory(path.parent_path()))
        gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
  }
  add_filters(chooser, options.filters);
  using Call = DialogCall<std::function<void(std::optional<std::string>)>>;
  auto* call = new Call{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer data) {
                     auto* call = static_cast<Call*>(data);
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       auto paths = chosen_files(GTK_FILE_CHOOSER(native));
                       if (!paths.empty()) path = paths.front();
                     }
                     call->done(std::move(path));
                     g_object_unref(call->dialog);
                     delete call;
                   }),
                   call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void GtkDialogs::message(const std::string& window_label, const MessageDialogOptions& options,
                         std::function<void()> done) {
  // An unrecognised kind falls through to the info style.
  const GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                              : options.kind == "warning" ? GTK_MESSAGE_WARNING
                                                          : GTK_MESSAGE_INFO;
  // The text goes through "%s" because this parameter is a printf format; a percent sign in the
  // message would otherwise be read as a conversion.
  GtkWidget* dialog = gtk_message_dialog_new(host_.gtk_window_of(window_label), GTK_DIALOG_DESTROY_WITH_PARENT, type,
                                             GTK_BUTTONS_OK, "%s", options.message.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), options.title ? options.title->c_str() : host_.options.app_name.c_str());
  auto* call = new std::function<void()>(std::move(done));
  // Answered once, whether dismissed or destroyed with its parent.
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint, gpointer) {
                     // Destroying the dialog emits "destroy", whose handler below runs the
                     // callback. Calling it here as well would answer twice.
                     gtk_widget_destroy(GTK_WIDGET(dialog));
                   }),
                   nullptr);
  g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* call = static_cast<std::function<void()>*>(data);
                     (*call)();
                     delete call;
                   }),
                   call);
  gtk_widget_show(dialog);
}

}  // namespace qiro::webview
