/*
 * Looks up what kind of entry bears the name and words that as a screen message of at least 44
 * characters.
 */
#include "app/download_check.h"

namespace wos {

std::string NoDownloadText(FileSystem& fs, const std::string& name) {
  switch (fs.KindOf(name)) {
    case EntryKind::kNamedPipe:
      return " " + name + " is a named pipe, not a file";
    case EntryKind::kDevice:
      return " " + name + " is a device, not a file";
    case EntryKind::kSocket:
      return " " + name + " is a socket, not a file";
    case EntryKind::kOther:
      return " " + name + " is not a plain file";
    // A plain file gets the same sentence as a missing one, so callers rule it out first.
    case EntryKind::kNone:
    case EntryKind::kPlainFile:
    case EntryKind::kDirectory:
      break;
  }
  return " There is no file " + name;
}

std::string NoDownloadMessage(FileSystem& fs, const std::string& name) {
  constexpr size_t kWidth = 44;
  std::string text = NoDownloadText(fs, name) + ".";
  // Only pads; without the test, resize would cut a long name.
  if (text.size() < kWidth) text.resize(kWidth, ' ');
  return text;
}

}  // namespace wos
