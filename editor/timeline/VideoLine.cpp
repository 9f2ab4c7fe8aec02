/*
 * A scrolling widget that paints the cells of a TVideoLineModel and takes the project's slide
 * changes as a timeline sink. Each edit updates the model and calls Changed, which resyncs the
 * scroll bar and repaints. Edits that shift cells also call OrderChanged, which raises
 * generation_, tells the worker and queues one SubmitPending on a zero timer. SubmitPending copies
 * the source show once and hands the pending frames to the worker, visible ones first. Results
 * come back to ThumbnailDrawn and are kept only for the current generation.
 */
#include "editor/timeline/VideoLine.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "core/ui/FormKit.h"
#include "core/ui/QtUiPoster.h"

namespace lumetra {

namespace {
const QColor kSkyBlue(0xA6, 0xCA, 0xF0);
const QColor kMarkerBrush(242, 221, 82);
const QColor kMarkerPen(255, 128, 64);

// Model rectangles are in strip coordinates; subtracting the scroll gives viewport coordinates, so
// Left 500 at scroll 200 becomes 300.
QRect ToClient(const TCellRect& r, int scroll) {
  return QRect(r.Left - scroll, r.Top, r.Width, r.Height);
}
}  // namespace

TVideoLine::TVideoLine(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("VideoLine"));
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills the whole exposed rectangle itself, so Qt need not clear it first.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  resize(300, 150);
  horizontalScrollBar()->setSingleStep(20);
  // Pictures come back into ThumbnailDrawn through a poster built on this widget.
  worker_ = std::make_unique<TThumbnailWorker>(
      QtUiPoster(this), [this](std::uint64_t g, int i, QImage p) { ThumbnailDrawn(g, i, std::move(p)); });
}

TVideoLine::~TVideoLine() {
  // The worker thread is stopped and joined first, while every member its callback touches still
  // exists.
  worker_.reset();
}

void TVideoLine::SetEffectWidth(int width) {
  model_.EffectWidth = width;
  Changed();
}

void TVideoLine::SetEffectHeight(int height) {
  model_.EffectHeight = height;
  Changed();
}

void TVideoLine::SetFrameHeight(int height) {
  model_.FrameHeight = height;
  Changed();
}

QString TimelineCaption(const std::string& caption) {
  return OneLineName(caption);
}

// A null bitmap leaves the image null, and the painter then shows grey or the effect colour. Each
// caption is measured so the shared baseline can grow.
TTimelineCell TVideoLine::NewCell(const TBitmap32* picture, const TBitmap32* effectPicture,
                                  const std::string& caption) {
  TTimelineCell cell;
  if (picture) cell.Picture = ToQImage(*picture);
  if (effectPicture) cell.EffectPicture = ToQImage(*effectPicture);
  cell.Caption = caption;
  MeasureCaption(caption);
  return cell;
}

// A label is as tall as the fonts that draw it: a Japanese name in a Latin font takes the
// ascent and descent of the font Qt falls back to. All labels share one baseline.
void TVideoLine::MeasureCaption(const std::string& text) {
  // The metrics only grow: ascent 12 and descent 3, then 14 and 4, report 18. Only
  // ClearCaptionMetrics lowers them.
  if (text.empty()) return;
  QTextLayout layout(TimelineCaption(text), font());
  layout.beginLayout();
  const QTextLine line = layout.createLine();
  layout.endLayout();
  captionAscent_ = std::max(captionAscent_, int(std::ceil(line.ascent())));
  captionDescent_ = std::max(captionDescent_, int(std::ceil(line.descent())));
  model_.CaptionMeasured(captionAscent_ + captionDescent_);
}

void TVideoLine::ClearCaptionMetrics() {
  captionAscent_ = 0;
  captionDescent_ = 0;
}

void TVideoLine::AddFrame(const TBitmap32& picture, const TBitmap32* effectPicture,
                          const std::string& caption) {
  // Appending shifts no index, so pending thumbnails stay valid and OrderChanged is not needed.
  model_.AppendCell(NewCell(&picture, effectPicture, caption));
  Changed();
}

