// The worker that removes one installed product: its registry records first, then its scripts in uninstall
// mode, its folder, the installer copy's folder when it was the last product, and the empty folders above it
// that are named like the suite. It reports with exactly one WM_INSTALL_RESULT.
#pragma once

#include <cstdint>
#include <string_view>

#include "deploy/installer_runner.h"
#include "plan/plan_model.h"

namespace orvo::deploy {

// Thread entry for an uninstall step; returns 0 and posts (0, 0) when the product was removed, (0, -1) when
// its uninstall entry could not be deleted.
int UninstallThreadProc(const plan::PlanStep& step, const PostResult& post);

// Removes the product with the uninstall id. 0, or the registry's error when its uninstall entry could not
// be deleted (nothing else is done then). An id that names no entry of its own (empty, or only
// backslashes) is refused with kFileNotFound. The folder is kept when another registered product or, while
// products are left, the installer copy lives in it. With the last product the installer copy's folder
// goes, and the empty folders above it that are named like the suite.
std::uint32_t RemoveProduct(std::string_view uninstall_id);

// Removes up to three empty folders whose paths hold "Orvo" or "orvo", from the path (or, when it is no
// folder, its parent) upwards, stopping at the first that is not empty or not so named.
void RemoveEmptyParents(std::string_view path);

}  // namespace orvo::deploy
