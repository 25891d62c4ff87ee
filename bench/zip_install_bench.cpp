// A whole host-mode install of a suite of zip packages (about 300 MB in about 3,000 files, in three
// packages) from the local account service over TLS, against what a shell does with the same packages in
// the same run: `curl -o`, `md5sum` and `unzip -q`, one package after the other. Host mode has no
// completion animation, so the installer's time is its work. The split of the installer's time comes from
// its own log: transfer, MD5 check, unpacking, the worker's steps before and after unpacking, and the rest
// (start, configuration, the steps between).
//
//   zip_install_bench [--rounds N] [--out-dir DIR]
//
// Everything is written below one work folder, by default in /dev/shm when it has room, so that the disk's
// write-back does not decide the comparison.
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_packages.h"
#include "bench_processes.h"
#include "platform/platform.h"
#include "platform/system_drive.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;
using orvo::bench::PackageStats;

constexpr int kPackages = 3;
constexpr std::uint64_t kPackageBytes = 100ull * 1024 * 1024;
constexpr std::size_t kPackageFiles = 1000;
constexpr const char* kProductFolder = "Program Files (x86)/Orvo";  // an item list names no suite folder

struct Package {
  std::string name;  // OrvoBench1.zip
  std::string product;
  fs::path file;
  PackageStats stats;
  std::string md5;
};

std::string Md5Hex(const fs::path& file) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_md5(), nullptr);
  std::ifstream in(file, std::ios::binary);
  std::vector<char> block(1 << 20);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(context, block.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  std::string text;
  for (unsigned int i = 0; i < length; ++i) text += orvo::platform::Format("%02x", digest[i]);
  return text;
}

std::string ItemList(const std::vector<Package>& packages, const std::string& address) {
  nlohmann::json items = nlohmann::json::array();
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const Package& package = packages[i];
    items.push_back({{"id", "bench" + std::to_string(i + 1)},
                     {"filename", package.name},
                     {"url", address + "/files/" + package.name},
                     {"md5", package.md5},
                     {"size", std::to_string(fs::file_size(package.file))},
                     {"uninstallid", package.product},
                     {"displayname", package.product},
                     {"mainfile", "file0.txt"}});
  }
  return items.dump();
}

// The phases of the installer's time, in seconds, from its log's time stamps.
struct Phases {
  double logged = 0;    // first to last line
  double transfer = 0;  // "Download begin" to "Download Succ - file."
  double md5 = 0;       // to "Download Succ - MD5 validated."
  double before_unzip = 0;  // "UnzipThreadProc Enter" to "start unzip file": layout, old folders
  double unzip = 0;         // to "unzip to install folder"
  double after_unzip = 0;   // to "UnzipThreadProc Leave": scripts, registration, shortcuts
  double registration = 0;  // of that, "AddUninstallThreadProc Enter" to "Leave": the installer copy, the size
};

double SecondsOfDay(const std::string& line) {
  // "Stub Installer [pid] [2026-12-13 03:41:32.603] ..."
  const std::size_t at = line.find("] [");
  if (at == std::string::npos || line.size() < at + 26) return -1;
  const std::string clock = line.substr(at + 14, 12);  // "03:41:32.603"
  return std::stoi(clock.substr(0, 2)) * 3600.0 + std::stoi(clock.substr(3, 2)) * 60.0 + std::stod(clock.substr(6));
}

Phases ReadPhases(const fs::path& log_file) {
  std::ifstream in(log_file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string raw = bytes.str();
  std::u16string units(raw.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                     static_cast<unsigned char>(raw[2 * i + 1]) << 8);
  }
  std::istringstream lines(orvo::platform::Utf16ToUtf8(units));
  Phases phases;
  double first = -1, last = 0, mark = 0, registration_start = 0;
  for (std::string line; std::getline(lines, line);) {
    const double t = SecondsOfDay(line);
    if (t < 0) continue;
    if (first < 0) first = t;
    last = t;
    const auto has = [&](const char* text) { return line.find(text) != std::string::npos; };
    if (has("Debug Download begin - File")) {
      mark = t;
    } else if (has("Debug Download Succ - file.")) {
      phases.transfer += t - mark;
      mark = t;
    } else if (has("Debug Download Succ - MD5 validated.")) {
      phases.md5 += t - mark;
    } else if (has("Debug UnzipThreadProc Enter")) {
      mark = t;
    } else if (has("Debug start unzip file")) {
      phases.before_unzip += t - mark;
      mark = t;
    } else if (has("Debug unzip to install folder")) {
      phases.unzip += t - mark;
      mark = t;
    } else if (has("Debug AddUninstallThreadProc Enter")) {
      registration_start = t;
    } else if (has("Debug AddUninstallThreadProc Leave")) {
      phases.registration += t - registration_start;
    } else if (has("Debug UnzipThreadProc Leave")) {
      phases.after_unzip += t - mark;
    }
  }
  phases.logged = last - first;
  return phases;
}

