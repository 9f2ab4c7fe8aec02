// Background options on widgets: binds TFCBackgroundOptions into the widget tree (the options of the
// nearest enclosing control and of the controls inside) and paints them with the parent's look
// rendered underneath when the control is not opaque.
#pragma once

#include <functional>

#include "transitions/teBkgrnd.h"

class QWidget;

namespace lumetra {

// A widget that has background options (what other controls' options look for up and down the tree).
class IBackgroundOptionsHost {
 public:
  virtual ~IBackgroundOptionsHost() = default;
  virtual TFCBackgroundOptions& HostBackgroundOptions() = 0;
};

// A form class: makes a new form owned by Owner.
using TBkgrndFormClass = std::function<QWidget*(QWidget* Owner)>;

class TBackgroundWidget {
 public:
  TFCBackgroundOptions Options;

  // Frees the current background form; with a class, makes one owned by the control: a window
  // without border at (0, 0) of the control's client size that never shows on screen (shown
  // without activation, so that it lays itself out and renders), rendered under the control.
  void SetBkgrndFormClass(const TBkgrndFormClass& FormClass);
  // The form these options set (null: none, or one taken from the parent options).
  QWidget* BkgrndForm() const;
  // A background form is rendered (visible, and set here or taken from the parent options).
  bool HasBkgrndForm();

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
