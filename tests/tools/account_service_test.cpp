// The local account service, spoken to over real loopback connections.
#include "support/account_service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <ctime>
#include <memory>
#include <thread>

#include "support/test_root.h"

namespace orvo::test {
namespace {

using nlohmann::json;
using namespace std::string_literals;

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

std::unique_ptr<httplib::Client> ClientFor(const AccountService& service) {
  auto client = std::make_unique<httplib::Client>(service.BaseUrl());
  if (service.BaseUrl().rfind("https:", 0) == 0) client->set_ca_cert_path(service.CaFile().c_str());
  return client;
}

// The sender's side of the statistic, done independently with OpenSSL: zero padding, AES-256-CBC, Base64.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_md5(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < size; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

std::string EncryptStat(std::string event, std::size_t* cipher_size = nullptr) {
  const std::string key = Md5Hex("qmwtpzo82kdle7ugnvat51cwx#9pbraymhez");
  const std::string iv = Md5Hex(key).substr(0, 16);
  event.append((16 - event.size() % 16) % 16, '\0');
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::vector<unsigned char> out(event.size() + 16);
  int written = 0, tail = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(iv.data()));
  EVP_EncryptUpdate(ctx, out.data(), &written, reinterpret_cast<const unsigned char*>(event.data()),
                    static_cast<int>(event.size()));
  EVP_EncryptFinal_ex(ctx, out.data() + written, &tail);
  EVP_CIPHER_CTX_free(ctx);
  const int total = written + tail;
  if (cipher_size != nullptr) *cipher_size = static_cast<std::size_t>(total);
  std::string base64(static_cast<std::size_t>(4 * ((total + 2) / 3)) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), out.data(), total);
  base64.resize(static_cast<std::size_t>(length));
  return base64;
}

TEST(AccountServiceFiles, AnswersRangesWithExactBytes) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  const std::string data = Pattern(5000);
  service->AddFile("files/pkg/a.bin", data);
  auto client = ClientFor(*service);
  struct Case {
    const char* range;
    int status;
    std::string body;
    std::string content_range;
  };
  const Case cases[] = {
      {"", 200, data, ""},
      {"bytes=1000-", 206, data.substr(1000), "bytes 1000-4999/5000"},
      {"bytes=10-19", 206, data.substr(10, 10), "bytes 10-19/5000"},
      {"bytes=4990-9999", 206, data.substr(4990), "bytes 4990-4999/5000"},
      {"bytes=-5", 206, data.substr(4995), "bytes 4995-4999/5000"},
      {"bytes=4999-", 206, data.substr(4999), "bytes 4999-4999/5000"},
      {"bytes=5000-", 416, "", "bytes */5000"},
      {"bytes=9000-9100", 416, "", "bytes */5000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    httplib::Headers headers;
    if (*c.range != '\0') headers.emplace("Range", c.range);
    const auto result = client->Get("/files/pkg/a.bin", headers);
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->get_header_value("Content-Range"), c.content_range);
    if (c.status != 416) {
      EXPECT_EQ(result->body, c.body);
      EXPECT_EQ(result->get_header_value("Content-Length"), std::to_string(c.body.size()));
    }
  }
  const auto head = client->Head("/files/pkg/a.bin");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "5000");
  EXPECT_TRUE(head->body.empty());
}

TEST(AccountServiceFiles, RefusesPathsOutsideTheFilesFolder) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  service->AddFile("configs/secret.ini", "secret");
  service->AddFile("files/pkg/a.bin", "a");
  auto client = ClientFor(*service);
  for (const char* path : {"/files/missing.bin", "/files/../configs/secret.ini", "/files/pkg/../pkg/a.bin",
                           "/files/%2E%2E/configs/secret.ini", "/files//etc/hostname", "/files/pkg"}) {
    SCOPED_TRACE(path);
    const auto result = client->Get(path);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 404);
    EXPECT_EQ(result->body.find("secret"), std::string::npos);
  }
}

