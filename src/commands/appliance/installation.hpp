#pragma once
// Conventions every appliance command relies on: how lines are printed, who
// the current user is, where the pointer file lives, how the env file reads.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace appliance {

// A message alone, or a message and its value in one print separated by one
// space; both closed by a line end.
void say(const std::string& message);
void say(const std::string& message, const std::string& value);

// One standard-logger line, then the process ends with status 1.
[[noreturn]] void fatalLog(const std::string& message);

// Output of `whoami` less one trailing line end; nothing when it failed.
std::optional<std::string> currentUser();

// "/root/.appliance/" for root, "/home/<user>/.appliance/" otherwise (below
// KV_HOST_ROOT when that is set); empty for an unknown user.
std::string configDirFor(const std::optional<std::string>& user);
std::string pointerFileFor(const std::optional<std::string>& user);
// Root's pointer file, whoever runs the command.
std::string rootPointerFile();

// The pointer file's content (the target directory), empty after a failure,
// which has been printed.
std::string readConfigDir();

// --target-directory as the installation directory: the default when empty,
// absolute (a relative one is taken from the working directory), always
// ending in "/".
std::string targetDirectory(const std::string& flag);

struct EnvFile {
  std::map<std::string, std::string> values;
  std::string error;  // empty on success
};
// KEY=VALUE lines split at the first "=", trimmed; later keys win.
EnvFile readKorvelEnv(const std::string& path);
// The same parsing on text already read; "" or the error of an overlong line.
std::string parseKorvelEnv(const std::string& text, std::map<std::string, std::string>& values);

// Splits at "\n" (a "\r" before it is dropped), refusing lines over 64 KiB
// the way a line scanner would. Returns the error, empty on success.
std::string scanLines(const std::string& text, std::vector<std::string>& lines);

bool exists(const std::string& path);

}  // namespace appliance
