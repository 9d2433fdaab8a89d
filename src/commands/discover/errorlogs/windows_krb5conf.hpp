#pragma once
// The krb5.conf written for a run from the Kerberos vault, and the two
// rewrites applied to it.
#include <string>

namespace discover::errorlogs {

// Points every kdc line of the [realms] section at `address`.
std::string pinKDCToIP(const std::string& text, const std::string& address);

// Makes Kerberos prefer TCP unless the text already says anything about it.
std::string ensureKrbTCP(const std::string& text);

// A krb5.conf in the temporary directory, named kvctl-krb5-<random>.conf,
// readable by its owner only; removed when the object goes away or Remove
// is called.
class tempKrb5Conf {
 public:
  // Empty path and the error text when the file cannot be written.
  static tempKrb5Conf Write(const std::string& content, std::string& error);
  tempKrb5Conf() = default;
  tempKrb5Conf(tempKrb5Conf&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  tempKrb5Conf& operator=(tempKrb5Conf&& other) noexcept;
  ~tempKrb5Conf() { Remove(); }
  const std::string& path() const { return path_; }
  void Remove();

 private:
  std::string path_;
};

}  // namespace discover::errorlogs
