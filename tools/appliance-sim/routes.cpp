/*
 * Registers the auth, vault, inventory and offline endpoints on one appliance.
 */
#include "appliance-sim/routes.hpp"

namespace sim {

void RegisterAllRoutes(Appliance& a) {
  RegisterAuthRoutes(a);
  RegisterVaultRoutes(a);
  RegisterInventoryRoutes(a);
  RegisterOfflineRoutes(a);
}

}  // namespace sim
