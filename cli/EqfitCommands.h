#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/CliApp.h"

namespace cli {

// `filters import|export` and `fit`: runs them when args name one of them (the exit code),
// nothing otherwise.
std::optional<int> RunEqfitCommand(const std::vector<std::string>& args, const CliEnv& env);

}  // namespace cli