TEST(AccountServiceApi, ServesTheCatalogAndRecordsRequests) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  service->AddFile("configs/abc.ini", "[Setup]\r\nName=Orvo\r\n");
  auto client = ClientFor(*service);

  const auto config = client->Get("/api/install/abc?arch=x64&instver=2.0.1.46", {{"X-Probe", "Yes"}});
  ASSERT_TRUE(config);
  EXPECT_EQ(config->status, 200);
  EXPECT_EQ(config->body, "[Setup]\r\nName=Orvo\r\n");
  EXPECT_EQ(client->Get("/api/install/zzz?instver=2.0.1.46")->status, 404);

  const auto settings = client->Get("/api/setting/general");
  ASSERT_TRUE(settings);
  EXPECT_EQ(json::parse(settings->body), json::parse(R"({"download_retry_numbers":3,"download_retry_interval":5})"));
  const auto update = client->Get("/api/update/check");
  ASSERT_TRUE(update);
  EXPECT_EQ(json::parse(update->body), json::parse(R"({"code":0,"result":[{"appid":"0","isForce":false,
      "minversion":"2.0.1.46","version":"2.0.1.46","url":""}]})"));
  service->AddFile("settings.json", R"({"download_retry_numbers":5,"download_retry_interval":12.7})");
  EXPECT_EQ(client->Get("/api/setting/general")->body,
            R"({"download_retry_numbers":5,"download_retry_interval":12.7})");

  const auto entries = service->Requests();
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0]["method"], "GET");
  EXPECT_EQ(entries[0]["path"], "/api/install/abc");
  EXPECT_EQ(entries[0]["query"], "arch=x64&instver=2.0.1.46");
  EXPECT_EQ(entries[0]["headers"]["x-probe"], "Yes");
  EXPECT_EQ(entries[0]["status"], 200);
  EXPECT_EQ(entries[1]["status"], 404);
  EXPECT_EQ(service->RequestsTo("/api/setting/").size(), 2u);
  const auto listed = client->Get("/_control/requests");
  ASSERT_TRUE(listed);
  EXPECT_EQ(json::parse(listed->body), json(entries));
}

TEST(AccountServiceStat, DecryptsTheEventAndRefusesWhatDoesNotDecode) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  auto client = ClientFor(*service);
  const std::string padded =
      R"({"event":{"orvo.installer.abcstub.def.start":1,"orvo.installer.abcstub.def.downloadfailed":1}})";
  const std::string exact = R"({"event":{"a.start":1,"a.success":1},"pad":"xx"})";
  ASSERT_EQ(exact.size(), 48u);
  std::size_t exact_cipher = 0;
  const std::string exact_stat = EncryptStat(exact, &exact_cipher);
  EXPECT_EQ(exact_cipher, 64u);
  for (const auto& stat : {EncryptStat(padded), exact_stat}) {
    const auto result = client->Post("/api/stat", json{{"stat", stat}}.dump(), "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(json::parse(result->body), json({{"code", 0}}));
  }
  for (const char* body : {R"({"stat":"!!not base64!!"})", R"({"stat":"YWJj"})", "not json", R"({"stat":1})"}) {
    const auto result = client->Post("/api/stat", body, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << body;
  }
  const auto entries = service->RequestsTo("/api/stat");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0]["stat_event"], padded);
  EXPECT_EQ(entries[1]["stat_event"], exact);
  for (std::size_t i = 2; i < entries.size(); ++i) {
    EXPECT_TRUE(entries[i].contains("stat_error")) << entries[i];
    EXPECT_FALSE(entries[i].contains("stat_event"));
  }
}

