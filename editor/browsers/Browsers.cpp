#include "editor/browsers/Browsers.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/files/vx_filesystem.h"
#include "core/lang/NamedTexts.h"
#include "core/lang/vx_localization.h"
#include "core/model/vx_SlideShow.h"
#include "core/ui/FormKit.h"
#include "core/ui/ProgressDlg.h"
#include "editor/browsers/ContentBrowsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/commands/EditorHost.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/timeline/VideoLine.h"
#include "platform/pixels/Rounding.h"
#include "widgets/SmallDialogs.h"

namespace lumetra {

namespace {
using C = TCommand;
}  // namespace

class TDragOverlay : public QWidget {
 public:
  explicit TDragOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DragOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }
  void SetPicture(const QImage& picture, bool several) {
    picture_ = picture;
    several_ = several;
    resize(picture.isNull() ? QSize(121, 121) : picture.size());
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setOpacity(125.0 / 255.0);
    if (several_) {
      // The several-photos symbol: three stacked sheets.
      p.setPen(QPen(Qt::black, 1));
      for (int i = 2; i >= 0; --i) {
        const QRect r(8 + i * 8, 8 + i * 8, width() - 40, height() - 40);
        p.fillRect(r, i == 0 ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xC8, 0xC8, 0xC8));
        p.drawRect(r);
      }
      return;
    }
    p.drawImage(0, 0, picture_);
  }

 private:
  QImage picture_;
  bool several_ = false;
};

TBrowsers::TBrowsers(IBrowserHost& host, std::string& browserPath, int thumbnailThreads)
    : QObject(host.Window()), host_(host) {
  photos_ = std::make_unique<TPhotoBrowser>(host, browserPath, thumbnailThreads);
  content_ = std::make_unique<TContentBrowsers>(host);
  host.Show().EffectImages = &content_->Icons();
  overlay_ = new TDragOverlay(host.Window());
  AskImageFiles = [this](const QString& folder) {
    return QFileDialog::getOpenFileNames(
        host_.Window(), QString(), folder,
        QString::fromStdString(PictureDialogFilter()) + QStringLiteral(";;") +
            QString::fromStdString(CAPTION_ALL_FILTER) + QStringLiteral(" (*)"));
  };

  photos_->OnArmDrag = [this](QPoint g, QPoint o, QImage p, bool several) {
    Arm(TDragSource::Photos, g, o, std::move(p), several);
  };
  photos_->OnDragEvent = [this](QEvent* e) { return DragEvent(e); };
  photos_->OnShowPhoto = [this](const std::string& path) {
    content_->StopDemonstration();
    host_.ShowPreviewPhoto(path);
  };
  content_->OnArmDrag = [this](TDragSource s, QPoint g, QPoint o, QImage p) {
    Arm(s, g, o, std::move(p), false);
  };
  content_->OnDragEvent = [this](QEvent* e) { return DragEvent(e); };

  TVideoLine* line = host.Timeline();
  line->OnMouseDown = [this](QMouseEvent* e) { TimelineMouseDown(e); };
  line->viewport()->installEventFilter(this);
  if (auto* popup = host.Window()->findChild<QMenu*>(QStringLiteral("VideoLinePopup")))
    connect(popup, &QMenu::aboutToShow, this, [this] { UpdatePopup(); });
  connect(host.Pages(), &QTabWidget::currentChanged, this, [this](int page) {
    content_->PageShown(page, lastPage_);
    lastPage_ = page;
  });
}

TBrowsers::~TBrowsers() {
  host_.Show().EffectImages = nullptr;
}

void TBrowsers::Start() {
  // The transitions page may have been opened before the start, and a transition chosen there.
  content_->LoadEffectThumbnailsOnce(0);
  // Icons of slides loaded before the lists existed.
  TSlideShow& show = host_.Show();
  for (int i = 0; i < show.GetSlideCount(); ++i)
    host_.Timeline()->SetEffectPicture(i, show.GetEffectIcon(*show.GetSlide(i)));
  photos_->Start();
}

bool TBrowsers::DragShowing() const {
  return overlay_->isVisible();
}

QWidget* TBrowsers::DragPicture() const {
  return overlay_;
}

void TBrowsers::Arm(TDragSource source, QPoint global, QPoint offset, QImage picture, bool several) {
  armed_ = true;
  source_ = source;
  down_ = global;
  offset_ = offset;
  picture_ = std::move(picture);
  several_ = several;
}

