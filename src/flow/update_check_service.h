// The update check as the run uses it: a thread that asks the account service (or the hub's
// "versionServer") and answers the main window with the self-update messages. The thread belongs to the
// service: when the service goes, the request in flight is cancelled, the thread is waited for (with the
// usual bound) and its late posts go nowhere.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "flow/run_services.h"
#include "net/web_api.h"
#include "platform/owned_thread.h"
#include "platform/window_mailbox.h"

namespace orvo::flow {

// Where the check leaves its offer for the main window.
class OfferSlot {
 public:
  void Put(UpdateOffer offer);
  std::optional<UpdateOffer> Take();

 private:
  std::mutex mutex_;
  std::optional<UpdateOffer> offer_;
};

class UpdateCheckService final : public SelfUpdate {
 public:
  // The account service's base address; the check's address is found anew for every check.
  explicit UpdateCheckService(std::string account_base) : base_(std::move(account_base)) {}
  ~UpdateCheckService() override;

  void StartCheck(platform::MessageLoop& loop, platform::WindowHandle window, bool switch_pages) override;
  std::optional<UpdateOffer> TakeOffer() override { return slot_->Take(); }

 private:
  std::string base_;
  std::shared_ptr<platform::WindowMailbox> mailbox_;
  std::shared_ptr<net::WebApiCancel> cancel_ = std::make_shared<net::WebApiCancel>();
  std::shared_ptr<OfferSlot> slot_ = std::make_shared<OfferSlot>();
  platform::OwnedThread thread_;
};

// The check itself, on the calling thread: WM_SET_PROGRESS 0 and 50 (and 100 with an offer), then one of
// WM_SELFUPDATE_CHECKED (the offer left in the slot), WM_SELFUPDATE_FAILED (wParam: the request's HTTP
// status) or WM_SELFUPDATE_NOT_NEEDED.
void RunUpdateCheck(const std::string& address, platform::WindowMailbox& mailbox, OfferSlot& slot,
                    net::WebApiCancel* cancel);

}  // namespace orvo::flow