fs::path NewestLog(const fs::path& root) {
  fs::path newest;
  fs::file_time_type newest_time{};
  for (const auto& entry : fs::recursive_directory_iterator(root / "Users")) {
    if (entry.path().extension() != ".Log" || entry.path().filename().string().find("_ISM") != std::string::npos) {
      continue;
    }
    if (newest.empty() || entry.last_write_time() > newest_time) {
      newest = entry.path();
      newest_time = entry.last_write_time();
    }
  }
  return newest;
}

bool Unpacked(const fs::path& folder, const PackageStats& expected) {
  const PackageStats found = orvo::bench::CountFilesBelow(folder);
  return found.files == expected.files && found.bytes == expected.bytes;
}

std::string Quoted(const std::string& text) { return "'" + orvo::platform::ReplaceAll(text, "'", "'\\''") + "'"; }

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  std::string out_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--out-dir") out_dir = argv[i + 1];
  }
  std::error_code error;
  if (out_dir.empty()) {
    const auto shm = fs::space("/dev/shm", error);
    out_dir = !error && shm.available > 8 * kPackages * kPackageBytes ? "/dev/shm" : fs::temp_directory_path().string();
  }
  const fs::path work = fs::path(out_dir) / ("orvo-zip-install-bench-" + std::to_string(getpid()));
  const fs::path catalog = work / "catalog", state = work / "state", root = work / "root", shell = work / "shell";
  fs::create_directories(catalog / "files");
  fs::create_directories(state);

  std::vector<Package> packages;
  PackageStats total;
  for (int i = 1; i <= kPackages; ++i) {
    Package package{"OrvoBench" + std::to_string(i) + ".zip", "Orvo Bench " + std::to_string(i), {}, {}, {}};
    package.file = catalog / "files" / package.name;
    package.stats = orvo::bench::MakeBenchPackage(package.file, "Bench" + std::to_string(i), kPackageBytes,
                                                  kPackageFiles, 20240219 + static_cast<std::uint64_t>(i));
    package.md5 = Md5Hex(package.file);
    total.bytes += package.stats.bytes;
    total.files += package.stats.files;
    total.archive_bytes += package.stats.archive_bytes;
    packages.push_back(std::move(package));
  }
  std::printf("suite: %d packages, %zu files, %.1f MB unpacked, %.1f MB packed, in %s\n", kPackages, total.files,
              static_cast<double>(total.bytes) / 1e6, static_cast<double>(total.archive_bytes) / 1e6, out_dir.c_str());

  pid_t service_pid = 0;
  const std::string address = orvo::bench::StartService(
      {ORVO_ACCOUNT_SERVICE, "--catalog", catalog.string(), "--state", state.string(), "--tls"}, &service_pid);
  if (address.rfind("https://127.0.0.1:", 0) != 0) {
    std::fprintf(stderr, "the account service did not start (%s)\n", address.c_str());
    return 1;
  }
  const std::string ca = (state / "tls" / "ca.pem").string();
  for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"}) {
    unsetenv(proxy);
  }
  unsetenv("ORVO_DEBUG_OUTPUT");
  setenv("ORVO_SYSTEM_ROOT", root.c_str(), 1);
  setenv("ORVO_ACCOUNT_SERVICE", address.c_str(), 1);
  setenv("ORVO_CA_BUNDLE", ca.c_str(), 1);
  unsetenv("ORVO_CONNECT_TO");
  const std::string items = ItemList(packages, address);

  // The shell's way: each package downloaded, checked and unpacked before the next.
  std::string script = "set -e\n";
  for (std::size_t i = 0; i < packages.size(); ++i) {
    const std::string download = (shell / packages[i].name).string();
    script += "curl -s --cacert " + Quoted(ca) + " -o " + Quoted(download) + " " + address + "/files/" +
              packages[i].name + "\nmd5sum " + Quoted(download) + " > /dev/null\nunzip -q -o " + Quoted(download) +
              " -d " + Quoted((shell / "out").string()) + "\n";
  }

  std::vector<double> installer_seconds, shell_seconds;
  std::vector<Phases> phases;
  bool complete = true;
  for (int round = 0; round < rounds && complete; ++round) {
    const auto run_installer = [&] {
      fs::remove_all(root);
      std::string problem;
      auto services = orvo::platform::CreatePlatform(root, &problem);
      if (!services) {
        std::fprintf(stderr, "cannot prepare the system root: %s\n", problem.c_str());
        return false;
      }
      // Started from where a host-mode run moves itself, the installer does the run itself.
      const fs::path copy =
          services->drive.ToLinux(services->drive.KnownFolderPath(orvo::platform::KnownFolder::kTemp)) /
          "OrvoUnInstaller" / "OrvoInstaller.exe";
      services.reset();
      fs::create_directories(copy.parent_path());
      fs::copy_file(ORVO_INSTALLER, copy);
      sync();
      const orvo::bench::ChildRun run =
          orvo::bench::RunChild({ORVO_HOST_TOOL, "--installer", copy.string(), "--install", items},
                                (work / "reports.txt").string());
      bool ok = run.status == 0;
      for (std::size_t i = 0; i < packages.size(); ++i) {
        ok = ok && Unpacked(root / kProductFolder / packages[i].product, packages[i].stats);
      }
      if (!ok) {
        std::fprintf(stderr, "the installer did not install the suite (status %d); reports in %s\n", run.status,
                     (work / "reports.txt").c_str());
        return false;
      }
      installer_seconds.push_back(run.seconds);
      phases.push_back(ReadPhases(NewestLog(root)));
      return true;
    };
    const auto run_shell = [&] {
      fs::remove_all(shell);
      fs::create_directories(shell / "out");
      sync();
      const orvo::bench::ChildRun run = orvo::bench::RunChild({"sh", "-c", script});
      const bool ok = run.status == 0 && Unpacked(shell / "out", total);
      if (!ok) std::fprintf(stderr, "curl + md5sum + unzip failed (status %d)\n", run.status);
      shell_seconds.push_back(run.seconds);
      return ok;
    };
    complete = round % 2 == 0 ? run_installer() && run_shell() : run_shell() && run_installer();
    if (complete) {
      const Phases& p = phases.back();
      std::printf("round %d: installer %.2f s (logged %.2f: transfer %.2f, MD5 %.2f, before unzip %.2f, unzip %.2f, "
                  "after unzip %.2f, of which registration %.2f); curl + md5sum + unzip %.2f s\n",
                  round + 1, installer_seconds.back(), p.logged, p.transfer, p.md5, p.before_unzip, p.unzip,
                  p.after_unzip, p.registration, shell_seconds.back());
    }
  }
  orvo::bench::StopService(service_pid);
  fs::remove_all(work);
  if (!complete) return 1;

  const auto median = [&](double Phases::*member) {
    std::vector<double> values;
    for (const Phases& p : phases) values.push_back(p.*member);
    return orvo::bench::Median(values);
  };
  const double ours = orvo::bench::Median(installer_seconds), theirs = orvo::bench::Median(shell_seconds);
  std::printf("\n%d rounds (medians)\n| Run | Seconds |\n|---|---|\n", static_cast<int>(installer_seconds.size()));
  std::printf("| host-mode install (orvo-host + OrvoInstaller.exe) | %.2f |\n", ours);
  std::printf("| curl -o + md5sum + unzip -q | %.2f |\n", theirs);
  std::printf("ratio installer / shell: %.2f (goal: 1.10 or less)\n", ours / theirs);
  const double transfer = median(&Phases::transfer), md5 = median(&Phases::md5),
               before = median(&Phases::before_unzip), unzip = median(&Phases::unzip),
               after = median(&Phases::after_unzip), logged = median(&Phases::logged);
  std::printf("installer's time: transfer %.2f, MD5 check %.2f, before unzip %.2f, unzip %.2f, after unzip %.2f "
              "(of which registration %.2f), the rest of the logged run %.2f, start and end of the processes %.2f\n",
              transfer, md5, before, unzip, after, median(&Phases::registration),
              logged - transfer - md5 - before - unzip - after, ours - logged);
  return 0;
}
