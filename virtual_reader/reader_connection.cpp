// SPDX-License-Identifier: MIT
#include "reader_connection.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace virtual_reader {
namespace {

constexpr std::chrono::milliseconds kConnectRetryPause(20);

int connectOnce(const std::string& socketPath) {
  sockaddr_un address{};
  if (socketPath.size() >= sizeof address.sun_path) {
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    return -1;
  }
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

std::optional<ReaderConnection> ReaderConnection::connect(const std::string& socketPath,
                                                          std::chrono::milliseconds patience) {
  const auto giveUp = std::chrono::steady_clock::now() + patience;
  while (true) {
    const int descriptor = connectOnce(socketPath);
    if (descriptor >= 0) {
      return ReaderConnection(descriptor);
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(kConnectRetryPause);
  }
}

ReaderConnection::ReaderConnection(ReaderConnection&& other) noexcept
    : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

ReaderConnection& ReaderConnection::operator=(ReaderConnection&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) {
      close(descriptor_);
    }
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

ReaderConnection::~ReaderConnection() {
  if (descriptor_ >= 0) {
    close(descriptor_);
  }
}

bool ReaderConnection::send(const std::vector<uint8_t>& message) {
  std::size_t sent = 0;
  while (sent < message.size()) {
    const ssize_t written =
        ::send(descriptor_, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(written);
  }
  return true;
}

void ReaderConnection::keepSendBufferSmall() {
  // The kernel raises this to its own minimum of a few KiB.
  const int size = 1;
  setsockopt(descriptor_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

}  // namespace virtual_reader