bool TBrowsers::DragEvent(QEvent* e) {
  auto* m = static_cast<QMouseEvent*>(e);
  const QPoint global = m->globalPosition().toPoint();
  TVideoLine* line = host_.Timeline();
  if (e->type() == QEvent::MouseMove) {
    if (!(m->buttons() & Qt::LeftButton)) armed_ = false;
    if (!armed_) {
      if (overlay_->isVisible()) {
        overlay_->hide();
        line->HideDropMarker();
      }
      return false;
    }
    if (!overlay_->isVisible()) {
      const QPoint d = global - down_;
      if (!DragStarts(d.x(), d.y())) return false;
      overlay_->SetPicture(picture_, several_);
      overlay_->show();
      overlay_->raise();
      if (source_ == TDragSource::Timeline) down_ = global;
    }
    overlay_->move(host_.Window()->mapFromGlobal(global) - offset_);
    const QPoint inLine = line->viewport()->mapFromGlobal(global);
    const int kind = DropMarkerKind(source_);
    if (kind >= 0 && line->rect().contains(line->mapFromGlobal(global)))
      line->ShowDropMarker(inLine.x(), inLine.y(), kind);
    else
      line->HideDropMarker();
    return true;
  }
  if (e->type() == QEvent::MouseButtonRelease) {
    const bool showing = overlay_->isVisible();
    armed_ = false;
    if (!showing) return false;
    overlay_->hide();
    TDropPlace place;
    place.Source = source_;
    place.OverTimeline = line->rect().contains(line->mapFromGlobal(global));
    place.DropIndex = line->DropIndex();
    place.SlideCount = host_.Show().GetSlideCount();
    place.Page = host_.Pages()->currentIndex();
    place.OverTemplates =
        content_->TemplatesBrowser->isVisible() &&
        content_->TemplatesBrowser->rect().contains(content_->TemplatesBrowser->mapFromGlobal(global));
    QWidget* browser = photos_->Browser;
    place.OverPhotoBrowser = browser->isVisible() && browser->rect().contains(browser->mapFromGlobal(global));
    if (!line->Model().DragShowing()) place.DropIndex = -1;
    line->HideDropMarker();
    Drop(DecideDrop(place), place.DropIndex);
    return true;
  }
  return false;
}

void TBrowsers::Drop(TDropAction action, int d) {
  TSlideShow& show = host_.Show();
  const int selected = host_.Timeline()->Model().SelectedFrame();
  switch (action) {
    case TDropAction::Nothing:
      break;
    case TDropAction::InsertPhotos:
      photos_->InsertPhotos(d, -1);
      break;
    case TDropAction::AddPhotos:
      photos_->AddPhotos(-1);
      break;
    case TDropAction::SetEffect:
      content_->ApplyEffectToSlide(d);
      break;
    case TDropAction::InsertTemplate:
    case TDropAction::AppendTemplate: {
      const std::string name = content_->SelectedTemplate();
      if (!name.empty()) content_->ApplyTemplate(name, action == TDropAction::InsertTemplate ? d : -1);
      break;
    }
    case TDropAction::ApplyTheme:
      content_->ApplyTheme();
      break;
    case TDropAction::MoveSlide:
      if (selected >= 0) {
        show.MoveSlide(selected, d);
        host_.UpdateTimeLabels(true);
      }
      break;
    case TDropAction::SaveAsTemplate:
      if (selected >= 0) {
        const std::string saved = SaveSlideAsTemplate(host_, selected);
        if (!saved.empty()) content_->ReloadTemplates(saved);
      }
      break;
    case TDropAction::DeleteSlide:
      DeleteSelectedSlides();
      break;
  }
  armed_ = false;
  host_.UpdateControls();
}

void TBrowsers::TimelineMouseDown(QMouseEvent* e) {
  armed_ = false;
  if (e->button() != Qt::LeftButton) return;
  TVideoLine* line = host_.Timeline();
  const TVideoLineModel& m = line->Model();
  const QPoint pos = e->position().toPoint();
  const int sel = m.GetSelectedIndex();
  if (sel >= 0 && m.SelectedEffect() == -1) {
    const TCellRect h = m.FrameHighlightRect(sel);
    const QPoint offset = pos - QPoint(h.Left - m.Scroll(), h.Top);
    const bool onFrame = offset.x() >= 0 && offset.x() <= m.FrameWidth() + 10 && offset.y() >= 0 &&
                         offset.y() <= m.FrameHeight + 20;
    if (onFrame)
      Arm(TDragSource::Timeline, e->globalPosition().toPoint(), offset, line->CreateDragBitmap(), false);
  }
  host_.UpdateControls();
}

