// The file dialogs: one table entry per kind of file the user chooses (FileDialogType,
// host/host.h), with its title, filters and kind; the filter each type last used, kept for
// the run; and the default extension a save dialog adds. The desktop program shows the
// dialogs; what they offer and what becomes of the chosen name is decided here.
//
//   RememberedFilters filters;                     // one per run
//   const FileDialogInfo& info = file_dialog_info(type);
//   ... show info.title and file_dialog_filter_texts(type), preselect filters.get(type) ...
//   std::string path = file_dialog_finish(filters, type, chosen_filter, chosen_path);
//   if (path.empty()) return;                      // cancelled
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"

inline constexpr int kFileDialogTypeCount = 14;

enum class FileDialogKind {
  open,                 // an existing file
  save_without_prompt,  // a new name; an existing file is replaced without asking
  save_with_prompt,     // a new name; replacing an existing file is asked first
};

struct FileDialogFilter {
  const char* label;     // as the list shows it
  const char* patterns;  // file name patterns separated by ";", such as "*.bas;*.txt"
};

struct FileDialogInfo {
  FileDialogType type;
  const char* title;
  std::span<const FileDialogFilter> filters;  // the last one takes all files
  FileDialogKind kind;
  // Added to a saved name without a dot ("" for open dialogs). The screenshot dialog's
  // depends on its filter: see file_dialog_default_extension.
  const char* default_extension;
  // Save memory as CAS asks for the start, end and entry addresses beside the name.
  bool address_fields;
};

// The table entry of a type.
const FileDialogInfo& file_dialog_info(FileDialogType type);

// Each filter as one name-filter text, "label (pattern pattern)", the form file dialogs
// take apart: the patterns in the last parentheses, separated by spaces, with "*.*" as "*"
// (all files, also those without a dot in their names). A dialog told to hide those
// details shows the label as the table gives it.
std::vector<std::string> file_dialog_filter_texts(FileDialogType type);

// The extension a save dialog adds with this filter chosen (0 = the first): for the
// screenshot dialog "gif" (its first filter), "png" (its third) or "bmp" (the BMP and the
// all-files filter); for the video dialog "avi", "mkv" or "mp4" by its filter ("avi" for all
// files); "" for an open dialog.
const char* file_dialog_default_extension(FileDialogType type, int filter_index);

// The chosen path as a save dialog delivers it: when the whole path holds no dot, "." and
// the default extension are added. A dot anywhere counts, also in a folder's name, so
// "my.files/game" stays as it is. Open dialogs and empty paths are left alone.
std::string with_default_extension(FileDialogType type, int filter_index, std::string path);

// The filter each dialog type last used, for the rest of the run; every type starts at its
// first filter (0).
class RememberedFilters {
 public:
  int get(FileDialogType type) const;
  // An index outside the type's filters is ignored.
  void set(FileDialogType type, int filter_index);

 private:
  std::array<int, kFileDialogTypeCount> filters_{};
};

// What a dialog's answer becomes: "" when it was cancelled (an empty path); otherwise the
// path with with_default_extension applied, and the filter remembered for the type.
std::string file_dialog_finish(RememberedFilters& filters, FileDialogType type, int filter_index,
                               std::string_view chosen_path);
