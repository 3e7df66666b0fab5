// SPDX-License-Identifier: MIT
#pragma once
/// An input stream buffer for tests: gives `before` at once, then blocks until
/// `open` is called from another thread, then gives `after` and ends.

#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <string>

class GatedInput : public std::streambuf {
 public:
  GatedInput(std::string before, std::string after)
      : before_(std::move(before)), after_(std::move(after)) {}

  /// Lets the reader go on past `before`; any thread.
  void open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 protected:
  int_type underflow() override {
    if (part_ == 0) {
      part_ = 1;
      if (!before_.empty()) return serve(before_);
    }
    if (part_ == 1) {
      part_ = 2;
      std::unique_lock<std::mutex> lock(mutex_);
      opened_.wait(lock, [this] { return open_; });
      if (!after_.empty()) return serve(after_);
    }
    return traits_type::eof();
  }

 private:
  int_type serve(std::string& text) {
    setg(text.data(), text.data(), text.data() + text.size());
    return traits_type::to_int_type(text[0]);
  }

  std::string before_;
  std::string after_;
  int part_ = 0;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};
