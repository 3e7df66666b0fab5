// SPDX-License-Identifier: MIT
#pragma once
/// The template as one line of hexadecimal text.

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

/// The process-wide text style of the template: "plain", "cstyle" or "pretty".
extern std::string outputFormat;

/// Writes `bytes` as one hex line in `format` ("plain", "cstyle", "pretty")
/// and flushes. The stream keeps its base-16, fill and case settings.
void writeTemplateText(std::ostream& out, const std::vector<unsigned char>& bytes,
                       std::string_view format);

/// Writes `templateBytes` to `out` in `outputFormat`. Throws std::runtime_error
/// when the line cannot be written, so that a lost template is never a success.
void printTemplate(std::ostream& out, const std::vector<unsigned char>& templateBytes);
