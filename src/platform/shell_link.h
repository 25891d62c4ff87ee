// Shell links (IShellLink with its property store and IPersistFile) and internet shortcuts
// (IUniformResourceLocator with the internet-shortcut property set and IPersistFile). The objects follow the
// COM ones step by step, so the core's algorithm reads the same on either layer; paths are Windows paths.
//
// Linux: a shell link is a desktop entry written at the link's own Windows path ("<name>.lnk"), an internet
// shortcut the "[InternetShortcut]" text. Save writes beside the file and renames over it, so an existing
// file is replaced and a crash never leaves half a link. See docs/platform.md for the keys.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace orvo::platform {

class ShellLink {
 public:
  virtual ~ShellLink() = default;
  virtual void SetPath(std::string_view target) = 0;
  virtual void SetWorkingDirectory(std::string_view folder) = 0;
  // An empty text is no description.
  virtual void SetDescription(std::string_view text) = 0;

  // The property store: what is set here reaches the link only through CommitProperties.
  virtual void SetAppUserModelId(std::string_view id) = 0;
  // A brace-enclosed GUID text; kInvalidParameter when it is not one (nothing is set then).
  virtual std::uint32_t SetToastActivatorClsid(std::string_view clsid) = 0;
  virtual std::uint32_t CommitProperties() = 0;

  // Writes the link file (replacing one that is there); 0 or the error.
  virtual std::uint32_t Save(std::string_view path) = 0;
};

// CoCreateInstance(CLSID_ShellLink): null, with *error set, when the object cannot be made.
std::unique_ptr<ShellLink> CreateShellLinkObject(std::uint32_t* error = nullptr);

class InternetShortcut {
 public:
  virtual ~InternetShortcut() = default;
  // guess_protocol: an address without a scheme gets one ("http://"). kInvalidParameter for an empty
  // address.
  virtual std::uint32_t SetUrl(std::string_view url, bool guess_protocol) = 0;
  // The icon file and index of the internet-shortcut property set, written and committed in one call.
  // kInvalidName for a file name no Windows path can hold (control characters).
  virtual std::uint32_t SetIcon(std::string_view icon_file, int icon_index) = 0;
  virtual std::uint32_t Save(std::string_view path) = 0;
};

// CoCreateInstance(CLSID_InternetShortcut): null, with *error set, when the object cannot be made.
std::unique_ptr<InternetShortcut> CreateInternetShortcutObject(std::uint32_t* error = nullptr);

}  // namespace orvo::platform
