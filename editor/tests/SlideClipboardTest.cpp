// Cut, copy, paste and duplicate of slides through the editor's own clipboard: a slide arrives in
// another project exactly as it was; the desktop's clipboard is neither read nor written; an
// unreadable text adds nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>

#include "EditorTestKit.h"
#include "FakeEditorHost.h"
#include "FormFixture.h"
#include "core/lang/NamedTexts.h"
#include "core/services/vx_registry.h"
#include "core/xml/SimploXML.h"
#include "editor/commands/SlideClipboard.h"
#include "editor/mainwindow/Main.h"

namespace lumetra {
namespace {

using C = TCommand;

// A slide with a picture, a caption and its own timing.
std::unique_ptr<TSlide> RichSlide(const std::string& name) {
  auto s = std::make_unique<TSlide>();
  s->Name = name;
  s->TimeInterval = 3200;
  s->EffectInterval = 700;
  s->Effect = MaskEffectIndex;
  s->EffectMask = 12;
  s->TwoPasses = true;
  auto image = std::make_unique<TImageObject>();
  image->FileName = "/photos/" + name + ".jpg";
  image->UserPosition = true;
  image->Left = 40;
  image->Width = 800;
  s->AddObject(std::move(image));
  auto text = std::make_unique<TTextObject>();
  text->Text = "Caption <b> of " + name;
  text->Bold = true;
  s->AddObject(std::move(text));
  return s;
}

std::string SlideXml(const TSlide& slide) {
  TSimploXML doc;
  doc.NewDocument("Slide");
  slide.SaveToXml(*doc.GetRoot(), xmProject);
  return doc.SaveToString();
}

TEST(SlideClipboard, ASlideArrivesInAnotherProjectAsItWas) {
  TSlideShow from, to;
  from.AddSlide(RichSlide("first"));
  TSlideClipboard clipboard;
  EXPECT_FALSE(clipboard.HasClipboardSlide());
  EXPECT_EQ(clipboard.PasteSlide(), nullptr);
  clipboard.CopySlide(nullptr);
  EXPECT_FALSE(clipboard.HasClipboardSlide());
  clipboard.CopySlide(from.GetSlide(0));
  EXPECT_TRUE(clipboard.HasClipboardSlide());
  EXPECT_EQ(clipboard.Text().find("<CopySlide>") != std::string::npos, true);
  to.AddSlide(std::make_unique<TSlide>());
  ASSERT_EQ(to.InsertSlide(1, clipboard.PasteSlide()), 1);
  EXPECT_EQ(SlideXml(*to.GetSlide(1)), SlideXml(*from.GetSlide(0)));
  // A duplicate goes through the same round trip, without the clipboard.
  const std::string before = clipboard.Text();
  from.AddSlide(RichSlide("second"));
  auto copy = DuplicateSlide(*from.GetSlide(1));
  ASSERT_TRUE(copy);
  EXPECT_EQ(SlideXml(*copy), SlideXml(*from.GetSlide(1)));
  EXPECT_EQ(clipboard.Text(), before);
}

// What a clipboard text gives: the root's first child whatever the names, a new empty slide for
// a root without one, nothing for a text that cannot be read.
TEST(SlideClipboard, TextsGiveTheFirstChildAnEmptySlideOrNothing) {
  TSlideShow show;
  show.AddSlide(RichSlide("x"));
  const std::string good = SlideToClipboardText(*show.GetSlide(0));
  struct TCase {
    std::string Text;
    bool Slide;        // a slide comes back
    std::string Name;  // its name
  };
  const TCase cases[] = {
      {"", false, ""},
      {"just some text another program copied", false, ""},
      {good.substr(0, good.size() / 2), false, ""},
      {good.substr(0, good.rfind("</CopySlide>")), false, ""},
      {std::string(100000, '<'), false, ""},
      {good, true, "x"},
      {"<?xml version=\"1.0\"?><CopySlide></CopySlide>", true, ""},
      {"<?xml version=\"1.0\"?><NotOurs><Other><Name>named</Name></Other></NotOurs>", true, "named"},
      {"<?xml version=\"1.0\"?><CopySlide><Slide><Name>one</Name></Slide><Slide><Name>two</Name></Slide>"
       "</CopySlide>",
       true, "one"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 80));
    TSlideClipboard clipboard;
    clipboard.SetText(c.Text);
    auto slide = clipboard.PasteSlide();
    ASSERT_EQ(slide != nullptr, c.Slide);
    if (slide) {
      EXPECT_EQ(slide->Name, c.Name);
    }
  }
}

struct TFormFixture : test::TFormFixture {
  using test::TFormFixture::TFormFixture;
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& s : show.Slides) names.push_back(s->Name);
    return names;
  }
};

