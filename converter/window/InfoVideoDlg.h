// The converter's information dialog: why a video may not play (and where to get codecs), or how
// to lose the black bars.
#pragma once

#include <QDialog>
#include <string>

#include "core/ui/OpenUrl.h"

class QLabel;
class QPushButton;

namespace lumetra {

class TInfoForm : public QDialog {
 public:
  // The help button opens helpFile and is shown only while that file exists.
  explicit TInfoForm(QWidget* parent = nullptr, const std::string& helpFile = HelpFilePath());
  // The black bars' explanation instead of the codecs': no codec link and no help button.
  void ShowBordersText();

  QLabel* Label1;
  QPushButton* Label2;  // the codec link
  QPushButton* Button1;
  QPushButton* Button2;
};

}  // namespace lumetra
