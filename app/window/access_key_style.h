#pragma once

#include <QProxyStyle>
#include <functional>

namespace kuvo3::window {

// The style of the menu bar: the application's style, except that access keys are
// underlined only while `showing` answers true (the Alt key held).
class AccessKeyStyle final : public QProxyStyle {
public:
    explicit AccessKeyStyle(std::function<bool()> showing);

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* return_data = nullptr) const override;

private:
    std::function<bool()> showing_;
};

}  // namespace kuvo3::window