TEST(AccountServiceTicket, RecordsThePartsInOrder) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  auto client = ClientFor(*service);
  const std::string boundary = "------EwyZypUqfwMalxrhlqXxKb6KhyiStFqlu5";
  // Line breaks and dashes inside a file part are data (only a break before the full delimiter ends it).
  const std::string zip = "PK\x03\x04\r\n--\0\r\n--"s + boundary.substr(0, 10) + Pattern(300);
  std::string body;
  const auto part = [&](const std::string& name, const std::string& value, const std::string& filename = "") {
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"";
    if (!filename.empty()) body += "; filename=\"" + filename + "\"";
    body += "\r\n\r\n" + value + "\r\n";
  };
  part("subject", "Install failed");
  part("description", "a&nbsp;b<br/>c");
  part("tags[]", "Installation Failure");
  part("tags[]", "abc_def");
  part("attachments[]", zip, "C:\\Users\\u\\AppData\\Local\\Temp\\24_02_19_03-45PM.zip");
  body += "--" + boundary + "--\r\n";
  const httplib::Headers headers = {{"Authorization", "Basic pQ3rTz8LmW2vKs7NhX4cBd9FgJ6yHu =="}};
  const auto result = client->Post("/api/v2/tickets", headers, body, "multipart/form-data; boundary=" + boundary);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 201);
  EXPECT_EQ(json::parse(result->body), json({{"id", 1}}));
  const auto refused = client->Post("/api/v2/tickets", "subject=x", "application/x-www-form-urlencoded");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 400);

  const auto entries = service->RequestsTo("/api/v2/tickets");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["headers"]["authorization"], "Basic pQ3rTz8LmW2vKs7NhX4cBd9FgJ6yHu ==");
  EXPECT_EQ(entries[0]["body_size"], body.size());
  EXPECT_EQ(entries[0]["ticket_parts"], json::parse(R"([
      {"name":"subject","value":"Install failed"},
      {"name":"description","value":"a&nbsp;b<br/>c"},
      {"name":"tags[]","value":"Installation Failure"},
      {"name":"tags[]","value":"abc_def"},
      {"name":"attachments[]","filename":"C:\\Users\\u\\AppData\\Local\\Temp\\24_02_19_03-45PM.zip",
       "size":)" + std::to_string(zip.size()) + R"(,"md5":")" + Md5Hex(zip) + "\"}]"));
  EXPECT_TRUE(entries[1].contains("ticket_error"));
}

// Reads a body the way a downloader does, keeping whatever arrived before an error.
struct Download {
  httplib::Error error = httplib::Error::Unknown;
  std::string bytes;
};

Download Fetch(httplib::Client& client, const std::string& path, const httplib::Headers& headers = {}) {
  Download download;
  const auto result = client.Get(path, headers, [&](const char* data, std::size_t size) {
    download.bytes.append(data, size);
    return true;
  });
  download.error = result.error();
  return download;
}

TEST(AccountServiceFaults, DropAfterLeavesExactlyTheFirstBytes) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  const std::string data = Pattern(3 << 20);
  service->AddFile("files/d.bin", data);
  service->AddFault({{"path", "/files/d.bin"}, {"drop_after", 1000}, {"times", 1}});
  service->AddFault({{"path", "/files/d.bin"}, {"drop_after", 10}, {"stall_ms", 100}, {"times", 1}});
  service->AddFault({{"path", "/files/d.bin"}, {"drop_after", 1500000}, {"times", 1}});
  auto client = ClientFor(*service);

  const Download first = Fetch(*client, "/files/d.bin");
  EXPECT_NE(first.error, httplib::Error::Success);
  EXPECT_EQ(first.bytes, data.substr(0, 1000));
  const Download stalled = Fetch(*client, "/files/d.bin");
  EXPECT_NE(stalled.error, httplib::Error::Success);
  EXPECT_EQ(stalled.bytes, data.substr(0, 10));
  // Counted from the start of a range answer, across the large chunks the body is sent in.
  const Download ranged = Fetch(*client, "/files/d.bin", {{"Range", "bytes=100-"}});
  EXPECT_NE(ranged.error, httplib::Error::Success);
  EXPECT_EQ(ranged.bytes, data.substr(100, 1500000));
  const Download whole = Fetch(*client, "/files/d.bin");  // the rules are used up
  EXPECT_EQ(whole.error, httplib::Error::Success);
  EXPECT_EQ(whole.bytes, data);

  const auto entries = service->RequestsTo("/files/d.bin");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0]["status"], 200);
  EXPECT_EQ(entries[2]["status"], 206);
}

