// The editor's widget test programs run under the editor's application object (offscreen
// platform, set by CTest), so that the tests also run through its exception guard.
#include "core/ui/testkit/QtTestEnvironment.h"
#include "editor/mainwindow/EditorApplication.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new lumetra::test::TQtTestEnvironment<lumetra::TEditorApplication>);

}  // namespace
