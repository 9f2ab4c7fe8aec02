/*
 * Reads and writes the translatable texts of any form built from Qt widgets. Collect walks the
 * object tree for named components; small per-type helpers get and set captions, second captions,
 * tool tips, memo lines and list items. With these, TranslateForms applies an ini file, FormKeys
 * lists the current texts, and IsFormKey checks a key, all using the "Form.Component.Property"
 * scheme. A registry of form factories lets other code build every form by name.
 */
#include "core/ui/IniLangWidgets.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <QtGlobal>
#include <map>

#include "core/ui/FormKit.h"
#include "core/ui/WindowPlace.h"

namespace lumetra {

namespace {

// The tab widget and index of a tab page, if the widget is one.
std::pair<QTabWidget*, int> TabOf(QObject* object) {
  // A tab page's parent is the tab widget's inner QStackedWidget, whose parent is the QTabWidget;
  // indexOf confirms the widget is really one of its pages.
  auto* w = qobject_cast<QWidget*>(object);
  if (!w) return {nullptr, -1};
  auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
  auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
  const int index = tabs ? tabs->indexOf(w) : -1;
  return {index >= 0 ? tabs : nullptr, index};
}

bool HasCaption(QObject* o) {
  if (qobject_cast<QAbstractButton*>(o) || qobject_cast<QLabel*>(o) || qobject_cast<QGroupBox*>(o) ||
      qobject_cast<QAction*>(o) || qobject_cast<QMenu*>(o) || qobject_cast<QDockWidget*>(o))
    return true;
  // The tab-page test comes last because a tab page can be a widget of any kind.
  return TabOf(o).first != nullptr;
}

QString CaptionOf(QObject* o) {
  // The casts run in the same order as in SetCaption, so a widget that is both a label and a tab
  // page reads and writes its own text, never the tab's.
  if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
  if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
  if (auto* a = qobject_cast<QAction*>(o)) return a->text();
  if (auto* m = qobject_cast<QMenu*>(o)) return m->title();
  if (auto* d = qobject_cast<QDockWidget*>(o)) return d->windowTitle();
  if (const auto [tabs, index] = TabOf(o); tabs) return tabs->tabText(index);
  return {};
}

void SetCaption(QObject* o, const QString& text) {
  if (auto* b = qobject_cast<QAbstractButton*>(o)) {
    b->setText(text);
  } else if (auto* l = qobject_cast<QLabel*>(o)) {
    l->setText(text);
  } else if (auto* g = qobject_cast<QGroupBox*>(o)) {
    g->setTitle(text);
  } else if (auto* a = qobject_cast<QAction*>(o)) {
    a->setText(text);
  } else if (auto* m = qobject_cast<QMenu*>(o)) {
    m->setTitle(text);
  } else if (auto* d = qobject_cast<QDockWidget*>(o)) {
    d->setWindowTitle(text);
  } else if (const auto [tabs, index] = TabOf(o); tabs) {
    tabs->setTabText(index, text);
  }
}

bool HasHint(QObject* o) {
  // Every widget has a tool tip, so any named widget has a Hint key.
  return qobject_cast<QWidget*>(o) || qobject_cast<QAction*>(o);
}

QString HintOf(QObject* o) {
  if (auto* w = qobject_cast<QWidget*>(o)) return w->toolTip();
  if (auto* a = qobject_cast<QAction*>(o)) return a->toolTip();
  return {};
}

// Widgets with a second caption line declare the property "caption2" (a Q_PROPERTY or a
// dynamic property set when they are made).
bool HasCaption2(QObject* o) {
  // isValid is false only when neither a declared nor a dynamic property of that name exists.
  return o->property("caption2").isValid();
}

// Memo lines: the plain text split at line breaks; a final line break ends the last line
// rather than starting an empty one.
bool IsMemo(QObject* o) {
  return qobject_cast<QPlainTextEdit*>(o) || qobject_cast<QTextEdit*>(o);
}

QStringList LinesOf(QObject* o) {
  QString text;
  if (auto* p = qobject_cast<QPlainTextEdit*>(o)) text = p->toPlainText();
  if (auto* t = qobject_cast<QTextEdit*>(o)) text = t->toPlainText();
  // Empty text gives no lines rather than one empty line.
  if (text.isEmpty()) return {};
  QStringList lines = text.split(QLatin1Char('\n'));
  // Example: "a\nb\n" splits into "a", "b", "" and the last is dropped, giving two lines, the same
  // as "a\nb".
  if (text.endsWith(QLatin1Char('\n'))) lines.removeLast();
  return lines;
}

void SetLines(QObject* o, const QStringList& lines) {
  const QString text = lines.join(QLatin1Char('\n'));
  if (auto* p = qobject_cast<QPlainTextEdit*>(o)) p->setPlainText(text);
  if (auto* t = qobject_cast<QTextEdit*>(o)) t->setPlainText(text);
}

bool IsList(QObject* o) {
  return qobject_cast<QComboBox*>(o) || qobject_cast<QListWidget*>(o);
}

int ItemCount(QObject* o) {
  if (auto* c = qobject_cast<QComboBox*>(o)) return c->count();
  if (auto* l = qobject_cast<QListWidget*>(o)) return l->count();
  return 0;
}

QString ItemText(QObject* o, int i) {
  if (auto* c = qobject_cast<QComboBox*>(o)) return c->itemText(i);
  // Callers pass only indices below ItemCount.
  if (auto* l = qobject_cast<QListWidget*>(o)) return l->item(i)->text();
  return {};
}

void SetItemText(QObject* o, int i, const QString& text) {
  if (auto* c = qobject_cast<QComboBox*>(o)) c->setItemText(i, text);
  if (auto* l = qobject_cast<QListWidget*>(o)) l->item(i)->setText(text);
}

void Collect(const QObject* parent, std::vector<QObject*>& out) {
  for (QObject* child : parent->children()) {
    // A window child (an owned dialog) is skipped together with its whole subtree; menus are
    // windows too but still belong to the form.
    if (auto* w = qobject_cast<QWidget*>(child); w && w->isWindow() && !qobject_cast<QMenu*>(w)) continue;
    const QString name = child->objectName();
    // Unnamed and "qt_" children are left out, yet still searched, so named widgets inside unnamed
    // containers are found; parents come before their children.
    if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_"))) out.push_back(child);
    Collect(child, out);
  }
}

std::string Lower(std::string_view s) {
  return FoldCase(s);
}

// Components whose texts are data the form fills in (fonts, theme folders, recent files,
// numbers); a language file never touches them.
bool Untranslated(const QObject* c) {
  // A missing property converts to false, so components are translated by default.
  return c->property("untranslated").toBool();
}

// "[i]" at the start of rest after a prefix: the index, or -1.
int IndexIn(std::string_view rest) {
  // Example: "[12]" gives 12; "[]" is too short and "[1a]" has a non-digit, so both give -1.
  if (rest.size() < 3 || rest.front() != '[' || rest.back() != ']') return -1;
  int value = 0;
  for (char c : rest.substr(1, rest.size() - 2)) {
    // No digit is added once value exceeds 100000000, so the largest result, 999999999, stays well
    // inside int.
    if (c < '0' || c > '9' || value > 100000000) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<TRegisteredForm>& Registry() {
  // A local static is built on first use, so registrations made during static initialization in
  // other files do not depend on initialization order.
  static std::vector<TRegisteredForm> forms;
  return forms;
}

}  // namespace

bool SetStrPropByName(QObject* component, std::string_view propertyName, const std::string& value) {
  // An empty value changes nothing, which is how missing keys (read with an empty default) leave
  // the built-in text in place.
  if (!component || value.empty()) return false;
  // The property name is case-folded, so "Caption" and "caption" both match.
  const std::string prop = Lower(propertyName);
  if (prop == "caption" && HasCaption(component)) {
    SetCaption(component, Q(value));
    return true;
  }
  if (prop == "caption2" && HasCaption2(component)) {
    component->setProperty("caption2", Q(value));
    return true;
  }
  if (prop == "hint" && HasHint(component)) {
    // Both casts are tried in turn; a QAction is not a QWidget, so at most one applies.
    if (auto* w = qobject_cast<QWidget*>(component)) w->setToolTip(Q(value));
    if (auto* a = qobject_cast<QAction*>(component)) a->setToolTip(Q(value));
    return true;
  }
  return false;
}

std::vector<QObject*> FormComponents(const QWidget* form) {
  std::vector<QObject*> out;
  if (form) Collect(form, out);
  return out;
}

std::vector<std::string> DuplicateComponentNames(const QWidget* form) {
  std::map<std::string, int> seen;
  std::vector<std::string> duplicates;
  for (QObject* c : FormComponents(form)) {
    // Names are compared case-folded, and a name is pushed exactly when its count reaches 2, so
    // each duplicate is listed once, spelled as its second owner spells it.
    if (++seen[Lower(S(c->objectName()))] == 2) duplicates.push_back(S(c->objectName()));
  }
  return duplicates;
}

void TranslateForm(QWidget* form) {
  // A form is kept on screen even when no language file is loaded.
  if (LanguageFile) TranslateForms({form}, *LanguageFile);
  if (form) KeepOnScreen(form);
}

void TranslateForms(const std::vector<QWidget*>& forms, const TMemIniFile& ini) {
  for (QWidget* form : forms) {
    if (!form) continue;
    // Q_ASSERT_X checks only in debug builds.
    Q_ASSERT_X(DuplicateComponentNames(form).empty(), "TranslateForms",
               "two components of a form share a name; their texts cannot be told apart");
    const std::string f = S(form->objectName());
    // The section is the form's name, which each key also repeats as its prefix.
    const std::string& section = f;
    const auto read = [&](const std::string& key, const char* def) {
      return ini.ReadString(section, key, def);
    };
    if (const std::string caption = read(f + ".Caption", ""); !caption.empty())
      form->setWindowTitle(Q(caption));
    for (QObject* c : FormComponents(form)) {
      if (Untranslated(c)) continue;
      const std::string prefix = f + "." + S(c->objectName()) + ".";
      SetStrPropByName(c, "Caption", read(prefix + "Caption", ""));
      SetStrPropByName(c, "Caption2", read(prefix + "Caption2", ""));
      SetStrPropByName(c, "Hint", read(prefix + "Hint", ""));
      if (IsMemo(c)) {
        QStringList lines = LinesOf(c);
        bool changed = false;
        for (int i = 0; i < lines.size(); ++i) {
          // The "fsdef" default tells a missing key from an empty value, so a present but empty
          // key empties the line; only existing indices are read, so the line count never changes.
          const std::string v = read(prefix + "lines[" + std::to_string(i) + "]", "fsdef");
          if (v != "fsdef") {
            lines[i] = Q(v);
            changed = true;
          }
        }
        // Untouched memos are not rewritten and keep their exact text.
        if (changed) SetLines(c, lines);
      }
      if (IsList(c)) {
        for (int i = 0, n = ItemCount(c); i < n; ++i) {
          const std::string v = read(prefix + "items[" + std::to_string(i) + "]", "");
          if (!v.empty()) SetItemText(c, i, Q(v));
        }
      }
    }
  }
}

std::vector<TFormKey> FormKeys(const QWidget* form) {
  std::vector<TFormKey> keys;
  if (!form) return keys;
  const std::string f = S(form->objectName());
  // Empty texts are left out, matching TranslateForms, which ignores empty values.
  const auto add = [&](std::string key, const QString& value) {
    if (!value.isEmpty()) keys.push_back({std::move(key), S(value)});
  };
  add(f + ".Caption", form->windowTitle());
  for (QObject* c : FormComponents(form)) {
    if (Untranslated(c)) continue;
    const std::string prefix = f + "." + S(c->objectName()) + ".";
    // The same tests and key names as TranslateForms, so every key listed here is one the
    // translator reads.
    if (HasCaption(c)) add(prefix + "Caption", CaptionOf(c));
    if (HasCaption2(c)) add(prefix + "Caption2", c->property("caption2").toString());
    if (HasHint(c)) add(prefix + "Hint", HintOf(c));
    if (IsMemo(c)) {
      const QStringList lines = LinesOf(c);
      for (int i = 0; i < lines.size(); ++i) add(prefix + "lines[" + std::to_string(i) + "]", lines[i]);
    }
    if (IsList(c)) {
      for (int i = 0, n = ItemCount(c); i < n; ++i)
        add(prefix + "items[" + std::to_string(i) + "]", ItemText(c, i));
    }
  }
  return keys;
}

bool IsFormKey(const QWidget* form, std::string_view key) {
  if (!form) return false;
  const std::string k = Lower(key);
  const std::string f = Lower(S(form->objectName())) + ".";
  // Both sides are folded: form "MainForm" and key "mainform.OkButton.Hint" give rest
  // "okbutton.hint", name "okbutton" and prop "hint".
  if (k.rfind(f, 0) != 0) return false;
  const std::string rest = k.substr(f.size());
  if (rest == "caption") return true;
  // The name ends at the first dot, so a component name containing a dot never matches.
  const std::size_t dot = rest.find('.');
  if (dot == std::string::npos) return false;
  const std::string name = rest.substr(0, dot);
  const std::string prop = rest.substr(dot + 1);
  for (QObject* c : FormComponents(form)) {
    // The first translatable component with that name decides the answer.
    if (Lower(S(c->objectName())) != name || Untranslated(c)) continue;
    if (prop == "caption") return HasCaption(c);
    if (prop == "caption2") return HasCaption2(c);
    if (prop == "hint") return HasHint(c);
    if (prop.rfind("lines", 0) == 0 && IsMemo(c)) {
      // substr(5) skips "lines": "lines[3]" gives "[3]", so index 3, valid only when the memo has
      // more than three lines.
      const int i = IndexIn(std::string_view(prop).substr(5));
      return i >= 0 && i < LinesOf(c).size();
    }
    if (prop.rfind("items", 0) == 0 && IsList(c)) {
      const int i = IndexIn(std::string_view(prop).substr(5));
      return i >= 0 && i < ItemCount(c);
    }
    // A matching component without that property ends the search with false.
    return false;
  }
  return false;
}

void RegisterForm(std::string name, TFormFactory create) {
  // Registering a name again replaces its factory and keeps its place; names are compared exactly,
  // case included.
  for (TRegisteredForm& f : Registry()) {
    if (f.Name == name) {
      f.Create = std::move(create);
      return;
    }
  }
  Registry().push_back({std::move(name), std::move(create)});
}

const std::vector<TRegisteredForm>& RegisteredForms() {
  return Registry();
}

}  // namespace lumetra
