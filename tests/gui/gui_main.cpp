// The main of the window tests: Qt's offscreen platform (unless the test run
// asks for another through QUORVEL_GUI_PLATFORM, as the Xvfb screenshots
// do), one QApplication for the whole program, then every test.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  const QByteArray platform = qgetenv("QUORVEL_GUI_PLATFORM");
  qputenv("QT_QPA_PLATFORM", platform.isEmpty() ? QByteArray("offscreen") : platform);
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
