#include "iso_record.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "angles.h"
#include "rounding.h"

namespace qelo {
namespace {

constexpr int kMaximumCoordinate = (1 << 14) - 1;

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

class ByteReader {
 public:
  ByteReader(const uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  bool has(std::size_t count) const { return count <= size_ - position_; }
  unsigned byte() { return bytes_[position_++]; }
  unsigned word() {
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

bool parseView(ByteReader& reader, FingerView& view) {
  if (!reader.has(kViewHeaderSize)) return false;
  view.fingerPosition = static_cast<uint8_t>(reader.byte());
  view.impressionType = static_cast<uint8_t>(reader.byte() & 0x0Fu);
  view.quality = static_cast<uint8_t>(reader.byte());
  unsigned count = reader.byte();
  if (!reader.has(count * kMinutiaSize + kExtendedDataLengthSize)) return false;
  view.minutiae.clear();
  for (unsigned i = 0; i < count; ++i) {
    unsigned typeAndX = reader.word();
    unsigned y = reader.word();
    Minutia minutia;
    unsigned type = typeAndX >> 14;
    if (type == 3) return false;
    minutia.type = static_cast<MinutiaType>(type);
    minutia.x = static_cast<int>(typeAndX & 0x3FFFu);
    minutia.y = static_cast<int>(y & 0x3FFFu);
    minutia.angle = decodeAngle(static_cast<uint8_t>(reader.byte()));
    minutia.quality = static_cast<uint8_t>(reader.byte());
    view.minutiae.push_back(minutia);
  }
  unsigned extendedLength = reader.word();
  if (!reader.has(extendedLength)) return false;
  reader.skip(extendedLength);
  return true;
}

}  // namespace

uint8_t encodeAngle(double radians) {
  double turns = radians / kTwoPi;
  turns -= std::floor(turns);
  long units = roundToInt(turns * 256.0);
  return static_cast<uint8_t>(units & 0xFF);
}

double decodeAngle(uint8_t units) { return units * (kTwoPi / 256.0); }

std::vector<uint8_t> writeIsoRecord(const FingerView& view) {
  std::vector<Minutia> minutiae = recordMinutiae(view.minutiae);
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
    writer.word((type << 14) | clampTo(minutia.x, kMaximumCoordinate));
    writer.word(clampTo(minutia.y, kMaximumCoordinate));
    writer.byte(encodeAngle(minutia.angle));
    writer.byte(std::min<unsigned>(minutia.quality, 100));
  }
  writer.word(0);  // no extended data
  return bytes;
}

std::optional<FingerView> parseIsoRecord(const uint8_t* bytes, std::size_t size) {
  static const uint8_t kMagic[8] = {'F', 'M', 'R', 0, ' ', '2', '0', 0};
  if (bytes == nullptr || size < kRecordHeaderSize) return std::nullopt;
  if (!std::equal(kMagic, kMagic + 8, bytes)) return std::nullopt;
  ByteReader reader(bytes, size);
  reader.skip(8);
  if (reader.doubleWord() != size) return std::nullopt;
  reader.word();  // capture equipment
  FingerView first;
  first.width = static_cast<int>(reader.word());
  first.height = static_cast<int>(reader.word());
  reader.word();  // resolutions
  reader.word();
  unsigned views = reader.byte();
  reader.byte();
  if (views == 0) return std::nullopt;
  for (unsigned i = 0; i < views; ++i) {
    FingerView view = first;
    if (!parseView(reader, view)) return std::nullopt;
    if (i == 0) first = view;
  }
  if (reader.position() != size) return std::nullopt;
  return first;
}

std::optional<FingerView> parseIsoRecord(const std::vector<uint8_t>& bytes) {
  return parseIsoRecord(bytes.data(), bytes.size());
}

}  // namespace qelo
