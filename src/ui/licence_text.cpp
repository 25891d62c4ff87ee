#include "ui/licence_text.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <mutex>
#include <regex>

#include "log/log.h"
#include "deploy/zip_extract.h"

// The archives live in a static library, whose initialiser the linker would drop unless something calls it.
static void InitLicenceResources() {
  static std::once_flag once;
  std::call_once(once, [] { Q_INIT_RESOURCE(eula); });
}

namespace orvo::ui {

namespace {

constexpr int kEnglishLicence = 297;

struct LicenceEntry {
  std::uint16_t language;
  int resource;
};

// Swedish is found by its full id, Dutch by its primary-language id, as the language list names them.
constexpr LicenceEntry kLicences[] = {
    {1033, 297}, {1031, 298}, {3082, 300}, {1036, 301}, {1040, 302}, {1041, 303}, {1042, 304}, {19, 305},
    {2052, 308}, {1028, 309}, {1053, 307}, {1046, 310}, {1049, 311}, {1045, 306}, {1055, kEnglishLicence},
};

}  // namespace

int LicenceResourceId(std::uint16_t language) {
  for (const LicenceEntry& entry : kLicences) {
    if (entry.language == language) return entry.resource;
  }
  return kEnglishLicence;
}

std::optional<std::string> LicenceRtf(int resource_id) {
  InitLicenceResources();
  QFile file(QString(":/eula/%1.zip").arg(resource_id));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray archive = file.readAll();
  const auto entry = deploy::ReadFirstZipEntry(archive.constData(), static_cast<std::size_t>(archive.size()));
  if (!entry) return std::nullopt;
  return std::string(entry->begin(), entry->end());
}

std::optional<std::string> RtfToHtml(const std::string& rtf, std::chrono::milliseconds limit,
                                     const std::string& converter) {
  QProcess process;
  // QProcess starts the program itself (no shell reads the command).
  process.start(QString::fromStdString(converter), {"--html"});
  if (!process.waitForStarted(static_cast<int>(limit.count()))) return std::nullopt;
  process.write(rtf.data(), static_cast<qint64>(rtf.size()));
  process.closeWriteChannel();
  if (!process.waitForFinished(static_cast<int>(limit.count()))) {
    process.kill();
    process.waitForFinished(1000);
    return std::nullopt;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  const QByteArray html = process.readAllStandardOutput();
  return std::string(html.constData(), static_cast<std::size_t>(html.size()));
}

std::string LinkAddresses(const std::string& html) {
  static const std::regex kAddress(R"(https?://[^\s<>"']+)");
  std::string out;
  out.reserve(html.size());
  bool in_link = false;
  std::size_t at = 0;
  while (at < html.size()) {
    if (html[at] == '<') {
      const std::size_t end = html.find('>', at);
      const std::string tag = html.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
      if (tag.rfind("<a ", 0) == 0 || tag.rfind("<A ", 0) == 0) in_link = true;
      if (tag.rfind("</a", 0) == 0 || tag.rfind("</A", 0) == 0) in_link = false;
      out += tag;
      at = end == std::string::npos ? html.size() : end + 1;
      continue;
    }
    const std::size_t next_tag = std::min(html.find('<', at), html.size());
    const std::string text = html.substr(at, next_tag - at);
    at = next_tag;
    if (in_link) {
      out += text;
      continue;
    }
    std::size_t copied = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kAddress); it != std::sregex_iterator(); ++it) {
      std::string address = it->str();
      // A sentence or a bracket may end right after the address.
      while (!address.empty() && std::string(".,;:!?)]").find(address.back()) != std::string::npos) {
        address.pop_back();
      }
      const std::size_t position = static_cast<std::size_t>(it->position());
      out += text.substr(copied, position - copied);
      out += "<a href=\"" + address + "\">" + address + "</a>";
      copied = position + address.size();
    }
    out += text.substr(copied);
  }
  return out;
}

std::string WithPointSizes(const std::string& html) {
  static const std::regex kRelativeSize(R"re(<font size="([1-6])">)re");
  static constexpr int kPoints[] = {8, 10, 12, 14, 18, 24};
  std::string out;
  std::size_t copied = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kRelativeSize); it != std::sregex_iterator(); ++it) {
    const std::size_t position = static_cast<std::size_t>(it->position());
    out += html.substr(copied, position - copied);
    out += "<font style=\"font-size:" + std::to_string(kPoints[(*it)[1].str()[0] - '1']) + "pt\">";
    copied = position + static_cast<std::size_t>(it->length());
  }
  return out + html.substr(copied);
}

std::string LicenceHtml(std::uint16_t language) {
  const int resource = LicenceResourceId(language);
  const std::optional<std::string> rtf = LicenceRtf(resource);
  if (!rtf) return {};  // a missing resource leaves the view empty
  const std::optional<std::string> html = RtfToHtml(*rtf);
  if (!html) {
    log::Error("The licence text %d could not be shown: %s --html failed or is missing.", resource, kRtfConverter);
    return {};
  }
  return LinkAddresses(WithPointSizes(*html));
}

}  // namespace orvo::ui
