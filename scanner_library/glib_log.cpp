// SPDX-License-Identifier: MIT
#include "glib_log.h"

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace kryd {
namespace {

GLogWriterOutput writeToStandardError(GLogLevelFlags level, const GLogField* fields,
                                      gsize fieldCount, gpointer wanted) {
  if (wanted == nullptr) {
    return G_LOG_WRITER_HANDLED;
  }
  // Debug messages pass where G_MESSAGES_DEBUG names their domain (or "all").
  const char* domain = nullptr;
  for (gsize index = 0; index < fieldCount; ++index) {
    if (std::strcmp(fields[index].key, "GLIB_DOMAIN") == 0) {
      domain = static_cast<const char*>(fields[index].value);
    }
  }
  if (g_log_writer_default_would_drop(level, domain)) {
    return G_LOG_WRITER_HANDLED;
  }
  gchar* line = g_log_writer_format_fields(level, fields, fieldCount, FALSE);
  std::fprintf(stderr, "%s\n", line);
  std::fflush(stderr);
  g_free(line);
  return G_LOG_WRITER_HANDLED;
}

}  // namespace

bool glibLogWanted(const char* variableValue) {
  return variableValue != nullptr && *variableValue != '\0' && std::strcmp(variableValue, "0") != 0;
}

void installGlibLogWriter() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    // Any non-null user data means "let through".
    static int letThrough = 1;
    g_log_set_writer_func(writeToStandardError,
                          glibLogWanted(std::getenv(kLogVariable)) ? &letThrough : nullptr,
                          nullptr);
  });
}

}  // namespace kryd
