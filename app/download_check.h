// Why there is no download to import, as the screen says it.
#ifndef WOSDB_APP_DOWNLOAD_CHECK_H_
#define WOSDB_APP_DOWNLOAD_CHECK_H_

#include <string>

#include "services/file_system.h"

namespace wos {

// The sentence for a `name` that is not a plain file, with a leading blank
// and no full stop: " There is no file data.txt" when nothing of that name
// is there (a directory is no file either), otherwise what stands there:
// " data.txt is a named pipe, not a file", "... a device, not a file",
// "... a socket, not a file", " data.txt is not a plain file".
std::string NoDownloadText(FileSystem& fs, const std::string& name);
// The run's own message: the sentence with a full stop, filled with blanks
// to 44 characters (" There is no file data.txt." and 17 blanks).
std::string NoDownloadMessage(FileSystem& fs, const std::string& name);

}  // namespace wos

#endif  // WOSDB_APP_DOWNLOAD_CHECK_H_
