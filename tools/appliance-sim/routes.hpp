#pragma once
#include "appliance-sim/appliance.hpp"

namespace sim {

// Each family of endpoints registers its handlers here.
void RegisterAuthRoutes(Appliance& a);
void RegisterVaultRoutes(Appliance& a);
void RegisterInventoryRoutes(Appliance& a);
void RegisterTransformRoutes(Appliance& a);
void RegisterOfflineRoutes(Appliance& a);
void RegisterDeployRoutes(Appliance& a);
void RegisterEksRoutes(Appliance& a);
void RegisterAllRoutes(Appliance& a);

}  // namespace sim
