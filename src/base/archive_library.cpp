// The archive library is loaded when an archive is first opened, not at
// every start: with the compression and XML libraries it brings along it
// would cost every command, and only the offline tool and a few uploads
// read archives. Each function below stands in for the library's own and
// hands the call on to it.
#include <archive.h>
#include <archive_entry.h>

#include "base/shared_library.hpp"

#ifndef KVCTL_ARCHIVE_LIBRARY
#error "KVCTL_ARCHIVE_LIBRARY names the archive library to load (its soname)"
#endif

#define KVCTL_FORWARD(name) KVCTL_FORWARD_FROM(KVCTL_ARCHIVE_LIBRARY, name)

extern "C" {

struct archive* archive_read_new(void) {
  KVCTL_FORWARD(archive_read_new)();
}
int archive_read_free(struct archive* a) {
  KVCTL_FORWARD(archive_read_free)(a);
}
int archive_read_support_filter_gzip(struct archive* a) {
  KVCTL_FORWARD(archive_read_support_filter_gzip)(a);
}
int archive_read_support_format_tar(struct archive* a) {
  KVCTL_FORWARD(archive_read_support_format_tar)(a);
}
int archive_read_support_format_zip(struct archive* a) {
  KVCTL_FORWARD(archive_read_support_format_zip)(a);
}
int archive_read_support_format_zip_seekable(struct archive* a) {
  KVCTL_FORWARD(archive_read_support_format_zip_seekable)(a);
}
int archive_read_support_format_raw(struct archive* a) {
  KVCTL_FORWARD(archive_read_support_format_raw)(a);
}
int archive_read_open_filename(struct archive* a, const char* path, size_t block) {
  KVCTL_FORWARD(archive_read_open_filename)(a, path, block);
}
int archive_read_next_header(struct archive* a, struct archive_entry** entry) {
  KVCTL_FORWARD(archive_read_next_header)(a, entry);
}
la_ssize_t archive_read_data(struct archive* a, void* buf, size_t size) {
  KVCTL_FORWARD(archive_read_data)(a, buf, size);
}
int archive_read_data_block(struct archive* a, const void** buf, size_t* size, la_int64_t* offset) {
  KVCTL_FORWARD(archive_read_data_block)(a, buf, size, offset);
}
int archive_filter_code(struct archive* a, int n) {
  KVCTL_FORWARD(archive_filter_code)(a, n);
}
const char* archive_error_string(struct archive* a) {
  KVCTL_FORWARD(archive_error_string)(a);
}
const char* archive_entry_pathname(struct archive_entry* e) {
  KVCTL_FORWARD(archive_entry_pathname)(e);
}
const char* archive_entry_hardlink(struct archive_entry* e) {
  KVCTL_FORWARD(archive_entry_hardlink)(e);
}
__LA_MODE_T archive_entry_filetype(struct archive_entry* e) {
  KVCTL_FORWARD(archive_entry_filetype)(e);
}
__LA_MODE_T archive_entry_perm(struct archive_entry* e) {
  KVCTL_FORWARD(archive_entry_perm)(e);
}
la_int64_t archive_entry_size(struct archive_entry* e) { KVCTL_FORWARD(archive_entry_size)(e); }
int archive_entry_size_is_set(struct archive_entry* e) { KVCTL_FORWARD(archive_entry_size_is_set)(e); }

}  // extern "C"
#undef KVCTL_FORWARD