void TVideoLine::InsertFrame(int index, const TBitmap32& picture, const TBitmap32* effectPicture,
                             const std::string& caption) {
  // If the model refuses the index, nothing is invalidated or repainted.
  if (model_.InsertCell(index, NewCell(&picture, effectPicture, caption)) < 0) return;
  // Later frames change index, so thumbnails in flight would land on the wrong cells.
  OrderChanged();
  Changed();
}

void TVideoLine::DeleteFrame(int index) {
  if (!model_.ValidIndex(index)) return;
  model_.DeleteFrame(index);
  OrderChanged();
  Changed();
}

void TVideoLine::MoveFrame(int from, int before) {
  model_.MoveFrame(from, before);
  OrderChanged();
  Changed();
}

void TVideoLine::Clear() {
  model_.Clear();
  ClearCaptionMetrics();
  OrderChanged();
  Changed();
}

void TVideoLine::SetFramePicture(int index, const TBitmap32& picture) {
  if (!model_.ValidIndex(index)) return;
  TTimelineCell& c = model_.Cell(index);
  c.Picture = ToQImage(picture);
  c.PicturePending = false;
  // Only this frame's rectangle is repainted; the picture also ends any pending worker result for
  // it.
  viewport()->update(ToClient(model_.FrameRect(index), model_.Scroll()));
}

void TVideoLine::SetEffectPicture(int index, const TBitmap32* picture) {
  if (!model_.ValidIndex(index)) return;
  TTimelineCell& c = model_.Cell(index);
  c.EffectPicture = picture ? ToQImage(*picture) : QImage();
  // The colour is what the painter fills with when the icon is null.
  c.EffectColor = kSkyBlue.rgba();
  viewport()->update(ToClient(model_.EffectRect(index), model_.Scroll()));
}

void TVideoLine::SetFrameCaption(int index, const std::string& text) {
  if (!model_.ValidIndex(index)) return;
  model_.Cell(index).Caption = text;
  // A new label can raise the shared line height, so the whole strip is refreshed.
  MeasureCaption(text);
  Changed();
}

void TVideoLine::SetEffectCaption(int index, const std::string& text) {
  if (!model_.ValidIndex(index)) return;
  model_.Cell(index).EffectCaption = text;
  MeasureCaption(text);
  Changed();
}

void TVideoLine::SelectFrame(int index) {
  model_.SelectFrame(index);
  Changed();
}

void TVideoLine::SelectEffect(int index) {
  model_.SelectEffect(index);
  Changed();
}

void TVideoLine::ClearSelection() {
  model_.SelectFrame(-1);
  model_.SelectEffect(-1);
  Changed();
}

void TVideoLine::SetFrameWidth(int width) {
  // When the model does not take the width, nothing is invalidated.
  if (!model_.SetFrameWidth(width)) return;
  // Thumbnails being drawn at the old size are of no use any more.
  OrderChanged();
  Changed();
}

void TVideoLine::ScrollToStart() {
  model_.SetScroll(0);
  Changed();
}

void TVideoLine::NotifySelectFrame(int index) {
  if (OnSelectFrame) OnSelectFrame(index);
}

void TVideoLine::Rebuild(const TSlideShow& show) {
  model_.Clear();
  ClearCaptionMetrics();
  for (int i = 0; i < show.GetSlideCount(); ++i) {
    const TSlide& s = *show.GetSlide(i);
    // The thumbnail starts empty and pending, so it paints grey until the worker delivers it.
    TTimelineCell cell = NewCell(nullptr, show.GetEffectIcon(s), s.Name);
    cell.PicturePending = true;
    model_.AppendCell(std::move(cell));
  }
  model_.SetScroll(0);
  // Only the pointer is kept, so the show must stay alive until SubmitPending has copied it.
  source_ = &show;
  // This drops any copy of an older state, so the next submit copies the show as it is now.
  drawingCopy_.reset();
  OrderChanged();
  Changed();
}

void TVideoLine::RedrawThumbnails(const TSlideShow& show) {
  // Old pictures stay and are painted scaled until their new ones arrive.
  for (int i = 0; i < model_.FrameCount(); ++i) model_.Cell(i).PicturePending = true;
  source_ = &show;
  drawingCopy_.reset();
  OrderChanged();
}

