/*
 * Tests how forms are translated from INI language text. TranslateForms walks each form's named
 * components and sets captions, hints, memo lines, list and combo items and a second caption from
 * "Form.Component.Property" keys in the section named after the form, matching them without regard
 * to case. FormKeys lists the keys a form offers along with their current texts, and IsFormKey
 * checks one key against a form. A component with the "untranslated" property is left out of all
 * of these. TTestForm builds one component of each kind that the tests use.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "core/ui/IniLangWidgets.h"

namespace lumetra {
namespace {

// Creates a T, parents it to parent and gives it the object name that the translation keys use.
// Widgets need setParent(QWidget*), so a non-widget parent makes qobject_cast return null; objects
// such as QAction take any QObject.
template <class T, class... A>
T* Named(QObject* parent, const char* name, A&&... args) {
  auto* o = new T(std::forward<A>(args)...);
  if constexpr (std::is_base_of_v<QWidget, T>) {
    o->setParent(qobject_cast<QWidget*>(parent));
  } else {
    o->setParent(parent);
  }
  o->setObjectName(QString::fromLatin1(name));
  return o;
}

// A small form with one component of every kind the translation knows.
struct TTestForm {
  // Every component is a Qt child of Form, so the raw pointers below stay valid as long as Form
  // lives.
  TTestForm() : Form(std::make_unique<QWidget>()) {
    QWidget* f = Form.get();
    f->setObjectName("MainForm");
    f->setWindowTitle("Главное окно");
    SaveBtn = Named<QPushButton>(f, "SaveBtn", "Сохранить");
    Label1 = Named<QLabel>(f, "Label1", "Метка");
    Edit1 = Named<QLineEdit>(f, "Edit1", "текст");
    Memo1 = Named<QPlainTextEdit>(f, "Memo1", "один\nдва\nтри");
    Combo1 = Named<QComboBox>(f, "Combo1");
    Combo1->addItems({"первый", "второй"});
    List1 = Named<QListWidget>(f, "List1");
    List1->addItems({"a", "b"});
    Group1 = Named<QGroupBox>(f, "Group1", "Группа");
    Tabs = Named<QTabWidget>(f, "PageControl1");
    // Created without a parent; addTab makes the tab widget its parent.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName("TabSheet1");
    Tabs->addTab(TabSheet1, "Вкладка");
    Action1 = Named<QAction>(f, "Action1", "Действие");
    Menu1 = Named<QMenu>(f, "Menu1", "Файл");
    VXButton1 = Named<QPushButton>(f, "VXButton1", "Кнопка");
    // Only this button has the dynamic "caption2" property, so a Caption2 key applies to it and
    // not to SaveBtn.
    VXButton1->setProperty("caption2", QString("вторая строка"));
  }
  std::unique_ptr<QWidget> Form;
  QPushButton* SaveBtn;
  QLabel* Label1;
  QLineEdit* Edit1;
  QPlainTextEdit* Memo1;
  QComboBox* Combo1;
  QListWidget* List1;
  QGroupBox* Group1;
  QTabWidget* Tabs;
  QWidget* TabSheet1;
  QAction* Action1;
  QMenu* Menu1;
  QPushButton* VXButton1;
};

TEST(TranslateForms, EveryKindOfComponent) {
  TTestForm t;
  const TMemIniFile ini(
      "[MainForm]\n"
      "MainForm.Caption=Main window\n"
      "MainForm.SaveBtn.Caption=Save\n"
      "mainform.savebtn.hint=Saves the project\n"
      "MainForm.SaveBtn.Caption2=ignored: a plain button has no second line\n"
      "MainForm.Label1.Caption=  kept as it is|no line break \n"
      "MainForm.Edit1.Caption=never the text of an edit\n"
      "MainForm.Memo1.lines[0]=\n"
      "MainForm.Memo1.lines[1]=fsdef\n"
      "MainForm.Memo1.lines[5]=no new lines\n"
      "MainForm.Combo1.items[0]=\n"
      "MainForm.Combo1.items[1]=second\n"
      "MainForm.List1.items[0]=A\n"
      "MainForm.TabSheet1.Caption=Tab\n"
      "MainForm.Action1.Caption=Action\n"
      "MainForm.Menu1.Caption=File\n"
      "MainForm.VXButton1.Caption2=second line\n"
      "MainForm.Unknown.Caption=nothing to set\n"
      "[OtherForm]\n"
      "MainForm.Group1.Caption=wrong section\n");
  // A null form in the list is passed over.
  TranslateForms({nullptr, t.Form.get()}, ini);
  EXPECT_EQ(t.Form->windowTitle(), "Main window");
  EXPECT_EQ(t.SaveBtn->text(), "Save");
  EXPECT_EQ(t.SaveBtn->toolTip(), "Saves the project");
  // A Caption2 key does not add the property to a button that lacks it.
  EXPECT_FALSE(t.SaveBtn->property("caption2").isValid());
  EXPECT_EQ(t.Label1->text(), "  kept as it is|no line break");  // the reader trims line ends only
  EXPECT_EQ(t.Edit1->text(), "текст");
  EXPECT_EQ(t.Memo1->toPlainText(), "\nдва\nтри");
  // Unlike a memo line, an empty item value leaves the item as it was.
  EXPECT_EQ(t.Combo1->itemText(0), "первый");
  EXPECT_EQ(t.Combo1->itemText(1), "second");
  EXPECT_EQ(t.Combo1->count(), 2);
  EXPECT_EQ(t.List1->item(0)->text(), "A");
  EXPECT_EQ(t.Tabs->tabText(0), "Tab");
  EXPECT_EQ(t.Action1->text(), "Action");
  EXPECT_EQ(t.Menu1->title(), "File");
  EXPECT_EQ(t.VXButton1->property("caption2").toString(), "second line");
  // The Group1 key sits under [OtherForm], so it is not read for MainForm.
  EXPECT_EQ(t.Group1->title(), "Группа");
}

TEST(TranslateForms, MemoLineValuesStandAsTheyAre) {
  TTestForm t;
  const TMemIniFile ini("[MainForm]\nMainForm.Memo1.lines[2]=a|b\n");
  TranslateForms({t.Form.get()}, ini);
  // The "|" in a memo line is kept and does not split the line.
  EXPECT_EQ(t.Memo1->toPlainText(), "один\nдва\na|b");
}

TEST(TranslateForm, WithoutLanguageFileNothingChanges) {
  // TranslateForm reads the global LanguageFile; while it is null, the form keeps its built-in
  // texts.
  LanguageFile.reset();
  TTestForm t;
  TranslateForm(t.Form.get());
  EXPECT_EQ(t.SaveBtn->text(), "Сохранить");
  LanguageFile = std::make_unique<TMemIniFile>("[MainForm]\nMainForm.SaveBtn.Caption=Save\n");
  TranslateForm(t.Form.get());
  // Cleared before the check so that the global cannot carry over into other tests.
  LanguageFile.reset();
  EXPECT_EQ(t.SaveBtn->text(), "Save");
}

TEST(SetStrPropByName, EmptyValueOrMissingPropertyDoesNothing) {
  TTestForm t;
  // An empty value sets nothing and returns false. An edit has no Caption, a label has no
  // Caption2, and Color is not handled; Hint sets the tooltip.
  EXPECT_FALSE(SetStrPropByName(t.SaveBtn, "Caption", ""));
  EXPECT_EQ(t.SaveBtn->text(), "Сохранить");
  EXPECT_FALSE(SetStrPropByName(t.Edit1, "Caption", "x"));
  EXPECT_FALSE(SetStrPropByName(t.Label1, "Caption2", "x"));
  EXPECT_FALSE(SetStrPropByName(t.Label1, "Color", "x"));
  EXPECT_TRUE(SetStrPropByName(t.Label1, "Hint", "tip"));
  EXPECT_EQ(t.Label1->toolTip(), "tip");
}

TEST(FormComponents, NamesAreUniqueAndQtInnerWidgetsAreLeftOut) {
  TTestForm t;
  EXPECT_TRUE(DuplicateComponentNames(t.Form.get()).empty());
  // Widgets that Qt creates inside components, named with "qt_", are not counted as form
  // components.
  for (QObject* c : FormComponents(t.Form.get())) EXPECT_FALSE(c->objectName().startsWith("qt_"));
  // "label1" differs from Label1 only in case, so it is reported once as a duplicate under its own
  // spelling.
  Named<QLabel>(t.Group1, "label1", "again");  // names compare without regard to case
  EXPECT_EQ(DuplicateComponentNames(t.Form.get()), std::vector<std::string>{"label1"});
}

TEST(FormKeys, SkeletonAndKeyCheck) {
  TTestForm t;
  const std::vector<TFormKey> keys = FormKeys(t.Form.get());
  const auto has = [&](const std::string& key, const std::string& value) {
    for (const auto& k : keys) {
      if (k.Key == key) return k.Value == value;
    }
    return false;
  };
  EXPECT_TRUE(has("MainForm.Caption", "Главное окно"));
  EXPECT_TRUE(has("MainForm.SaveBtn.Caption", "Сохранить"));
  // Indexes start at 0, so lines[2] is the third line.
  EXPECT_TRUE(has("MainForm.Memo1.lines[2]", "три"));
  EXPECT_TRUE(has("MainForm.Combo1.items[1]", "второй"));
  EXPECT_TRUE(has("MainForm.TabSheet1.Caption", "Вкладка"));
  EXPECT_TRUE(has("MainForm.VXButton1.Caption2", "вторая строка"));
  for (const auto& k : keys) {
    EXPECT_TRUE(IsFormKey(t.Form.get(), k.Key)) << k.Key;
    EXPECT_EQ(k.Key.find("Edit1"), std::string::npos) << "an edit's text is no caption";
  }
  // Rejected keys: an unknown component, an edit's text, index 3 past the three memo lines, a
  // negative item index, Caption2 on a button without the property, another form's name, and an
  // unhandled property.
  for (const char* bad : {"MainForm.Nothing.Caption", "MainForm.Edit1.Caption", "MainForm.Memo1.lines[3]",
                          "MainForm.Combo1.items[-1]", "MainForm.SaveBtn.Caption2",
                          "OtherForm.SaveBtn.Caption", "MainForm.Label1.Font"})
    EXPECT_FALSE(IsFormKey(t.Form.get(), bad)) << bad;
  EXPECT_TRUE(IsFormKey(t.Form.get(), "mainform.SAVEBTN.hint"));
}

TEST(FormKeys, UntranslatedComponentsHaveNoKeysAndKeepTheirTexts) {
  TTestForm t;
  // The dynamic "untranslated" flag removes the component both from the keys and from translation.
  t.Combo1->setProperty("untranslated", true);
  t.Label1->setProperty("untranslated", true);
  for (const TFormKey& k : FormKeys(t.Form.get())) {
    EXPECT_EQ(k.Key.find("Combo1"), std::string::npos) << k.Key;
    EXPECT_EQ(k.Key.find("Label1"), std::string::npos) << k.Key;
  }
  EXPECT_FALSE(IsFormKey(t.Form.get(), "MainForm.Combo1.items[0]"));
  EXPECT_FALSE(IsFormKey(t.Form.get(), "MainForm.Label1.Caption"));
  const TMemIniFile ini(
      "[MainForm]\nMainForm.Combo1.items[0]=Serif\nMainForm.Label1.Caption=0\nMainForm.SaveBtn.Caption="
      "Save\n");
  TranslateForms({t.Form.get()}, ini);
  // Keys for the flagged components are ignored, while SaveBtn in the same section is still
  // translated.
  EXPECT_EQ(t.Combo1->itemText(0), "первый");
  EXPECT_EQ(t.Label1->text(), "Метка");
  EXPECT_EQ(t.SaveBtn->text(), "Save");
}

}  // namespace
}  // namespace lumetra
