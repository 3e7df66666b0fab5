// SPDX-License-Identifier: MIT
#include "iso_record.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <utility>

#include "angles.h"
#include "rounding.h"

namespace qelo {
namespace {

// Converts a finger view to and from the bytes of an ISO/IEC 19794-2:2005 minutiae record. Writing
// produces a record with a single view, clamping values to their fields and dropping the minutiae
// of lowest quality when there are too many. Reading checks the header and the length field first,
// then takes the views one after another, and the first problem found ends it with a message
// instead of a record. `parseIsoRecord` sits on top of that and keeps just the first view. The
// byte reader does no bounds checks of its own, so each run of reads has to follow a size check.
constexpr int kMaximumCoordinate = (1 << 14) - 1;

// Appends big-endian values to a vector it only refers to, which must outlive the writer. `byte`
// masks its argument, so `word` can pass the whole value: 0x1234 becomes 0x12, then 0x34.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void byte(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value & 0xFFu)); }
  void word(unsigned value) {
    byte(value >> 8);
    byte(value);
  }
  void doubleWord(uint32_t value) {
    word(value >> 16);
    word(value & 0xFFFFu);
  }

 private:
  std::vector<uint8_t>& bytes_;
};

// A cursor over a buffer it does not own, reading big-endian values. Reads and `skip` move on
// unchecked, so callers ask `has` first.
class ByteReader {
 public:
  ByteReader(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  // Subtracting, rather than adding `count` to the position, rules out overflow for a large count.
  // It relies on the position never having passed the size.
  bool has(std::size_t count) const { return count <= size_ - position_; }
  unsigned byte() { return bytes_[position_++]; }
  unsigned word() {
    // The high byte is read in a statement of its own because C++ leaves the order in which the
    // operands of `|` are evaluated open.
    unsigned high = byte();
    return (high << 8) | byte();
  }
  uint32_t doubleWord() {
    uint32_t high = word();
    return (high << 16) | word();
  }
  void skip(std::size_t count) { position_ += count; }
  std::size_t position() const { return position_; }

 private:
  const uint8_t* bytes_;
  std::size_t size_;
  std::size_t position_ = 0;
};

unsigned clampTo(int value, int maximum) { return static_cast<unsigned>(std::clamp(value, 0, maximum)); }

// The minutiae to write: all of them, or the 255 of highest quality in their
// original order.
std::vector<Minutia> recordMinutiae(const std::vector<Minutia>& minutiae) {
  if (minutiae.size() <= kMaximumRecordMinutiae) return minutiae;
  std::vector<std::size_t> order(minutiae.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Being stable, the sort favours the earlier of two minutiae of equal quality at the cut. With
  // room for two, qualities 50, 80, 50 give the order 1, 0, 2, cut to 1, 0, and sorting the
  // indices again yields 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return minutiae[a].quality > minutiae[b].quality;
  });
  order.resize(kMaximumRecordMinutiae);
  std::sort(order.begin(), order.end());
  std::vector<Minutia> kept;
  kept.reserve(order.size());
  for (std::size_t index : order) kept.push_back(minutiae[index]);
  return kept;
}

// Reads finger view `index` (counted from 1 in messages) into `record`, or
// returns what is wrong with it.
std::string readView(ByteReader& reader, unsigned index, IsoRecordView& record) {
  const std::string name = "finger view " + std::to_string(index);
  if (!reader.has(kViewHeaderSize)) return "truncated in the header of " + name;
  FingerView& view = record.view;
  view.fingerPosition = static_cast<uint8_t>(reader.byte());
  const unsigned viewAndImpression = reader.byte();
  // The view number is in the high four bits and the impression type in the low four: 0x12 is view
  // 1, type 2.
  record.viewNumber = static_cast<uint8_t>(viewAndImpression >> 4);
  view.impressionType = static_cast<uint8_t>(viewAndImpression & 0x0Fu);
  view.quality = static_cast<uint8_t>(reader.byte());
  const unsigned count = reader.byte();
  // One check covers all announced minutiae and the extended data length after them, so the loop
  // reads without further checks.
  if (!reader.has(count * kMinutiaSize + kExtendedDataLengthSize)) {
    return name + " announces " + std::to_string(count) +
           " minutiae, more than the record has room for";
  }
  view.minutiae.clear();
  for (unsigned i = 0; i < count; ++i) {
    unsigned typeAndX = reader.word();
    unsigned y = reader.word();
    Minutia minutia;
    // The top two bits hold the type and the other 14 the x coordinate: 0x4064 is type 1 at x =
    // 100. Type 3 is refused before the cast to `MinutiaType`.
    unsigned type = typeAndX >> 14;
    if (type == 3) {
      return "minutia " + std::to_string(i + 1) + " of " + name + " has the reserved type 11";
    }
    minutia.type = static_cast<MinutiaType>(type);
    minutia.x = static_cast<int>(typeAndX & 0x3FFFu);
    // The two high bits of the y word are ignored.
    minutia.y = static_cast<int>(y & 0x3FFFu);
    minutia.angle = decodeAngle(static_cast<uint8_t>(reader.byte()));
    minutia.quality = static_cast<uint8_t>(reader.byte());
    view.minutiae.push_back(minutia);
  }
  record.extendedDataLength = static_cast<uint16_t>(reader.word());
  if (!reader.has(record.extendedDataLength)) {
    return "the extended data of " + name + " (" + std::to_string(record.extendedDataLength) +
           " bytes) runs past the end of the record";
  }
  // Extended data is passed over unread; only its length is kept.
  reader.skip(record.extendedDataLength);
  return {};
}

}  // namespace

