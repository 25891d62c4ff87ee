// A multipart/form-data body as the helpdesk's ticket API takes it: every part, text or file, is the
// delimiter line, its Content-Disposition, an empty line, the value's bytes and a line break; no part
// carries a content type of its own.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace orvo::telemetry {

class MultipartBody {
 public:
  explicit MultipartBody(std::string boundary) : boundary_(std::move(boundary)) {}

  void AddText(std::string_view name, std::string_view value);
  // file_name goes into the disposition as given.
  void AddFile(std::string_view name, std::string_view file_name, std::string_view bytes);
  // The body with its closing delimiter ("--" boundary "--" and a line break).
  std::string Finish() &&;

 private:
  void AddPart(std::string_view disposition, std::string_view bytes);

  std::string boundary_;
  std::string body_;
};

}  // namespace orvo::telemetry
