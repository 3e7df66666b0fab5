// SPDX-License-Identifier: MIT
#pragma once
/// Keeps GLib's and libfprint's log messages off standard output, which belongs to the
/// program that loaded the library.

namespace kryd {

/// The environment variable that lets the messages through, on standard error.
inline constexpr const char* kLogVariable = "KRYD_LIBFPRINT_LOG";

/// Whether the messages are let through for this value of the variable: any value but
/// empty or "0".
bool glibLogWanted(const char* variableValue);

/// Installs the process's GLib log writer once: quiet unless KRYD_LIBFPRINT_LOG lets the
/// messages through, then on standard error alone (debug messages only where GLib's own
/// G_MESSAGES_DEBUG asks for them). GLib takes one writer per process and aborts at a second
/// one, so a host program that uses GLib must not install a writer of its own.
void installGlibLogWriter();

}  // namespace kryd
