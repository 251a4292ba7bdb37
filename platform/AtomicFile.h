#pragma once

#include <string>
#include <string_view>

namespace platform {

// Replaces the file at path with data so that the file is either the old one or the whole new
// one, never a mix: the data go to a temporary file in the same folder, are flushed to disk, and
// the temporary file is then renamed over the target. On failure the target is untouched, the
// temporary file removed, and false returned.
//
// A path that is a symbolic link saves into the file the link names (the link stays). Where the
// folder takes no temporary file but the existing file may be written (a writable file in a
// read-only folder), the file is rewritten in place instead.
bool WriteFileAtomically(const std::string& path, std::string_view data);

// Writes all of data to an open descriptor, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view data);

}  // namespace platform
