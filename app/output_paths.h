#pragma once
// The files a pass writes besides the console: checks made before anything is
// written, so a bad folder ends the program before it starts, and the careful
// replacement of a result file.
#include <string>

namespace Skelvar2 {

// Whether a new file can be made in `folder`: it is created and removed again.
bool folderAcceptsFiles(const std::string& folder);

// The output folder exists (or is created now, when its parent exists) and
// accepts files. False with a one-line reason in `error` otherwise; then
// nothing was created.
bool prepareOutputFolder(const std::string& folder, std::string& error);

// A file can be written at `path`: it is not a folder and its folder accepts
// files. Writes nothing that stays. False with a one-line reason in `error`.
bool checkResultFile(const std::string& path, std::string& error);

// Replaces the file at `path` with `text`: written to "<path>.tmp", synced,
// closed and renamed over `path`. Every step is checked; on failure the
// temporary file is removed and an existing file at `path` stays as it was.
bool replaceFile(const std::string& path, const std::string& text);

}  // namespace Skelvar2
