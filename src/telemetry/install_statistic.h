// The install statistic: one encrypted record of how the run ended, posted to the account service's
// "/api/stat" at most once per run. It is sent on the main window's thread and waits for the answer, so it
// holds the run for at most the web API client's time-outs; a failed request is only logged.
#pragma once

#include <string>

#include "flow/run_options.h"
#include "flow/run_services.h"
#include "telemetry/statistic_record.h"

namespace orvo::telemetry {

class InstallStatisticSender final : public flow::InstallStatistic {
 public:
  // The options tell silent and host-mode runs, which never send; the pass phrase is the deployment's.
  InstallStatisticSender(const flow::RunOptions& options, std::string passphrase)
      : options_(options), passphrase_(std::move(passphrase)) {}

  // InitStatistic: fills the record and marks it ready to send.
  void Begin(bool install, const std::string& install_id, const std::string& product) override;
  void Note(flow::StatisticNote note) override;
  void Send() override { SendStatistic(); }

  // False at once when the run never sends or nothing is ready to send; otherwise sends and returns true,
  // whatever became of the request.
  bool SendStatistic();
  const StatisticRecord& Record() const { return record_; }

 private:
  const flow::RunOptions& options_;
  std::string passphrase_;
  StatisticRecord record_;
  bool initialised_ = false;
  bool suppressed_ = false;
};

}  // namespace orvo::telemetry
