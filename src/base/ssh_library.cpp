// The SSH library is loaded when the first host is reached over SSH, not at
// every start, where it and the libraries it brings along cost every
// command. Each function below stands in for the library's own and hands
// the call on.
#include <libssh/libssh.h>

#include "base/shared_library.hpp"

#ifndef KVCTL_SSH_LIBRARY
#error "KVCTL_SSH_LIBRARY names the SSH library to load (its soname)"
#endif

// None of the functions below has a return statement of its own, so what this expands to has to
// hand back the result as well as make the call. Each use must name the very function it sits in,
// since that name picks the library's symbol.
#define KVCTL_FORWARD(name) KVCTL_FORWARD_FROM(KVCTL_SSH_LIBRARY, name)

extern "C" {

// libssh.h declares these functions with C linkage, which allows no overloads, so a parameter list
// that drifts from the header's stops the build here instead of corrupting a call at run time.
int ssh_init(void) {
  KVCTL_FORWARD(ssh_init)();
}
ssh_session ssh_new(void) {
  KVCTL_FORWARD(ssh_new)();
}
// Channels still attached to the session are freed with it, so a channel must be freed before its
// session, not after.
void ssh_free(ssh_session s) {
  KVCTL_FORWARD(ssh_free)(s);
}
// What `value` points to depends on `type` (text for the host, an unsigned int for the port), so
// it passes through untyped and unchecked.
int ssh_options_set(ssh_session s, enum ssh_options_e type, const void* value) {
  KVCTL_FORWARD(ssh_options_set)(s, type, value);
}
int ssh_connect(ssh_session s) {
  KVCTL_FORWARD(ssh_connect)(s);
}
void ssh_disconnect(ssh_session s) {
  KVCTL_FORWARD(ssh_disconnect)(s);
}
// The text lives inside the object passed as `error`: the caller must not free it and must copy it
// to keep it past ssh_free.
const char* ssh_get_error(void* error) {
  KVCTL_FORWARD(ssh_get_error)(error);
}
enum ssh_known_hosts_e ssh_session_is_known_server(ssh_session s) {
  KVCTL_FORWARD(ssh_session_is_known_server)(s);
}
int ssh_userauth_password(ssh_session s, const char* username, const char* password) {
  KVCTL_FORWARD(ssh_userauth_password)(s, username, password);
}
int ssh_userauth_publickey(ssh_session s, const char* username, const ssh_key key) {
  KVCTL_FORWARD(ssh_userauth_publickey)(s, username, key);
}
// On success `*key` is a new key that the caller owns and ends with ssh_key_free.
int ssh_pki_import_privkey_base64(const char* b64, const char* passphrase, ssh_auth_callback fn, void* data,
                                  ssh_key* key) {
  KVCTL_FORWARD(ssh_pki_import_privkey_base64)(b64, passphrase, fn, data, key);
}
void ssh_key_free(ssh_key key) {
  KVCTL_FORWARD(ssh_key_free)(key);
}
ssh_channel ssh_channel_new(ssh_session s) {
  KVCTL_FORWARD(ssh_channel_new)(s);
}
void ssh_channel_free(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_free)(c);
}
int ssh_channel_open_session(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_open_session)(c);
}
int ssh_channel_request_exec(ssh_channel c, const char* cmd) {
  KVCTL_FORWARD(ssh_channel_request_exec)(c, cmd);
}
int ssh_channel_write(ssh_channel c, const void* data, uint32_t len) {
  KVCTL_FORWARD(ssh_channel_write)(c, data, len);
}
int ssh_channel_send_eof(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_send_eof)(c);
}
// A result of 0 means no bytes right now, not the end of the stream; ssh_channel_is_eof tells the
// two apart.
int ssh_channel_read_nonblocking(ssh_channel c, void* dest, uint32_t count, int is_stderr) {
  KVCTL_FORWARD(ssh_channel_read_nonblocking)(c, dest, count, is_stderr);
}
int ssh_channel_read_timeout(ssh_channel c, void* dest, uint32_t count, int is_stderr, int timeout_ms) {
  KVCTL_FORWARD(ssh_channel_read_timeout)(c, dest, count, is_stderr, timeout_ms);
}
// Gives -1 while the peer has sent no exit status.
int ssh_channel_get_exit_status(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_get_exit_status)(c);
}
int ssh_channel_is_open(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_is_open)(c);
}
int ssh_channel_is_eof(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_is_eof)(c);
}
int ssh_channel_is_closed(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_is_closed)(c);
}
int ssh_channel_close(ssh_channel c) {
  KVCTL_FORWARD(ssh_channel_close)(c);
}

}  // extern "C"
#undef KVCTL_FORWARD
