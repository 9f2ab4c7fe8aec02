// The editor's timeline: one painted, horizontally scrolling strip of slide frames and
// transition cells that the project model keeps in step with its slide list.
#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/model/TimelineSink.h"
#include "editor/thumbnails/ThumbnailWorker.h"
#include "editor/timeline/VideoLineModel.h"

namespace lumetra {

// A label of the strip as it is shown: a slide's name is its photo's file name, shown on one line
// as the photo browser shows it (OneLineName): a line feed, a format character or a byte that is
// not UTF-8 stays visible, and the same name looks the same in both.
QString TimelineCaption(const std::string& caption);

class TVideoLine : public QAbstractScrollArea, public ITimelineSink {
 public:
  explicit TVideoLine(QWidget* parent = nullptr);
  ~TVideoLine() override;

  TVideoLineModel& Model() { return model_; }
  const TVideoLineModel& Model() const { return model_; }

  // Events of the window that holds the timeline.
  std::function<void(int index)> OnSelectFrame;
  std::function<void(int index)> OnSelectEffect;
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnDoubleClick;
  // The thumbnails of these frames are drawn again: their slide's number or the slide count
  // changed (RedrawFrames).
  std::function<void(const std::vector<int>& frames)> OnFramesOutOfDate;

  void SetEffectWidth(int width);
  void SetEffectHeight(int height);
  void SetFrameHeight(int height);

  // ITimelineSink
  void AddFrame(const TBitmap32& picture, const TBitmap32* effectPicture,
                const std::string& caption) override;
  void InsertFrame(int index, const TBitmap32& picture, const TBitmap32* effectPicture,
                   const std::string& caption) override;
  void DeleteFrame(int index) override;
  void MoveFrame(int from, int before) override;
  void RedrawFrames(const TSlideShow& show, const std::vector<int>& frames) override;
  void Clear() override;
  void SetFramePicture(int index, const TBitmap32& picture) override;
  void SetEffectPicture(int index, const TBitmap32* picture) override;
  void SelectFrame(int index) override;
  int GetSelectedIndex() const override { return model_.GetSelectedIndex(); }
  void SetFrameWidth(int width) override;
  int FrameWidth() const override { return model_.FrameWidth(); }
  int FrameHeight() const override { return model_.FrameHeight; }
  void ScrollToStart() override;
  bool Focused() const override { return hasFocus(); }
  void TakeFocus() override { setFocus(Qt::OtherFocusReason); }
  bool TransitionCellSelected() const override { return model_.SelectedEffect() != -1; }
  void NotifySelectFrame(int index) override;

  void SelectEffect(int index);
  // Neither a frame nor a transition cell selected.
  void ClearSelection();
  void SetFrameCaption(int index, const std::string& text);
  void SetEffectCaption(int index, const std::string& text);
  int FrameCount() const { return model_.FrameCount(); }

  // Fills the strip from a project read without a timeline: captions and transition icons at
  // once, the thumbnails drawn by the worker from a copy of the project, visible ones first.
  void Rebuild(const TSlideShow& show);
  // Draws every thumbnail again (after the frame size or the theme changed).
  void RedrawThumbnails(const TSlideShow& show);
  // The number of thumbnails still being drawn.
  int PendingThumbnails() const;

  // Drag support.
  void ShowDropMarker(int x, int y, int kind);
  void HideDropMarker();
  int DropIndex() const { return model_.DropIndex(); }
  // The selected frame with its caption over the highlight's size; null when none is selected.
  QImage CreateDragBitmap() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  TTimelineCell NewCell(const TBitmap32* picture, const TBitmap32* effectPicture, const std::string& caption);
  void MeasureCaption(const std::string& text);
  void ClearCaptionMetrics();
  // The cells changed places: thumbnails of the old order are not delivered.
  void OrderChanged();
  void Changed();
  void SyncScrollBar();
  void SubmitPending();
  void ThumbnailDrawn(std::uint64_t generation, int index, QImage picture);
  void PaintCells(QPainter& p, int first, int last) const;

  TVideoLineModel model_;
  int captionAscent_ = 0, captionDescent_ = 0;  // the tallest of the labels' fonts
  std::uint64_t generation_ = 1;
  std::unique_ptr<TThumbnailWorker> worker_;
  // The project the pending thumbnails are drawn from (a copy; see CopyShowForDrawing).
  std::shared_ptr<TSlideShow> drawingCopy_;
  const TSlideShow* source_ = nullptr;
  bool submitQueued_ = false;
  bool syncing_ = false;
};

}  // namespace lumetra