void TVideoLine::RedrawFrames(const TSlideShow& show, const std::vector<int>& frames) {
  // Invalid indexes are skipped here but still reach OnFramesOutOfDate as given.
  for (int i : frames)
    if (model_.ValidIndex(i)) model_.Cell(i).PicturePending = true;
  source_ = &show;
  drawingCopy_.reset();
  OrderChanged();
  if (OnFramesOutOfDate) OnFramesOutOfDate(frames);
}

int TVideoLine::PendingThumbnails() const {
  int n = 0;
  for (int i = 0; i < model_.FrameCount(); ++i) n += model_.Cell(i).PicturePending ? 1 : 0;
  return n;
}

// Raising generation_ makes the worker and ThumbnailDrawn drop results of earlier submits.
// submitQueued_ lets all calls before the timer fires share one SubmitPending. Without a source_
// the generation still moves, but nothing is queued.
void TVideoLine::OrderChanged() {
  ++generation_;
  worker_->Invalidate(generation_);
  drawingCopy_.reset();
  if (!source_ || submitQueued_) return;
  submitQueued_ = true;
  // After the current command, so that a burst of changes makes one copy of the project.
  QTimer::singleShot(0, this, [this] { SubmitPending(); });
}

// Example: with frames 0–9 visible from 3 to 5 and frames 1, 4 and 8 pending, the worker gets 4,
// 1, 8.
void TVideoLine::SubmitPending() {
  submitQueued_ = false;
  if (!source_) return;
  std::vector<int> visible, rest;
  int first = 0, last = -1;
  model_.VisibleRange(model_.Scroll(), model_.Scroll() + model_.ClientWidth(), first, last);
  for (int i = 0; i < model_.FrameCount(); ++i) {
    if (!model_.Cell(i).PicturePending) continue;
    (i >= first && i <= last ? visible : rest).push_back(i);
  }
  if (visible.empty() && rest.empty()) {
    // With nothing pending, the source is forgotten, so later scrolls queue no work.
    source_ = nullptr;
    return;
  }
  // The model's slide list must match the strip; a copy made in between would draw wrong slides.
  if (source_->GetSlideCount() != model_.FrameCount()) return;
  // Visible frames go first in the order the worker draws.
  visible.insert(visible.end(), rest.begin(), rest.end());
  // One copy serves every submit until an edit resets it; scrolling reuses it.
  if (!drawingCopy_) drawingCopy_ = CopyShowForDrawing(*source_);
  worker_->Submit(drawingCopy_, generation_, std::move(visible), model_.FrameWidth(), model_.FrameHeight);
}

void TVideoLine::ThumbnailDrawn(std::uint64_t generation, int index, QImage picture) {
  // Stale generations and frames that no longer exist are dropped. A frame already given a picture
  // by SetFramePicture keeps it.
  if (generation != generation_ || !model_.ValidIndex(index)) return;
  TTimelineCell& c = model_.Cell(index);
  if (!c.PicturePending) return;
  c.Picture = std::move(picture);
  c.PicturePending = false;
  viewport()->update(ToClient(model_.FrameRect(index), model_.Scroll()));
}

// Only x matters to the model.
void TVideoLine::ShowDropMarker(int x, int /*y*/, int kind) {
  model_.ShowDropMarker(x, kind);
  Changed();
}

void TVideoLine::HideDropMarker() {
  model_.HideDropMarker();
  Changed();
}

QImage TVideoLine::CreateDragBitmap() const {
  const int sel = model_.SelectedFrame();
  if (sel < 0) return {};
  const TCellRect h = model_.FrameHighlightRect(sel);
  QImage image(h.Width, h.Height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // PaintCells draws in strip coordinates, so the highlight's corner is moved to the image origin.
  p.translate(-h.Left, -h.Top);
  PaintCells(p, sel, sel);
  return image;
}

void TVideoLine::Changed() {
  SyncScrollBar();
  viewport()->update();
}

void TVideoLine::SyncScrollBar() {
  // Setting the range can clamp the bar's value and call scrollContentsBy; syncing_ keeps that
  // from overwriting the model's scroll.
  syncing_ = true;
  QScrollBar* bar = horizontalScrollBar();
  bar->setRange(0, model_.MaxScroll());
  // The page step is at least 1, even when the viewport has no width.
  bar->setPageStep(std::max(1, model_.ClientWidth()));
  bar->setValue(model_.Scroll());
  syncing_ = false;
}

void TVideoLine::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  // The model needs the client width for MaxScroll and the visible range.
  model_.SetClientWidth(viewport()->width());
  SyncScrollBar();
}

