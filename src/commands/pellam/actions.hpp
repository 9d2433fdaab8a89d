#pragma once
// The deployment commands: their flags and actions.
#include <string>
#include <vector>

#include "cli/command.hpp"

namespace pellam {

std::vector<cli::Flag> updateContainersFlags();
cli::Result updatecontainer(cli::Context& ctx);

std::vector<cli::Flag> startApplicationDeploymentFlags();
cli::Result startApplicationDeployment(cli::Context& ctx);

std::vector<cli::Flag> deleteWorkloadFlags();
cli::Result deleteWorkload(cli::Context& ctx);

std::vector<cli::Flag> downloadHelmChartFlags();
cli::Result downloadHelmChart(cli::Context& ctx);

std::vector<cli::Flag> convertYamlToHelmFlags();
cli::Result convertYamlToHelm(cli::Context& ctx);

std::vector<cli::Flag> addBYOCClusterFlags();
cli::Result addBYOCCluster(cli::Context& ctx);

std::vector<cli::Flag> deleteBYOCClusterFlags();
cli::Result deleteBYOCCluster(cli::Context& ctx);

std::vector<cli::Flag> deployFlags();
cli::Result Gitopspublish(cli::Context& ctx);

std::vector<cli::Flag> promoteFlags();
cli::Result Gitopspromote(cli::Context& ctx);

std::vector<cli::Flag> getDeployedAppsFlags();
cli::Result Getgitopscommits(cli::Context& ctx);

// The image address with its tag replaced: a ":" after the last "/" starts
// the old tag; without one the tag is appended.
std::string ReplaceImageTag(const std::string& imageUrl, const std::string& tag);

}  // namespace pellam

namespace pellam {

// Why `text` is not standard Base64 with padding ("" when it is): the
// position of the first bad byte, as "illegal base64 data at input byte N".
// Line breaks are skipped.
std::string base64Error(const std::string& text);

}  // namespace pellam
