// The preview of the main window on widgets: the 50 ms play clock, the slide server client, the
// animated picture over the preview picture, the music player and the player buttons around the
// preview player's state machine; also the enlarged picture. (After a change of the whole
// project's look the timeline draws every thumbnail again itself: TVideoLine::RedrawThumbnails.)
#pragma once

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "editor/preview/PreviewPlayer.h"
#include "platform/audio/UiEventQueue.h"
#include "transitions/qt/teImage.h"

class QLabel;
class QTimer;

namespace lumetra {

class IEditorHost;
class IPreviewArea;
class ISlideServerLauncher;
class TBassPlayer;
class TVXImage;

// The player strip: which of its 11 pictures shows for the pointer's zone (0 play, 1 pause,
// 2 stop, -1 outside), the mouse button held and the preview running; current is kept where the
// table leaves the picture unchanged.
int PlayerButtonPicture(int zone, bool held, bool playing, int current);
// The zone of a point of the strip (109 x 46): play x 0..31, pause 32..63, stop 64..109; -1
// outside.
int PlayerButtonZone(int x, int y);

// The slide server program as the preview's frame source (launcher null: the program beside the
// editor); its frame news go through post, which brings onFrame to the user-interface thread.
std::unique_ptr<IPreviewFrames> MakeServerFrames(TSlideShow& show,
                                                 std::unique_ptr<ISlideServerLauncher> launcher,
                                                 UiPoster post, std::function<void()> onFrame);

class TPreviewControl : public QObject {
 public:
  // Slide server clients are made by makeFrames (null: the slidomat program beside the editor).
  // clock: the play clock (null: the system's).
  // host: the project, the timeline and the player strip (a child "PlayerImage" of its window);
  // area: the still preview picture the animated picture lies over.
  TPreviewControl(IEditorHost& host, IPreviewArea& area,
                  std::function<std::unique_ptr<IPreviewFrames>()> makeFrames = {}, IClock* clock = nullptr);
  ~TPreviewControl() override;

  void Start();
  void Pause();
  void Stop(bool reselect);
  bool Playing() const { return player_->Playing(); }
  TPreviewPlayer& Player() { return *player_; }
  TTEImage* Picture() const { return image_.data(); }
  QTimer* DurationTimer() const { return timer_; }
  TBassPlayer& MusicPlayer() { return *musicPlayer_; }
  // The picture index the player strip shows.
  int PlayerPictureIndex() const { return buttonPicture_; }

  // Double-click on the preview picture: the full-screen view from the selected slide while a
  // preview plays (fullScreen), else the enlarged picture window. previewTag: what the still
  // picture shows (the main window's PreviewTag).
  void ShowEnlarged(int previewTag, const std::function<void()>& fullScreen);
  // The enlarged window's picture for a tag: the photo at screen size (1), the selected slide (2)
  // or the slide after the selection (3) rendered at screen width; null for the others (the
  // shown picture is copied then).
  QImage EnlargedPicture(int previewTag) const;

  bool eventFilter(QObject* watched, QEvent* event) override;

  // How each run's slide server is started (null: the slidomat program beside the editor).
  std::function<std::unique_ptr<ISlideServerLauncher>()> MakeLauncher;

 private:
  class THost;
  class TScreen;
  class TMusic;
  friend class THost;
  friend class TScreen;
  friend class TMusic;

  void SetButtonPicture(int index);
  void StripMouse(QEvent* event);

  IEditorHost& editor_;
  IPreviewArea& area_;
  TVXImage* strip_ = nullptr;  // the player strip; Down: a mouse button held on it, Play: playing
  QPointer<TTEImage> image_;
  QTimer* timer_ = nullptr;
  std::unique_ptr<TBassPlayer> musicPlayer_;
  TRandom random_;
  std::unique_ptr<THost> host_;
  std::unique_ptr<TScreen> screen_;
  std::unique_ptr<TMusic> music_;
  std::unique_ptr<TPreviewPlayer> player_;
  std::array<QPixmap, 11> buttonPictures_;
  int buttonPicture_ = 0;
};

}  // namespace lumetra
