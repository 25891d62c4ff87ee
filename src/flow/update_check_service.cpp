/*
 * Runs the update check on a worker thread and hands its result to a window through posted
 * messages and a shared offer slot. StartCheck stops any earlier thread and reuses the mailbox
 * only while the window stays the same. The new thread gets shared copies of the mailbox, slot and
 * cancel flag, so they live as long as the thread needs them. The destructor closes the mailbox
 * before cancelling and stopping the thread, so late posts are dropped.
 */
#include "flow/update_check_service.h"

#include "flow/controller_ids.h"
#include "flow/update_check.h"
#include "log/log.h"
#include "system/installer_version.h"

namespace orvo::flow {

void OfferSlot::Put(UpdateOffer offer) {
  std::lock_guard lock(mutex_);
  offer_ = std::move(offer);
}

std::optional<UpdateOffer> OfferSlot::Take() {
  std::lock_guard lock(mutex_);
  std::optional<UpdateOffer> taken = std::move(offer_);
  // A moved-from optional still holds a value; without the reset a second Take would return an
  // empty offer instead of none.
  offer_.reset();
  return taken;
}

UpdateCheckService::~UpdateCheckService() {
  if (mailbox_) mailbox_->Close();
  cancel_->Cancel();
  thread_.Stop(platform::kThreadStopBound);
}

void UpdateCheckService::StartCheck(platform::MessageLoop& loop, platform::WindowHandle window,
                                    bool /*switch_pages*/) {
  // A check runs only after the last one has answered, so the thread held so far has ended.
  thread_.Stop(platform::kThreadStopBound);
  if (!mailbox_ || mailbox_->Window() != window) mailbox_ = std::make_shared<platform::WindowMailbox>(loop, window);
  thread_ = platform::OwnedThread([mailbox = mailbox_, slot = slot_, cancel = cancel_, base = base_] {
    RunUpdateCheck(UpdateCheckAddress(base), *mailbox, *slot, cancel.get());
  });
}

void RunUpdateCheck(const std::string& address, platform::WindowMailbox& mailbox, OfferSlot& slot,
                    net::WebApiCancel* cancel) {
  log::Info("Start Update Check - url: %s", address.c_str());
  mailbox.Post(msg::kSetProgress, 0);
  std::string headers;
  std::string body;
  if (!net::WebAPIHelper::Request(address, "", &headers, &body, "GET", "", cancel)) {
    log::Info("Request update check returns false : %s", body.c_str());
    mailbox.Post(msg::kSelfUpdateFailed, net::WebAPIHelper::LastStatusCode());
    return;
  }
  mailbox.Post(msg::kSetProgress, 50);
  UpdateAnswer answer = ReadUpdateAnswer(body, sys::kInstallerVersion);
  switch (answer.kind) {
    case UpdateAnswer::Kind::kFailed:
      mailbox.Post(msg::kSelfUpdateFailed, net::WebAPIHelper::LastStatusCode());
      return;
    case UpdateAnswer::Kind::kNotNeeded: mailbox.Post(msg::kSelfUpdateNotNeeded); return;
    case UpdateAnswer::Kind::kUpdate:
      mailbox.Post(msg::kSetProgress, 100);
      // The offer is stored before kSelfUpdateChecked is posted, so the window never handles that
      // message with an empty slot.
      slot.Put(std::move(answer.offer));
      mailbox.Post(msg::kSelfUpdateChecked);
      return;
  }
}

}  // namespace orvo::flow
