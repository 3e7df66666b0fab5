// SPDX-License-Identifier: MIT
#pragma once
/// Numbered JPEG files of captured images. Runs on the thread of a capture job.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

/// The first name "N_fingerprint.jpg", N counted from 0, under which no entry of any
/// kind (a file, a directory, a link, broken or looping ones included) lies in
/// `directory`; the name is relative to it. Starts at `firstNumber`. Returns nothing
/// when an existence query fails for another reason than absence.
std::optional<std::string> nextImageFileName(
    const std::filesystem::path& directory = std::filesystem::path("."), uint64_t firstNumber = 0);

/// Writes `width` x `height` grey bytes as a baseline JPEG of quality 100 under the
/// next free name in `directory` and prints "Image saved in " and the name, or
/// "Failed to save fingerprint image". The file is written under a temporary name in
/// `directory` and takes its numbered name only once whole, so that name never shows
/// a partial file; never overwrites an entry nor writes through a link; leaves no
/// temporary file behind on failure.
void saveImage(const uint8_t* image, uint64_t width, uint64_t height, std::ostream& out,
               const std::filesystem::path& directory = std::filesystem::path("."));

/// For an exit that will not wait for a capture still saving: removes the temporary
/// file of every save under way and keeps it from taking a numbered name, so that the
/// save can only fail. Any thread.
void abandonUnfinishedSaves();
