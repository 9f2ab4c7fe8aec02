// The primary screen's proportion code, which the GUI programs hand to the project model for
// new projects.
#pragma once

namespace lumetra {

// DetectScreenProportion of the primary screen in device pixels; 0 (4:3) without a GUI
// application or a screen.
int DetectScreenProportion();

}  // namespace lumetra
