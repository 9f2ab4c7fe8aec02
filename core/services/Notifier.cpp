/*
 * Keeps the installed notifier in an atomic pointer that ShowMessageBox and AskOpenQuestion read
 * at each call. With none installed, the text goes to stderr and the answer comes from the button
 * set in the flags.
 */
#include "core/services/Notifier.h"

#include <atomic>
#include <cstdio>
#include <utility>

namespace lumetra {

namespace {
std::atomic<INotifier*> g_notifier{nullptr};
}

void SetNotifier(INotifier* notifier) {
  g_notifier.store(notifier);
}
INotifier* CurrentNotifier() {
  return g_notifier.load();
}

int ShowMessageBox(const std::string& text, int flags) {
  return ShowMessageBox(g_notifier.load(), text, flags);
}

std::unique_ptr<IOpenQuestion> AskOpenQuestion(const std::string& text, int flags,
                                               std::function<void(int)> answered) {
  if (INotifier* notifier = g_notifier.load()) return notifier->Ask(text, flags, std::move(answered));
  // Without a notifier, answered runs before this returns, and there is no open question to hold.
  answered(ShowMessageBox(nullptr, text, flags));
  return nullptr;
}

int ShowMessageBox(INotifier* notifier, const std::string& text, int flags) {
  if (notifier) return notifier->ShowMessageBox(text, flags);
  std::fprintf(stderr, "%s\n", text.c_str());
  // Only the low four bits, the button set, choose the answer: MB_REPLACE_QUESTION (0x124) gives
  // 4, so IDYES.
  switch (flags & 0x0F) {
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDYES;
    case MB_RETRYCANCEL:
      return IDRETRY;
    default:
      return IDOK;
  }
}

}  // namespace lumetra
