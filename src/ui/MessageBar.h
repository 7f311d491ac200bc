#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace selvarin::ui {

// The transient message bar at the bottom of the window: one text at a time, gone after its
// duration; a new message replaces the one showing.
class MessageBar final : public QWidget {
    Q_OBJECT
public:
    explicit MessageBar(QWidget* parent);

    static constexpr int defaultDurationMs = 4000;

    void showMessage(const QString& text, const QColor& background = QColor(50, 50, 50),
                     int durationMs = defaultDurationMs);
    [[nodiscard]] QString text() const;
    // The colour of the message showing (or of the last one).
    [[nodiscard]] QColor background() const { return m_background; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QLabel* m_label;
    QColor m_background;
    QTimer m_timer;
};

} // namespace selvarin::ui
