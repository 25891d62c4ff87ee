// What the fuzz targets share: the platform their parsers may touch (a fresh system root of their own and
// a launcher that starts nothing), and a plan builder whose machine answers come from the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plan/plan_builder.h"

namespace orvo::fuzz {

// Installs the platform on the first call; later calls do nothing. The system root is a new folder in the
// temporary folder, removed when the process ends normally.
void UseTemporaryPlatform();

// The input as text.
inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A plan builder on fixed run inputs, made afresh for each input (a build extends the suite's install
// folder). Its runtime checks answer by the length of what they are asked, so inputs reach both answers;
// the installed products are a fixed list that holds "Orvo Common" first.
class FuzzBuilder {
 public:
  FuzzBuilder();
  FuzzBuilder(const FuzzBuilder&) = delete;
  FuzzBuilder& operator=(const FuzzBuilder&) = delete;
  plan::PlanBuilder& Get() { return builder_; }

 private:
  plan::BuildInputs inputs_;
  plan::InstallSelection selection_;
  plan::SuiteSettings suite_;
  plan::PlanBuilder builder_;
};

}  // namespace orvo::fuzz
