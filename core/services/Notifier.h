// How the core reports to the user without showing anything itself: message boxes go to
// an installed notifier (the GUI programs install a dialog; tests a recorder), progress
// to a progress sink.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace lumetra {

// Message box flags and results, with the values the rest of the system stores and compares.
enum : int {
  MB_OK = 0x00,
  MB_OKCANCEL = 0x01,
  MB_ABORTRETRYIGNORE = 0x02,
  MB_YESNOCANCEL = 0x03,
  MB_YESNO = 0x04,
  MB_RETRYCANCEL = 0x05,
  MB_ICONERROR = 0x10,        // 16
  MB_ICONQUESTION = 0x20,     // 32
  MB_ICONWARNING = 0x30,      // 48
  MB_ICONINFORMATION = 0x40,  // 64
  MB_DEFBUTTON2 = 0x100,
  // Whether to replace what is there (a file, a template): No is the default, so that Return
  // pressed once too many (after a save dialog's) keeps it.
  MB_REPLACE_QUESTION = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// A question left open while the program goes on. Destroying it takes the question away
// unanswered.
class IOpenQuestion {
 public:
  virtual ~IOpenQuestion() = default;
};

class INotifier {
 public:
  virtual ~INotifier() = default;
  // Shows text with the application's title; flags as above; returns the button pressed.
  virtual int ShowMessageBox(const std::string& text, int flags) = 0;
  // Asks text without waiting for the answer: answered gets the button pressed once the user
  // has chosen. The question is open while the object returned lives; destroyed earlier, it takes
  // the question away and answered is never called. By default the answer comes at once, through
  // ShowMessageBox, before Ask returns (null then).
  virtual std::unique_ptr<IOpenQuestion> Ask(const std::string& text, int flags,
                                             std::function<void(int)> answered) {
    answered(ShowMessageBox(text, flags));
    return nullptr;
  }
};

// The notifier used by ShowMessageBox. Without one installed, messages go to stderr and
// the answer is the first button (IDOK, IDYES, IDABORT or IDRETRY).
void SetNotifier(INotifier* notifier);
INotifier* CurrentNotifier();
int ShowMessageBox(const std::string& text, int flags);
// The same through a given notifier (null: stderr and the first button, as above); parts that
// are handed their notifier report through this one.
int ShowMessageBox(INotifier* notifier, const std::string& text, int flags);
// Asks through the installed notifier without waiting (INotifier::Ask); without one, as
// ShowMessageBox does, answered at once.
std::unique_ptr<IOpenQuestion> AskOpenQuestion(const std::string& text, int flags,
                                               std::function<void(int)> answered);

// A long operation's progress: the operation runs on the caller's thread, sets the bar,
// lets pending events run and polls Cancelled between steps.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void Prepare(bool canCancel) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetMax(int max) = 0;
  virtual void SetPosition(int position) = 0;
  virtual bool Cancelled() const = 0;
  // Lets pending user-interface events run (no-op headless).
  virtual void ProcessEvents() {}
};

// A progress that shows nothing and is never cancelled unless told.
class TNullProgress : public IProgress {
 public:
  void Prepare(bool) override { cancelled_ = false; }
  void Show() override {}
  void Hide() override {}
  void SetMax(int) override {}
  void SetPosition(int) override {}
  bool Cancelled() const override { return cancelled_; }
  void Cancel() { cancelled_ = true; }

 private:
  bool cancelled_ = false;
};

}  // namespace lumetra
