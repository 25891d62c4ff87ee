// What every libcurl transfer of the installer shares, on every platform: certificate verification against
// the system trust store plus ORVO_CA_BUNDLE, and the address overrides of ORVO_CONNECT_TO (entries
// "host:port:connect-host:connect-port", separated by ","), which let a test deployment answer for a host
// and port on a local server, as a hosts file would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::platform {

// Sets the trust and connect-to options on a CURL easy handle (passed as void* so that this header needs no
// libcurl include). The handle keeps pointers into process-wide storage that lives until exit.
void ApplyCurlTransportDefaults(void* curl_easy);

// Initialises libcurl once for the process (thread-safe; later calls do nothing).
void InitCurlOnce();

// The parsed ORVO_CONNECT_TO entries, and the CA file of ORVO_CA_BUNDLE (empty when unset).
std::vector<std::string> ConnectToRules();
std::string ExtraCaBundle();

// What a libcurl result code (a CURLcode, as int) means, from one table that both transports read, the HTTP
// client's handles and the download transfer: whether it says the server's certificate was refused, and
// the system's Internet error code (12xxx, platform/http.h) the HTTP client reports for it; a code the table
// does not name is kErrorInternetInternalError.
bool IsCurlCertificateFailure(int curl_code);
std::uint32_t CurlInternetError(int curl_code);
// An HTTP status that sends the client on to its Location (301, 302, 303, 307, 308).
bool IsRedirectStatus(long status);

}  // namespace orvo::platform
