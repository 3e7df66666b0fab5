// SPDX-License-Identifier: MIT
// The TIFF library is loaded when the first TIFF file comes, not linked: it
// brings a dozen libraries (the C++ runtime and libm among them), which
// would cost every start of qelo-cli about 0.9 ms (500 starts of a program
// that only links it, against one that does not: 1.52 ms and 0.59 ms each).
#include "tiff_decoder.h"

#include <dlfcn.h>
#include <sys/types.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Neither one row nor one tile of an image the tool takes needs more: 4096
// pixels a side of four 16-bit samples make 128 MiB. The library keeps its
// own allocations, compressed strips among them, to the same.
constexpr std::int64_t kMaximumBufferBytes = 256LL << 20;

// The functions of the TIFF library this decoder calls, bound once.
struct TiffLibrary {
  decltype(&TIFFOpenOptionsAlloc) openOptionsAlloc;
  decltype(&TIFFOpenOptionsFree) openOptionsFree;
  decltype(&TIFFOpenOptionsSetMaxSingleMemAlloc) setMaxSingleMemAlloc;
  decltype(&TIFFOpenOptionsSetErrorHandlerExtR) setErrorHandler;
  decltype(&TIFFOpenOptionsSetWarningHandlerExtR) setWarningHandler;
  decltype(&TIFFClientOpenExt) clientOpen;
  decltype(&TIFFClose) close;
  decltype(&TIFFGetField) getField;
  decltype(&TIFFGetFieldDefaulted) getFieldDefaulted;
  decltype(&TIFFIsTiled) isTiled;
  decltype(&TIFFScanlineSize64) scanlineSize;
  decltype(&TIFFReadScanline) readScanline;
  decltype(&TIFFTileSize64) tileSize;
  decltype(&TIFFTileRowSize64) tileRowSize;
  decltype(&TIFFReadTile) readTile;
};