bool TBrowsers::eventFilter(QObject* watched, QEvent* e) {
  if (watched == host_.Timeline()->viewport() &&
      (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) && armed_ &&
      source_ == TDragSource::Timeline)
    return DragEvent(e);
  if (watched == host_.Timeline()->viewport() && e->type() == QEvent::MouseButtonRelease &&
      overlay_->isVisible())
    return DragEvent(e);
  return false;
}

void TBrowsers::UpdatePopup() {
  const TControlState s = host_.CurrentState();
  const TTimelinePopup v = TimelinePopupItems(s.TransitionCellSelected, s.SelectedTransitionIsCut);
  for (C c : {C::EditSlide, C::StretchPicture, C::CenterPicture, C::EditSubmenu, C::MoveToBeginning,
              C::MoveToEnd, C::DisplayTime, C::ShowTheme, C::PreviewFromSelected})
    host_.Action(c)->setVisible(v.SlideItems);
  host_.Action(C::DissolveEffect)->setVisible(v.Dissolve);
  host_.Action(C::EffectTime)->setVisible(v.EffectItems);
  host_.Action(C::RemoveEffect)->setVisible(v.EffectItems);
  // The same actions serve the main menu, where every item shows.
  if (auto* popup = host_.Window()->findChild<QMenu*>(QStringLiteral("VideoLinePopup")))
    connect(
        popup, &QMenu::aboutToHide, this,
        [this] {
          for (C c : {C::EditSlide, C::StretchPicture, C::CenterPicture, C::EditSubmenu, C::MoveToBeginning,
                      C::MoveToEnd, C::DisplayTime, C::ShowTheme, C::PreviewFromSelected, C::DissolveEffect,
                      C::EffectTime, C::RemoveEffect})
            host_.Action(c)->setVisible(true);
        },
        Qt::SingleShotConnection);
}

