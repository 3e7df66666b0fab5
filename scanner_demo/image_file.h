#pragma once
/// Numbered JPEG files of captured images. Runs on the thread of a capture job.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

/// The first name "N_fingerprint.jpg", N counted from 0, under which no entry (a file,
/// a directory, or a link whose target exists) lies in `directory`; the name is
/// relative to it. Starts at `firstNumber`. Returns nothing when an existence query
/// fails for another reason than absence.
std::optional<std::string> nextImageFileName(
    const std::filesystem::path& directory = std::filesystem::path("."), uint64_t firstNumber = 0);

/// Writes `width` x `height` grey bytes as a baseline JPEG of quality 100 under the
/// next free name in `directory` and prints "Image saved in " and the name, or
/// "Failed to save fingerprint image". Never overwrites an entry nor writes through a
/// link; removes a file left partly written.
void saveImage(const uint8_t* image, uint64_t width, uint64_t height, std::ostream& out,
               const std::filesystem::path& directory = std::filesystem::path("."));
