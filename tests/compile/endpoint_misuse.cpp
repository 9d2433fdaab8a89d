// Each case must fail to compile with the diagnostic its test names; the
// unmarked build must compile, so that a failure means the case and not the file.
#include "appliance_api/endpoints.hpp"

int main() {
  std::string id = "x";
  appliance_api::Path ok = appliance_api::FillSegments<appliance_api::kDownloadHelmChart>({{"applicationId", id}, {"bluePrintId", id}});
#if defined(MISSPELT_ENDPOINT)
  appliance_api::Path p = appliance_api::kLogn;
#elif defined(MISSPELT_PLACEHOLDER)
  appliance_api::Path p = appliance_api::Fill<appliance_api::kTransformProfiles>({{"wavename", id}});
#elif defined(MISSING_PLACEHOLDER)
  appliance_api::Path p = appliance_api::FillSegments<appliance_api::kDownloadHelmChart>({{"applicationId", id}});
#elif defined(BAD_PATH)
  constexpr appliance_api::Endpoint kBad{"api/v0/no-leading-slash"};
  appliance_api::Path p = kBad;
#else
  appliance_api::Path p = appliance_api::kLogin;
#endif
  return static_cast<int>(ok.Text().size() + p.Text().size()) & 1;
}
