#include "system/service_addresses.h"

#include <string_view>

#include "platform/environment.h"
#include "statistic_passphrase.h"

#ifndef ORVO_DEFAULT_ACCOUNT_SERVICE
#error "ORVO_DEFAULT_ACCOUNT_SERVICE is given by the build"
#endif
#ifndef ORVO_DEFAULT_HELPDESK
#error "ORVO_DEFAULT_HELPDESK is given by the build"
#endif
#ifndef ORVO_DEFAULT_HELPDESK_CREDENTIAL
#error "ORVO_DEFAULT_HELPDESK_CREDENTIAL is given by the build"
#endif
#ifndef ORVO_DEFAULT_REDIRECT_SERVICE
#error "ORVO_DEFAULT_REDIRECT_SERVICE is given by the build"
#endif
#ifndef ORVO_DEFAULT_WEB_SITE
#error "ORVO_DEFAULT_WEB_SITE is given by the build"
#endif
#ifndef ORVO_DEFAULT_SUPPORT_SITE
#error "ORVO_DEFAULT_SUPPORT_SITE is given by the build"
#endif
#ifndef ORVO_DEFAULT_HELP_SITE
#error "ORVO_DEFAULT_HELP_SITE is given by the build"
#endif

namespace orvo::sys {
namespace {

// Callers append paths that start with "/", so a base written with a trailing slash would double it.
std::string WithoutTrailingSlash(std::string_view address) {
  while (!address.empty() && address.back() == '/') address.remove_suffix(1);
  return std::string(address);
}

// The process's own (Linux) environment: these values describe the deployment, not the Windows system
// the installer works on, so the Windows environment block is not the place to look.
std::string Setting(const char* variable, const char* fallback) {
  std::string set = platform::ProcessSetting(variable).value_or(std::string());
  return set.empty() ? fallback : set;
}

std::string Address(const char* variable, const char* fallback) {
  return WithoutTrailingSlash(Setting(variable, fallback));
}

}  // namespace

std::string AccountServiceBase() { return Address("ORVO_ACCOUNT_SERVICE", ORVO_DEFAULT_ACCOUNT_SERVICE); }
std::string HelpdeskBase() { return Address("ORVO_HELPDESK", ORVO_DEFAULT_HELPDESK); }
// Not trimmed: a slash or a blank may be part of the credential.
std::string HelpdeskCredential() { return Setting("ORVO_HELPDESK_CREDENTIAL", ORVO_DEFAULT_HELPDESK_CREDENTIAL); }
std::string RedirectServiceBase() { return Address("ORVO_REDIRECT_SERVICE", ORVO_DEFAULT_REDIRECT_SERVICE); }
std::string WebSiteBase() { return Address("ORVO_WEB_SITE", ORVO_DEFAULT_WEB_SITE); }
std::string SupportSiteBase() { return Address("ORVO_SUPPORT_SITE", ORVO_DEFAULT_SUPPORT_SITE); }
std::string HelpSiteBase() { return Address("ORVO_HELP_SITE", ORVO_DEFAULT_HELP_SITE); }
std::string StatisticPassphrase() { return Setting("ORVO_STAT_PASSPHRASE", ORVO_DEFAULT_STAT_PASSPHRASE); }

}  // namespace orvo::sys
