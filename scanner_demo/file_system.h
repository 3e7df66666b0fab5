// SPDX-License-Identifier: MIT
#pragma once
/// The few file calls of the image files that differ between platforms, for the demo's
/// saved images and for the image files that qelo-cli and the simulated scanners read.
/// One header, one implementation per platform (file_system_posix.cpp,
/// file_system_win32.cpp), chosen by the build; nothing else of either program calls
/// the platform's file functions. Files are binary and not inherited by child
/// processes; paths are the platform's own (wide on Windows).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace file_system {

/// An open file of the platform: a descriptor or a handle.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

/// What a call that makes a new name gives.
enum class Outcome { Done, NameTaken, Failed };

/// Creates the file `path` for writing in binary, only when no entry of that name
/// exists in any form (a link, even a broken one, included), readable by others as
/// the demo's earlier files were, and not inherited by child processes.
Outcome createNewFile(const std::filesystem::path& path, FileHandle& file);

/// Writes all `size` bytes of `data`; false on any error.
bool writeAll(FileHandle file, const void* data, size_t size);

/// Closes `file`; false when the close reports an error, for then the file may not be
/// whole.
bool closeFile(FileHandle file);

/// Gives the file `from` the name `to` in the same folder, in one step, only when no
/// entry named `to` exists in any form; nothing is replaced or written through. On
/// Done `from` is gone; otherwise it is left as it was.
Outcome moveToNewName(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes the file `path` (a link itself, never its target); false when it fails,
/// absence included.
bool removeFile(const std::filesystem::path& path);

/// Opens the file `path` for reading; false when it cannot be opened.
bool openForReading(const std::filesystem::path& path, FileHandle& file);

/// The size in bytes of the open `file` when it is a regular file; nothing otherwise
/// or when the query fails.
std::optional<std::uint64_t> regularFileSize(FileHandle file);

/// Reads `size` bytes from the file's current position; false at an error or a
/// premature end.
bool readAll(FileHandle file, void* data, size_t size);

/// Opens the file `path` as a C stream for reading ("rb"); null when it cannot be
/// opened.
std::FILE* openStream(const std::filesystem::path& path);

}  // namespace file_system
