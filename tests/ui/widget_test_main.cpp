// The widget tests' entry: one application on Qt's offscreen platform, so the tests need no display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "ui/control_font.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  orvo::ui::InstallFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
