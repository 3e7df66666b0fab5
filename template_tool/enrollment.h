// SPDX-License-Identifier: MIT
#pragma once
/// Building one template from image files through the template library.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "qelo.h"

/// The seven functions of the template library, so that tests can stand in
/// for it. The tool itself uses linkedTemplateLibrary().
struct TemplateLibrary {
  decltype(&PS_InitQELO) init;
  decltype(&PS_Enroll) enroll;
  decltype(&PS_EnrollInit) enrollInit;
  decltype(&PS_EnrollUpdate) enrollUpdate;
  decltype(&PS_EnrollGetCount) enrollGetCount;
  decltype(&PS_EnrollFinal) enrollFinal;
  decltype(&PS_UninitQELO) uninit;
};

/// The library qelo-cli is linked with.
const TemplateLibrary& linkedTemplateLibrary();

/// Builds the template of one image with the two-call size protocol.
/// Throws std::runtime_error "PS_Enroll failed for image: " + path.
std::vector<unsigned char> enrollSingle(const TemplateLibrary& library,
                                        const std::filesystem::path& image);

/// Builds one template from several images of the finger at `fingerPosition`,
/// reading each image right before the library takes it in. Throws
/// std::runtime_error naming the step that failed.
std::vector<unsigned char> enrollMultiple(const TemplateLibrary& library,
                                          const std::vector<std::filesystem::path>& images,
                                          uint32_t fingerPosition);

/// Sets the library up, checks every path, builds the template from `images`
/// and prints it to `out` in outputFormat; releases the library on every way
/// out once it was set up. A failed release is reported as a line on `out`;
/// an exception while releasing goes to `errors` and never leaves.
void processImages(const TemplateLibrary& library, const std::vector<std::filesystem::path>& images,
                   uint32_t fingerPosition, std::ostream& out, std::ostream& errors);
