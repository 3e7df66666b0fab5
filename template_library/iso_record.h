// SPDX-License-Identifier: MIT
#pragma once
/// Finger minutiae records in the ISO/IEC 19794-2:2005 format, every field
/// big-endian:
///
///   offset  size  field
///        0     4  "FMR\0"
///        4     4  version " 20\0"
///        8     4  total record length in bytes (30 + 6 x minutiae for one view)
///       12     2  capture equipment: 4-bit certification flag, 12-bit device type
///       14     2  image width in pixels
///       16     2  image height in pixels
///       18     2  x resolution in pixels per cm (197 for 500 dpi)
///       20     2  y resolution in pixels per cm
///       22     1  number of finger views (1)
///       23     1  reserved, 0
///   then per view:
///        0     1  finger position (0 to 10)
///        1     1  view number (high 4 bits) and impression type (low 4 bits)
///        2     1  finger quality (0 to 100)
///        3     1  number of minutiae (at most 255)
///   then per minutia (6 bytes):
///        0     2  type (high 2 bits: 01 ending, 10 bifurcation, 00 other), x (14 bits)
///        2     2  reserved (high 2 bits, 0), y (14 bits)
///        4     1  angle in units of 360/256 degrees
///        5     1  quality (0 to 100)
///   then a 2-byte extended data block length, 0 when there is none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "minutia.h"

namespace qelo {

constexpr std::size_t kRecordHeaderSize = 24;
constexpr std::size_t kViewHeaderSize = 4;
constexpr std::size_t kMinutiaSize = 6;
constexpr std::size_t kExtendedDataLengthSize = 2;
constexpr std::size_t kMaximumRecordMinutiae = 255;
constexpr uint16_t kPixelsPerCentimetre = 197;  // 500 dpi

/// Encodes an angle in radians (any value) as the record's angle byte, rounded
/// to the nearest unit of 360/256 degrees.
uint8_t encodeAngle(double radians);

/// Decodes the record's angle byte into radians in [0, 2π).
double decodeAngle(uint8_t units);

/// Encodes `view` as a record with one finger view. With more than 255
/// minutiae only the 255 of highest quality are kept (ties keep their order);
/// coordinates are clamped to 14 bits and the image size to 16 bits.
std::vector<uint8_t> writeIsoRecord(const FingerView& view);

/// One finger view of a record with the fields a FingerView leaves out.
struct IsoRecordView {
  FingerView view;
  uint8_t viewNumber = 0;           ///< high 4 bits of the view's second byte
  uint16_t extendedDataLength = 0;  ///< bytes of extended data after the minutiae
};

/// Every field of a well-formed record.
struct IsoRecord {
  uint32_t length = 0;
  uint8_t certificationFlag = 0;  ///< 4 bits
  uint16_t deviceType = 0;        ///< 12 bits
  uint16_t xResolution = 0;       ///< pixels per cm
  uint16_t yResolution = 0;
  std::vector<IsoRecordView> views;  ///< at least one; all share the image size
};

/// What `readIsoRecord` found: the record, or what is wrong with the bytes, as
/// a phrase such as "truncated: 20 bytes, a record header needs 24".
struct IsoRecordReading {
  std::optional<IsoRecord> record;
  std::string error;
};

/// Reads a record of exactly `size` bytes, saying what is wrong when the bytes
/// are not one: wrong format or version, a length field that disagrees with
/// the size, no views, a view or its minutiae or extended data running past
/// the end, a minutia of the reserved type 11, bytes after the last view.
IsoRecordReading readIsoRecord(const uint8_t* bytes, std::size_t size);

/// Parses a record and returns its first finger view (angles decoded to
/// radians, minutiae in record order), or nothing when the bytes are not a
/// well-formed record of exactly `size` bytes.
std::optional<FingerView> parseIsoRecord(const uint8_t* bytes, std::size_t size);

/// Same as above, for a whole buffer.
std::optional<FingerView> parseIsoRecord(const std::vector<uint8_t>& bytes);

}  // namespace qelo
