#include "telemetry/multipart_body.h"

namespace orvo::telemetry {

void MultipartBody::AddPart(std::string_view disposition, std::string_view bytes) {
  body_.append("--").append(boundary_).append("\r\n");
  body_.append("Content-Disposition: form-data; ").append(disposition).append("\r\n\r\n");
  body_.append(bytes).append("\r\n");
}

void MultipartBody::AddText(std::string_view name, std::string_view value) {
  AddPart("name=\"" + std::string(name) + "\"", value);
}

void MultipartBody::AddFile(std::string_view name, std::string_view file_name, std::string_view bytes) {
  AddPart("name=\"" + std::string(name) + "\"; filename=\"" + std::string(file_name) + "\"", bytes);
}

std::string MultipartBody::Finish() && {
  body_.append("--").append(boundary_).append("--\r\n");
  return std::move(body_);
}

}  // namespace orvo::telemetry
