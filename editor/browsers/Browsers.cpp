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
#include "core/ui/ProgressDlg.h"
#include "editor/browsers/ContentBrowsers.h"
#include "editor/browsers/PhotoBrowser.h"
#include "editor/commands/SlideEditorCommand.h"
#include "editor/mainwindow/Main.h"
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

TBrowsers::TBrowsers(TMainForm& form, std::string& browserPath, int thumbnailThreads)
    : QObject(&form), form_(form) {
  photos_ = std::make_unique<TPhotoBrowser>(form, browserPath, thumbnailThreads);
  content_ = std::make_unique<TContentBrowsers>(form);
  form.Show().EffectImages = &content_->Icons();
  overlay_ = new TDragOverlay(&form);
  AskImageFiles = [this](const QString& folder) {
    return QFileDialog::getOpenFileNames(
        &form_, QString(), folder,
        QString::fromStdString(PictureDialogFilter()) + QStringLiteral(";;") +
            QString::fromStdString(CAPTION_ALL_FILTER) + QStringLiteral(" (*)"));
  };

  photos_->OnArmDrag = [this](QPoint g, QPoint o, QImage p, bool several) {
    Arm(TDragSource::Photos, g, o, std::move(p), several);
  };
  photos_->OnDragEvent = [this](QEvent* e) { return DragEvent(e); };
  photos_->OnShowPhoto = [this](const std::string& path) {
    content_->StopDemonstration();
    form_.ShowPreviewPhoto(path);
  };
  content_->OnArmDrag = [this](TDragSource s, QPoint g, QPoint o, QImage p) {
    Arm(s, g, o, std::move(p), false);
  };
  content_->OnDragEvent = [this](QEvent* e) { return DragEvent(e); };

  TVideoLine* line = form.Timeline();
  line->OnMouseDown = [this](QMouseEvent* e) { TimelineMouseDown(e); };
  line->viewport()->installEventFilter(this);
  if (auto* popup = form.findChild<QMenu*>(QStringLiteral("VideoLinePopup")))
    connect(popup, &QMenu::aboutToShow, this, [this] { UpdatePopup(); });
  connect(form.PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
    content_->PageShown(page, lastPage_);
    lastPage_ = page;
  });
}

TBrowsers::~TBrowsers() {
  form_.Show().EffectImages = nullptr;
}

void TBrowsers::Start() {
  content_->LoadEffectThumbnails(true, false, false);
  // Icons of slides loaded before the lists existed.
  TSlideShow& show = form_.Show();
  for (int i = 0; i < show.GetSlideCount(); ++i)
    form_.Timeline()->SetEffectPicture(i, show.GetEffectIcon(*show.GetSlide(i)));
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
  TVideoLine* line = form_.Timeline();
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
    overlay_->move(form_.mapFromGlobal(global) - offset_);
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
    place.SlideCount = form_.Show().GetSlideCount();
    place.Page = form_.PageControl1->currentIndex();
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
  TSlideShow& show = form_.Show();
  const int selected = form_.Timeline()->Model().SelectedFrame();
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
        form_.UpdateTimeLabels(true);
      }
      break;
    case TDropAction::SaveAsTemplate:
      if (selected >= 0) {
        const std::string saved = SaveSlideAsTemplate(form_, selected);
        if (!saved.empty()) content_->ReloadTemplates(saved);
      }
      break;
    case TDropAction::DeleteSlide:
      DeleteSelectedSlides();
      break;
  }
  armed_ = false;
  form_.UpdateControls();
}

void TBrowsers::TimelineMouseDown(QMouseEvent* e) {
  armed_ = false;
  if (e->button() != Qt::LeftButton) return;
  TVideoLine* line = form_.Timeline();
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
  form_.UpdateControls();
}

bool TBrowsers::eventFilter(QObject* watched, QEvent* e) {
  if (watched == form_.Timeline()->viewport() &&
      (e->type() == QEvent::MouseMove || e->type() == QEvent::MouseButtonRelease) && armed_ &&
      source_ == TDragSource::Timeline)
    return DragEvent(e);
  if (watched == form_.Timeline()->viewport() && e->type() == QEvent::MouseButtonRelease &&
      overlay_->isVisible())
    return DragEvent(e);
  return false;
}

