/*
 * Maps a Windows language id to its locale name by a linear search of a fixed table, and builds
 * the privacy statement address from the language part of that name. LocaleName returns the name
 * of the first entry whose id matches, or an empty string. PrivacyStatementAddress calls it and
 * keeps only the text before the first '-'.
 */
#include "ui/locale_names.h"

#include <array>
#include <utility>

namespace orvo::ui {
namespace {

// The standard Windows locale names of the language ids, searched in this order.
constexpr std::array<std::pair<std::uint16_t, const char*>, 206> kLocaleNames{{
    {1078, "af-ZA"}, {1052, "sq-AL"}, {1156, "gsw-FR"}, {1118, "am-ET"}, {5121, "ar-DZ"}, {15361, "ar-BH"},
    {3073, "ar-EG"}, {2049, "ar-IQ"}, {11265, "ar-JO"}, {13313, "ar-KW"}, {12289, "ar-LB"}, {4097, "ar-LY"},
    {6145, "ar-MA"}, {8193, "ar-OM"}, {16385, "ar-QA"}, {1025, "ar-SA"}, {10241, "ar-SY"}, {7169, "ar-TN"},
    {14337, "ar-AE"}, {9217, "ar-YE"}, {1067, "hy-AM"}, {1101, "as-IN"}, {2092, "az-Cyrl-AZ"}, {1068, "az-Latn-AZ"},
    {1133, "ba-RU"}, {1069, "eu-ES"}, {1059, "be-BY"}, {2117, "bn-BD"}, {1093, "bn-IN"}, {8218, "bs-Cyrl-BA"},
    {5146, "bs-Latn-BA"}, {1150, "br-FR"}, {1026, "bg-BG"}, {1027, "ca-ES"}, {3076, "zh-HK"}, {5124, "zh-MO"},
    {2052, "zh-CN"}, {4100, "zh-SG"}, {1028, "zh-TW"}, {1155, "co-FR"}, {1050, "hr-HR"}, {4122, "hr-BA"},
    {1029, "cs-CZ"}, {1030, "da-DK"}, {1164, "prs-AF"}, {1125, "dv-MV"}, {2067, "nl-BE"}, {1043, "nl-NL"},
    {3081, "en-AU"}, {10249, "en-BZ"}, {4105, "en-CA"}, {9225, "en-029"}, {16393, "en-IN"}, {6153, "en-IE"},
    {8201, "en-JM"}, {17417, "en-MY"}, {5129, "en-NZ"}, {13321, "en-PH"}, {18441, "en-SG"}, {7177, "en-ZA"},
    {11273, "en-TT"}, {2057, "en-GB"}, {1033, "en-US"}, {12297, "en-ZW"}, {1061, "et-EE"}, {1080, "fo-FO"},
    {1124, "fil-PH"}, {1035, "fi-FI"}, {2060, "fr-BE"}, {3084, "fr-CA"}, {1036, "fr-FR"}, {5132, "fr-LU"},
    {6156, "fr-MC"}, {4108, "fr-CH"}, {1122, "fy-NL"}, {1110, "gl-ES"}, {1079, "ka-GE"}, {3079, "de-AT"},
    {1031, "de-DE"}, {5127, "de-LI"}, {4103, "de-LU"}, {2055, "de-CH"}, {1032, "el-GR"}, {1135, "kl-GL"},
    {1095, "gu-IN"}, {1128, "ha-Latn-NG"}, {1037, "he-IL"}, {1081, "hi-IN"}, {1038, "hu-HU"}, {1039, "is-IS"},
    {1136, "ig-NG"}, {1057, "id-ID"}, {2141, "iu-Latn-CA"}, {1117, "iu-Cans-CA"}, {2108, "ga-IE"}, {1076, "xh-ZA"},
    {1077, "zu-ZA"}, {1040, "it-IT"}, {2064, "it-CH"}, {1041, "ja-JP"}, {1099, "kn-IN"}, {1087, "kk-KZ"},
    {1107, "km-KH"}, {1158, "qut-GT"}, {1159, "rw-RW"}, {1089, "sw-KE"}, {1111, "kok-IN"}, {1042, "ko-KR"},
    {1088, "ky-KG"}, {1108, "lo-LA"}, {1062, "lv-LV"}, {1063, "lt-LT"}, {2094, "dsb-DE"}, {1134, "lb-LU"},
    {1071, "mk-MK"}, {2110, "ms-BN"}, {1086, "ms-MY"}, {1100, "ml-IN"}, {1082, "mt-MT"}, {1153, "mi-NZ"},
    {1146, "arn-CL"}, {1102, "mr-IN"}, {1148, "moh-CA"}, {1104, "mn-MN"}, {2128, "mn-Mong-CN"}, {1121, "ne-NP"},
    {1044, "nb-NO"}, {2068, "nn-NO"}, {1154, "oc-FR"}, {1096, "or-IN"}, {1123, "ps-AF"}, {1065, "fa-IR"},
    {1045, "pl-PL"}, {1046, "pt-BR"}, {2070, "pt-PT"}, {1094, "pa-IN"}, {1131, "quz-BO"}, {2155, "quz-EC"},
    {3179, "quz-PE"}, {1048, "ro-RO"}, {1047, "rm-CH"}, {1049, "ru-RU"}, {9275, "smn-FI"}, {4155, "smj-NO"},
    {5179, "smj-SE"}, {3131, "se-FI"}, {1083, "se-NO"}, {2107, "se-SE"}, {8251, "sms-FI"}, {6203, "sma-NO"},
    {7227, "sma-SE"}, {1103, "sa-IN"}, {7194, "sr-Cyrl-BA"}, {3098, "sr-Cyrl-CS"}, {6170, "sr-Latn-BA"},
    {2074, "sr-Latn-CS"}, {1132, "nso-ZA"}, {1074, "tn-ZA"}, {1115, "si-LK"}, {1051, "sk-SK"}, {1060, "sl-SI"},
    {11274, "es-AR"}, {16394, "es-BO"}, {13322, "es-CL"}, {9226, "es-CO"}, {5130, "es-CR"}, {7178, "es-DO"},
    {12298, "es-EC"}, {17418, "es-SV"}, {4106, "es-GT"}, {18442, "es-HN"}, {2058, "es-MX"}, {19466, "es-NI"},
    {6154, "es-PA"}, {15370, "es-PY"}, {10250, "es-PE"}, {20490, "es-PR"}, {3082, "es-ES"}, {1034, "es-ES_tradnl"},
    {21514, "es-US"}, {14346, "es-UY"}, {8202, "es-VE"}, {2077, "sv-FI"}, {1053, "sv-SE"}, {1114, "syr-SY"},
    {1064, "tg-Cyrl-TJ"}, {2143, "tzm-Latn-DZ"}, {1097, "ta-IN"}, {1092, "tt-RU"}, {1098, "te-IN"}, {1054, "th-TH"},
    {1105, "bo-CN"}, {1055, "tr-TR"}, {1090, "tk-TM"}, {1152, "ug-CN"}, {1058, "uk-UA"}, {1070, "hsb-DE"},
    {1056, "ur-PK"}, {2115, "uz-Cyrl-UZ"}, {1091, "uz-Latn-UZ"}, {1066, "vi-VN"}, {1106, "cy-GB"}, {1160, "wo-SN"},
    {1157, "sah-RU"}, {1144, "ii-CN"}, {1130, "yo-NG"},
}};

}  // namespace

// Linear search over the 206 entries with no index, so the first match in table order wins.
std::string LocaleName(std::uint16_t language) {
  for (const auto& [id, name] : kLocaleNames) {
    if (id == language) return name;
  }
  // An id outside the table, such as 0, ends the loop with no match and yields an empty string; no
  // error is reported.
  return {};
}

// The language part is name.substr(0, name.find('-')). For "es-ES_tradnl", find returns 2 and the
// part is "es"; for "en-029" it is "en".
std::string PrivacyStatementAddress(const std::string& web_site, std::uint16_t language) {
  const std::string name = LocaleName(language);
  // For an unknown id the name is empty, so find returns npos and substr(0, npos) gives the whole
  // empty string; the address then ends in "vlang=" with nothing after it. web_site is joined
  // exactly as given, and the path supplies the only separator.
  return web_site + "/enu/corp-legal/privacy.php?vlang=" + name.substr(0, name.find('-'));
}

}  // namespace orvo::ui