// Subtracting the floor brings any angle, negative ones too, into one turn: -π/2 is -0.25 turns,
// becomes 0.75 and is stored as 192. An angle just short of a full turn can round up to 256, which
// the mask wraps to 0.
uint8_t encodeAngle(double radians) {
  double turns = radians / kTwoPi;
  turns -= std::floor(turns);
  long units = roundToInt(turns * 256.0);
  return static_cast<uint8_t>(units & 0xFF);
}

// Gives angles from 0 to just under 2π; 64 units are π/2.
double decodeAngle(uint8_t units) { return units * (kTwoPi / 256.0); }

std::vector<uint8_t> writeIsoRecord(const FingerView& view) {
  std::vector<Minutia> minutiae = recordMinutiae(view.minutiae);
  // The length field comes before the minutiae, so the size is worked out in advance. It must
  // equal the bytes written, as `readIsoRecord` refuses any difference.
  const auto length = static_cast<uint32_t>(kRecordHeaderSize + kViewHeaderSize +
                                            minutiae.size() * kMinutiaSize +
                                            kExtendedDataLengthSize);
  std::vector<uint8_t> bytes;
  bytes.reserve(length);
  ByteWriter writer(bytes);
  for (char c : {'F', 'M', 'R', '\0', ' ', '2', '0', '\0'}) writer.byte(static_cast<unsigned>(c));
  writer.doubleWord(length);
  writer.word(0);  // no certification, device type 0
  writer.word(clampTo(view.width, 0xFFFF));
  writer.word(clampTo(view.height, 0xFFFF));
  writer.word(kPixelsPerCentimetre);
  writer.word(kPixelsPerCentimetre);
  writer.byte(1);  // one finger view
  writer.byte(0);
  writer.byte(view.fingerPosition);
  writer.byte(view.impressionType & 0x0Fu);  // view number 0 in the high bits
  writer.byte(std::min<unsigned>(view.quality, 100));
  writer.byte(static_cast<unsigned>(minutiae.size()));
  for (const Minutia& minutia : minutiae) {
    unsigned type = static_cast<unsigned>(minutia.type) & 0x3u;
    // Clamping keeps x within 14 bits so that it can't spill into the type: 20000 is written as
    // 16383, and -5 as 0.
    writer.word((type << 14) | clampTo(minutia.x, kMaximumCoordinate));
    writer.word(clampTo(minutia.y, kMaximumCoordinate));
    writer.byte(encodeAngle(minutia.angle));
    writer.byte(std::min<unsigned>(minutia.quality, 100));
  }
  writer.word(0);  // no extended data
  return bytes;
}