void TBrowsers::UpdatePopup() {
  const TControlState s = form_.CurrentState();
  const TTimelinePopup v = TimelinePopupItems(s.TransitionCellSelected, s.SelectedTransitionIsCut);
  for (C c : {C::EditSlide, C::StretchPicture, C::CenterPicture, C::EditSubmenu, C::MoveToBeginning,
              C::MoveToEnd, C::DisplayTime, C::ShowTheme, C::PreviewFromSelected})
    form_.Action(c)->setVisible(v.SlideItems);
  form_.Action(C::DissolveEffect)->setVisible(v.Dissolve);
  form_.Action(C::EffectTime)->setVisible(v.EffectItems);
  form_.Action(C::RemoveEffect)->setVisible(v.EffectItems);
  // The same actions serve the main menu, where every item shows.
  if (auto* popup = form_.findChild<QMenu*>(QStringLiteral("VideoLinePopup")))
    connect(
        popup, &QMenu::aboutToHide, this,
        [this] {
          for (C c : {C::EditSlide, C::StretchPicture, C::CenterPicture, C::EditSubmenu, C::MoveToBeginning,
                      C::MoveToEnd, C::DisplayTime, C::ShowTheme, C::PreviewFromSelected, C::DissolveEffect,
                      C::EffectTime, C::RemoveEffect})
            form_.Action(c)->setVisible(true);
        },
        Qt::SingleShotConnection);
}