void TBrowsers::DeleteSelectedSlides() {
  TVideoLine* line = host_.Timeline();
  TSlideShow& show = host_.Show();
  const TVideoLineModel& m = line->Model();
  if (m.SelectedEffect() != -1) {
    host_.StopPreview(false);
    Run(C::RemoveEffect);
    return;
  }
  std::vector<int> frames = m.SelectedFrames();
  if (frames.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  host_.StopPreview(false);
  std::sort(frames.rbegin(), frames.rend());
  for (int f : frames) show.DeleteSlide(f);
  QApplication::restoreOverrideCursor();
  photos_->MarkUsedPhotos();
  host_.UpdateControls();
  host_.UpdateTimeLabels(true);
  // With no slide selected the picture may show one that is gone: it shows what an empty
  // project shows.
  if (m.SelectedFrame() >= 0)
    host_.ShowSlide(m.SelectedFrame(), false);
  else
    host_.ClearPreviewPicture();
}

void TBrowsers::StretchOrCenter(bool stretch) {
  TSlideShow& show = host_.Show();
  const int sel = host_.Timeline()->Model().SelectedFrame();
  TSlide* slide = show.GetSlide(sel);
  if (!slide || sel < 0) return;
  host_.StopPreview(false);
  TImageObject* image = slide->FirstImage();
  if (!image) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  image->Stretch = stretch;
  image->UserPosition = false;
  show.RefreshSlideFrame(sel);
  show.Modified = true;
  QApplication::restoreOverrideCursor();
  host_.ShowSlide(sel, true);
}

void TBrowsers::StretchAllDialog(bool fit) {
  host_.StopPreview(false);
  TStretchForm dialog(host_.Window());
  if (fit) dialog.SetFitMode();
  if (AskStretch ? !AskStretch(dialog) : dialog.exec() != 1) return;
  TSlideShow& show = host_.Show();
  if (fit)
    show.FitAllImages();
  else
    show.StretchAllImages(true);
  show.Modified = true;
  host_.Timeline()->RedrawThumbnails(show);
  host_.ShowSlide(host_.Timeline()->Model().SelectedFrame(), true);
}

void TBrowsers::AddImagesDialog() {
  host_.StopPreview(false);
  const QStringList files = AskImageFiles(QString::fromStdString(photos_->Folder()));
  if (files.isEmpty()) return;
  host_.HideTimelineHint();
  TProgressForm progress(host_.Window());
  progress.Prepare(host_.Window(), true);
  progress.SetMax(100);
  if (files.size() > 2) progress.show();
  for (qsizetype i = 0; i < files.size(); ++i) {
    progress.SetPosition(Round(double(i) / double(files.size()) * 100.0));
    progress.ProcessEvents();
    if (progress.Cancelled()) break;
    host_.Show().AddImageFile(StdFileName(files[i]));
  }
  progress.hide();
  host_.UpdateControls();
  host_.UpdateTimeLabels(true);
  photos_->MarkUsedPhotos();
}

void TBrowsers::SetTime(TCommand c, int seconds) {
  TSlideShow& show = host_.Show();
  TSlide* slide = show.GetSlide(host_.Timeline()->Model().GetSelectedIndex());
  if (!slide || host_.Timeline()->Model().GetSelectedIndex() < 0 || seconds < 1 || seconds > 5) return;
  host_.StopPreview(false);
  if (c == C::DisplayTime)
    slide->TimeInterval = seconds * 1000;
  else if (c == C::EffectTime)
    slide->EffectInterval = seconds * 1000;
  else
    return;
  show.Modified = true;
  host_.UpdateControls();
  host_.UpdateTimeLabels(true);
}

bool TBrowsers::Run(TCommand c) {
  if (photos_->Run(c) || content_->Run(c)) return true;
  TSlideShow& show = host_.Show();
  TVideoLine* line = host_.Timeline();
  const int sel = line->Model().GetSelectedIndex();
  switch (c) {
    case C::DeleteSelection:
    case C::DeleteSlideButton:
      DeleteSelectedSlides();
      return true;
    case C::ClearSlides:
    case C::DeleteAllSlides:
      host_.StopPreview(false);
      if (show.GetSlideCount() == 0) return true;
      if (ShowMessageBox(host_.Notifier(), MSG_DEL_ALL_SLIDES, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return true;
      host_.Window()->setEnabled(false);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      show.ClearSlides();
      QApplication::restoreOverrideCursor();
      host_.Window()->setEnabled(true);
      host_.ClearPreviewPicture();
      host_.UpdateTimeLabels(true);
      photos_->MarkUsedPhotos();
      host_.UpdateControls();
      return true;
    case C::StretchPicture:
      StretchOrCenter(true);
      return true;
    case C::CenterPicture:
      StretchOrCenter(false);
      return true;
    case C::MoveToBeginning:
      if (sel > 0 && line->Model().SelectedEffect() == -1) {
        host_.StopPreview(false);
        show.MoveSlide(sel, 0);
        line->ScrollToStart();
        host_.UpdateTimeLabels(true);
        host_.UpdateControls();
      }
      return true;
    case C::MoveToEnd:
      if (sel >= 0 && sel < show.GetSlideCount() - 1 && line->Model().SelectedEffect() == -1) {
        host_.StopPreview(false);
        show.MoveSlide(sel, show.GetSlideCount());
        host_.UpdateTimeLabels(true);
        host_.UpdateControls();
      }
      return true;
    case C::RemoveEffect:
    case C::DissolveEffect:
      if (show.GetSlide(sel) && sel >= 0) {
        show.SetSlideEffect(sel, c == C::RemoveEffect ? CutEffectIndex : 0, false, -1);
        host_.UpdateControls();
        host_.UpdateTimeLabels(true);
      }
      return true;
    case C::ShowTheme:
      if (TSlide* slide = show.GetSlide(sel); slide && sel >= 0) {
        host_.StopPreview(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        slide->Enabled = !slide->Enabled;
        show.Modified = true;
        show.RefreshSlideFrame(sel);
        QApplication::restoreOverrideCursor();
        host_.ShowSlide(sel, true);
        host_.UpdateControls();
      }
      return true;
    case C::StretchAll:
    case C::FitAll:
      if (show.GetSlideCount() > 0) StretchAllDialog(c == C::FitAll);
      return true;
    case C::AddImages:
      AddImagesDialog();
      return true;
    default:
      return false;
  }
}

void TBrowsers::FillState(TControlState& s) const {
  photos_->FillState(s);
  content_->FillState(s);
}

void TBrowsers::ProjectChanged() {
  photos_->MarkUsedPhotos();
}

void TBrowsers::TimelineSelectionChanged() {
  if (host_.Pages()->currentIndex() != PageEffects) content_->StopDemonstration();
  if (host_.Pages()->currentIndex() == PageEffects)
    content_->ShowSlideEffectInBrowser(true);
  else if (host_.Timeline()->Model().SelectedFrame() == -1)
    content_->ShowSlideEffectInBrowser(false);
}

}  // namespace lumetra
