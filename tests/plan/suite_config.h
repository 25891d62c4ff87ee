// A whole install configuration as the suite's service hands it out: the setup section, both VC runtimes,
// .NET, zip packages with their options, an MSI package and a section of no kind. The plan tests build from
// it, and the configuration fuzz target starts from it.
#pragma once

namespace orvo::test {

// Sections work by kind. setup gives the suite folder name and the start app id. The vcredist and
// dotnet sections become prerequisite steps, decided by minversion against checkreg or checkfile.
// action sections become packages, and notes is ignored. Several entries probe edge cases seen in
// the whole-config dumps: the codecs section has no id, sets subaction and shares uninstallid
// OrvoVideo with the video app, and its installfolder uses a forward slash. The codec pack is an
// MSI with an upgradecode, the widgets list unsupportedos 7,8, the bridge sets arch=x86, and
// dotnet's minversion is a Release number.
inline constexpr const char* kSuiteConfig = R"([setup]
productionname=Orvo 365
installfolder=Orvo 365
launchfile=OrvoStart.exe
launchid=61
launchname=Orvo Start

[vcredist2022]
filename=vc_redist.x86.exe
url=https://cdn.orvo.example/runtimes/vc_redist.x86.exe
parameter=/install /quiet /norestart
displayname=Microsoft Visual C++ Runtime (x86)
minversion=14.36.32532.0
checkreg=SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x86
checkfile=msvcp140.dll
size=13837672
md5=6f1b2f2a5b0e4c3d9a8b7c6d5e4f3a2b
systemcomponents=yes

[vcredist64_2022]
filename=vc_redist.x64.exe
url=https://cdn.orvo.example/runtimes/vc_redist.x64.exe
parameter=/install /quiet /norestart
displayname=Microsoft Visual C++ Runtime (x64)
minversion=14.36.32532.0
checkreg=SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64
checkfile=vcruntime140_1.dll
systemcomponents=yes

[dotnet48]
id=dotnet
filename=ndp48-web.exe
url=https://cdn.orvo.example/runtimes/ndp48-web.exe
parameter=/q /norestart
displayname=Microsoft .NET Framework 4.8
minversion=528040
checkreg=SOFTWARE\Microsoft\NET Framework Setup\NDP\v4\Full

; the suite's packages, in the order they are installed
[action_common]
id=1
filename=OrvoCommon.zip
url=https://cdn.orvo.example/packages/OrvoCommon.zip
uninstallid=Orvo Common
displayname=Orvo Common
mainfile=OrvoCommon.dll
installfolder=%orvocommon%
version=3.0.0.12
size=2048000
md5=c0ffee00c0ffee00c0ffee00c0ffee00
orvocomponents=yes
notuninstall=yes

[action_start]
id=61
filename=OrvoStart.zip
url=https://cdn.orvo.example/packages/OrvoStart.zip
uninstallid=OrvoStart
displayname=Orvo Start
mainfile=OrvoStart.exe
installfolder=Orvo Start
version=1.4.2.0
checkversion=yes
shortcut=yes
startmenu=yes
startmenufolder=Orvo
appusermid=Orvo.Start

[action_video]
id=157
filename=OrvoVideo.zip
url=https://cdn.orvo.example/packages/OrvoVideo.zip
uninstallid=OrvoVideo
displayname=Orvo Video
mainfile=OrvoVideo.exe
installfolder=Orvo Video
version=20.1.0.3
shortcut=yes
shortcutnameandpath=Orvo Video,OrvoVideo.exe
shortcutnameandpath1=Orvo Video\Orvo Video Converter,Converter.exe

[action_video_codecs]
filename=OrvoVideoCodecs.zip
url=https://cdn.orvo.example/packages/OrvoVideoCodecs.zip
uninstallid=OrvoVideo
displayname=Orvo Video Codecs
mainfile=OrvoVideo.exe
installfolder=Orvo Video/Codecs
subaction=yes

[action_audio]
id=158
filename=OrvoAudio.zip
url=https://cdn.orvo.example/packages/OrvoAudio.zip
uninstallid=OrvoAudio
displayname=Orvo Audio
mainfile=OrvoAudio.exe
installfolder=Orvo Audio

[action_photo]
id=159
filename=OrvoPhoto.zip
url=https://cdn.orvo.example/packages/OrvoPhoto.zip
uninstallid=OrvoPhoto
displayname=Orvo Photo
mainfile=OrvoPhoto.exe
installfolder=Orvo Photo

[action_codecpack]
filename=OrvoCodecPack.msi
url=https://cdn.orvo.example/packages/OrvoCodecPack.msi
uninstallid=OrvoCodecPack
displayname=Orvo Codec Pack
mainfile=codecs.dll
upgradecode={6A2B0C1D-0E2F-4A3B-8C4D-5E6F7A8B9C0D}
parameter=/qn REBOOT=ReallySuppress

[action_widgets]
filename=OrvoWidgets.zip
url=https://cdn.orvo.example/packages/OrvoWidgets.zip
uninstallid=OrvoWidgets
displayname=Orvo Widgets
mainfile=OrvoWidgets.exe
unsupportedos=7,8

[action_legacy]
filename=OrvoLegacyBridge.zip
url=https://cdn.orvo.example/packages/OrvoLegacyBridge.zip
uninstallid=OrvoLegacyBridge
displayname=Orvo Legacy Bridge
mainfile=bridge.exe
arch=x86

[action_guide]
filename=OrvoGuide.zip
url=https://cdn.orvo.example/packages/OrvoGuide.zip
uninstallid=OrvoGuide
displayname=Orvo Guide
mainfile=OrvoGuide.exe
installfolder=Orvo Guide

[notes]
text=not a section kind, ignored
)";

}  // namespace orvo::test
