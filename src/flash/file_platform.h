#pragma once

// Operating-system file calls behind the image operations. Names are UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelkora::os {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

enum class EntryKind { None, File, Directory };
enum class FileShare { Readers, Nobody };

// Attribute query; does not open the entry.
EntryKind QueryEntry(const std::string& name);
// Opens an existing file read-only. Readers: others may read, nobody may write.
// Nobody: no other open of the file succeeds while this one is held. When it fails, in_use
// (if given) tells whether another open of the file kept it out.
FileHandle OpenForReading(const std::string& name, FileShare share, bool* in_use = nullptr);
// Count read, 0 at the end, -1 on failure.
std::int64_t ReadFile(FileHandle file, void* buffer, std::size_t count);
// Like ReadFile, from the given offset, leaving the file's position alone; safe from several
// threads on one handle.
std::int64_t ReadFileAt(FileHandle file, void* buffer, std::size_t count, std::int64_t offset);
enum class SeekFrom { Begin, Current, End };
// New position, -1 on failure.
std::int64_t SeekFile(FileHandle file, std::int64_t offset, SeekFrom from);
bool CloseFile(FileHandle file);

}  // namespace zelkora::os
