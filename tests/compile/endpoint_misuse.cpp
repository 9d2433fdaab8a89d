// Each case must fail to compile with the diagnostic its test names; the
// unmarked build must compile, so that a failure means the case and not the file.
#include "core/endpoints.hpp"

int main() {
  std::string id = "x";
  core::Path ok = core::FillSegments<core::api::kDownloadHelmChart>({{"applicationId", id}, {"bluePrintId", id}});
#if defined(MISSPELT_ENDPOINT)
  core::Path p = core::api::kLogn;
#elif defined(MISSPELT_PLACEHOLDER)
  core::Path p = core::Fill<core::api::kTransformProfiles>({{"wavename", id}});
#elif defined(MISSING_PLACEHOLDER)
  core::Path p = core::FillSegments<core::api::kDownloadHelmChart>({{"applicationId", id}});
#elif defined(BAD_PATH)
  constexpr core::Endpoint kBad{"api/v0/no-leading-slash"};
  core::Path p = kBad;
#else
  core::Path p = core::api::kLogin;
#endif
  return static_cast<int>(ok.Text().size() + p.Text().size()) & 1;
}
