// The one table of libcurl result codes that both transports read.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include "platform/curl_support.h"
#include "platform/http.h"

namespace orvo::platform {
namespace {

TEST(CurlCodesTest, CertificateFailuresAndTheirInternetCodes) {
  struct Case {
    CURLcode code;
    bool certificate;
    std::uint32_t internet_error;
  };
  const Case cases[] = {
      {CURLE_PEER_FAILED_VERIFICATION, true, http::kErrorInternetInvalidCa},
      {CURLE_SSL_CACERT_BADFILE, true, http::kErrorInternetInvalidCa},
      {CURLE_SSL_ISSUER_ERROR, true, http::kErrorInternetInvalidCa},
      {CURLE_SSL_PINNEDPUBKEYNOTMATCH, true, http::kErrorInternetInvalidCa},
      // The HTTP client once reported these two as an internal error while the download called them
      // certificate failures.
      {CURLE_SSL_CRL_BADFILE, true, http::kErrorInternetSecCertRevFailed},
      {CURLE_SSL_INVALIDCERTSTATUS, true, http::kErrorInternetSecCertRevFailed},
      // A handshake that failed for another reason is not the certificate's.
      {CURLE_SSL_CONNECT_ERROR, false, http::kErrorInternetSecureFailure},
      {CURLE_OK, false, 0},
      {CURLE_COULDNT_CONNECT, false, http::kErrorInternetCannotConnect},
      {CURLE_TOO_MANY_REDIRECTS, false, http::kErrorHttpRedirectFailed},
      {CURLE_ABORTED_BY_CALLBACK, false, http::kErrorInternetOperationCancelled},
      {CURLE_OUT_OF_MEMORY, false, http::kErrorInternetInternalError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(curl_easy_strerror(c.code));
    EXPECT_EQ(IsCurlCertificateFailure(c.code), c.certificate);
    EXPECT_EQ(CurlInternetError(c.code), c.internet_error);
  }
}

// Every code libcurl knows: the download's certificate line and the HTTP client's certificate error name the
// same failures.
TEST(CurlCodesTest, BothTransportsAgreeOnEveryCode) {
  for (int code = CURLE_OK; code < CURL_LAST; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(http::IsCertificateError(CurlInternetError(code)), IsCurlCertificateFailure(code));
  }
}

TEST(CurlCodesTest, RedirectStatuses) {
  for (long status : {301L, 302L, 303L, 307L, 308L}) EXPECT_TRUE(IsRedirectStatus(status)) << status;
  for (long status : {200L, 300L, 304L, 305L, 306L, 400L, 0L}) EXPECT_FALSE(IsRedirectStatus(status)) << status;
}

}  // namespace
}  // namespace orvo::platform
