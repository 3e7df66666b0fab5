// SPDX-License-Identifier: MIT
#pragma once
/// A file written under a temporary name in its folder and given its real name only
/// once whole, so that its real name never shows a partly written file.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <vector>

#include "file_system.h"

/// The staged files of a process that are still being written, so that an exit which
/// cannot wait for them can take them away.
class StagingArea {
 public:
  /// Removes the temporary file of every staged file not yet published and refuses
  /// them their real names from now on; they can only fail. For an exit that will not
  /// wait for their threads. Any thread.
  void abandon();

 private:
  friend class StagedFile;
  std::mutex mutex_;
  std::set<std::filesystem::path> temporaries_;
  bool abandoned_ = false;
};

/// The area of the whole process. Never destroyed, since threads that write files may
/// outlive `main`.
StagingArea& processStagingArea();

/// One file being written. Its temporary name ".fingerprint-<hex digits>.part" is a
/// hidden name of the same folder that is never a capture's name. The temporary file
/// is removed on every way out but publication.
class StagedFile {
 public:
  /// Creates the temporary file in `directory`, exclusively: no existing entry is
  /// replaced or written through. `isOpen` tells whether that worked.
  explicit StagedFile(const std::filesystem::path& directory,
                      StagingArea& area = processStagingArea());
  /// Closes and removes the temporary file unless it was published.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  bool isOpen() const { return file_ != file_system::kNoFile; }

  /// Appends `size` bytes, buffered. Does nothing once a write has failed.
  void write(const void* data, size_t size);

  /// Writes what is buffered and closes the file. False when any write, or the close,
  /// failed, or the file never opened; the file is then not whole.
  bool finish();

  /// Gives the finished file the name `path`, which must lie in the same folder, in one
  /// step and only when no entry of that name exists in any form. NameTaken leaves the
  /// file staged for another name; Failed also when the file is not finished or the
  /// area was abandoned.
  file_system::Outcome publishAs(const std::filesystem::path& path);

 private:
  bool flush();

  StagingArea& area_;
  std::filesystem::path temporary_;
  file_system::FileHandle file_ = file_system::kNoFile;
  std::vector<unsigned char> buffer_;
  bool failed_ = false;
  bool finished_ = false;
  bool published_ = false;
};
