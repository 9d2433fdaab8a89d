#pragma once
// What the stand-in host understands: cmd-style command lines and the
// PowerShell script shapes kvctl sends, acted out on the host's directory.
#include <optional>
#include <string>

#include "winrm-sim/host.hpp"

namespace winrmsim {

// The script of a "powershell[.exe] ... -EncodedCommand <Base64>" line
// (UTF-16LE decoded, the progress-silencing prefix removed); empty when the
// line is not one.
std::string DecodeEncodedCommand(const std::string& commandLine);

// Whether a script consumes its standard input (it then runs once the
// input is closed).
bool ReadsInput(const std::string& script);

// `echo` with %VARIABLE% expansion; anything else is an unknown program.
ScriptRun RunPlainCommand(const std::string& commandLine, Host& host);

// The script shapes of offline discovery; nullopt for any other script.
std::optional<ScriptRun> RunKnownScript(const std::string& script, const std::string& input, Host& host);

// A PowerShell single-quoted literal's text ('' stands for ').
std::string UnquotePS(const std::string& inner);

// Length of the character PowerShell reads as a single quote at `i` (' is
// 1, U+2018..U+201B are 3 bytes of UTF-8); 0 when there is none.
size_t PsSingleQuoteAt(const std::string& text, size_t i);

}  // namespace winrmsim
