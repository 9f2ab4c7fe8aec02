// One editor application object for every widget test of the editor (offscreen platform, set
// by CTest), so that the tests also run through its exception guard.
#include <gtest/gtest.h>

#include <memory>

#include "editor/mainwindow/EditorApplication.h"

namespace {

class TEditorApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<lumetra::TEditorApplication>(argc_, argv_);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "editor_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<lumetra::TEditorApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new TEditorApplicationEnvironment);

}  // namespace