template <typename Function>
bool bind(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

// Loads the library the build was made against, by its file name at run time
// (TIFF_LIBRARY_SONAME); nothing when it is missing or lacks a function. It
// stays loaded for the rest of the process.
std::optional<TiffLibrary> loadTiffLibrary() {
  void* library = dlopen(TIFF_LIBRARY_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  TiffLibrary tiff{};
  const bool bound =
      bind(library, "TIFFOpenOptionsAlloc", tiff.openOptionsAlloc) &&
      bind(library, "TIFFOpenOptionsFree", tiff.openOptionsFree) &&
      bind(library, "TIFFOpenOptionsSetMaxSingleMemAlloc", tiff.setMaxSingleMemAlloc) &&
      bind(library, "TIFFOpenOptionsSetErrorHandlerExtR", tiff.setErrorHandler) &&
      bind(library, "TIFFOpenOptionsSetWarningHandlerExtR", tiff.setWarningHandler) &&
      bind(library, "TIFFClientOpenExt", tiff.clientOpen) &&
      bind(library, "TIFFClose", tiff.close) && bind(library, "TIFFGetField", tiff.getField) &&
      bind(library, "TIFFGetFieldDefaulted", tiff.getFieldDefaulted) &&
      bind(library, "TIFFIsTiled", tiff.isTiled) &&
      bind(library, "TIFFScanlineSize64", tiff.scanlineSize) &&
      bind(library, "TIFFReadScanline", tiff.readScanline) &&
      bind(library, "TIFFTileSize64", tiff.tileSize) &&
      bind(library, "TIFFTileRowSize64", tiff.tileRowSize) &&
      bind(library, "TIFFReadTile", tiff.readTile);
  if (!bound) return std::nullopt;
  return tiff;
}

const TiffLibrary* tiffLibrary() {
  static const std::optional<TiffLibrary> library = loadTiffLibrary();
  return library ? &*library : nullptr;
}

// The stream as the library reads it: offsets count from where the TIFF
// data start.
struct Stream {
  std::FILE* file;
  off_t start;
};

tmsize_t readStream(thandle_t handle, void* data, tmsize_t size) {
  auto* stream = static_cast<Stream*>(handle);
  return static_cast<tmsize_t>(std::fread(data, 1, static_cast<std::size_t>(size), stream->file));
}
tmsize_t writeNothing(thandle_t, void*, tmsize_t) { return -1; }
toff_t seekStream(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<Stream*>(handle);
  off_t origin = stream->start;
  if (whence == SEEK_CUR) origin = ftello(stream->file);
  if (whence == SEEK_END &&
      (fseeko(stream->file, 0, SEEK_END) != 0 || (origin = ftello(stream->file)) < 0)) {
    return static_cast<toff_t>(-1);
  }
  const off_t target = origin + static_cast<off_t>(offset);
  if (origin < 0 || target < stream->start || fseeko(stream->file, target, SEEK_SET) != 0) {
    return static_cast<toff_t>(-1);
  }
  return static_cast<toff_t>(target - stream->start);
}
int closeNothing(thandle_t) { return 0; }
toff_t streamSize(thandle_t handle) {
  auto* stream = static_cast<Stream*>(handle);
  const off_t position = ftello(stream->file);
  if (position < 0 || fseeko(stream->file, 0, SEEK_END) != 0) return 0;
  const off_t end = ftello(stream->file);
  fseeko(stream->file, position, SEEK_SET);
  return end > stream->start ? static_cast<toff_t>(end - stream->start) : 0;
}
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// The tool writes nothing but its own lines: the library's messages are
// dropped, and a file it cannot read gives the usual failure line.
int dropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

class TiffCloser {
 public:
  TiffCloser(const TiffLibrary& library, TIFF* tiff) : library_(library), tiff_(tiff) {}
  TiffCloser(const TiffCloser&) = delete;
  TiffCloser& operator=(const TiffCloser&) = delete;
  ~TiffCloser() { library_.close(tiff_); }

 private:
  const TiffLibrary& library_;
  TIFF* tiff_;
};

TIFF* openStream(const TiffLibrary& library, Stream& stream) {
  TIFFOpenOptions* options = library.openOptionsAlloc();
  if (options == nullptr) return nullptr;
  library.setMaxSingleMemAlloc(options, kMaximumBufferBytes);
  library.setErrorHandler(options, dropMessage, nullptr);
  library.setWarningHandler(options, dropMessage, nullptr);
  // "m": the stream is read, never mapped.
  TIFF* tiff = library.clientOpen("image", "rm", &stream, readStream, writeNothing, seekStream,
                                  closeNothing, streamSize, mapNothing, unmapNothing, options);
  library.openOptionsFree(options);
  return tiff;
}

// Where a pixel's first sample lies in a row, and what grey each value of it
// gives.
struct SampleLayout {
  int bitsPerSample = 0;
  int samplesPerPixelInRow = 1;  // 1 for planes stored apart: the first plane is read
  std::vector<unsigned char> greyOfValue;
};

// A palette whose entries all lie below 256 was written with 8-bit entries
// by mistake, as the TIFF library's own conversion to RGB assumes too.
bool holdsEightBitEntries(const std::uint16_t* red, const std::uint16_t* green,
                          const std::uint16_t* blue, std::size_t count) {
  for (std::size_t index = 0; index < count; ++index) {
    if (red[index] >= 256 || green[index] >= 256 || blue[index] >= 256) return false;
  }
  return true;
}

std::optional<SampleLayout> sampleLayout(const TiffLibrary& library, TIFF* tiff) {
  std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0, format = 0;
  if (library.getFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) != 1 ||
      library.getFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) != 1 ||
      library.getFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) != 1 ||
      library.getFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format) != 1 ||
      library.getField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
    return std::nullopt;
  }
  const bool colour = photometric == PHOTOMETRIC_RGB;
  const bool known = photometric == PHOTOMETRIC_MINISBLACK ||
                     photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_PALETTE ||
                     colour;
  const bool sized = bits == 8 || bits == 16 || (!colour && (bits == 1 || bits == 2 || bits == 4));
  if (!known || !sized || format != SAMPLEFORMAT_UINT || samples < (colour ? 3 : 1)) {
    return std::nullopt;
  }
  SampleLayout layout;
  layout.bitsPerSample = bits;
  layout.samplesPerPixelInRow = planar == PLANARCONFIG_CONTIG ? samples : 1;
  const std::size_t values = std::size_t{1} << bits;
  layout.greyOfValue.resize(values);
  if (photometric == PHOTOMETRIC_PALETTE) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (library.getField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) != 1) return std::nullopt;
    const int shift = holdsEightBitEntries(red, green, blue, values) ? 0 : 8;
    for (std::size_t value = 0; value < values; ++value) {
      layout.greyOfValue[value] = static_cast<unsigned char>(red[value] >> shift);
    }
    return layout;
  }
  const std::size_t maximum = values - 1;
  for (std::size_t value = 0; value < values; ++value) {
    const std::size_t grey = bits == 16 ? value >> 8 : value * 255 / maximum;
    layout.greyOfValue[value] =
        static_cast<unsigned char>(photometric == PHOTOMETRIC_MINISWHITE ? 255 - grey : grey);
  }
  return layout;
}

