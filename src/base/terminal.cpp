/*
 * Reads a line from the terminal without showing it, keeping the old settings registered with the
 * signal code for as long as echo is off.
 */
#include "base/terminal.hpp"

#include "base/signals.hpp"

#include <cstdio>
#include <termios.h>
#include <unistd.h>

#include "base/peer_text.hpp"

namespace base {

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool ReadLineNoEcho(const std::string& prompt, std::string& line, std::FILE* promptTo) {
  termios old{};
  bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
  if (tty) {
    termios noecho = old;
    noecho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Registered before echo goes off, so a signal between the two calls still finds the settings
    // to put back.
    TrackTerminal(STDIN_FILENO, old);
    tcsetattr(STDIN_FILENO, TCSANOW, &noecho);
  }
  const std::string shown = VisibleText(prompt);  // prompts may name what a peer called things
  std::fwrite(shown.data(), 1, shown.size(), promptTo);
  std::fflush(promptTo);
  line.clear();
  bool ok = true;
  char c;
  while (true) {
    // One byte at a time, so input after the newline stays unread for the next reader.
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n == 1) {
      if (c == '\n') break;
      line += c;
      continue;
    }
    if (n == 0) {
      // A last line without a newline still counts; end of input with nothing read is a failure.
      ok = !line.empty();
      break;
    }
    ok = false;
    break;
  }
  if (tty) {
    tcsetattr(STDIN_FILENO, TCSANOW, &old);
    UntrackTerminal(STDIN_FILENO);
  }
  return ok;
}

}  // namespace base
