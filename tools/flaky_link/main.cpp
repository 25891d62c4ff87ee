// flaky-link: a TCP relay on loopback whose link drops. It forwards every connection to a target port,
// at a limited rate towards the client, and once a given number of bytes has gone that way it cuts every
// open connection a number of times, some time apart; for a moment after each cut, new connections are
// reset as soon as they are accepted. The soak script puts it between the installer and the component
// host to see how downloads live through short network blips.
//
//   flaky-link --target PORT [--port N] [--rate-kib N] [--after-bytes N] [--drops N] [--drop-every-ms N]
//              [--outage-ms N]
//
// Prints "127.0.0.1:PORT" once it listens; serves until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int target = 0;
  int port = 0;
  long long rate_bytes = 0;  // towards the client, per second; 0 = unlimited
  long long after_bytes = 0;
  int drops = 0;
  int drop_every_ms = 700;
  int outage_ms = 0;
};

std::atomic<bool> g_stop{false};
std::atomic<long long> g_sent{0};  // towards the clients, all connections together
std::atomic<long long> g_outage_end_ms{0};
std::mutex g_mutex;
std::set<int> g_open;  // both ends of every relayed connection
std::atomic<int> g_relays{0};

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool ReadArguments(int argc, char** argv, Settings& settings) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const long long value = std::atoll(argv[i + 1]);
    if (name == "--target") settings.target = static_cast<int>(value);
    else if (name == "--port") settings.port = static_cast<int>(value);
    else if (name == "--rate-kib") settings.rate_bytes = value * 1024;
    else if (name == "--after-bytes") settings.after_bytes = value;
    else if (name == "--drops") settings.drops = static_cast<int>(value);
    else if (name == "--drop-every-ms") settings.drop_every_ms = static_cast<int>(value);
    else if (name == "--outage-ms") settings.outage_ms = static_cast<int>(value);
    else return false;
  }
  return argc % 2 == 1 && settings.target > 0;
}

int ConnectTarget(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = send(fd, data, size, MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Relays one connection until either side ends or a drop cuts it.
void Relay(int client, int server, long long rate_bytes) {
  {
    std::lock_guard lock(g_mutex);
    g_open.insert(client);
    g_open.insert(server);
  }
  const Clock::time_point start = Clock::now();
  long long towards_client = 0;
  char buffer[16384];
  while (!g_stop) {
    pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (poll(fds, 2, 200) < 0) break;
    if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0 || !WriteAll(server, buffer, static_cast<std::size_t>(got))) break;
    }
    if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      const ssize_t got = recv(server, buffer, sizeof buffer, 0);
      if (got <= 0 || !WriteAll(client, buffer, static_cast<std::size_t>(got))) break;
      towards_client += got;
      g_sent += got;
      if (rate_bytes > 0) {
        const auto due = start + std::chrono::milliseconds(towards_client * 1000 / rate_bytes);
        std::this_thread::sleep_until(due);
      }
    }
  }
  {
    std::lock_guard lock(g_mutex);
    g_open.erase(client);
    g_open.erase(server);
    close(client);
    close(server);
  }
  --g_relays;
}

// The drops: once enough has gone to the clients, every open connection is cut, `drops` times.
void Drops(const Settings& settings) {
  while (!g_stop && g_sent < settings.after_bytes) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int drop = 0; drop < settings.drops && !g_stop; ++drop) {
    if (drop > 0) std::this_thread::sleep_for(std::chrono::milliseconds(settings.drop_every_ms));
    g_outage_end_ms = NowMs() + settings.outage_ms;
    std::lock_guard lock(g_mutex);
    for (const int fd : g_open) shutdown(fd, SHUT_RDWR);
    std::fprintf(stderr, "flaky-link: drop %d after %lld bytes\n", drop + 1, g_sent.load());
  }
}

void OnSignal(int) { g_stop = true; }

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  if (!ReadArguments(argc, argv, settings)) {
    std::fprintf(stderr,
                 "usage: flaky-link --target PORT [--port N] [--rate-kib N] [--after-bytes N] [--drops N] "
                 "[--drop-every-ms N] [--outage-ms N]\n");
    return 2;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int reuse = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(settings.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "flaky-link: cannot listen: %s\n", std::strerror(errno));
    return 2;
  }
  std::printf("127.0.0.1:%d\n", ntohs(address.sin_port));
  std::fflush(stdout);

  std::thread drops(Drops, settings);
  while (!g_stop) {
    pollfd entry{listener, POLLIN, 0};
    if (poll(&entry, 1, 200) <= 0) continue;
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (NowMs() < g_outage_end_ms) {
      // The link is still down: the connection is reset at once.
      const linger reset{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(client);
      continue;
    }
    const int server = ConnectTarget(settings.target);
    if (server < 0) {
      close(client);
      continue;
    }
    ++g_relays;
    std::thread(Relay, client, server, settings.rate_bytes).detach();
  }
  drops.join();
  close(listener);
  // The relays notice the stop within a poll; none may still run while the statics go.
  const Clock::time_point limit = Clock::now() + std::chrono::seconds(3);
  while (g_relays > 0 && Clock::now() < limit) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (g_relays > 0) _exit(0);
  return 0;
}