// The grey of pixels `first` to `end` - 1, whose samples start at `row`,
// written to grey[first] to grey[end - 1]. Samples of 16 bits are in the
// machine's byte order.
void convertRow(const SampleLayout& layout, const unsigned char* row, std::size_t first,
                std::size_t end, unsigned char* grey) {
  const auto stride = static_cast<std::size_t>(layout.samplesPerPixelInRow);
  for (std::size_t x = first; x < end; ++x) {
    const std::size_t sample = (x - first) * stride;
    std::size_t value = 0;
    if (layout.bitsPerSample == 16) {
      std::uint16_t wide = 0;
      std::memcpy(&wide, row + 2 * sample, sizeof wide);
      value = wide;
    } else {
      const std::size_t bit = sample * static_cast<std::size_t>(layout.bitsPerSample);
      const unsigned shift = 8 - static_cast<unsigned>(layout.bitsPerSample) - bit % 8;
      value = (row[bit / 8] >> shift) & ((1U << layout.bitsPerSample) - 1);
    }
    grey[x] = layout.greyOfValue[value];
  }
}

bool readStrips(const TiffLibrary& library, TIFF* tiff, const SampleLayout& layout,
                FingerprintImage& image) {
  const std::int64_t rowBytes = library.scanlineSize(tiff);
  if (rowBytes <= 0 || rowBytes > kMaximumBufferBytes) return false;
  std::vector<unsigned char> row(static_cast<std::size_t>(rowBytes));
  const auto width = static_cast<std::size_t>(image.width);
  for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(image.height); ++y) {
    if (library.readScanline(tiff, row.data(), y, 0) != 1) return false;
    convertRow(layout, row.data(), 0, width, image.pixels.data() + y * width);
  }
  return true;
}

bool readTiles(const TiffLibrary& library, TIFF* tiff, const SampleLayout& layout,
               FingerprintImage& image) {
  std::uint32_t tileWidth = 0, tileHeight = 0;
  if (library.getField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
      library.getField(tiff, TIFFTAG_TILELENGTH, &tileHeight) != 1 || tileWidth == 0 ||
      tileHeight == 0) {
    return false;
  }
  const std::int64_t tileBytes = library.tileSize(tiff);
  const std::int64_t rowBytes = library.tileRowSize(tiff);
  if (tileBytes <= 0 || tileBytes > kMaximumBufferBytes || rowBytes <= 0 ||
      rowBytes * tileHeight > tileBytes) {
    return false;
  }
  std::vector<unsigned char> tile(static_cast<std::size_t>(tileBytes));
  const auto width = static_cast<std::uint32_t>(image.width);
  const auto height = static_cast<std::uint32_t>(image.height);
  // The positions count in 64 bits: a tile may be wider than 2^31 pixels.
  for (std::uint64_t top = 0; top < height; top += tileHeight) {
    for (std::uint64_t left = 0; left < width; left += tileWidth) {
      if (library.readTile(tiff, tile.data(), static_cast<std::uint32_t>(left),
                           static_cast<std::uint32_t>(top), 0, 0) < 0) {
        return false;
      }
      const std::uint64_t right = std::min<std::uint64_t>(left + tileWidth, width);
      for (std::uint64_t y = top; y < height && y - top < tileHeight; ++y) {
        unsigned char* greyRow = image.pixels.data() + y * width;
        convertRow(layout, tile.data() + (y - top) * static_cast<std::size_t>(rowBytes), left,
                   right, greyRow);
      }
    }
  }
  return true;
}

}  // namespace

bool hasTiffSignature(const unsigned char* data, std::size_t size) {
  if (size < 4) return false;
  const bool littleEndian =
      data[0] == 'I' && data[1] == 'I' && data[3] == 0 && (data[2] == 42 || data[2] == 43);
  const bool bigEndian =
      data[0] == 'M' && data[1] == 'M' && data[2] == 0 && (data[3] == 42 || data[3] == 43);
  return littleEndian || bigEndian;
}

std::optional<FingerprintImage> decodeTiff(std::FILE* file, DecodeExtent extent) {
  const TiffLibrary* library = tiffLibrary();
  if (library == nullptr) return std::nullopt;
  Stream stream{file, ftello(file)};
  if (stream.start < 0) return std::nullopt;
  TIFF* tiff = openStream(*library, stream);
  if (tiff == nullptr) return std::nullopt;
  const TiffCloser closer(*library, tiff);

  std::uint32_t width = 0, height = 0;
  if (library->getField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      library->getField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0 ||
      width > kMaximumImageSide || height > kMaximumImageSide) {
    return std::nullopt;
  }
  const std::optional<SampleLayout> layout = sampleLayout(*library, tiff);
  if (!layout) return std::nullopt;
  FingerprintImage image;
  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  if (extent == DecodeExtent::SizeOnly) return image;
  image.pixels.resize(std::size_t{width} * height);
  const bool read = library->isTiled(tiff) ? readTiles(*library, tiff, *layout, image)
                                           : readStrips(*library, tiff, *layout, image);
  if (!read) return std::nullopt;
  return image;
}
