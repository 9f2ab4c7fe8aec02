// langdump: writes the built-in language file (data/Lang/Russian.ini) from every form and
// named text, and checks the shipped language files against the forms.
//   langdump                  print the built-in language file
//   langdump --out FILE       write it to FILE
//   langdump --check FILE     list what FILE lacks or names wrongly (exit 1 when anything)
//   langdump --compare FILE   exit 1 unless FILE is the built-in language file as written now
// Every library with forms registers them in tools/AllForms.h, so that their keys reach the files.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "core/lang/MemIniFile.h"
#include "core/ui/LanguageDump.h"
#include "platform/testkit/ScopedEnvironment.h"
#include "platform/testkit/ScratchDir.h"
#include "tools/AllForms.h"

namespace {

bool WriteAtomically(const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

int Usage() {
  std::cerr << "usage: langdump [--out FILE | --check FILE | --compare FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The forms are built in a scratch home: what the editor's window does when it opens
  // (registering its file type, making the user's picture folders) touches nothing of the user.
  const lumetra::test::TScratchDir home("langdump");
  lumetra::test::TScopedEnvironment environment;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    environment.Set(name, home / name);
  QApplication app(argc, argv);
  lumetra::RegisterAllForms();
  const std::string dump = lumetra::DumpBuiltinLanguage();
  if (argc == 1) {
    std::cout << dump;
    return 0;
  }
  if (argc != 3) return Usage();
  const std::string option = argv[1];
  const std::string path = argv[2];
  if (option == "--out") {
    if (WriteAtomically(path, dump)) return 0;
    std::cerr << "langdump: cannot write " << path << "\n";
    return 1;
  }
  std::string text;
  if (!lumetra::test::ReadFileBytes(path, text)) {
    std::cerr << "langdump: cannot read " << path << "\n";
    return 1;
  }
  if (option == "--compare") {
    if (text == dump) return 0;
    std::cerr << path << " is not the built-in language file of the forms as they are now;\n"
              << "write it again with: langdump --out " << path << "\n";
    return 1;
  }
  if (option == "--check") {
    const lumetra::TMemIniFile ini(text);
    const auto problems = lumetra::CheckLanguageFile(ini, true);
    for (const std::string& p : problems) std::cerr << path << ": " << p << "\n";
    return problems.empty() ? 0 : 1;
  }
  return Usage();
}