TEST(AccountServiceFaults, StatusRedirectWrongBodyAndChunked) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  const std::string data = Pattern(70000);
  service->AddFile("files/c.bin", data);
  auto client = ClientFor(*service);

  service->AddFault({{"path_prefix", "/api/"}, {"status", 503}, {"times", 2}});
  EXPECT_EQ(client->Get("/api/setting/general")->status, 503);
  EXPECT_EQ(client->Get("/api/update/check")->status, 503);
  EXPECT_EQ(client->Get("/api/update/check")->status, 200);

  service->AddFault({{"path", "/files/loop.bin"}, {"redirect_loop", true}});
  const auto redirect = client->Get("/files/loop.bin?x=1");
  ASSERT_TRUE(redirect);
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location"), service->BaseUrl() + "/files/loop.bin?x=1");
  client->set_follow_location(true);
  EXPECT_EQ(client->Get("/files/loop.bin?x=1").error(), httplib::Error::ExceedRedirectCount);
  client->set_follow_location(false);

  service->AddFault({{"path", "/files/c.bin"}, {"no_content_length", true}, {"times", 1}});
  const auto chunked = client->Get("/files/c.bin");
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 200);
  EXPECT_FALSE(chunked->has_header("Content-Length"));
  EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
  EXPECT_EQ(chunked->body, data);

  service->AddFault({{"path", "/files/c.bin"}, {"wrong_body", true}, {"times", 1}});
  const auto wrong = client->Get("/files/c.bin");
  ASSERT_TRUE(wrong);
  ASSERT_EQ(wrong->body.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_NE(wrong->body[i], data[i]) << i;

  service->AddFault({{"path", "/files/c.bin"}, {"status", 500}});
  EXPECT_EQ(client->Get("/files/c.bin")->status, 500);
  EXPECT_EQ(client->Post("/_control/reset", "", "application/json")->status, 200);
  EXPECT_EQ(client->Get("/files/c.bin")->body, data);

  const auto statuses = service->RequestsTo("/api/");
  ASSERT_EQ(statuses.size(), 3u);
  EXPECT_EQ(statuses[0]["status"], 503);
  EXPECT_EQ(statuses[2]["status"], 200);
}

TEST(AccountServiceFaults, RefusesRulesItCannotApply) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  auto client = ClientFor(*service);
  for (const char* rule :
       {R"({"status":500})", R"({"path":"/x","drop_afer":3})", R"({"path":"/x"})",
        R"({"path":"/x","path_prefix":"/","status":500})", R"({"path":"/x","times":-1,"status":500})",
        R"({"path":"/x","status":42})", "[]", "not json"}) {
    const auto result = client->Post("/_control/fault", rule, "application/json");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 400) << rule;
  }
}

// One request written as it stands on a fresh connection; the status line of the answer.
std::string RawStatusLine(std::uint16_t port, const std::string& request) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
    char buffer[512];
    for (ssize_t got; answer.find("\r\n") == std::string::npos && (got = read(fd, buffer, sizeof buffer)) > 0;) {
      answer.append(buffer, static_cast<std::size_t>(got));
    }
  }
  close(fd);
  return answer.substr(0, answer.find("\r\n"));
}

TEST(AccountServiceControl, AResetWithoutABodyClearsTheRules) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  service->AddFile("files/a.txt", "abc");
  service->AddFault({{"path", "/files/a.txt"}, {"status", 503}});
  auto client = ClientFor(*service);
  ASSERT_EQ(client->Get("/files/a.txt")->status, 503);

  // As curl -X POST sends it: neither Content-Length nor a chunked body, which means an empty body.
  EXPECT_EQ(RawStatusLine(service->Port(), "POST /_control/reset HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"),
            "HTTP/1.1 200 OK");
  EXPECT_EQ(client->Get("/files/a.txt")->status, 200);
}

