#pragma once
// A stand-in Windows host on 127.0.0.1 with its own certificate and
// directory, for client and offline discovery tests.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/harness.hpp"
#include "winrm-sim/host.hpp"

namespace wintest {

// Basic authentication that also keeps every accepted envelope, so tests
// can count the messages of each kind.
class RecordingAuth : public winrmsim::BasicAuthenticator {
 public:
  using BasicAuthenticator::BasicAuthenticator;
  winrmsim::AuthOutcome Accept(const winrmsim::AuthRequest& r) override {
    auto out = BasicAuthenticator::Accept(r);
    if (out.accepted) {
      std::lock_guard<std::mutex> lock(mu_);
      envelopes_.push_back(out.envelope);
    }
    return out;
  }
  std::vector<std::string> With(const std::string& action) {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<std::string> out;
    for (auto& e : envelopes_) {
      if (e.find(">" + action + "</a:Action>") != std::string::npos) out.push_back(e);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> envelopes_;
};

inline const std::string kSendAction = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell/Send";
inline const std::string kReceiveAction = "http://schemas.microsoft.com/wbem/wsman/1/windows/shell/Receive";

struct TempDir {
  TempDir() {
    char t[] = "/tmp/kvctl-win-XXXXXX";
    path = mkdtemp(t);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;
};

// A zip holding the given entries (name, content).
inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  for (const auto& [name, content] : entries) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name.c_str());
    archive_entry_set_filetype(e, AE_IFREG);
    archive_entry_set_perm(e, 0644);
    archive_entry_set_size(e, static_cast<la_int64_t>(content.size()));
    archive_write_header(a, e);
    archive_write_data(a, content.data(), content.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

class WinHostTest : public ::testing::Test {
 protected:
  void StartHost(const std::string& profile = "C:\\Users\\op", winrmsim::ToolBehaviour tool = {}) {
    // One certificate per test process: making one takes a while.
    static TempDir certDir;
    static const auto tls = harness::MakeCertificate(certDir.path);
    ASSERT_TRUE(tls);
    winrmsim::HostOptions o;
    o.certFile = tls->cert;
    o.keyFile = tls->key;
    o.rootDir = dir.path + "/c";
    o.profile = profile;
    o.tool = tool;
    auth = std::make_shared<RecordingAuth>("op", password);
    o.auth = auth;
    host = std::make_unique<winrmsim::Host>(o);
    ASSERT_GT(host->Start(), 0);
  }
  void TearDown() override {
    if (host) host->Stop();
  }
  // The local file standing for a Windows path on the host.
  std::string Local(const std::string& windowsPath) const { return host->LocalPath(windowsPath); }

  TempDir dir;
  std::string password = "Win-Pa55";
  std::shared_ptr<RecordingAuth> auth;
  std::unique_ptr<winrmsim::Host> host;
};

}  // namespace wintest
