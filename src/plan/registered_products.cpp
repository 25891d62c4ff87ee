#include "plan/item_list.h"
#include "system/installed_products.h"

namespace orvo::plan {

InstalledProductIndex RegisteredProducts() {
  return InstalledProductIndex{
      [] { return sys::ListInstalledProducts(); },
      [](std::string_view folder) { return sys::FindProductByLocation(folder); },
  };
}

}  // namespace orvo::plan
