#pragma once
#include "appliance-sim/appliance.hpp"

namespace sim {

// Each family of endpoints registers its handlers here.
void RegisterAuthRoutes(Appliance& a);
void RegisterVaultRoutes(Appliance& a);
void RegisterInventoryRoutes(Appliance& a);
void RegisterOfflineRoutes(Appliance& a);
void RegisterAllRoutes(Appliance& a);

}  // namespace sim
