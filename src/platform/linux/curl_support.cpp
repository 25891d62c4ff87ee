// The trust and address settings every libcurl transfer of the installer shares.
#include "platform/curl_support.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "platform/http.h"
#include "platform/text.h"

namespace orvo::platform {
namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// libcurl keeps the pointers it is given until the transfer ends; the settings change only between test
// deployments, so each distinct value is kept once for the life of the process.
struct Interned {
  std::mutex mutex;
  std::map<std::string, curl_slist*> connect_to;
  std::map<std::string, std::string> ca_files;
};

Interned& Storage() {
  static Interned* storage = new Interned;  // never destroyed: transfers may outlive static destruction
  return *storage;
}

curl_slist* ConnectToList(const std::string& value) {
  auto& storage = Storage();
  std::lock_guard lock(storage.mutex);
  auto [it, inserted] = storage.connect_to.try_emplace(value, nullptr);
  if (inserted) {
    for (const auto& rule : Split(value, ',')) {
      if (!rule.empty()) it->second = curl_slist_append(it->second, rule.c_str());
    }
  }
  return it->second;
}

const std::string* CaFile(const std::string& value) {
  auto& storage = Storage();
  std::lock_guard lock(storage.mutex);
  return &storage.ca_files.try_emplace(value, value).first->second;
}

// Adds the extra CA to the trust store that already holds the system's certificates.
CURLcode AddExtraCa(CURL*, void* ssl_context, void* user_data) {
  const auto* path = static_cast<const std::string*>(user_data);
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_context));
  if (store == nullptr || X509_STORE_load_file(store, path->c_str()) != 1) return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// One table for both transports (the HTTP client's handles and the download transfer), so they never
// disagree on what a libcurl result means: which codes say the server's certificate was refused, and which
// system Internet error the HTTP client reports for each.
struct CurlCodeMeaning {
  CURLcode code;
  std::uint32_t internet_error;
  bool certificate;
};

constexpr CurlCodeMeaning kCurlCodes[] = {
    {CURLE_OK, 0, false},
    {CURLE_COULDNT_RESOLVE_HOST, http::kErrorInternetNameNotResolved, false},
    {CURLE_COULDNT_RESOLVE_PROXY, http::kErrorInternetNameNotResolved, false},
    {CURLE_COULDNT_CONNECT, http::kErrorInternetCannotConnect, false},
    {CURLE_OPERATION_TIMEDOUT, http::kErrorInternetTimeout, false},
    {CURLE_PEER_FAILED_VERIFICATION, http::kErrorInternetInvalidCa, true},
    {CURLE_SSL_CACERT_BADFILE, http::kErrorInternetInvalidCa, true},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, http::kErrorInternetInvalidCa, true},
    {CURLE_SSL_ISSUER_ERROR, http::kErrorInternetInvalidCa, true},
    // The revocation data could not be read or the stapled status was bad: the certificate is not trusted.
    {CURLE_SSL_CRL_BADFILE, http::kErrorInternetSecCertRevFailed, true},
    {CURLE_SSL_INVALIDCERTSTATUS, http::kErrorInternetSecCertRevFailed, true},
    {CURLE_SSL_CONNECT_ERROR, http::kErrorInternetSecureFailure, false},
    {CURLE_TOO_MANY_REDIRECTS, http::kErrorHttpRedirectFailed, false},
    {CURLE_GOT_NOTHING, http::kErrorHttpInvalidServerResponse, false},
    {CURLE_WEIRD_SERVER_REPLY, http::kErrorHttpInvalidServerResponse, false},
    {CURLE_HTTP2, http::kErrorHttpInvalidServerResponse, false},
    {CURLE_HTTP2_STREAM, http::kErrorHttpInvalidServerResponse, false},
    {CURLE_PARTIAL_FILE, http::kErrorInternetConnectionAborted, false},
    {CURLE_RECV_ERROR, http::kErrorInternetConnectionAborted, false},
    {CURLE_SEND_ERROR, http::kErrorInternetConnectionReset, false},
    {CURLE_ABORTED_BY_CALLBACK, http::kErrorInternetOperationCancelled, false},
};

const CurlCodeMeaning* MeaningOf(int curl_code) {
  for (const CurlCodeMeaning& row : kCurlCodes) {
    if (row.code == curl_code) return &row;
  }
  return nullptr;
}

}  // namespace

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::vector<std::string> ConnectToRules() {
  std::vector<std::string> rules;
  for (const auto& rule : Split(EnvironmentValue("ORVO_CONNECT_TO"), ',')) {
    if (!rule.empty()) rules.push_back(rule);
  }
  return rules;
}

std::string ExtraCaBundle() { return EnvironmentValue("ORVO_CA_BUNDLE"); }

void ApplyCurlTransportDefaults(void* curl_easy) {
  CURL* curl = static_cast<CURL*>(curl_easy);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  const std::string ca = ExtraCaBundle();
  if (!ca.empty()) {
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &AddExtraCa);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, CaFile(ca));
  }
  const std::string connect_to = EnvironmentValue("ORVO_CONNECT_TO");
  if (!connect_to.empty()) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, ConnectToList(connect_to));
}

bool IsCurlCertificateFailure(int curl_code) {
  const CurlCodeMeaning* meaning = MeaningOf(curl_code);
  return meaning != nullptr && meaning->certificate;
}

std::uint32_t CurlInternetError(int curl_code) {
  const CurlCodeMeaning* meaning = MeaningOf(curl_code);
  return meaning != nullptr ? meaning->internet_error : http::kErrorInternetInternalError;
}

bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace orvo::platform
