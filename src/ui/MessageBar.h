#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace selvarin::ui {

// What a message says about an outcome; each tone has its one background colour.
enum class MessageTone { neutral, success, hidden, error };

[[nodiscard]] QColor toneColor(MessageTone tone);

// The transient message bar at the bottom of the window: one text at a time, gone after its
// duration; a new message replaces the one showing.
class MessageBar final : public QWidget {
    Q_OBJECT
public:
    explicit MessageBar(QWidget* parent);

    static constexpr int defaultDurationMs = 4000;

    void showMessage(const QString& text, MessageTone tone = MessageTone::neutral,
                     int durationMs = defaultDurationMs);
    [[nodiscard]] QString text() const;
    // The tone of the message showing (or of the last one).
    [[nodiscard]] MessageTone tone() const { return m_tone; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_label;
    MessageTone m_tone = MessageTone::neutral;
    QTimer m_timer;
};

} // namespace selvarin::ui
