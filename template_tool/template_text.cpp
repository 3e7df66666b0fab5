// SPDX-License-Identifier: MIT
#include "template_text.h"

#include <iomanip>
#include <stdexcept>

std::string outputFormat;

void writeTemplateText(std::ostream& out, const std::vector<unsigned char>& bytes,
                       std::string_view format) {
  const bool cStyle = format == "cstyle";
  const std::string_view separator = cStyle ? ", " : format == "pretty" ? " " : "";
  const std::string_view prefix = cStyle ? "0x" : "";
  const bool upperCase = format != "plain";

  for (std::size_t index = 0; index < bytes.size(); ++index) {
    out << prefix << std::hex << std::setfill('0')
        << (upperCase ? std::uppercase : std::nouppercase) << std::setw(2)
        << static_cast<unsigned>(bytes[index]);
    if (index + 1 < bytes.size()) {
      out << separator;
    }
  }
  out << std::endl;
}

void printTemplate(std::ostream& out, const std::vector<unsigned char>& templateBytes) {
  writeTemplateText(out, templateBytes, outputFormat);
  if (!out) {
    throw std::runtime_error("Failed to write the template to standard output");
  }
}
