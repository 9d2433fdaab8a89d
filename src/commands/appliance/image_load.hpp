#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace appliance {

// Spinner on its own thread while a long load runs. It writes a frame every
// interval until stopped, then "\r"; Stop() returns once it has ended.
class ProgressIndicator {
 public:
  using Writer = std::function<void(const std::string&)>;
  explicit ProgressIndicator(Writer write,
                             std::chrono::milliseconds interval = std::chrono::milliseconds(150));
  ~ProgressIndicator();
  ProgressIndicator(const ProgressIndicator&) = delete;
  ProgressIndicator& operator=(const ProgressIndicator&) = delete;

  void Start();
  void Stop();

  static const char* const kFrames[10];

 private:
  void run();

  Writer write_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// Loads containers.tar from the current directory into the container engine
// under the indicator; false (the failure printed) when setup must stop.
bool loadContainers();

}  // namespace appliance
