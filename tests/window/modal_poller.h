#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <utility>

namespace kuvo3::window::testing {

// Answers a modal widget of type T as a user would: polls the event loop (which runs while
// the modal is open) and hands the widget to `act` once it is open. The poller gives up at
// its deadline, failing the test and closing whatever modal is open so that the blocked
// call returns, and it stops with the object, so it never outlives its test.
template <typename T>
class ModalPoller {
public:
    explicit ModalPoller(std::function<void(T&)> act, std::chrono::milliseconds deadline = std::chrono::seconds(10))
        : act_(std::move(act)), deadline_(deadline) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Poll(); });
        timer_.start();
    }
    ModalPoller(const ModalPoller&) = delete;
    ModalPoller& operator=(const ModalPoller&) = delete;

    // True once `act` has been called.
    bool acted() const { return acted_; }

private:
    void Poll() {
        if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer_.stop();
            acted_ = true;
            act_(*modal);
            return;
        }
        if (deadline_.hasExpired()) {
            timer_.stop();
            ADD_FAILURE() << "no modal widget of the expected kind opened before the deadline";
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    }

    std::function<void(T&)> act_;
    QDeadlineTimer deadline_;
    QTimer timer_;
    bool acted_ = false;
};

}  // namespace kuvo3::window::testing