IsoRecordReading readIsoRecord(const uint8_t* bytes, std::size_t size) {
  static const uint8_t kFormat[4] = {'F', 'M', 'R', 0};
  static const uint8_t kVersion[4] = {' ', '2', '0', 0};
  IsoRecordReading reading;
  // Returns a copy of `reading` with the error set and the record still empty, which is how
  // callers recognise failure.
  auto fail = [&reading](std::string error) {
    reading.error = std::move(error);
    return reading;
  };
  // A null pointer is reported as 0 bytes. Past this check the header fields can be read without
  // asking `has`.
  if (bytes == nullptr || size < kRecordHeaderSize) {
    return fail("truncated: " + std::to_string(bytes == nullptr ? 0 : size) +
                " bytes, a record header needs " + std::to_string(kRecordHeaderSize));
  }
  if (!std::equal(kFormat, kFormat + 4, bytes)) {
    return fail("not a finger minutiae record: it does not begin with \"FMR\"");
  }
  if (!std::equal(kVersion, kVersion + 4, bytes + 4)) {
    return fail("unsupported version: only \" 20\" (ISO/IEC 19794-2:2005) is read");
  }
  ByteReader reader(bytes, size);
  reader.skip(8);
  IsoRecord record;
  record.length = reader.doubleWord();
  // The length field must match the buffer exactly; the two directions are told apart only for the
  // message.
  if (record.length > size) {
    return fail("truncated: the length field says " + std::to_string(record.length) +
                " bytes, there are " + std::to_string(size));
  }
  if (record.length < size) {
    return fail("wrong length field: it says " + std::to_string(record.length) +
                " bytes, there are " + std::to_string(size));
  }
  const unsigned equipment = reader.word();
  record.certificationFlag = static_cast<uint8_t>(equipment >> 12);
  record.deviceType = static_cast<uint16_t>(equipment & 0x0FFFu);
  // Width and height stand once in the record header, so they are read into a model view that each
  // finger view starts from as a copy.
  IsoRecordView first;
  first.view.width = static_cast<int>(reader.word());
  first.view.height = static_cast<int>(reader.word());
  record.xResolution = static_cast<uint16_t>(reader.word());
  record.yResolution = static_cast<uint16_t>(reader.word());
  const unsigned views = reader.byte();
  reader.byte();
  if (views == 0) return fail("no finger views: the view count is 0");
  for (unsigned i = 0; i < views; ++i) {
    IsoRecordView view = first;
    std::string error = readView(reader, i + 1, view);
    if (!error.empty()) return fail(std::move(error));
    record.views.push_back(std::move(view));
  }
  // The views must use up the record to its last byte. The position can't exceed the size here, so
  // the difference doesn't wrap.
  if (reader.position() != size) {
    return fail(std::to_string(size - reader.position()) + " bytes follow the last of " +
                std::to_string(views) + " finger views");
  }
  reading.record = std::move(record);
  return reading;
}

// `front` is valid because a record without views has already been refused. The error text and any
// further views are dropped.
std::optional<FingerView> parseIsoRecord(const uint8_t* bytes, std::size_t size) {
  IsoRecordReading reading = readIsoRecord(bytes, size);
  if (!reading.record) return std::nullopt;
  return std::move(reading.record->views.front().view);
}

std::optional<FingerView> parseIsoRecord(const std::vector<uint8_t>& bytes) {
  return parseIsoRecord(bytes.data(), bytes.size());
}

}  // namespace qelo
