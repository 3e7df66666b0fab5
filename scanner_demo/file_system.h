// SPDX-License-Identifier: MIT
#pragma once
/// The few file calls of the image files that differ between platforms. One header,
/// one implementation per platform (file_system_posix.cpp here), chosen by the build;
/// nothing else of the demo calls the platform's file functions.

#include <cstddef>
#include <cstdint>
#include <filesystem>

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

}  // namespace file_system
