// The TLS library is loaded with the HTTP library, whose TLS context its one
// function below reads, not at every start. The crypto library stays linked:
// the HTTP and SSH libraries look up hundreds of its functions when they are
// loaded, and that costs far less with it first in the loader's search.
#include <openssl/ssl.h>

#include "base/shared_library.hpp"

#ifndef KVCTL_SSL_LIBRARY
#error "KVCTL_SSL_LIBRARY names the TLS library to load (its soname)"
#endif

extern "C" X509_STORE* SSL_CTX_get_cert_store(const SSL_CTX* ctx) {
  KVCTL_FORWARD_FROM(KVCTL_SSL_LIBRARY, SSL_CTX_get_cert_store)(ctx);
}