void TVideoLine::scrollContentsBy(int dx, int /*dy*/) {
  if (syncing_) return;
  // The scroll bar is the source of the position here, the reverse of SyncScrollBar.
  model_.SetScroll(horizontalScrollBar()->value());
  // Only the strip that scrolled in is painted; the rest is moved.
  viewport()->scroll(dx, 0);
  // drawingCopy_ is kept, so the new order reuses the existing copy instead of copying the show
  // again.
  if (source_ && PendingThumbnails() > 0 && !submitQueued_) {
    // Visible cells first: reorder the pending work for the new position.
    ++generation_;
    worker_->Invalidate(generation_);
    submitQueued_ = true;
    QTimer::singleShot(0, this, [this] { SubmitPending(); });
  }
}

// The painter works in strip coordinates, and first and last are inclusive. Highlights are drawn
// first, then pictures and labels, and the drop bar last so it lies on top.
void TVideoLine::PaintCells(QPainter& p, int first, int last) const {
  const QPalette& pal = palette();
  const TVideoLineModel& m = model_;
  const int sel = m.SelectedFrame(), selEffect = m.SelectedEffect();
  auto highlight = [&p](const TCellRect& r, const QColor& brush, const QColor& pen) {
    p.setPen(pen);
    p.setBrush(brush);
    // The half-pixel offset puts a 1-pixel pen on whole pixels.
    p.drawRoundedRect(QRectF(r.Left + 0.5, r.Top + 0.5, r.Width - 1, r.Height - 1), 2.5, 2.5);
  };
  // Highlights lie under the cells.
  if (m.FrameHighlightVisible() && sel >= first && sel <= last)
    highlight(m.FrameHighlightRect(sel), pal.color(QPalette::Highlight), pal.color(QPalette::Link));
  // Further frames selected with Shift or Ctrl.
  if (m.FrameHighlightVisible())
    for (int f : m.SelectedFrames())
      if (f != sel && f >= first && f <= last)
        highlight(m.FrameHighlightRect(f), pal.color(QPalette::Highlight).lighter(130),
                  pal.color(QPalette::Link));
  if (m.EffectHighlightVisible() && selEffect >= first && selEffect <= last)
    highlight(m.EffectHighlightRect(selEffect), pal.color(QPalette::Highlight), pal.color(QPalette::Link));
  if (m.MarkerVisible() && m.DropIndex() >= first && m.DropIndex() <= last)
    highlight(m.MarkerRect(), kMarkerBrush, kMarkerPen);

  p.setBrush(Qt::NoBrush);
  const QFontMetrics fm = fontMetrics();
  for (int i = first; i <= last; ++i) {
    const TTimelineCell& c = m.Cell(i);
    const TCellRect f = m.FrameRect(i);
    const QRect fr(f.Left, f.Top, f.Width, f.Height);
    if (c.Picture.isNull()) {
      // Grey marks a picture still pending or one the worker could not draw.
      p.fillRect(fr, QColor(0x80, 0x80, 0x80));
    } else if (c.Picture.width() == f.Width && c.Picture.height() == f.Height) {
      p.drawImage(fr.topLeft(), c.Picture);
    } else {
      // Stretched and centred with its proportions (a picture of an older frame size).
      QSize s = c.Picture.size().scaled(fr.size(), Qt::KeepAspectRatio);
      p.drawImage(QRect(fr.left() + (fr.width() - s.width()) / 2, fr.top() + (fr.height() - s.height()) / 2,
                        s.width(), s.height()),
                  c.Picture);
    }
    const TCellRect e = m.EffectRect(i);
    const QRect er(e.Left, e.Top, e.Width, e.Height);
    if (c.EffectPicture.isNull())
      p.fillRect(er, QColor::fromRgba(c.EffectColor));
    else
      p.drawImage(er, c.EffectPicture);

    p.setPen(pal.color(QPalette::WindowText));
    auto caption = [&](const TCellRect& r, const std::string& text) {
      if (text.empty()) return;
      const QString t = TimelineCaption(text);
      const QRect cr(r.Left, r.Top, r.Width, r.Height);
      const int advance = fm.horizontalAdvance(t);
      // A label of width 50 in a 120-wide cell starts 35 in; wider labels start at the left edge
      // and are clipped.
      const int x = advance < r.Width ? r.Left + (r.Width - advance) / 2 : r.Left;
      p.save();
      p.setClipRect(cr);
      // Every label uses the tallest measured ascent, so all share one baseline; the font's ascent
      // is used before any label is measured.
      p.drawText(QPoint(x, r.Top + (captionAscent_ > 0 ? captionAscent_ : fm.ascent())), t);
      p.restore();
    };
    caption(m.FrameCaptionRect(i), c.Caption);
    caption(m.EffectCaptionRect(i), c.EffectCaption);
  }
  if (m.BarVisible() && m.DropIndex() >= first && m.DropIndex() <= last) {
    const TCellRect b = m.BarRect();
    p.fillRect(QRect(b.Left, b.Top, b.Width, b.Height), Qt::black);
  }
}

