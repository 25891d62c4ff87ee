// One running request of the download client: its copy of the record, its response, its receive buffer,
// its platform handles and its two threads (connect, then transfer). Owned by the manager; everything but
// the threads runs on the owner's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/http_types.h"
#include "net/receive_buffer.h"
#include "platform/http.h"
#include "platform/window_mailbox.h"

namespace orvo::net {

class FCHttpRequest {
 public:
  FCHttpRequest(int id, std::shared_ptr<platform::WindowMailbox> notifier, const FCHttpRequestInfo& info);
  ~FCHttpRequest();
  FCHttpRequest(const FCHttpRequest&) = delete;
  FCHttpRequest& operator=(const FCHttpRequest&) = delete;

  int GetRequestId() const { return id_; }
  const FCHttpRequestInfo& GetRequestInfo() const { return info_; }
  const FCHttpResponseInfo& GetResponseInfo() const { return response_; }
  std::int64_t GetReceivedBytes() const { return received_.load(); }
  std::uint64_t GetStartTick() const { return start_tick_; }
  // Moves what arrived since the last take into out (replacing its content).
  void TakeReceivedData(std::string& out);

  // The engine's steps on the owner's thread: stage 0 opens the request and starts the transfer thread;
  // stage 1 reads the response record from the request handle; stage 2 takes what the transfer thread
  // found out (the read-complete flag, and whether the fallback ran and with what status, which sets job
  // type 5). The owner reads the records while the transfer runs, so that thread never writes them.
  void OnConnected();
  void ReadResponseInfo();
  void OnFinished();
  // Makes a pending blocking call fail. True when a thread was still running.
  bool AbortBlockingCall();
  bool ThreadsEnded() const;
  // Lets threads that outlived the shutdown wait run on alone (counted as abandoned); the caller then never
  // deletes the request.
  void Abandon();

 private:
  void ConnectThread();
  void TransferThread();
  void RunFallback();
  std::uint32_t SendRequest();

  int id_;
  FCHttpRequestInfo info_;
  std::uint64_t start_tick_ = 0;
  int scheme_ = 0;
  std::string host_;
  std::uint16_t port_ = 0;
  std::string path_;
  FCHttpResponseInfo response_;
  std::atomic<std::int64_t> received_{0};
  std::atomic<bool> read_complete_{false};
  std::atomic<bool> fallback_used_{false};
  std::atomic<int> fallback_status_{0};
  inner::CReceiveBuffer buffer_;
  std::shared_ptr<platform::WindowMailbox> notifier_;
  std::shared_ptr<platform::http::Root> root_;
  std::shared_ptr<platform::http::Connection> connection_;  // set by the connect thread
  std::unique_ptr<platform::http::Request> request_;        // opened at stage 0
  std::atomic<bool> connect_running_{false};
  std::atomic<bool> transfer_running_{false};
  std::thread connect_thread_;
  std::thread transfer_thread_;
};

}  // namespace orvo::net
