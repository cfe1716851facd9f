#pragma once

class QMenu;

// Home and End move to the first and last item of a pop-up menu. Qt's menus take the two keys only
// to scroll a menu too tall for the screen and otherwise leave the highlight where it is.
namespace SVMenuKeys {
void attach(QMenu* menu);
}
