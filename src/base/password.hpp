#pragma once
#include <string>

namespace base {

// `length` (at least 6) characters from [a-zA-Z0-9], drawn from the OS
// secure random source, with index 5 replaced by '@' or '#'.
std::string PasswordGenerator(int length);

// Uniform integer in [0, bound) from the OS secure random source.
unsigned SecureRandomBelow(unsigned bound);

}  // namespace base
