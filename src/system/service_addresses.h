// The deployment values: the addresses of the services this installer talks to and the statistic's pass
// phrase. The build gives the defaults (CMake cache options); environment variables replace them for a test
// deployment or the demo.
#pragma once

#include <string>

namespace orvo::sys {

// The account service (configurations, retry settings, update check, statistic): https, no trailing slash.
// ORVO_ACCOUNT_SERVICE when set and not empty, else the build's ORVO_DEFAULT_ACCOUNT_SERVICE.
std::string AccountServiceBase();
// The helpdesk that receives problem reports. ORVO_HELPDESK, else ORVO_DEFAULT_HELPDESK.
std::string HelpdeskBase();
// The Basic credential of the helpdesk's ticket API, exactly as stored (never written to the log).
// ORVO_HELPDESK_CREDENTIAL, else ORVO_DEFAULT_HELPDESK_CREDENTIAL.
std::string HelpdeskCredential();
// The redirect service behind the product pages. ORVO_REDIRECT_SERVICE, else ORVO_DEFAULT_REDIRECT_SERVICE.
std::string RedirectServiceBase();
// The maker's web site (the completed page's link goes through its redirect path; the privacy statement).
// ORVO_WEB_SITE, else ORVO_DEFAULT_WEB_SITE.
std::string WebSiteBase();
// The support site (the failure page's link to its solutions). ORVO_SUPPORT_SITE, else ORVO_DEFAULT_SUPPORT_SITE.
std::string SupportSiteBase();
// The help site, whose articles the error dialog's "Get help" link opens. ORVO_HELP_SITE, else
// ORVO_DEFAULT_HELP_SITE.
std::string HelpSiteBase();
// The pass phrase of the install statistic's cipher. ORVO_STAT_PASSPHRASE, else ORVO_DEFAULT_STAT_PASSPHRASE.
// It is a secret of the deployment: nothing may write it to a log.
std::string StatisticPassphrase();

}  // namespace orvo::sys
