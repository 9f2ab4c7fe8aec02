// The one application object of a widget test program, made before the first test and gone after
// the last: a QApplication, or the program's own application class. Tests run on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise (CTest sets it).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <cerrno>
#include <cstring>
#include <memory>

namespace lumetra::test {

template <class TApp = QApplication>
class TQtTestEnvironment : public ::testing::Environment {
 public:
  // displayName: the name windows and message boxes show (empty: the program's name).
  explicit TQtTestEnvironment(QString displayName = {}) : displayName_(std::move(displayName)) {
    std::strncpy(name_, program_invocation_short_name, sizeof name_ - 1);
  }
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<TApp>(argc_, argv_);
    if (!displayName_.isEmpty()) QApplication::setApplicationDisplayName(displayName_);
  }
  void TearDown() override { app_.reset(); }

 private:
  QString displayName_;
  int argc_ = 1;
  char name_[64] = {};
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<TApp> app_;
};

}  // namespace lumetra::test
