// SPDX-License-Identifier: MIT
#include "enrollment.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "image_input.h"
#include "template_text.h"

namespace {

// Calls the library's release once when the enclosing scope is left, however
// it is left. Nothing escapes the destructor: it may run while an exception is
// on its way to main.
class ReleaseGuard {
 public:
  ReleaseGuard(const TemplateLibrary& library, std::ostream& out, std::ostream& errors)
      : library_(library), out_(out), errors_(errors) {}
  ReleaseGuard(const ReleaseGuard&) = delete;
  ReleaseGuard& operator=(const ReleaseGuard&) = delete;

  ~ReleaseGuard() {
    try {
      if (library_.uninit() != 0) {
        out_ << "PS_UninitQELO failed" << std::endl;
      }
    } catch (const std::exception& error) {
      writeQuietly(error.what());
    } catch (...) {
      writeQuietly("An error occured in scope guard");
    }
  }

 private:
  void writeQuietly(const char* text) noexcept {
    try {
      errors_ << text << std::endl;
    } catch (...) {
    }
  }

  const TemplateLibrary& library_;
  std::ostream& out_;
  std::ostream& errors_;
};

// The two-call size protocol: `call` is asked for the length with a null
// buffer, then fills a zero-filled buffer of that length. Both calls get the
// same size variable, which starts at 0 so that a library that writes nothing
// gives an empty template rather than an arbitrary length; what the filling
// call writes there is not read. A length of 0 gives the filling call a null
// buffer too.
template <typename LibraryCall>
std::vector<unsigned char> fetchTemplate(const LibraryCall& call, const std::string& failure) {
  uint32_t templateSize = 0;
  if (call(nullptr, &templateSize) != 0) {
    throw std::runtime_error(failure);
  }
  std::vector<unsigned char> templateBytes(templateSize);
  if (call(templateBytes.empty() ? nullptr : templateBytes.data(), &templateSize) != 0) {
    throw std::runtime_error(failure);
  }
  return templateBytes;
}

}  // namespace

const TemplateLibrary& linkedTemplateLibrary() {
  static const TemplateLibrary library{PS_InitQELO,     PS_Enroll,         PS_EnrollInit,
                                       PS_EnrollUpdate, PS_EnrollGetCount, PS_EnrollFinal,
                                       PS_UninitQELO};
  return library;
}

std::vector<unsigned char> enrollSingle(const TemplateLibrary& library,
                                        const std::filesystem::path& image) {
  const FingerprintImage fingerprint = readImage(image);
  return fetchTemplate(
      [&](unsigned char* templateBuffer, uint32_t* templateSize) {
        return library.enroll(fingerprint.pixels.data(), fingerprint.width, fingerprint.height,
                              templateBuffer, templateSize);
      },
      "PS_Enroll failed for image: " + image.string());
}

std::vector<unsigned char> enrollMultiple(const TemplateLibrary& library,
                                          const std::vector<std::filesystem::path>& images,
                                          uint32_t fingerPosition) {
  void* enrollmentHandle = nullptr;
  if (library.enrollInit(&enrollmentHandle, fingerPosition, static_cast<int32_t>(images.size())) !=
      0) {
    throw std::runtime_error("PS_EnrollInit failed for image: " + images.front().string());
  }
  for (const std::filesystem::path& image : images) {
    const FingerprintImage fingerprint = readImage(image);
    if (library.enrollUpdate(enrollmentHandle, fingerprint.pixels.data(), fingerprint.width,
                             fingerprint.height) != 0) {
      throw std::runtime_error("PS_EnrollUpdate failed for image: " + image.string());
    }
  }

  uint32_t count = 0;
  if (library.enrollGetCount(enrollmentHandle, &count) != 0) {
    throw std::runtime_error("PS_EnrollGetCount failed");
  }
  if (count != images.size()) {
    // The numbers go into the text, never through the console stream, which
    // may carry the hex settings of a template line.
    throw std::runtime_error("Wrong enroll count:\n\tExpected: " + std::to_string(images.size()) +
                             "\n\tActual: " + std::to_string(count));
  }

  return fetchTemplate(
      [&](unsigned char* templateBuffer, uint32_t* templateSize) {
        return library.enrollFinal(enrollmentHandle, templateBuffer, templateSize);
      },
      "PS_EnrollFinal failed");
}

void processImages(const TemplateLibrary& library, const std::vector<std::filesystem::path>& images,
                   uint32_t fingerPosition, std::ostream& out, std::ostream& errors) {
  if (library.init() != 0) {
    throw std::runtime_error("PS_InitQELO failed");
  }
  const ReleaseGuard releaseGuard(library, out, errors);

  checkImagePaths(images);
  const std::vector<unsigned char> templateBytes =
      images.size() == 1 ? enrollSingle(library, images.front())
                         : enrollMultiple(library, images, fingerPosition);
  printTemplate(out, templateBytes);
}