void TVideoLine::paintEvent(QPaintEvent* e) {
  QPainter p(viewport());
  const QRect r = e->rect();
  p.fillRect(r, palette().color(QPalette::Window));
  const int scroll = model_.Scroll();
  int first = 0, last = -1;
  // QRect::right is inclusive, hence the +1.
  model_.VisibleRange(r.left() + scroll, r.right() + 1 + scroll, first, last);
  if (last < first) return;
  p.translate(-scroll, 0);
  PaintCells(p, first, last);
}

void TVideoLine::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = e->position().toPoint();
  const THit hit = model_.HitTest(pos.x(), pos.y());
  const bool shift = e->modifiers() & Qt::ShiftModifier, ctrl = e->modifiers() & Qt::ControlModifier;
  // A Shift or Ctrl left click goes through the model's multi-frame rules, and the callback gets
  // the model's selected frame.
  if (hit.Kind == THitKind::Frame && (shift || ctrl) && e->button() == Qt::LeftButton) {
    model_.ClickFrameWith(hit.Index, shift, ctrl);
    Changed();
    if (OnSelectFrame) OnSelectFrame(model_.SelectedFrame());
  } else if (hit.Kind == THitKind::Frame) {
    // A plain click on a frame of a larger selection keeps only that frame.
    if (model_.SelectedFrame() == hit.Index && e->button() == Qt::LeftButton)
      model_.ClickFrameWith(hit.Index, false, false);
    model_.SelectFrame(hit.Index);
    Changed();
    if (OnSelectFrame) OnSelectFrame(model_.SelectedFrame());
  } else if (hit.Kind == THitKind::Effect) {
    model_.SelectEffect(hit.Index);
    Changed();
    if (OnSelectEffect) OnSelectEffect(model_.SelectedEffect());
  }
  // This runs for every press and after selection, so the holder sees the new selection.
  if (OnMouseDown) OnMouseDown(e);
}

void TVideoLine::mouseDoubleClickEvent(QMouseEvent* e) {
  if (OnDoubleClick) OnDoubleClick(e);
}

void TVideoLine::keyPressEvent(QKeyEvent* e) {
  bool fire = false;
  // The model reports whether the selected frame changed, and only then is OnSelectFrame raised.
  // Other keys go to the base class.
  if (e->key() == Qt::Key_Left)
    fire = model_.KeyLeft();
  else if (e->key() == Qt::Key_Right)
    fire = model_.KeyRight();
  else {
    QAbstractScrollArea::keyPressEvent(e);
    return;
  }
  Changed();
  if (fire && OnSelectFrame) OnSelectFrame(model_.SelectedFrame());
  e->accept();
}

void TVideoLine::wheelEvent(QWheelEvent* e) {
  if (model_.MaxScroll() > 0) {
    // The vertical wheel scrolls sideways, and the horizontal delta is used when there is none.
    // One notch of 120 moves 120 pixels toward the start.
    const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    model_.SetScroll(model_.Scroll() - delta);
    // Dragging a slide far in a long show is done with the wheel: the drop follows the pointer.
    model_.FollowDropPointer(qRound(e->position().x()));
    Changed();
  }
  // The wheel event is accepted even when the strip cannot scroll, so it does not reach the
  // parent.
  e->accept();
}

}  // namespace lumetra
