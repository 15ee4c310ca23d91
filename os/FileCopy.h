// Copying a file the reader keeps (an attachment's decoded content) to where the user wants it.
// Neither copy ever leaves a partial file behind: what a failed copy wrote is removed, also when a
// signal ends the program half-way (see PartialFile).
#pragma once

#include <string>

namespace os
{

// Whether path names a directory (following a symbolic link, as the shell does).
bool IsDirectory(const std::string &path);

// Whether anything, a dangling symbolic link included, is at path.
bool PathExists(const std::string &path);

// An empty source stands for no bytes: the copy is then an empty file.
// Copies source to target, replacing what is there. The content goes to a new file beside target
// first, which is renamed onto target only once it is complete, so target is either the old file or
// the whole copy. False with the system's error text in error when it fails.
bool CopyFileReplacing(const std::string &source, const std::string &target, std::string &error);

// Copies source to target, a file that must not exist yet: it is created as new, never opened when
// something is there (a symbolic link included, which is never followed). False with the system's
// error text in error when it fails; exists then tells whether that was because target exists.
bool CopyFileToNew(const std::string &source, const std::string &target, std::string &error, bool &exists);

} // namespace os
