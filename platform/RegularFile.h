#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Files that users pick (profiles, firmware images) are read whole into memory. Nothing a user
// can pick should be able to make the tool allocate without bound or hang: only regular files
// are read, and only up to a cap that no real file of the tool comes near.
inline constexpr uint64_t kMaxReadFileSize = 16u * 1024u * 1024u;

enum class FileReadResult {
  Ok,
  CannotOpen,  // missing, unreadable, not a regular file (a folder, a pipe, a device), or a short read
  TooLarge,    // a regular file above the cap; nothing of it was read
};

// Reads the whole regular file at path into out. size receives the file's size whenever the
// file could be examined (also when it is too large); out is left empty on any failure.
FileReadResult ReadRegularFile(const std::string& path, uint64_t maxSize, std::string& out, uint64_t* size = nullptr);

}  // namespace platform
