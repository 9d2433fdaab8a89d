#include "appliance-sim/routes.hpp"

namespace sim {

void RegisterAllRoutes(Appliance& a) {
  RegisterAuthRoutes(a);
  RegisterVaultRoutes(a);
  RegisterInventoryRoutes(a);
  RegisterTransformRoutes(a);
  RegisterOfflineRoutes(a);
  RegisterDeployRoutes(a);
  RegisterEksRoutes(a);
}

}  // namespace sim