TEST(AccountServiceConcurrency, ServesManyClientsAtOnce) {
  auto service = AccountService::Start();
  ASSERT_TRUE(service);
  const std::string data = Pattern(1 << 20);
  service->AddFile("files/m.bin", data);
  constexpr int kClients = 16;
  std::vector<std::string> bodies(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      auto client = ClientFor(*service);
      const std::string range = "bytes=" + std::to_string(i * 1000) + "-";
      if (auto result = client->Get("/files/m.bin", {{"Range", range}}))
        bodies[static_cast<std::size_t>(i)] = result->body;
    });
  }
  for (auto& thread : threads) thread.join();
  for (int i = 0; i < kClients; ++i)
    EXPECT_EQ(bodies[static_cast<std::size_t>(i)], data.substr(static_cast<std::size_t>(i * 1000))) << i;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr ReadCert(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "r");
  X509* cert = file != nullptr ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
  if (file != nullptr) std::fclose(file);
  return X509Ptr(cert, X509_free);
}

TEST(AccountServiceTls, MakesACaAndAServerCertificateForLoopback) {
  auto service = AccountService::Start({.tls = true});
  ASSERT_TRUE(service);
  EXPECT_EQ(service->BaseUrl().rfind("https://127.0.0.1:", 0), 0u);
  const auto ca = ReadCert(service->CaFile());
  const auto server = ReadCert(service->CaFile().parent_path() / "server.pem");
  ASSERT_TRUE(ca && server);
  EXPECT_EQ(X509_check_ca(ca.get()), 1);
  EXPECT_NE(X509_get_key_usage(ca.get()) & KU_KEY_CERT_SIGN, 0u);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_issued(ca.get(), server.get()), X509_V_OK);
  EXPECT_EQ(X509_verify(server.get(), X509_get0_pubkey(ca.get())), 1);
  std::time_t in_29_days = std::time(nullptr) + 29 * 24 * 3600;
  EXPECT_LT(X509_cmp_current_time(X509_get0_notBefore(server.get())), 0);
  EXPECT_GT(X509_cmp_time(X509_get0_notAfter(server.get()), &in_29_days), 0);
}

TEST(AccountServiceTls, OnlyAClientTrustingItsCaConnects) {
  auto service = AccountService::Start({.tls = true});
  auto stranger = AccountService::Start({.tls = true});  // a CA of its own that nothing trusts
  ASSERT_TRUE(service && stranger);
  httplib::Client trusting(service->BaseUrl());
  trusting.set_ca_cert_path(service->CaFile().c_str());
  trusting.enable_server_certificate_verification(true);
  const auto answer = trusting.Get("/api/setting/general");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);

  httplib::Client system_store(service->BaseUrl());
  system_store.enable_server_certificate_verification(true);
  EXPECT_EQ(system_store.Get("/api/setting/general").error(), httplib::Error::SSLServerVerification);
  httplib::Client wrong_ca(stranger->BaseUrl());
  wrong_ca.set_ca_cert_path(service->CaFile().c_str());
  wrong_ca.enable_server_certificate_verification(true);
  EXPECT_EQ(wrong_ca.Get("/api/setting/general").error(), httplib::Error::SSLServerVerification);
  EXPECT_TRUE(stranger->Requests().empty());
}

TEST(AccountServiceTls, ASharedTlsFolderKeepsTheCa) {
  TempFolder folder;
  auto first = AccountService::Start({.tls = true, .tls_folder = folder.Path()});
  ASSERT_TRUE(first);
  auto second = AccountService::Start({.tls = true, .tls_folder = folder.Path()});
  ASSERT_TRUE(second);
  httplib::Client client(second->BaseUrl());
  client.set_ca_cert_path((folder.Path() / "ca.pem").c_str());
  client.enable_server_certificate_verification(true);
  const auto answer = client.Get("/api/update/check");
  ASSERT_TRUE(answer) << httplib::to_string(answer.error());
  EXPECT_EQ(answer->status, 200);
}

}  // namespace
}  // namespace orvo::test