void TBrowsers::DeleteSelectedSlides() {
  TVideoLine* line = form_.Timeline();
  TSlideShow& show = form_.Show();
  const TVideoLineModel& m = line->Model();
  if (m.SelectedEffect() != -1) {
    form_.StopPreview(false);
    Run(C::RemoveEffect);
    return;
  }
  std::vector<int> frames = m.SelectedFrames();
  if (frames.empty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  form_.StopPreview(false);
  std::sort(frames.rbegin(), frames.rend());
  for (int f : frames) show.DeleteSlide(f);
  QApplication::restoreOverrideCursor();
  photos_->MarkUsedPhotos();
  form_.UpdateControls();
  form_.UpdateTimeLabels(true);
  if (m.SelectedFrame() >= 0) form_.ShowSlide(m.SelectedFrame(), false);
}

void TBrowsers::StretchOrCenter(bool stretch) {
  TSlideShow& show = form_.Show();
  const int sel = form_.Timeline()->Model().SelectedFrame();
  TSlide* slide = show.GetSlide(sel);
  if (!slide || sel < 0) return;
  form_.StopPreview(false);
  TImageObject* image = slide->FirstImage();
  if (!image) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  image->Stretch = stretch;
  image->UserPosition = false;
  show.RefreshSlideFrame(sel);
  show.Modified = true;
  QApplication::restoreOverrideCursor();
  form_.ShowSlide(sel, true);
}

void TBrowsers::StretchAllDialog(bool fit) {
  form_.StopPreview(false);
  TStretchForm dialog(&form_);
  if (fit) dialog.SetFitMode();
  if (AskStretch ? !AskStretch(dialog) : dialog.exec() != 1) return;
  TSlideShow& show = form_.Show();
  if (fit)
    show.FitAllImages();
  else
    show.StretchAllImages(true);
  show.Modified = true;
  form_.Timeline()->RedrawThumbnails(show);
  form_.ShowSlide(form_.Timeline()->Model().SelectedFrame(), true);
}

void TBrowsers::AddImagesDialog() {
  form_.StopPreview(false);
  const QStringList files = AskImageFiles(QString::fromStdString(photos_->Folder()));
  if (files.isEmpty()) return;
  form_.InfoLabel->hide();
  TProgressForm progress(&form_);
  progress.Prepare(&form_, true);
  progress.SetMax(100);
  if (files.size() > 2) progress.show();
  for (qsizetype i = 0; i < files.size(); ++i) {
    progress.SetPosition(Round(double(i) / double(files.size()) * 100.0));
    progress.ProcessEvents();
    if (progress.Cancelled()) break;
    form_.Show().AddImageFile(files[i].toLocal8Bit().toStdString());
  }
  progress.hide();
  form_.UpdateControls();
  form_.UpdateTimeLabels(true);
  photos_->MarkUsedPhotos();
}

void TBrowsers::SetTime(TCommand c, int seconds) {
  TSlideShow& show = form_.Show();
  TSlide* slide = show.GetSlide(form_.Timeline()->Model().GetSelectedIndex());
  if (!slide || form_.Timeline()->Model().GetSelectedIndex() < 0 || seconds < 1 || seconds > 5) return;
  form_.StopPreview(false);
  if (c == C::DisplayTime)
    slide->TimeInterval = seconds * 1000;
  else if (c == C::EffectTime)
    slide->EffectInterval = seconds * 1000;
  else
    return;
  show.Modified = true;
  form_.UpdateControls();
  form_.UpdateTimeLabels(true);
}

bool TBrowsers::Run(TCommand c) {
  if (photos_->Run(c) || content_->Run(c)) return true;
  TSlideShow& show = form_.Show();
  TVideoLine* line = form_.Timeline();
  const int sel = line->Model().GetSelectedIndex();
  switch (c) {
    case C::DeleteSelection:
    case C::DeleteSlideButton:
      DeleteSelectedSlides();
      return true;
    case C::ClearSlides:
    case C::DeleteAllSlides:
      form_.StopPreview(false);
      if (show.GetSlideCount() == 0) return true;
      if (ShowMessageBox(MSG_DEL_ALL_SLIDES, MB_YESNO | MB_ICONQUESTION) != IDYES) return true;
      form_.setEnabled(false);
      QApplication::setOverrideCursor(Qt::WaitCursor);
      show.ClearSlides();
      QApplication::restoreOverrideCursor();
      form_.setEnabled(true);
      form_.PreviewImage->clear();
      form_.UpdateTimeLabels(true);
      photos_->MarkUsedPhotos();
      form_.UpdateControls();
      return true;
    case C::StretchPicture:
      StretchOrCenter(true);
      return true;
    case C::CenterPicture:
      StretchOrCenter(false);
      return true;
    case C::MoveToBeginning:
      if (sel > 0 && line->Model().SelectedEffect() == -1) {
        form_.StopPreview(false);
        show.MoveSlide(sel, 0);
        line->ScrollToStart();
        form_.UpdateTimeLabels(true);
        form_.UpdateControls();
      }
      return true;
    case C::MoveToEnd:
      if (sel >= 0 && sel < show.GetSlideCount() - 1 && line->Model().SelectedEffect() == -1) {
        form_.StopPreview(false);
        show.MoveSlide(sel, show.GetSlideCount());
        form_.UpdateTimeLabels(true);
        form_.UpdateControls();
      }
      return true;
    case C::RemoveEffect:
    case C::DissolveEffect:
      if (show.GetSlide(sel) && sel >= 0) {
        show.SetSlideEffect(sel, c == C::RemoveEffect ? CutEffectIndex : 0, false, -1);
        form_.UpdateControls();
        form_.UpdateTimeLabels(true);
      }
      return true;
    case C::ShowTheme:
      if (TSlide* slide = show.GetSlide(sel); slide && sel >= 0) {
        form_.StopPreview(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        slide->Enabled = !slide->Enabled;
        show.Modified = true;
        show.RefreshSlideFrame(sel);
        QApplication::restoreOverrideCursor();
        form_.ShowSlide(sel, true);
        form_.UpdateControls();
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
  if (form_.PageControl1->currentIndex() != PageEffects) content_->StopDemonstration();
  if (form_.PageControl1->currentIndex() == PageEffects)
    content_->ShowSlideEffectInBrowser(true);
  else if (form_.Timeline()->Model().SelectedFrame() == -1)
    content_->ShowSlideEffectInBrowser(false);
}

}  // namespace lumetra