TEST(SlideClipboard, CommandsOfTheMainWindowUseTheEditorsOwnClipboard) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("clipboard");
  // A slide document on the desktop's clipboard is not the editor's: it starts empty.
  TSlideShow other;
  other.AddSlide(RichSlide("elsewhere"));
  QGuiApplication::clipboard()->setText(QString::fromStdString(SlideToClipboardText(*other.GetSlide(0))));
  TFormFixture f(dir);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "a.qpz", 3)));
  EXPECT_FALSE(f.form->SlideClipboard().HasClipboardSlide());
  f.form->UpdateControls();
  EXPECT_FALSE(f.form->Action(C::PasteSlide)->isEnabled());
  PasteSlideCommand(*f.form, f.form->SlideClipboard());
  EXPECT_EQ(f.show.GetSlideCount(), 3);
  // Copy slide 1, open another project, paste after its slide 1: it arrives as slide 2.
  f.form->Timeline()->SelectFrame(1);
  f.Trigger(C::CopySlide);
  EXPECT_NE(QGuiApplication::clipboard()->text().toStdString().find("elsewhere"), std::string::npos);
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "b.qpz", 2)));
  EXPECT_TRUE(f.form->Action(C::PasteSlide)->isEnabled());
  f.form->Timeline()->SelectFrame(1);
  f.Trigger(C::PasteSlide);
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"slide 0", "slide 1", "slide 1"}));
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 2);
  EXPECT_EQ(f.form->Timeline()->FrameCount(), 3);
  EXPECT_TRUE(f.show.Modified);
  // Nothing selected: at the end.
  f.form->Timeline()->ClearSelection();
  f.Trigger(C::PasteSlide);
  EXPECT_EQ(f.show.GetSlideCount(), 4);
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 3);
  // Duplicate: after the selected slide, the clipboard unchanged.
  const std::string copied = f.form->SlideClipboard().Text();
  f.show.GetSlide(0)->Name = "first";
  f.form->Timeline()->SelectFrame(0);
  f.Trigger(C::DuplicateSlide);
  EXPECT_EQ(f.Names()[1], "first");
  EXPECT_EQ(f.form->Timeline()->GetSelectedIndex(), 1);
  EXPECT_EQ(f.form->SlideClipboard().Text(), copied);
  // Cut of the only slide leaves an empty project; paste brings it back.
  ASSERT_TRUE(f.form->OpenProject(test::WriteProject(dir, "c.qpz", 1)));
  f.form->Timeline()->SelectFrame(0);
  f.Trigger(C::CutSlide);
  EXPECT_EQ(f.show.GetSlideCount(), 0);
  EXPECT_EQ(f.form->Timeline()->FrameCount(), 0);
  f.Trigger(C::PasteSlide);
  EXPECT_EQ(f.Names(), std::vector<std::string>{"slide 0"});
  EXPECT_TRUE(notifier.Messages.empty());
}

// An unreadable clipboard text adds nothing: the insert after a selection refuses silently, the
// add without one says the slide is missing; the selection is cleared in both cases. The window
// is a fake host.
TEST(SlideClipboard, AnUnreadableClipboardAddsNothing) {
  test::TRecordingNotifier notifier;
  const auto dir = test::TempFolder("clipboard_bad");
  test::TFakeEditorHost host;
  ASSERT_TRUE(host.Open(test::WriteProject(dir, "a.qpz", 2)));
  TSlideShow other;
  other.AddSlide(RichSlide("x"));
  const std::string good = SlideToClipboardText(*other.GetSlide(0));
  TSlideClipboard clipboard;
  clipboard.SetText(good.substr(0, good.size() - 9));
  host.timeline->SelectFrame(0);
  PasteSlideCommand(host, clipboard);
  EXPECT_EQ(host.show.GetSlideCount(), 2);
  EXPECT_EQ(host.timeline->FrameCount(), 2);
  EXPECT_FALSE(host.show.Modified);
  EXPECT_EQ(host.timeline->GetSelectedIndex(), -1);
  EXPECT_TRUE(notifier.Messages.empty());
  PasteSlideCommand(host, clipboard);
  EXPECT_EQ(host.show.GetSlideCount(), 2);
  EXPECT_EQ(notifier.Messages, std::vector<std::string>{MSG_FILE_NOT_FOUND});
  EXPECT_EQ(host.timeline->GetSelectedIndex(), -1);
  // Each paste stopped the preview and brought the window up to date; nothing was shown.
  EXPECT_EQ(host.stops, 2);
  EXPECT_EQ(host.controlUpdates, 2);
  EXPECT_TRUE(host.shown.empty());
}

// A clipboard text of more objects than a slide holds is pasted with its first ones, and the
// editor says so as it does of a project's slide; a slide at the limit comes whole and silently.
TEST(SlideClipboard, APasteOfTooManyObjectsWarns) {
  test::TRecordingNotifier notifier;
  const struct {
    const char* Name;
    int Objects;
    bool Warns;
  } cases[] = {
      {"at the limit", MaxSlideObjects, false},
      {"one over", MaxSlideObjects + 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSlide crowded;
    for (int i = 0; i < c.Objects; ++i) {
      auto text = std::make_unique<TTextObject>();
      text->Text = "c" + std::to_string(i);
      crowded.AddObject(std::move(text));
    }
    test::TFakeEditorHost host;
    host.show.AddSlide(std::make_unique<TSlide>());
    host.timeline->SelectFrame(0);
    TSlideClipboard clipboard;
    clipboard.SetText(SlideToClipboardText(crowded));
    PasteSlideCommand(host, clipboard);
    ASSERT_EQ(host.show.GetSlideCount(), 2);
    EXPECT_EQ(host.show.GetSlide(1)->GetObjectCount(), MaxSlideObjects);
    EXPECT_EQ(host.notes.Messages,
              c.Warns ? std::vector<std::string>{SlideObjectsCutText({1})} : std::vector<std::string>{});
    EXPECT_TRUE(notifier.Messages.empty());
  }
}

}  // namespace
}  // namespace lumetra
