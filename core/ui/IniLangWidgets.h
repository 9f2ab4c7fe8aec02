// Translation of forms (Qt widgets) from the interface language file, and the list of forms
// that exist, from which the built-in language file is dumped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang/IniLangReader.h"

class QObject;
class QWidget;

namespace lumetra {

// A form is a top-level QWidget whose objectName is its name (the section and key prefix);
// its components are the named QObjects under it (widgets, actions, menus), each with a name
// unique in the form. Keys, all taken as they stand (no trimming, no "|" line breaks):
//   Form.Caption             window title
//   Form.C.Caption           button, label, check box, group box title, action, menu title,
//                            tab text of a tab page; never the text of an edit
//   Form.C.Caption2          the second line of a button that has the property "caption2"
//   Form.C.Hint              tool tip
//   Form.C.lines[i]          line i of a memo (QPlainTextEdit, QTextEdit); "fsdef" leaves it,
//                            an empty value empties it
//   Form.C.items[i]          item i of a list (QComboBox, QListWidget)
// The number of lines and items never changes. Empty values (other than memo lines) are ignored.
// A component with the dynamic property "untranslated" set to true holds data the form fills in
// (font or theme lists, recent files, numbers): it has no keys and no file changes it.

// Translates a form from LanguageFile when one is loaded; every form calls it when it is built.
// The form then opens within its screen whenever it is shown as a window (KeepOnScreen, WindowPlace.h).
void TranslateForm(QWidget* form);
// Translates the given forms (null entries skipped) from Ini.
void TranslateForms(const std::vector<QWidget*>& forms, const TMemIniFile& ini);
// Sets "Caption", "Caption2" or "Hint" of a component as above; false (and nothing done) when
// Value is empty or the component has no such property.
bool SetStrPropByName(QObject* component, std::string_view propertyName, const std::string& value);

// The components of a form, in creation order. Qt's own inner widgets ("qt_" names) and
// other windows (dialogs owned by the form translate themselves) are left out.
std::vector<QObject*> FormComponents(const QWidget* form);
// Names used by more than one component of a form (each name once).
std::vector<std::string> DuplicateComponentNames(const QWidget* form);

struct TFormKey {
  std::string Key;
  std::string Value;
};
// Every key of a form with its current text (the skeleton of its section); empty texts are left out.
std::vector<TFormKey> FormKeys(const QWidget* form);
// True when Key (compared without regard to case) names an existing component and a property
// it has, or the form's own caption.
bool IsFormKey(const QWidget* form, std::string_view key);

// The forms that exist, each made by a factory; the language dump and checks build them.
using TFormFactory = std::function<std::unique_ptr<QWidget>()>;
struct TRegisteredForm {
  std::string Name;
  TFormFactory Create;
};
void RegisterForm(std::string name, TFormFactory create);
const std::vector<TRegisteredForm>& RegisteredForms();
// Registers the forms of this library (progress window, message box); safe to call twice.
void RegisterCoreUiForms();

}  // namespace lumetra
