// A close box as the only caption button of a fixed-size tool window or dialog. Qt asks for it
// in the Motif hints (_MOTIF_WM_HINTS), which most X11 window managers follow; Openbox ignores
// them for the minimise and maximise buttons and drops those only for the toolbar and menu window
// types (EWMH _NET_WM_WINDOW_TYPE). Under Openbox such a window is therefore also declared a
// toolbar, ahead of the types Qt gave it; elsewhere it keeps Qt's types untouched.
#pragma once

class QWidget;

namespace widgets {

// From now on, each time the top-level `window` is shown on X11 under such a window manager,
// declares it a toolbar just before it is mapped, unless its flags ask for a minimise button at
// that moment. Anything else (another platform, another window manager, no answer from the X
// server) changes nothing.
void keepCloseBoxOnly(QWidget& window);

}  // namespace widgets
