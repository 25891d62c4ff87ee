// The widget tests' entry: one application on Qt's offscreen platform, so the tests need no display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "ui/control_font.h"

namespace {

QtMessageHandler qt_handler = nullptr;

// The offscreen platform has no window opacity and no size hints: each fading step and each fixed-size
// dialog would say so.
void QuietAboutTheOffscreenPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message == "This plugin does not support setting window opacity" ||
      message == "This plugin does not support propagateSizeHints()") {
    return;
  }
  qt_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qt_handler = qInstallMessageHandler(QuietAboutTheOffscreenPlatform);
  QApplication application(argc, argv);
  orvo::ui::InstallFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
