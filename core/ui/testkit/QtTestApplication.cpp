// The QApplication of the widget test programs that link lumetra_qt_testkit.
#include "core/ui/testkit/QtTestEnvironment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(
    new lumetra::test::TQtTestEnvironment<QApplication>(QStringLiteral("Lumetra")));

}  // namespace
