// SPDX-License-Identifier: MIT
#pragma once
/// Fields of the comma-separated files the benchmarks write.

#include <string>
#include <string_view>

namespace benchmark_support {

/// `text` as one quoted field: in double quotes, each double quote in it
/// doubled, so that commas, quotes and line breaks stay inside the field.
std::string quotedCsvField(std::string_view text);

}  // namespace benchmark_support
