/*
 * Answers the shortcut underline hint by calling the callback afresh each time, so no state is
 * cached here; other hints go to the proxied style.
 */
#include "app/window/access_key_style.h"

#include <utility>

namespace kuvo3::window {

AccessKeyStyle::AccessKeyStyle(std::function<bool()> showing) : showing_(std::move(showing)) {}

int AccessKeyStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* return_data) const {
    if (hint == QStyle::SH_UnderlineShortcut) return showing_() ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, return_data);
}

}  // namespace kuvo3::window
