// Background options on widgets: binds TFCBackgroundOptions into the widget tree (the options of the
// nearest enclosing control and of the controls inside) and paints them with the parent's look
// rendered underneath when the control is not opaque.
#pragma once

#include "transitions/teBkgrnd.h"

class QWidget;

namespace lumetra {

// A widget that has background options (what other controls' options look for up and down the tree).
class IBackgroundOptionsHost {
 public:
  virtual ~IBackgroundOptionsHost() = default;
  virtual TFCBackgroundOptions& HostBackgroundOptions() = 0;
};

class TBackgroundWidget {
 public:
  TFCBackgroundOptions Options;

  // Binds the options to Control: their parent options are those of the nearest enclosing host
  // (parent-taken opacity only from the direct parent); hosts inside Control take these as theirs.
  void SetControl(QWidget* Control);
  QWidget* Control() const { return control_; }

  // Paints Rect of Bitmap, which holds the control's whole client area, in ControlColor, showing the
  // parent's look (rendered, this control left out) where the options are not opaque.
  void Paint(TBitmap32& Bitmap, const TRect& Rect, TColor ControlColor);

 private:
  QWidget* control_ = nullptr;
  TBitmap32 parentLook_;
};

}  // namespace lumetra
